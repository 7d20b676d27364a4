#include "Powloka.h"

#include <platforma/Foldery.h>
#include <platforma/Okna.h>
#include <platforma/Pakiet.h>

#include <QApplication>
#include <QWidget>

namespace {

std::function<void()>& budowanieOkna()
{
    static std::function<void()> f;
    return f;
}

const char* const zamkniete = "reduz.zamkniete";

} // namespace

Skorupa& Skorupa::wspolna()
{
    static Skorupa* const s = new Skorupa;   // never released
    return *s;
}

Skorupa::Skorupa(QObject* rodzic) : QObject(rodzic) {}

Skorupa::~Skorupa() = default;

#define SKORUPA_POLE(nazwa, typ, pole, sygnal) \
    void Skorupa::nazwa(typ v)                 \
    {                                          \
        if (pole == v)                         \
            return;                            \
        pole = std::move(v);                   \
        emit sygnal();                         \
    }

SKORUPA_POLE(ustawPanel, std::optional<Panel>, panel_, panelChanged)
SKORUPA_POLE(ustawTemat, std::optional<Temat>, temat_, tematChanged)
SKORUPA_POLE(ustawNowaWersja, std::optional<OpisWersji>, nowaWersja_, nowaWersjaChanged)
SKORUPA_POLE(ustawPonizejMinimalnej, bool, ponizejMinimalnej_, ponizejMinimalnejChanged)
SKORUPA_POLE(ustawNiemozliwoSprawdzic, std::optional<QString>, niemozliwoSprawdzic_, niemozliwoSprawdzicChanged)
SKORUPA_POLE(ustawZmierzonoAktualizacje, bool, zmierzonoAktualizacje_, zmierzonoAktualizacjeChanged)
SKORUPA_POLE(ustawTrwaAktualizacja, bool, trwaAktualizacja_, trwaAktualizacjaChanged)
SKORUPA_POLE(ustawBladAktualizacji, std::optional<QString>, bladAktualizacji_, bladAktualizacjiChanged)
SKORUPA_POLE(ustawProponowanyFenk, std::optional<QString>, proponowanyFenk_, proponowanyFenkChanged)
SKORUPA_POLE(ustawPrzeniesc, bool, przeniesc_, przeniescChanged)
SKORUPA_POLE(ustawKomunikat, std::optional<QString>, komunikat_, komunikatChanged)

#undef SKORUPA_POLE

QString Skorupa::numerZ(const std::optional<QVariantMap>& info)
{
    return platforma::Pakiet::tekst(info, "CFBundleVersion").value_or(QString());
}

const QString& Skorupa::numerApki()
{
    static const QString n = numerZ(platforma::Pakiet::info());
    return n;
}

void Skorupa::pokazTemat(Temat t)
{
    ustawTemat(t);
    ustawPanel(Panel::jakToDziala);
}

void Skorupa::doinstalujFenka(const QString& fenk)
{
    ustawProponowanyFenk(fenk);
    ustawPanel(Panel::doinstaluj);
}

void Skorupa::otworzSerwis(Panel p)
{
    ustawPanel(p);
    pokazOkno();
}

void Skorupa::ustawBudowanieOkna(std::function<void()> zbuduj)
{
    budowanieOkna() = std::move(zbuduj);
}

void Skorupa::oznaczZamkniete(QWidget* okno)
{
    okno->setProperty(zamkniete, true);
}

void Skorupa::pokazOkno()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows that can become main: ordinary top-level windows that were
        // not closed, not pop-ups, panels or dialogs.
        if (w->windowType() != Qt::Window || w->parentWidget() || w->property(zamkniete).toBool())
            continue;
        if (w->isMinimized())
            w->showNormal();
        else
            w->show();
        w->raise();
        w->activateWindow();
        return;
    }
    // Every window was closed: a new one, in this process.
    if (const auto& zbuduj = budowanieOkna())
        zbuduj();
}

bool Skorupa::oknoNaWierzchu()
{
    return platforma::Okna::naWierzchu(platforma::Okna::zbadaj());
}

void Skorupa::ustawOtoczenie(Otoczenie o)
{
    otoczenie_ = std::move(o);
}

QString Skorupa::pakiet() const
{
    return otoczenie_.pakiet.isEmpty() ? platforma::Pakiet::sciezka() : otoczenie_.pakiet;
}

QString Skorupa::dom() const
{
    return otoczenie_.dom.isEmpty() ? platforma::Foldery::dom() : otoczenie_.dom;
}

QDateTime Skorupa::teraz() const
{
    return otoczenie_.zegar.teraz ? otoczenie_.zegar.teraz() : QDateTime::currentDateTimeUtc();
}

void Skorupa::zakoncz()
{
    ++zakonczenia_;
    if (otoczenie_.zakoncz)
        otoczenie_.zakoncz();
    else
        QCoreApplication::quit();
}
