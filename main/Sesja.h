#pragma once
// Coding sessions for installed fenki: where the fenki live and which of them
// are installed. The namespace is shared: the session links, the session
// start and the clip files sit in files of their own beside this one.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace Sesja {

// The form of a fenk id: a lower-case letter, then at most 63 lower-case
// letters, digits or hyphens.
inline const QString wzorzecFenka = QStringLiteral("^[a-z][a-z0-9-]{0,63}$");

// The fenk home folder: "FENK_DOM" of the environment when it is set and not
// empty (used exactly as given, not trimmed), else the flavour's installation
// folder in the user's home folder ("<home>/Reduz" without a flavour).
QString domFenkow(const QProcessEnvironment& srodowisko = QProcessEnvironment::systemEnvironment());

// The ids of the fenki installed in a fenk home folder, sorted in plain string
// order: the names of its sub-folders that are not hidden and have the form of
// a fenk id. A folder that cannot be listed has none; plain files, and links
// that lead to no folder, are not fenki.
QStringList zainstalowane(const QString& dom);

} // namespace Sesja
