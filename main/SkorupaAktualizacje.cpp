// The self-update driver of the shell state: the check, the installation with
// its restart, the loop and its step, the switch from a translocated copy, the
// check when due and the silent session refresh.
#include "Aktualizacje.h"
#include "Aktualizator.h"
#include "Napisy.h"
#include "Powloka.h"
#include "Przeniesienie.h"
#include "Silnik.h"
#include "ZT.h"

#include <platforma/Pakiet.h>

#include <QtConcurrent/QtConcurrent>
#include <QCoro/QCoroFuture>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds sekundy(double s)
{
    return std::chrono::seconds(qint64(s));
}

// Clears a flag on every way out of a coroutine.
struct Opuszczenie {
    std::function<void()> f;
    ~Opuszczenie()
    {
        if (f)
            f();
    }
};

} // namespace

bool Skorupa::naWierzchu() const
{
    return otoczenie_.oknoNaWierzchu ? otoczenie_.oknoNaWierzchu() : Skorupa::oknoNaWierzchu();
}

int Skorupa::przebiegi() const
{
    return otoczenie_.przebiegi ? otoczenie_.przebiegi() : Silnik::Trwajace::ile();
}

QString Skorupa::numer() const
{
    return otoczenie_.numer ? otoczenie_.numer() : numerApki();
}

bool Skorupa::uruchomPonownie(const QString& doUruchomienia, bool wTle)
{
    if (!Aktualizator::uruchomPonownie(doUruchomienia, wTle, otoczenie_.powloka))
        return false;
    zakoncz();
    return true;
}

QCoro::Task<bool> Skorupa::sprawdzAktualizacje()
{
    if (sprawdzanie)
        co_return false;
    sprawdzanie = true;
    Opuszczenie koniec{[this] { sprawdzanie = false; }};

    const std::optional<QString> token = co_await ZT::token();
    // g++ 12 mishandles co_await inside a conditional expression: plain branches.
    std::optional<Aktualizacje::Odczyt> odczytano;
    if (otoczenie_.pobierz)
        odczytano = co_await otoczenie_.pobierz(token);
    else
        odczytano = co_await Aktualizacje::pobierz(token);
    const Aktualizacje::Odczyt odczyt = *odczytano;
    const bool udany = odczyt.jestOk();
    if (!udany) {
        // The previous offer stays as it was.
        ustawNiemozliwoSprawdzic(*odczyt.komunikat());
    } else {
        const OpisWersji opis = *odczyt.opis();
        const QString biezacy = numer();
        ustawNiemozliwoSprawdzic(std::nullopt);
        ustawNowaWersja(Aktualizacje::nowsza(opis, biezacy) ? std::optional<OpisWersji>(opis) : std::nullopt);
        ustawPonizejMinimalnej(Aktualizacje::ponizejMinimalnej(opis, biezacy));
        if (ponizejMinimalnej_ && nowaWersja_ && !probowanoWymuszonej) {
            // The forced update: once per run, restarting at once on success.
            probowanoWymuszonej = true;
            co_await zaktualizuj(std::nullopt);
        }
    }
    ustawZmierzonoAktualizacje(true);
    ostatnieSprawdzenie = Aktualizacje::poOdczycie(ostatnieSprawdzenie, teraz(), udany);
    co_return udany;
}

QCoro::Task<std::optional<bool>> Skorupa::zaktualizuj(std::optional<qint64> oczekiwanyNumer)
{
    if (trwaAktualizacja_)
        co_return std::nullopt;
    if (oczekiwanyNumer && (!nowaWersja_ || nowaWersja_->numer != *oczekiwanyNumer))
        co_return std::nullopt;
    if (!nowaWersja_) {
        ustawBladAktualizacji(niemozliwoSprawdzic_ ? niemozliwoSprawdzic_
                                                   : L(QStringLiteral("powloka.no_newer_version_is_known")));
        co_return std::nullopt;
    }
    ustawTrwaAktualizacja(true);
    ustawBladAktualizacji(std::nullopt);
    Opuszczenie koniec{[this] { ustawTrwaAktualizacja(false); }};

    const QString biezaca = pakiet();
    if (Przeniesienie::potrzebne(biezaca, dom())) {
        // Nothing is downloaded: a copy in Downloads or translocated moves first.
        ustawBladAktualizacji(L(QStringLiteral("powloka.move_reduz_to_applications_first")));
        co_return false;
    }

    const OpisWersji opis = *nowaWersja_;
    const std::optional<QString> token = co_await ZT::token();
    std::optional<Aktualizator::Wynik> wynikPodmiany;
    if (otoczenie_.podmien)
        wynikPodmiany = co_await otoczenie_.podmien(opis, token, biezaca);
    else
        wynikPodmiany = co_await Aktualizator::zaktualizuj(opis, token, biezaca);
    const Aktualizator::Wynik wynik = *wynikPodmiany;
    if (!wynik.jestGotowe()) {
        ustawBladAktualizacji(*wynik.komunikat());
        co_return false;
    }

    const QString nowy = *wynik.pakiet();
    const bool teraz = !oczekiwanyNumer || Aktualizacje::restartTeraz(naWierzchu(), przebiegi());
    if (teraz) {
        ustawTrwaAktualizacja(false);
        if (!uruchomPonownie(nowy, oczekiwanyNumer.has_value())) {
            ustawBladAktualizacji(L(QStringLiteral("powloka.the_new_version_is_in")));
            // The bundle holds the new build but this process still runs the
            // old one: the loop would download and replace the same build
            // again at every step. It leaves it alone; the button still works.
            odrzuconyNumer = opis.numer;
        }
    } else {
        gotowaDoRestartu = nowy;
        numerGotowej_ = opis.numer;
    }
    co_return true;
}

