#pragma once
// The client of the session clean-up script "sprzatanie_sesji.py": the class
// descriptions, the dry run that yields a plan, the clean-up bound to that
// plan's fingerprint, the rescue moves for one item, and the small sums the
// clean-up section shows. It keeps no state; a report is a plain value.
#include "Silnik.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace Sprzatanie {

// The script's flags.
namespace Flagi {
inline const QString opisy = QStringLiteral("--opisy");
inline const QString wykonaj = QStringLiteral("--wykonaj");
inline const QString odcisk = QStringLiteral("--odcisk");
inline const QString ruch = QStringLiteral("--ruch");
inline const QString id = QStringLiteral("--id");
} // namespace Flagi

// A count of items and their size. Sums stop at the ends of the 64-bit range
// rather than wrap.
struct Suma {
    qint64 n = 0;
    qint64 bajty = 0;
    // Adds items to items and bytes to bytes.
    Suma& operator+=(const Suma& inna);
    bool operator==(const Suma&) const = default;
};

// One item of a report (a session's work copy).
struct Pozycja {
    QString id;
    QString magazyn;        // the store it lies in
    QString klasa;          // its class letter
    QString tytul;
    QString galaz;          // its branch
    qint64 niewypchnieteN = 0; // commits not pushed
    qint64 brudnePlikiN = 0;   // changed files
    qint64 stashN = 0;         // stashes
    qint64 wiekD = 0;          // age in days
    QStringList ruchy;      // the rescue moves the script allows for it

    // What would be lost with the item, as texts: unpushed commits, changed
    // files, stashes, each only when its count is above 0.
    QStringList przepadnie() const;
    bool operator==(const Pozycja&) const = default;
};

// An entry the script could not handle.
struct Nieumiem {
    QString magazyn;
    QString sciezka;
    QString powod;
    bool operator==(const Nieumiem&) const = default;
};

// A plan (dry run) or the result of a clean-up.
struct Raport {
    qint64 nDni = 14;                           // the age limit in days
    QMap<QString, QMap<QString, Suma>> magazyny; // store -> class letter -> sum
    QList<Pozycja> pozycje;
    QList<Nieumiem> nieUmiem;
    QStringList skasowane;                      // what the clean-up deleted
    QStringList pominiete;                      // ids of the items it skipped
    bool desktopDziala = false;                 // the desktop application was running
    QString odcisk;                             // the plan's fingerprint

    // The sum of one class over all stores.
    Suma suma(const QString& klasa) const;
    // Every class of the Codex session stores, which are only reported.
    Suma codex() const;
    // The items of class "B" (the ones offering rescue moves), in order.
    QList<Pozycja> pozycjeB() const;
    bool operator==(const Raport&) const = default;
};

// The class descriptions (class letter -> "name — description", and "N" ->
// the age text), in Polish or English; empty on any failure.
QCoro::Task<QMap<QString, QString>> opisyZSilnika(bool pl);
// The dry run: the plan, or nothing.
QCoro::Task<std::optional<Raport>> suchaProba(std::shared_ptr<Silnik::Zadanie> zadanie, Silnik::Odbiorca postep);
// The clean-up of the plan with this fingerprint: the result, or nothing.
// An empty fingerprint gives nothing at once.
QCoro::Task<std::optional<Raport>> wykonajA(QString odcisk, std::shared_ptr<Silnik::Zadanie> zadanie,
                                            Silnik::Odbiorca postep);
// A rescue move ("ratunek_push" or "kopia_roboty") for one item; whether it succeeded.
QCoro::Task<bool> ruchB(QString ruch, QString id);

// Readers of the script's answers.
std::optional<Raport> parsujRaport(const QByteArray& bajty);
QMap<QString, QString> parsujOpisy(const QByteArray& bajty, bool pl);
// Whether a move answer reports success.
bool parsujRuch(const QByteArray& bajty);

// A byte count as "%.1f GB" (units of 2^30 bytes) from a tenth of 2^30 bytes
// up, else "%.0f MB" (units of 2^20), formatted as C's printf does: a tie
// rounds to even (2.5 × 2^20 bytes is "2 MB"), a point is the separator.
QString rozmiar(qint64 bajty);

} // namespace Sprzatanie
