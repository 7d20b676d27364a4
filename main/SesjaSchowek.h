#pragma once
// The clip files: the clip folder "schowek" under the application's state
// folder, the time tag that names its files, the size limit and the three save
// operations. Failures are thrown: a `BladSchowka`, or the file system's own
// error (`BladSystemu`) where a folder could not be created.
//
// The writes never replace anything: a clip file is created only when its name
// is free (not through a link either), mode 0600; a taken name gets a fresh tag
// of the same form. A clip folder that is a link, belongs to someone else or
// can be written by group or others is refused.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <stdexcept>

namespace Sesja {

// The largest clip file: 25 MiB. Exactly this much is accepted.
inline constexpr qint64 maksRozmiarPliku = 26214400;

// Why a clip was not saved.
enum class BladSchowka {
    pusty,   // no bytes to save
    zaDuzy,  // more than maksRozmiarPliku bytes
    zapis,   // the source could not be read or the clip file not written
};

// The file system's error text, passed on unchanged.
class BladSystemu : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString tekst() const { return QString::fromLocal8Bit(what()); }
};

// The clip folder for a home folder: the flavour's state folder + "/schowek".
QString katalogSchowka(const QString& dom);
// The same for the current user's home folder.
QString katalogSchowka();

// Makes the clip folder (missing parts 0700) and tells whether it may be
// written into: a real folder of this user that group and others cannot
// write. The capture tool writes there.
bool przygotujKatalog(const QString& katalog);

// The time tag "yyyyMMdd-HHmmss-xxxx": the moment in `strefa`, then 16 bits
// written as four lower-case hex digits.
QString znacznik(const QDateTime& kiedy, const QTimeZone& strefa, quint16 los);
// The same in the current time zone with random bits.
QString znacznik(const QDateTime& kiedy);

// The extension a copied file keeps: the text after the last dot of its name,
// lower-cased, when it is 1 to 8 letters a-z or digits; otherwise "bin".
QString rozszerzenie(const QString& plik);

// Saves text as UTF-8 in "<ts>.md"; returns the file written.
QString zapiszTekst(const QString& tekst, const QString& katalog, const QString& ts);
QString zapiszTekst(const QString& tekst);
// Saves PNG bytes as they are in "<ts>.png".
QString zapiszObraz(const QByteArray& png, const QString& katalog, const QString& ts);
QString zapiszObraz(const QByteArray& png);
// Copies a file into "<ts>-<numer>.<extension>". Only a regular file is read
// (opened without blocking, so a FIFO or a device fails with `zapis` at once),
// and never more than the limit and one byte.
QString zapiszPlik(const QString& plik, int numer, const QString& katalog, const QString& ts);
QString zapiszPlik(const QString& plik, int numer);

} // namespace Sesja