QCoro::Task<std::chrono::seconds> Skorupa::krokAutoaktualizacji()
{
    const std::chrono::seconds dlugo = sekundy(Aktualizacje::odstep);
    const std::chrono::seconds krotko = sekundy(Aktualizacje::odstepZajeta);

    // 1. A replaced copy waits for its restart; no check meanwhile.
    if (gotowaDoRestartu) {
        if (!Aktualizacje::restartTeraz(naWierzchu(), przebiegi()))
            co_return krotko;
        const QString nowy = *gotowaDoRestartu;
        const std::optional<qint64> n = numerGotowej_;
        gotowaDoRestartu.reset();
        numerGotowej_.reset();
        if (!uruchomPonownie(nowy, true)) {
            ustawBladAktualizacji(L(QStringLiteral("powloka.the_new_version_is_in")));
            odrzuconyNumer = n;
        }
        co_return dlugo;
    }

    // 2. A copy that must move may switch to an installed copy.
    const int przed = zakonczenia_;
    if (Przeniesienie::potrzebne(pakiet(), dom())) {
        const std::optional<QString> kopia = co_await kopiaDoPrzejscia();
        if (zakonczenia_ != przed)
            co_return dlugo;
        if (kopia) {
            if (!Aktualizacje::restartTeraz(naWierzchu(), przebiegi()))
                co_return krotko;
            if (!uruchomPonownie(*kopia, true))
                ustawBladAktualizacji(L(QStringLiteral("powloka.the_new_version_is_in")));
            co_return dlugo;
        }
    }

    // 3. A check, then the automatic decision.
    co_await sprawdzAktualizacje();
    if (zakonczenia_ != przed)
        co_return dlugo;
    const std::optional<qint64> numerNowej =
        nowaWersja_ ? std::optional<qint64>(nowaWersja_->numer) : std::nullopt;
    const auto decyzja = Aktualizacje::decyzja(!niemozliwoSprawdzic_, nowaWersja_.has_value(), numerNowej,
                                               odrzuconyNumer, trwaAktualizacja_, naWierzchu(), przebiegi());
    switch (decyzja) {
    case Aktualizacje::DecyzjaPodmiany::brak:
        co_return dlugo;
    case Aktualizacje::DecyzjaPodmiany::czekaj:
        co_return krotko;
    case Aktualizacje::DecyzjaPodmiany::podmien:
        break;
    }
    const std::optional<bool> wynik = co_await zaktualizuj(numerNowej);
    if (zakonczenia_ != przed)
        co_return dlugo;
    // Read after the installation: a relaunch that did not start set it.
    odrzuconyNumer = Aktualizacje::odrzuconyPoProbie(numerNowej, wynik, odrzuconyNumer);
    co_return gotowaDoRestartu ? krotko : dlugo;
}

QCoro::Task<> Skorupa::petlaAktualizacji(std::shared_ptr<Anulowanie> koniec)
{
    if (!koniec)
        koniec = std::make_shared<Anulowanie>();
    const auto spij = otoczenie_.zegar.spij ? otoczenie_.zegar.spij : Model::zegarSystemowy().spij;
    const int przed = zakonczenia_;
    for (;;) {
        if (koniec->anulowano() || zakonczenia_ != przed)
            co_return;
        const std::chrono::seconds pauza = co_await krokAutoaktualizacji();
        if (koniec->anulowano() || zakonczenia_ != przed)
            co_return;
        co_await spij(std::chrono::duration_cast<std::chrono::milliseconds>(pauza), koniec);
    }
}

QCoro::Task<std::optional<QString>> Skorupa::kopiaDoPrzejscia()
{
    const QString sciezka = pakiet();
    // Nothing but a translocated copy can switch; no tool runs for any other.
    if (!sciezka.contains(Przeniesienie::translokacja))
        co_return std::nullopt;
    const std::optional<QString> id =
        platforma::Pakiet::tekst(platforma::Pakiet::infoPakietu(sciezka), "CFBundleIdentifier");
    const std::optional<qint64> mojNumer = Aktualizacje::dziesietna(numer());
    const QString katalogDomowy = dom();
    // The signing tool and the deep checks of every installed copy may take
    // minutes: they run on a worker thread while the window stays live.
    QFuture<std::optional<QString>> praca =
        QtConcurrent::run([sciezka, id, mojNumer, katalogDomowy]() -> std::optional<QString> {
            const std::optional<QString> team = Aktualizator::teamPakietu(sciezka);
            const QList<Przeniesienie::KopiaProgramow> kopie = Przeniesienie::kopieProgramow(katalogDomowy);
            return Przeniesienie::przejscieZTranslokacji(sciezka, id, team, mojNumer, kopie);
        });
    const std::optional<QString> wynik = co_await praca;
    co_return wynik;
}

QCoro::Task<> Skorupa::sprawdzAktualizacjeJesliPora(QDateTime kiedy)
{
    if (Aktualizacje::pora(ostatnieSprawdzenie, kiedy))
        co_await sprawdzAktualizacje();
}

QCoro::Task<> Skorupa::odswiezSesjeJesliTrzeba()
{
    const std::optional<QString> token = co_await ZT::token();
    if (!token)
        co_return;
    const std::optional<QDateTime> wygasa = ZT::exp(*token);
    if (!wygasa || !ZT::potrzebujeOdswiezenia(*wygasa, teraz()))
        co_return;
    co_await ZT::odswiez();
}
