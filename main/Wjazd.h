#pragma once
// The pure parts of the installer run: the script's environment, the cleaning
// of its output, the decoding of that output chunk by chunk, and its current
// line.
#include "Smak.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace Wjazd {

// The search path the installer script runs with.
inline const QString sciezkaPath = QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin");

// The script's environment: the inherited one with PATH, FENK_UI, FENK_JEZYK,
// FENK_IDE, FENK_KUPON and TERM set; FENK_DOM set to the flavour's install
// folder under `dom` only in a flavoured build (else the inherited value
// stays); FENK_KUPON_URL set when the gate gave an address, and removed when
// it gave none, so an inherited address never goes with a new coupon.
QProcessEnvironment srodowisko(QProcessEnvironment odziedziczone, const QString& ide, bool pl,
                               const std::optional<Smak>& smak, const QString& dom, const QString& kupon,
                               const QString& kuponUrl);

// The text without ECMA-48 select-graphic-rendition sequences (ESC "[", digits
// and semicolons, "m"); other control sequences stay.
QString bezKolorow(const QString& tekst);

// How many bytes at the end of `bajty` begin a multi-byte UTF-8 character
// that is not complete yet (0 to 3).
qsizetype niepelnyOgon(QByteArrayView bajty);

// Decodes a byte stream as UTF-8 chunk by chunk: an incomplete character at
// the end of a chunk waits for the next one; carried bytes that the next chunk
// does not complete are dropped alone. A chunk that is not valid UTF-8
// otherwise is dropped; so is an incomplete character left at the end.
class Dekoder {
public:
    QString dodaj(QByteArrayView kawalek);
    QString koniec();

private:
    QByteArray ogon;
};

// The current line of a log that grows at its end: the last line that is not
// empty once spaces and tabs are trimmed from both ends, trimmed, as the whole
// log split at every line break would give it. Each piece costs only its own
// length and that of the unfinished line carried from the pieces before.
class BiezacaLinia {
public:
    void dodaj(QStringView kawalek);
    QString tekst() const;

private:
    QString pelna;   // the last finished line that is not empty, trimmed
    QString ogon;    // what follows the last line break
};

} // namespace Wjazd
