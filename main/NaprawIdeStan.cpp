#include "NaprawIdeStan.h"

#include "Napisy.h"

std::shared_ptr<NaprawIdeStan> NaprawIdeStan::nowy()
{
    return std::shared_ptr<NaprawIdeStan>(new NaprawIdeStan);
}

bool NaprawIdeStan::poprawaDozwolona() const
{
    return NaprawIde::poprawaDozwolona(mierzy_, poprawia_);
}

NaprawIdeStan::Migawka NaprawIdeStan::migawka() const
{
    return {raport_, mierzy_, poprawia_, komunikat_, blad_};
}

void NaprawIdeStan::oglos(const Migawka& przed)
{
    if (przed.poprawia != poprawia_)
        emit poprawiaChanged();
    if (przed.mierzy != mierzy_)
        emit mierzyChanged();
    if (przed.raport != raport_)
        emit raportChanged();
    if (przed.komunikat != komunikat_)
        emit komunikatChanged();
    if (przed.blad != blad_)
        emit bladChanged();
}

void NaprawIdeStan::zacznijPomiar(std::optional<QString> bladPoprawki)
{
    mierzy_ = true;
    raport_.reset();
    blad_ = std::move(bladPoprawki);
}

void NaprawIdeStan::zmierz(std::optional<QString> bladPoprawki, Pomiar pomiar)
{
    const Migawka przed = migawka();
    zacznijPomiar(bladPoprawki);
    oglos(przed);
    przebiegPomiaru(shared_from_this(), std::move(bladPoprawki), std::move(pomiar));
}

QCoro::Task<> NaprawIdeStan::przebiegPomiaru(std::shared_ptr<NaprawIdeStan> ja, std::optional<QString> bladPoprawki,
                                             Pomiar pomiar)
{
    std::optional<NaprawIde::Raport> wynik;
    try {
        if (pomiar) {
            QCoro::Task<std::optional<NaprawIde::Raport>> zadanie = pomiar();
            wynik = co_await std::move(zadanie);
        } else {
            QCoro::Task<std::optional<NaprawIde::Raport>> zadanie = NaprawIde::zmierz();
            wynik = co_await std::move(zadanie);
        }
    } catch (...) {
        // A measuring function that throws counts as a failed measurement.
        wynik.reset();
    }
    const Migawka przed = ja->migawka();
    ja->mierzy_ = false;
    if (wynik) {
        ja->raport_ = std::move(wynik);
    } else {
        QStringList teksty;
        if (bladPoprawki)
            teksty << *bladPoprawki;
        teksty << L(QStringLiteral("naprawidemodel.the_check_did_not_finish"));
        ja->blad_ = teksty.join(u'\n');
    }
    ja->oglos(przed);
}

void NaprawIdeStan::popraw(NaprawIde::Grupa grupa, Wykonaj wykonaj, Pomiar pomiar)
{
    if (!poprawaDozwolona())
        return;
    const Migawka przed = migawka();
    poprawia_ = grupa.plik;
    oglos(przed);
    przebiegPoprawy(shared_from_this(), std::move(grupa), std::move(wykonaj), std::move(pomiar));
}

QCoro::Task<> NaprawIdeStan::przebiegPoprawy(std::shared_ptr<NaprawIdeStan> ja, NaprawIde::Grupa grupa,
                                             Wykonaj wykonaj, Pomiar pomiar)
{
    NaprawIde::Wynik w;
    try {
        if (wykonaj) {
            QCoro::Task<NaprawIde::Wynik> zadanie = wykonaj(grupa);
            w = co_await std::move(zadanie);
        } else {
            QCoro::Task<NaprawIde::Wynik> zadanie = NaprawIde::popraw(grupa);
            w = co_await std::move(zadanie);
        }
    } catch (...) {
        w = {false, L(QStringLiteral("naprawidemodel.the_fix_engine_did_not"))};
    }
    // One turn: the fix ends and the next measurement starts before anything
    // is announced.
    const Migawka przed = ja->migawka();
    ja->poprawia_.reset();
    std::optional<QString> bladPoprawki;
    if (w.ok) {
        ja->komunikat_ = w.tekst;
    } else {
        ja->komunikat_.reset();
        bladPoprawki = w.tekst;
    }
    ja->zacznijPomiar(bladPoprawki);
    ja->oglos(przed);
    przebiegPomiaru(ja, std::move(bladPoprawki), std::move(pomiar));
}
