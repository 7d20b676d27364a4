#pragma once
// Which of several running copies of the application stays: the higher build
// number wins; on equal build numbers the copy started earlier wins; the
// winner asks every other rival to end, a loser ends nobody. Pure.
#include <QDateTime>
#include <QList>
#include <QVariant>
#include <optional>

namespace JednaInstancja {

// One running copy.
struct Instancja {
    qint32 pid = 0;
    std::optional<qint64> numer;      // its build number; none when it cannot be read
    std::optional<QDateTime> start;   // when it started; none when unknown
    bool operator==(const Instancja&) const = default;
};

// The outcome: the copies to ask to end, in order, and the copy to give way to.
// Both empty: nothing to do.
struct Decyzja {
    QList<qint32> zakoncz;
    std::optional<qint32> ustap;
    bool operator==(const Decyzja&) const = default;
};

// The rule. A copy that cannot read its own build number decides nothing.
// Rivals are the other copies (another pid) with a build number, in the order
// given; the best starts as `ja` and a rival replaces it when its number is
// greater, or equal with a strictly earlier start (no start: the distant
// future). A full tie keeps the current best, so `ja` keeps every tie.
Decyzja decyzja(const Instancja& ja, const QList<Instancja>& inne);

// A build number ("CFBundleVersion"): a string that is an optional "+" or "-"
// followed by decimal digits only, within 64 bits; anything else is none.
std::optional<qint64> numer(const QVariant& wartosc);

} // namespace JednaInstancja
