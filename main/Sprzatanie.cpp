#include "Sprzatanie.h"

#include "Czytnik.h"
#include "Liczby.h"
#include "Napisy.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QtNumeric>

#include <cmath>
#include <limits>

namespace Sprzatanie {

namespace {

const QString skryptSprzatania = QStringLiteral("sprzatanie_sesji.py");
const QString schematRaportu = QStringLiteral("reduz.sprzatanie/v1");
const QString schematOpisow = QStringLiteral("reduz.sprzatanie.opisy/v1");

// Numbers of this answer: a JSON number by its integer part, or a boolean as 1/0.
template <typename T>
T liczba(const QJsonObject& o, QStringView klucz, T inaczej = 0)
{
    return Czytnik::liczbaLubLogiczna<T>(o, klucz).value_or(inaczej);
}

// One run of the clean-up script: looked up, counted for its whole length,
// run on the runner's worker, its standard output read by `czytaj` on the
// worker's thread. `brak` is the answer when the script is missing or does
// not start.
template <typename T, typename Czytaj>
QCoro::Task<T> przebieg(QStringList argumenty, double limit, std::shared_ptr<Silnik::Zadanie> zadanie,
                        Silnik::Odbiorca postep, Czytaj czytaj, T brak)
{
    const auto sciezka = Silnik::skrypt(skryptSprzatania);
    if (!sciezka)
        co_return brak;
    Silnik::Trwajace::zmien(+1);
    struct Odlicz {
        ~Odlicz() { Silnik::Trwajace::zmien(-1); }
    } odlicz;
    try {
        // The exit status and the error text are not looked at: a report
        // printed by a script that then fails is still the answer.
        auto praca = Silnik::praca(*sciezka, argumenty, limit, std::move(zadanie), std::move(postep))
                         .then([czytaj](const Silnik::Wynik& w) { return czytaj(w.stdout); });
        co_return co_await std::move(praca);
    } catch (...) {
        co_return brak;
    }
}

Pozycja pozycja(const QJsonObject& o, const QString& id, const QString& klasa)
{
    Pozycja p;
    p.id = id;
    p.klasa = klasa;
    p.magazyn = Czytnik::tekstLub(o, u"magazyn");
    p.tytul = Czytnik::tekstLub(o, u"tytul", id);
    p.galaz = Czytnik::tekstLub(o, u"galaz");
    p.niewypchnieteN = liczba<qint64>(o, u"niewypchniete_n");
    p.brudnePlikiN = liczba<qint64>(o, u"brudne_pliki_n");
    p.stashN = liczba<qint64>(o, u"stash_n");
    p.wiekD = liczba<qint64>(o, u"wiek_d");
    p.ruchy = Czytnik::teksty(o, u"ruchy").value_or(QStringList());
    return p;
}

} // namespace

// ---- readers

std::optional<Raport> parsujRaport(const QByteArray& bajty)
{
    const auto doc = Czytnik::obiektZ(bajty);
    if (!doc)
        return std::nullopt;
    const QJsonObject& o = *doc;
    if (Czytnik::tekst(o, u"schema") != schematRaportu)
        return std::nullopt;
    if (o.contains(QStringLiteral("blad")))
        return std::nullopt;
    if (Czytnik::logicznaLubLiczba(o, u"przerwano").value_or(false))
        return std::nullopt;

    Raport r;
    if (const auto magazyny = Czytnik::obiekt(o, u"magazyny")) {
        for (auto it = magazyny->constBegin(); it != magazyny->constEnd(); ++it) {
            QMap<QString, Suma> klasy;
            if (const auto k = Czytnik::obiekt(it.value())) {
                for (auto jt = k->constBegin(); jt != k->constEnd(); ++jt) {
                    const auto s = Czytnik::obiekt(jt.value());
                    if (!s)
                        continue;
                    klasy.insert(jt.key(), Suma{liczba<qint64>(*s, u"n"), liczba<qint64>(*s, u"bajty")});
                }
            }
            r.magazyny.insert(it.key(), klasy);
        }
    }
    if (const auto pozycje = Czytnik::obiekty(o, u"pozycje")) {
        for (const QJsonObject& e : *pozycje) {
            const auto id = Czytnik::tekst(e, u"id");
            const auto klasa = Czytnik::tekst(e, u"klasa");
            if (!id || !klasa)
                continue;
            r.pozycje.append(pozycja(e, *id, *klasa));
        }
    }
    if (const auto nie = Czytnik::obiekty(o, u"nie_umiem")) {
        for (const QJsonObject& e : *nie)
            r.nieUmiem.append(Nieumiem{Czytnik::tekstLub(e, u"magazyn"), Czytnik::tekstLub(e, u"sciezka"),
                                       Czytnik::tekstLub(e, u"powod")});
    }
    if (const auto wykonano = Czytnik::obiekt(o, u"wykonano")) {
        if (const auto pominiete = Czytnik::obiekty(*wykonano, u"pominiete"))
            for (const QJsonObject& e : *pominiete)
                if (const auto id = Czytnik::tekst(e, u"id"))
                    r.pominiete.append(*id);
        r.skasowane = Czytnik::teksty(*wykonano, u"skasowane").value_or(QStringList());
    }
    r.nDni = liczba<qint64>(o, u"n_dni", 14);
    r.desktopDziala = Czytnik::logicznaLubLiczba(o, u"desktop_dziala").value_or(false);
    r.odcisk = Czytnik::tekstLub(o, u"odcisk_planu");
    return r;
}

QMap<QString, QString> parsujOpisy(const QByteArray& bajty, bool pl)
{
    QMap<QString, QString> wynik;
    const auto doc = Czytnik::obiektZ(bajty);
    if (!doc || Czytnik::tekst(*doc, u"schema") != schematOpisow)
        return wynik;
    const QString jezyk = pl ? QStringLiteral("pl") : QStringLiteral("en");
    // An object whose values are all strings, or nothing.
    const auto tlumaczenia = [](const QJsonObject& o, QStringView klucz) -> std::optional<QJsonObject> {
        const auto t = Czytnik::obiekt(o, klucz);
        if (!t)
            return std::nullopt;
        for (const QJsonValue& v : *t)
            if (!v.isString())
                return std::nullopt;
        return t;
    };
    if (const auto klasy = Czytnik::obiekt(*doc, u"klasy")) {
        for (auto it = klasy->constBegin(); it != klasy->constEnd(); ++it) {
            const auto k = Czytnik::obiekt(it.value());
            if (!k)
                continue;
            const auto nazwa = tlumaczenia(*k, u"nazwa");
            const auto opis = tlumaczenia(*k, u"opis");
            if (!nazwa || !opis || !nazwa->contains(jezyk) || !opis->contains(jezyk))
                continue;
            wynik.insert(it.key(), nazwa->value(jezyk).toString() + QStringLiteral(" \u2014 ")
                                       + opis->value(jezyk).toString());
        }
    }
    if (const auto n = Czytnik::liczba<qint64>(*doc, u"n_dni"))
        wynik.insert(QStringLiteral("N"), L(QStringLiteral("silniki.n_days_the_age_after"), *n));
    return wynik;
}

bool parsujRuch(const QByteArray& bajty)
{
    const auto doc = Czytnik::obiektZ(bajty);
    if (!doc)
        return false;
    const auto wykonano = Czytnik::obiekt(*doc, u"wykonano");
    if (!wykonano)
        return false;
    const auto ruchy = Czytnik::obiekty(*wykonano, u"ruchy");
    if (!ruchy || ruchy->isEmpty())
        return false;
    const auto wynik = Czytnik::tekst(ruchy->first(), u"wynik");
    return wynik == QStringLiteral("ok") || wynik == QStringLiteral("nic_do_zapisu");
}

// ---- runs

QCoro::Task<QMap<QString, QString>> opisyZSilnika(bool pl)
{
    QStringList argumenty{Flagi::opisy};
    co_return co_await przebieg<QMap<QString, QString>>(
        std::move(argumenty), 30, {}, {}, [pl](const QByteArray& b) { return parsujOpisy(b, pl); }, {});
}

QCoro::Task<std::optional<Raport>> suchaProba(std::shared_ptr<Silnik::Zadanie> zadanie, Silnik::Odbiorca postep)
{
    co_return co_await przebieg<std::optional<Raport>>(QStringList(), 600, std::move(zadanie), std::move(postep),
                                                       &parsujRaport, std::nullopt);
}

QCoro::Task<std::optional<Raport>> wykonajA(QString odcisk, std::shared_ptr<Silnik::Zadanie> zadanie,
                                            Silnik::Odbiorca postep)
{
    if (odcisk.isEmpty())
        co_return std::nullopt;
    QStringList argumenty{Flagi::wykonaj, Flagi::odcisk, odcisk};
    co_return co_await przebieg<std::optional<Raport>>(std::move(argumenty), 3600, std::move(zadanie),
                                                       std::move(postep), &parsujRaport, std::nullopt);
}

QCoro::Task<bool> ruchB(QString ruch, QString id)
{
    if (ruch != QStringLiteral("ratunek_push") && ruch != QStringLiteral("kopia_roboty"))
        co_return false;
    QStringList argumenty{Flagi::ruch, ruch, Flagi::id, id};
    co_return co_await przebieg<bool>(std::move(argumenty), 900, {}, {}, &parsujRuch, false);
}

// ---- sums and texts

namespace {

// a + b, held at the end of the range it would leave.
qint64 dodaj(qint64 a, qint64 b)
{
    qint64 wynik = 0;
    if (qAddOverflow(a, b, &wynik))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return wynik;
}

} // namespace

Suma& Suma::operator+=(const Suma& inna)
{
    n = dodaj(n, inna.n);
    bajty = dodaj(bajty, inna.bajty);
    return *this;
}

Suma Raport::suma(const QString& klasa) const
{
    Suma s;
    for (const auto& klasy : magazyny) {
        const auto it = klasy.constFind(klasa);
        if (it == klasy.constEnd())
            continue;
        s += *it;
    }
    return s;
}

Suma Raport::codex() const
{
    Suma s;
    for (const QString nazwa : {QStringLiteral("codex"), QStringLiteral("codex_archived")}) {
        const auto it = magazyny.constFind(nazwa);
        if (it == magazyny.constEnd())
            continue;
        for (const Suma& k : *it)
            s += k;
    }
    return s;
}

QList<Pozycja> Raport::pozycjeB() const
{
    QList<Pozycja> wynik;
    for (const Pozycja& p : pozycje)
        if (p.klasa == QStringLiteral("B"))
            wynik.append(p);
    return wynik;
}

QStringList Pozycja::przepadnie() const
{
    QStringList wynik;
    if (niewypchnieteN > 0)
        wynik << L(QStringLiteral("silniki.unpushed_commits"), niewypchnieteN);
    if (brudnePlikiN > 0)
        wynik << L(QStringLiteral("silniki.changed_files"), brudnePlikiN);
    if (stashN > 0)
        wynik << L(QStringLiteral("silniki.stashes"), stashN);
    return wynik;
}

QString rozmiar(qint64 bajty)
{
    const double x = static_cast<double>(bajty);
    const double gb = x / std::ldexp(1.0, 30);
    if (gb >= 0.1)
        return Liczby::staloprzecinkowo(gb, 1) + QStringLiteral(" GB");
    return Liczby::staloprzecinkowo(x / std::ldexp(1.0, 20), 0) + QStringLiteral(" MB");
}

} // namespace Sprzatanie
