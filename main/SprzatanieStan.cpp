/*
 * Runs scans, clean-ups and rescue moves as coroutines over the client's four functions and turns
 * each outcome into a phase. A scan or clean-up first stores a fresh cancel token, then shows its
 * running phase, resets the progress and starts the run. Progress lines come in through a callback
 * that parses them where it is called and queues the values to the GUI thread. Fields change
 * through setters that emit only on a real change, so a listener is not woken for an equal value.
 */
#include "SprzatanieStan.h"

#include "Czytnik.h"
#include "Napisy.h"
#include "Smak.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

bool SprzatanieStan::Faza::operator==(const Faza& inna) const
{
    // Payloads are compared only where the case uses them, so a leftover message in a plan, for
    // example, would not make two plans differ.
    if (rodzaj != inna.rodzaj)
        return false;
    if (zRaportem())
        return raport == inna.raport;
    if (rodzaj == Rodzaj::blad)
        return komunikat == inna.komunikat;
    return true;
}

SprzatanieStan::Klient SprzatanieStan::klientSkryptu()
{
    return {
        [](bool pl) { return Sprzatanie::opisyZSilnika(pl); },
        [](std::shared_ptr<Silnik::Zadanie> z, Silnik::Odbiorca p) {
            return Sprzatanie::suchaProba(std::move(z), std::move(p));
        },
        [](QString odcisk, std::shared_ptr<Silnik::Zadanie> z, Silnik::Odbiorca p) {
            return Sprzatanie::wykonajA(std::move(odcisk), std::move(z), std::move(p));
        },
        [](QString m, QString id) { return Sprzatanie::ruchB(std::move(m), std::move(id)); },
    };
}

SprzatanieStan::SprzatanieStan(Klient klient) : klient_(std::move(klient)) {}

// The constructor is private, so std::make_shared cannot reach it. Creation goes through here
// because shared_from_this() and weak_from_this() need an owning shared_ptr.
std::shared_ptr<SprzatanieStan> SprzatanieStan::nowy(Klient klient)
{
    return std::shared_ptr<SprzatanieStan>(new SprzatanieStan(std::move(klient)));
}

// ---- progress

std::optional<SprzatanieStan::Postep> SprzatanieStan::postep(const QString& linia)
{
    const auto o = Czytnik::obiektZ(linia.toUtf8());
    if (!o)
        return std::nullopt;
    // Reads a field as a number without converting it: the text "3" or a true counts as absent.
    const auto liczba = [&](QStringView klucz) -> std::optional<double> {
        const QJsonValue v = Czytnik::pole(*o, klucz);
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return std::nullopt;
        return v.toDouble();
    };
    const auto z = liczba(u"z");
    const auto n = liczba(u"n");
    Postep p;
    p.tekst = Czytnik::tekstLub(*o, u"etap");
    // Both numbers are needed, and n > 0 rules out a division by zero. With z = 3 and n = 4 the
    // share is 0.75; with z = 5 and n = 4 it stops at 1.
    if (z && n && *n > 0)
        p.ulamek = std::min(*z / *n, 1.0);
    return p;
}

Silnik::Odbiorca SprzatanieStan::nowyPostep()
{
    // Only a weak reference travels to the reader thread, and it is locked
    // only on the GUI thread: a last reference dropped over there would
    // destroy the object on the wrong thread.
    std::weak_ptr<SprzatanieStan> slaby = weak_from_this();
    return [slaby](const QString& linia) {
        const auto p = postep(linia);
        if (!p)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [slaby, p = *p] {
                if (const auto ja = slaby.lock())
                    ja->zastosuj(p);
            },
            Qt::QueuedConnection);
    };
}

void SprzatanieStan::zastosuj(const Postep& p)
{
    // A line without a stage text keeps the last one on show, but a line without a share clears
    // the share.
    if (!p.tekst.isEmpty())
        ustawPostepTekst(p.tekst);
    ustawPostepUlamek(p.ulamek);
}

// ---- setters

void SprzatanieStan::ustawFaze(Faza f)
{
    if (faza_ == f)
        return;
    faza_ = std::move(f);
    emit fazaChanged();
}

void SprzatanieStan::ustawOpisy(QMap<QString, QString> o)
{
    if (opisy_ == o)
        return;
    opisy_ = std::move(o);
    emit opisyChanged();
}

void SprzatanieStan::ustawPostepTekst(const QString& t)
{
    if (postepTekst_ == t)
        return;
    postepTekst_ = t;
    emit postepTekstChanged();
}

