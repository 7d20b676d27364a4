#pragma once
// The needs check: tells the user once about every new state of the list of
// needs in the status file. The fingerprint of the list last announced lives
// in the file itself, under "odcisk_potrzeb", so an unchanged list is never
// announced twice, also across restarts.
//
// The check takes the advisory lock the background-cycle script takes for its
// own rewrite of the file ("<status file>.lock", flock), so neither puts back
// what the other just wrote. Pure functions may run on any thread; `sprawdz`
// reads and may write the disk.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace Potrzeby {

// One need.
struct Pozycja {
    QString fenk;   // the fenk it belongs to; empty for the machine as a whole
    QString opis;   // never empty
    bool klik = false;
    bool operator==(const Pozycja&) const = default;
};

// One notice.
struct Powiadomienie {
    QString tytul;
    QString tresc;
    bool operator==(const Powiadomienie&) const = default;
};

struct Decyzja {
    QString odcisk;                           // the new fingerprint
    std::optional<Powiadomienie> powiadom;    // the notice, or nothing
    bool operator==(const Decyzja&) const = default;
};

// How long the check waits for the status file's lock before it gives up
// (the next run tries again).
inline constexpr double limitZamka = 10.0;

// The status file for a home folder (empty: the user's home folder):
// "bastion/stan.json" in the state folder when it exists, else "stan.json"
// when that exists, else "bastion/stan.json".
QString plikStanu(const QString& dom = {});
// The lock file beside a status file.
QString plikZamka(const QString& plikStanu);
// The needs of a parsed status-file object.
QList<Pozycja> parsuj(const QJsonObject& stan);
// The fingerprint: empty for no needs, else 16 lower-case hex digits (FNV-1a
// 64 over the sorted lines of the needs).
QString odcisk(const QList<Pozycja>& lista);
// The 64-bit FNV-1a hash of the bytes.
quint64 fnv1a64(const QByteArray& bajty);
// The notice for a list of needs; nothing for an empty list.
std::optional<Powiadomienie> tresc(const QList<Pozycja>& lista);
// The new fingerprint and the notice (nothing when the stored fingerprint
// equals the new one).
Decyzja decyzja(const QList<Pozycja>& lista, const std::optional<QString>& zapisanyOdcisk);
// The most the status file may hold; a longer one is unreadable.
inline constexpr qint64 najwiecejBajtowStanu = 4 * 1024 * 1024;
// The status file's bytes: only from a regular file (a link to one is
// fine), opened without blocking (a FIFO or a device there never holds the
// caller), at most `najwiecejBajtowStanu`; nothing when it is anything else or
// cannot be read.
std::optional<QByteArray> czytajStan(const QString& plik);
// The whole check for one file (empty: `plikStanu()` of the user's home
// folder): the notice to post, or nothing. Writes the new fingerprint back
// before a notice is returned.
std::optional<Powiadomienie> sprawdz(const QString& plik = {}, double limitZamka = Potrzeby::limitZamka);

} // namespace Potrzeby
