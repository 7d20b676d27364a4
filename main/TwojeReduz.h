#pragma once
// The status file the background cycle leaves ("bastion/stan.json" in the
// state folder, else "stan.json"), read into one card per installed fenk with
// its four status rows and its needs, and the one-line summary of the
// your-fenki page.
//
// Everything here is pure apart from the file read of `wczytaj`; any thread.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace TwojeReduz {

// The outcome of one row.
enum class Pomiar { ok, brak, nieUmiem };

// One status row.
struct Wiersz {
    QString etykieta;   // the row's label
    QString tekst;      // its finding
    Pomiar pomiar = Pomiar::nieUmiem;
    const QString& id() const { return etykieta; }
    bool operator==(const Wiersz&) const = default;
};

// One need shown on a card.
struct Potrzeba {
    QString opis;
    bool klik = false;
    bool operator==(const Potrzeba&) const = default;
};

// One card.
struct Fenk {
    QString id;
    QString nazwa;
    QList<Wiersz> wiersze;   // works with, session gates, working branch, persona
    QList<Potrzeba> potrzeby;
    // A row is missing or failing, or the fenk has a need.
    bool maBraki() const;
    // A row could not be measured.
    bool maNieUmiem() const;
    bool operator==(const Fenk&) const = default;
};

// The parsed file.
struct Raport {
    std::optional<QString> zmierzono;
    QList<Fenk> reduz;
    QString sciezka;
    bool operator==(const Raport&) const = default;
};

// The result of loading.
struct BrakPliku {
    QStringList sciezki;   // both candidates, in the order looked at
    bool operator==(const BrakPliku&) const = default;
};
struct Niedostepny {
    QString powod;     // finished and translated
    QString sciezka;
    bool operator==(const Niedostepny&) const = default;
};
using Wynik = std::variant<BrakPliku, Niedostepny, Raport>;

// The cannot-measure label, looked up once.
const QString& nieUmiemEtykieta();

// Loads the status file for a home folder (empty: the user's home folder).
// Only a regular file (a link to one is fine) of a bounded size is read, opened
// without blocking; anything else at a candidate path cannot be read.
Wynik wczytaj(const QString& dom = {});
// The two candidates, in order: "bastion/stan.json", then "stan.json" in the state folder.
QStringList pliki(const QString& dom = {});
// Bytes and the path they came from to a report, or to the reason they are unusable.
Wynik parsuj(const QByteArray& bajty, const QString& sciezka);
// One element of "reduz" and the whole "potrzeby" list to a card, or nothing.
std::optional<Fenk> fenk(const QJsonValue& element, const QList<QJsonObject>& potrzeby);

// The rows, from the raw value (undefined: absent) and the reason to show when
// it cannot be measured.
Wiersz harness(const QJsonValue& v, const QString& powod);
Wiersz bramy(const QJsonValue& v, const QString& powod);
Wiersz galaz(const QJsonValue& v, const QJsonValue& zaMain, const QString& powod);
Wiersz persona(const QJsonValue& v, const QString& powod);

// "<cannot measure> — <reason>".
QString nie(const QString& powod);
// The commit count in words.
QString commity(qint64 n);
// A byte count in kB (units of 1024 bytes) as "%.1f kB" of C's printf: a tie
// rounds to even, a point is the separator.
QString kb(qint64 bajty);
// The summary line of a report.
QString podsumowanie(const Raport& raport);

} // namespace TwojeReduz
