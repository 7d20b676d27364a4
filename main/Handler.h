#pragma once
// The application as the desktop's default handler of its link scheme.
//
// On Linux the handler is a desktop file of ours,
// "$XDG_DATA_HOME/applications/<bundle id>.desktop" (Exec=<executable> %u,
// MimeType=x-scheme-handler/<scheme>;), made the default with "xdg-mime
// default". Without a desktop environment xdg-open splits Exec at blanks and
// ignores quotes: when the executable's path needs quoting, Exec names a
// symbolic link to it at "$XDG_DATA_HOME/<bundle id>/Reduz".
//
// A desktop file does not follow a moved application as the Mac follows its
// identifier: every start rewrites our desktop file when its Exec names
// another executable (odswiez). The choice of the default stays the first
// start's.
#include <QByteArray>
#include <QString>
#include <optional>

namespace Handler {

// The link scheme of this build, lower-cased (the flavour's; "x-fenk" without one).
QString schemat();
// The bundle name of the old, separate link-handling application.
inline const QString stara = QStringLiteral("X-Fenk.app");

// Makes this application the default handler of the scheme: true when
// "xdg-mime default" exits 0 and "xdg-mime query default" names our file.
// False without a bundle identifier.
bool ustawSiebie();
// Rewrites our desktop file when it exists and its Exec names another
// executable than this one. True when it was rewritten.
bool odswiez();
// The old application in the Applications folder under `dom`, when something
// stands there.
std::optional<QString> staraKopia(const QString& dom);

// The rules, apart from the disk.
// A scheme as a handler's MIME type may carry it: a letter, then letters,
// digits, "+", "-" or ".".
bool dobrySchemat(const QString& schemat);
// A bundle identifier usable as a desktop file's name.
bool dobreId(const QString& id);
// Whether a path can stand in Exec as it is: only letters, digits and "/._-+,=:@".
bool bezCytowania(const QString& sciezka);
// The desktop file's text.
QByteArray plikPulpitu(const QString& nazwa, const QString& wykonywalny, const QString& schemat);
// The program Exec names in a desktop file's text (its first word), or empty.
QString execZ(const QByteArray& tekst);
// The user's data folder: $XDG_DATA_HOME when absolute, else <home>/.local/share.
QString dane();
// Our desktop file for a bundle identifier.
QString plik(const QString& id);

} // namespace Handler