void SprzatanieStan::ustawPostepUlamek(std::optional<double> u)
{
    if (postepUlamek_ == u)
        return;
    postepUlamek_ = u;
    emit postepUlamekChanged();
}

// ---- operations

void SprzatanieStan::przejrzyj()
{
    // Each run gets its own token, so an earlier cancel does not stop the new run, and anuluj()
    // reaches the run started last.
    auto z = std::make_shared<Silnik::Zadanie>();
    zadanie_ = z;
    ustawFaze(Faza::skanuje());
    ustawPostepTekst({});
    ustawPostepUlamek(std::nullopt);
    przebiegSkanu(shared_from_this(), std::move(z));
}

void SprzatanieStan::sprzatnij(const Sprzatanie::Raport& r)
{
    auto z = std::make_shared<Silnik::Zadanie>();
    zadanie_ = z;
    ustawFaze(Faza::sprzata(r));
    ustawPostepTekst({});
    ustawPostepUlamek(std::nullopt);
    przebiegSprzatania(shared_from_this(), r, std::move(z));
}

void SprzatanieStan::anuluj()
{
    if (zadanie_)
        zadanie_->anuluj();
}

void SprzatanieStan::ruch(const QString& m, const Sprzatanie::Pozycja& p)
{
    // No token is made for a move, so anuluj() does not cancel it.
    przebiegRuchu(shared_from_this(), m, p.id);
}

QCoro::Task<> SprzatanieStan::przebiegSkanu(std::shared_ptr<SprzatanieStan> ja, std::shared_ptr<Silnik::Zadanie> z)
{
    if (ja->opisy_.isEmpty()) {
        // An empty answer is kept too: the next scan asks again.
        QMap<QString, QString> opisy = co_await ja->klient_.opisy(PL());
        ja->ustawOpisy(std::move(opisy));
    }
    // A cancel is checked before the result: a plan that still arrives after it is dropped and the
    // section goes back to idle.
    std::optional<Sprzatanie::Raport> r = co_await ja->klient_.suchaProba(z, ja->nowyPostep());
    if (z->anulowano())
        ja->ustawFaze(Faza::spoczynek());
    else if (r)
        ja->ustawFaze(Faza::plan(std::move(*r)));
    else
        ja->ustawFaze(Faza::blad(L(QStringLiteral("ustawienia.the_scan_did_not_finish"))));
}

QCoro::Task<> SprzatanieStan::przebiegSprzatania(std::shared_ptr<SprzatanieStan> ja, Sprzatanie::Raport r,
                                                 std::shared_ptr<Silnik::Zadanie> z)
{
    // The plan r stays in the coroutine while the script works, so that a cancelled clean-up with
    // no result can show the same plan again.
    std::optional<Sprzatanie::Raport> wynik = co_await ja->klient_.wykonajA(r.odcisk, z, ja->nowyPostep());
    // A result that came back is shown even after a cancel.
    if (wynik)
        ja->ustawFaze(Faza::gotowe(std::move(*wynik)));
    else if (z->anulowano())
        ja->ustawFaze(Faza::plan(std::move(r)));
    else
        ja->ustawFaze(Faza::blad(L(QStringLiteral("ustawienia.the_cleanup_did_not_finish"))));
}

QCoro::Task<> SprzatanieStan::przebiegRuchu(std::shared_ptr<SprzatanieStan> ja, QString m, QString id)
{
    const bool udany = co_await ja->klient_.ruchB(m, id);
    // The move may have changed the item, so the plan is made anew by a full scan, which brings
    // its own token and running phase.
    if (udany)
        ja->przejrzyj();
    else
        ja->ustawFaze(Faza::blad(L(QStringLiteral("ustawienia.the_rescue_move_was_refused"))));
}

QString SprzatanieStan::opis(const Faza& f)
{
    switch (f.rodzaj) {
    case Faza::Rodzaj::plan:
        return QStringLiteral("plan(%1)").arg(f.raport.odcisk);
    case Faza::Rodzaj::sprzata:
        return QStringLiteral("sprzata(%1)").arg(f.raport.odcisk);
    case Faza::Rodzaj::gotowe:
        return QStringLiteral("gotowe(%1)").arg(f.raport.odcisk);
    case Faza::Rodzaj::blad:
        return QStringLiteral("blad(%1)").arg(f.komunikat);
    case Faza::Rodzaj::spoczynek:
        return QStringLiteral("spoczynek");
    case Faza::Rodzaj::skanuje:
        return QStringLiteral("skanuje");
    }
    return {};
}
