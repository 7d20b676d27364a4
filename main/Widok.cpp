#include "Widok.h"

#include "Awatar.h"
#include "Kolor.h"
#include "ListaFenkowWidok.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Naglowek.h"
#include "Narzedzia.h"
#include "Napisy.h"
#include "PasekKrokow.h"
#include "Przyciski.h"
#include "Smak.h"
#include "Stan.h"
#include "Wskazowka.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRadioButton>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The command that accepts the developer tools' licence.
const QString polecenieLicencji = QStringLiteral("sudo xcodebuild -license accept");

Widok::FabrykaLogowania& fabrykaLogowania()
{
    static Widok::FabrykaLogowania f;
    return f;
}

std::function<void(QWidget*)>& rozgrzewkaLogowania()
{
    static std::function<void(QWidget*)> r;
    return r;
}

// A large indeterminate spinner: twelve spokes turning while it is shown.
class Wiatraczek : public QWidget {
public:
    explicit Wiatraczek(QWidget* rodzic) : QWidget(rodzic)
    {
        setFixedSize(32, 32);
        zegar_.setInterval(83);
        connect(&zegar_, &QTimer::timeout, this, [this] {
            krok_ = (krok_ + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { zegar_.start(); }
    void hideEvent(QHideEvent*) override { zegar_.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const double r = width() / 2.0;
        for (int i = 0; i < 12; ++i) {
            const double krycie = 0.15 + 0.85 * (((i - krok_ + 12) % 12) / 11.0);
            p.setPen(QPen(Wyglad::zKryciem(Wyglad::drugorzedny(), krycie), 3, Qt::SolidLine, Qt::RoundCap));
            const double kat = qDegreesToRadians(i * 30.0);
            p.drawLine(QPointF(std::sin(kat) * r * 0.45, -std::cos(kat) * r * 0.45),
                       QPointF(std::sin(kat) * r * 0.9, -std::cos(kat) * r * 0.9));
        }
    }

private:
    QTimer zegar_;
    int krok_ = 0;
};

// A 1-high line in the separator colour.
class Kreska : public QWidget {
public:
    explicit Kreska(QWidget* rodzic) : QWidget(rodzic)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Kolor::obrys()); }
};

// A rounded box in the control background with a separator outline.
class Pudelko : public QWidget {
public:
    Pudelko(double promien, QColor (*wypelnienie)(), QWidget* rodzic)
        : QWidget(rodzic), promien_(promien), wypelnienie_(wypelnienie)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor tlo = wypelnienie_ ? wypelnienie_() : QColor();
        Wyglad::rysujPudelko(p, QRectF(rect()), promien_, wypelnienie_ ? &tlo : nullptr, Kolor::obrys());
    }

private:
    double promien_;
    QColor (*wypelnienie_)();
};

// The sign-in view, clipped to a rounded rectangle and edged in the separator colour.
class RamkaLogowania : public Pudelko {
public:
    RamkaLogowania(QWidget* wnetrze, QWidget* rodzic) : Pudelko(12, nullptr, rodzic), wnetrze_(wnetrze)
    {
        setMinimumHeight(380);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* u = new QVBoxLayout(this);
        u->setContentsMargins(1, 1, 1, 1);
        wnetrze_->setParent(this);
        u->addWidget(wnetrze_);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        Pudelko::resizeEvent(e);
        QPainterPath ksztalt;
        ksztalt.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(wnetrze_->size())), 11, 11);
        wnetrze_->setMask(QRegion(ksztalt.toFillPolygon().toPolygon()));
    }

private:
    QWidget* wnetrze_;
};

QWidget* wiersz(QWidget* rodzic, std::initializer_list<QWidget*> elementy, int odstep = 12)
{
    auto* w = new QWidget(rodzic);
    auto* u = new QHBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(odstep);
    for (QWidget* e : elementy) {
        e->setParent(w);
        u->addWidget(e, 0, Qt::AlignVCenter);
    }
    return w;
}

// A column centred in the space offered, filling its height.
QVBoxLayout* kolumnaNaSrodku(QWidget* w, int odstep)
{
    auto* u = new QVBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(odstep);
    return u;
}

QLabel* etykietaDrugorzedna(const QString& tekst, const QFont& f, QWidget* rodzic)
{
    auto* l = Wyglad::etykieta(tekst, f, rodzic);
    Wyglad::pokoloruj(l, Wyglad::drugorzedny);
    return l;
}

} // namespace

// ---------------------------------------------------------------- the sheet

WyborNarzedzia::WyborNarzedzia(const Fenk& fenk, const QString& podpowiedz,
                               std::function<void(const QString&)> wybierz, std::function<void()> anuluj,
                               QWidget* rodzic)
    : QDialog(rodzic), fenk_(fenk), podpowiedz_(podpowiedz), wybierz_(std::move(wybierz)),
      anuluj_(std::move(anuluj))
{
    setObjectName(QStringLiteral("wyborNarzedzia"));
    setWindowTitle(Smak::nazwaApki());
    setFixedWidth(340);

    auto* u = new QVBoxLayout(this);
    u->setContentsMargins(24, 24, 24, 24);
    u->setSpacing(14);

    auto* tytul = Wyglad::etykieta(L(QStringLiteral("reduz.which_tool"), fenk_.nazwa),
                                   Wyglad::czcionka(Wyglad::Styl::tytul3, QFont::DemiBold), this);
    tytul->setObjectName(QStringLiteral("wybor.tytul"));
    tytul->setWordWrap(true);
    u->addWidget(tytul);

    grupa_ = new QButtonGroup(this);
    grupa_->setExclusive(true);
    auto* radio = new QVBoxLayout;
    radio->setSpacing(6);
    for (const auto& a : Model::narzedzia()) {
        auto* opcja = new QRadioButton(a.nazwa, this);
        opcja->setProperty("ide", a.ide);
        grupa_->addButton(opcja);
        opcje_ << opcja;
        radio->addWidget(opcja);
        connect(opcja, &QRadioButton::toggled, this, [this, opcja](bool wlaczona) {
            if (wlaczona)
                ustawIde(opcja->property("ide").toString());
        });
    }
    u->addLayout(radio);

    auto* przyciski = new QHBoxLayout;
    anulujPrzycisk_ = new QPushButton(L(QStringLiteral("reduz.cancel")), this);
    anulujPrzycisk_->setAutoDefault(false);
    connect(anulujPrzycisk_, &QPushButton::clicked, this, [this] {
        if (anuluj_)
            anuluj_();
    });
    zainstalujPrzycisk_ = new QPushButton(L(QStringLiteral("reduz.install_2")), this);
    zainstalujPrzycisk_->setDefault(true);
    connect(zainstalujPrzycisk_, &QPushButton::clicked, this, [this] {
        if (wybierz_ && !ide_.isEmpty())
            wybierz_(ide_);
    });
    przyciski->addWidget(anulujPrzycisk_);
    przyciski->addStretch(1);
    przyciski->addWidget(zainstalujPrzycisk_);
    u->addLayout(przyciski);

    ustawIde(podpowiedz_);
}

void WyborNarzedzia::ustawIde(const QString& ide)
{
    ide_ = ide;
    // The row of that id, or none for an id that is none of them.
    QRadioButton* wlasciwa = nullptr;
    for (auto* o : opcje_)
        if (o->property("ide").toString() == ide_)
            wlasciwa = o;
    if (wlasciwa) {
        if (!wlasciwa->isChecked())
            wlasciwa->setChecked(true);
    } else {
        grupa_->setExclusive(false);
        for (auto* o : opcje_)
            o->setChecked(false);
        grupa_->setExclusive(true);
    }
    zainstalujPrzycisk_->setEnabled(!ide_.isEmpty());
}

void WyborNarzedzia::showEvent(QShowEvent* e)
{
    if (!e->spontaneous())
        ustawIde(podpowiedz_);
    QDialog::showEvent(e);
}

void WyborNarzedzia::reject()
{
    if (anuluj_)
        anuluj_();
}

// ---------------------------------------------------------------- the window

struct Widok::Klucz {
    Etap etap;
    std::optional<Fenk> wybrany;   // wjazd, instalacja
    bool licencja = false;         // brakNarzedzi
    QString komunikat;             // brakNarzedzi
    QString powod;                 // brakNarzedzi
    bool log = false;              // blad: a log is shown under the card
    bool operator==(const Klucz&) const = default;
};

void Widok::ustawFabrykeLogowania(FabrykaLogowania fabryka)
{
    fabrykaLogowania() = std::move(fabryka);
}

void Widok::ustawRozgrzewkeLogowania(std::function<void(QWidget*)> rozgrzewka)
{
    rozgrzewkaLogowania() = std::move(rozgrzewka);
}

QString Widok::nazwaEtapu(const Etap& etap)
{
    switch (etap.rodzaj) {
    case Etap::Rodzaj::wjazd: return QStringLiteral("wjazd");
    case Etap::Rodzaj::instalacja: return QStringLiteral("instalacja");
    case Etap::Rodzaj::gotowe: return QStringLiteral("gotowe");
    case Etap::Rodzaj::blad: return QStringLiteral("blad");
    case Etap::Rodzaj::narzedzia: return QStringLiteral("narzedzia");
    case Etap::Rodzaj::brakNarzedzi: return QStringLiteral("brakNarzedzi");
    case Etap::Rodzaj::logowanie: return QStringLiteral("logowanie");
    case Etap::Rodzaj::lista: return QStringLiteral("lista");
    }
    return {};
}

Widok::Widok(Model& model, QWidget* rodzic) : QWidget(rodzic), model_(model)
{
    setObjectName(QStringLiteral("widok"));
    setAutoFillBackground(true);

    auto* stos = new QVBoxLayout(this);
    stos->setContentsMargins(0, 0, 0, 0);
    stos->setSpacing(0);

    naglowek_ = new Naglowek(model_.email(), this);
    stos->addWidget(naglowek_);
    pasek_ = new PasekKrokow(model_.krok(), model_.etap().rodzaj == Etap::Rodzaj::blad, this);
    stos->addWidget(pasek_);
    stos->addWidget(new Kreska(this));

    obszar_ = new QWidget(this);
    obszar_->setObjectName(QStringLiteral("widok.obszar"));
    ukladObszaru_ = new QVBoxLayout(obszar_);
    ukladObszaru_->setContentsMargins(28, 20, 28, 20);
    ukladObszaru_->setSpacing(0);
    stos->addWidget(obszar_, 1);

    auto* stopka = new QWidget(this);
    auto* ukladStopki = new QHBoxLayout(stopka);
    ukladStopki->setContentsMargins(28, 0, 28, 10);
    auto* podpis = Wyglad::etykieta(Smak::nazwaApki() + u' ' + Model::wersja(),
                                    Wyglad::czcionka(Wyglad::Styl::podpis), stopka);
    podpis->setObjectName(QStringLiteral("widok.stopka"));
    Wyglad::pokoloruj(podpis, Wyglad::trzeciorzedny);
    ukladStopki->addWidget(podpis);
    ukladStopki->addStretch(1);
    stos->addWidget(stopka);

    odswiezKolory();
    odswiezTresc();

    connect(&model_, &Model::emailZmieniony, this, [this] { naglowek_->ustawEmail(model_.email()); });
    const auto odswiezPasek = [this] {
        pasek_->ustaw(model_.krok(), model_.etap().rodzaj == Etap::Rodzaj::blad);
    };
    connect(&model_, &Model::krokZmieniony, this, odswiezPasek);
    connect(&model_, &Model::etapZmieniony, this, odswiezPasek);
    for (auto sygnal : {&Model::etapZmieniony, &Model::wybranyZmieniony, &Model::narzedziaLicencjaZmieniona,
                        &Model::narzedziaKomunikatZmieniony, &Model::narzedziaPowodZmieniony, &Model::logZmieniony,
                        &Model::statusZmieniony})
        connect(&model_, sygnal, this, &Widok::odswiezTresc);
    connect(&model_, &Model::pytanyFenkZmieniony, this, &Widok::odswiezArkusz);
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, this, &Widok::odswiezKolory);
}

Widok::~Widok() = default;

QSize Widok::minimumSizeHint() const
{
    // Not a fixed minimum: a fixed one would win over the layout's and cut off
    // a stage whose content needs more (the sign-in view is 380 high by itself).
    return QWidget::minimumSizeHint().expandedTo(QSize(780, 620));
}

void Widok::odswiezKolory()
{
    QPalette p = palette();
    p.setColor(QPalette::Highlight, Kolor::akcent());
    p.setColor(QPalette::Link, Kolor::akcent());
    setPalette(p);
    update();
}

void Widok::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;   // the window coming back from the Dock is no new appearance
    if (!model_.wystartowal) {
        model_.wystartowal = true;
        Narzedzia::sprawdzNarzedzia(model_);
        // The check decides before sign-in is shown; meanwhile the sign-in
        // view's page gets set up.
        if (const auto& r = rozgrzewkaLogowania())
            r(this);
    } else {
        // Runs to its end also when the window goes away meanwhile.
        model_.odswiezReduzJesliPora(QDateTime::currentDateTime());
    }
    odswiezArkusz();
}

void Widok::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // The sheet goes with the window; the question stays and comes back with it.
    if (!e->spontaneous())
        zamknijArkusz();
}

// ---------------------------------------------------------------- content

Widok::Klucz Widok::klucz() const
{
    Klucz k;
    k.etap = model_.etap();
    switch (k.etap.rodzaj) {
    case Etap::Rodzaj::wjazd:
    case Etap::Rodzaj::instalacja:
        k.wybrany = model_.wybrany();
        break;
    case Etap::Rodzaj::brakNarzedzi:
        k.licencja = model_.narzedziaLicencja();
        k.komunikat = model_.narzedziaKomunikat();
        k.powod = model_.narzedziaPowod();
        break;
    case Etap::Rodzaj::blad:
        k.log = !model_.log().isEmpty();
        break;
    default:
        break;
    }
    return k;
}

void Widok::odswiezTresc()
{
    const Klucz k = klucz();
    if (kluczTresci_ && *kluczTresci_ == k) {
        odswiezWartosci();
        return;
    }
    kluczTresci_ = std::make_unique<Klucz>(k);
    zbudujTresc();
}

void Widok::zbudujTresc()
{
    if (tresc_) {
        // The old content may hold the button whose press got us here.
        ukladObszaru_->removeWidget(tresc_);
        tresc_->hide();
        tresc_->setParent(nullptr);
        tresc_->deleteLater();
        tresc_ = nullptr;
    }
    status_.clear();
    biezacaLinia_.clear();
    dziennik_.clear();
    kopiujSzczegoly_.clear();

    const Etap& e = model_.etap();
    QWidget* widok = nullptr;
    switch (e.rodzaj) {
    case Etap::Rodzaj::narzedzia: widok = narzedzia(); break;
    case Etap::Rodzaj::brakNarzedzi: widok = brakNarzedzi(); break;
    case Etap::Rodzaj::logowanie: widok = logowanie(); break;
    case Etap::Rodzaj::lista: widok = lista(); break;
    case Etap::Rodzaj::wjazd: widok = wjazd(); break;
    case Etap::Rodzaj::instalacja: widok = instalacja(); break;
    case Etap::Rodzaj::gotowe: widok = gotowe(); break;
    case Etap::Rodzaj::blad: widok = blad(); break;
    }
    tresc_ = new QWidget(obszar_);
    tresc_->setObjectName(QStringLiteral("etap.") + nazwaEtapu(e));
    auto* u = new QVBoxLayout(tresc_);
    u->setContentsMargins(0, 0, 0, 0);
    widok->setParent(tresc_);
    u->addWidget(widok);
    ukladObszaru_->addWidget(tresc_, 1);
}

void Widok::odswiezWartosci()
{
    if (status_)
        status_->setText(model_.status());
    if (biezacaLinia_) {
        const QString linia = model_.biezacaLinia();
        biezacaLinia_->ustawTekst(linia.isEmpty() ? L(QStringLiteral("reduz.starting")) : linia);
    }
    if (dziennik_)
        dziennik_->ustawTekst(model_.log(), model_.wydanieLogu());
}

QWidget* Widok::narzedzia()
{
    auto* w = new QWidget(obszar_);
    auto* u = kolumnaNaSrodku(w, 14);
    u->addStretch(1);
    u->addWidget(new Wiatraczek(w), 0, Qt::AlignHCenter);
    auto* tekst = etykietaDrugorzedna(L(QStringLiteral("reduz.checking_apple_developer_tools")), font(), w);
    tekst->setAlignment(Qt::AlignHCenter);
    tekst->setWordWrap(true);
    u->addWidget(tekst);
    u->addStretch(1);
    return w;
}

QWidget* Widok::brakNarzedzi()
{
    auto* w = new QWidget(obszar_);
    auto* u = kolumnaNaSrodku(w, 16);
    u->addStretch(1);

    const Wyglad::Barwa akcent = [] { return Kolor::akcent(); };
    Stan* karta = nullptr;
    if (model_.narzedziaLicencja()) {
        auto* polecenie = new Pudelko(8, Kolor::karta, w);
        polecenie->setObjectName(QStringLiteral("widok.polecenie"));
        auto* up = new QHBoxLayout(polecenie);
        up->setContentsMargins(12, 8, 12, 8);
        auto* tekst = Wyglad::etykieta(polecenieLicencji, Wyglad::mono(Wyglad::Styl::tresc), polecenie);
        tekst->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        up->addWidget(tekst);

        auto* kopiuj = new PrzyciskDrugi(L(QStringLiteral("reduz.copy")));
        kopiuj->setObjectName(QStringLiteral("widok.kopiuj"));
        connect(kopiuj, &QPushButton::clicked, this, [this] { model_.kopiujDoSchowka(polecenieLicencji); });
        auto* sprawdz = new PrzyciskMarki(true, L(QStringLiteral("reduz.check_again")));
        sprawdz->setObjectName(QStringLiteral("widok.sprawdzPonownie"));
        connect(sprawdz, &QPushButton::clicked, this, [this] { Narzedzia::sprawdzNarzedzia(model_); });

        karta = new Stan(QStringLiteral("doc.text.magnifyingglass"), akcent,
                         L(QStringLiteral("reduz.apple_tools_are_waiting_for")),
                         L(QStringLiteral("reduz.the_tools_are_installed_but")),
                         wiersz(w, {polecenie, kopiuj, sprawdz}), w);
    } else {
        auto* zainstaluj = new PrzyciskMarki(true, L(QStringLiteral("reduz.install_apple_tools")));
        zainstaluj->setObjectName(QStringLiteral("widok.zainstalujNarzedzia"));
        connect(zainstaluj, &QPushButton::clicked, this, [this] { Narzedzia::zainstalujNarzedzia(model_); });
        auto* sprawdz = new PrzyciskDrugi(L(QStringLiteral("reduz.check_again")));
        sprawdz->setObjectName(QStringLiteral("widok.sprawdzPonownie"));
        connect(sprawdz, &QPushButton::clicked, this, [this] { Narzedzia::sprawdzNarzedzia(model_); });

        karta = new Stan(QStringLiteral("wrench.and.screwdriver.fill"), akcent,
                         L(QStringLiteral("reduz.apple_developer_tools_needed")),
                         L(QStringLiteral("reduz.reduz_need_git_from_apples")), wiersz(w, {zainstaluj, sprawdz}), w);
    }
    u->addWidget(karta);

    if (!model_.narzedziaKomunikat().isEmpty()) {
        auto* wskazowka = new Wskazowka(QStringLiteral("info.circle"), model_.narzedziaKomunikat(), w);
        u->addWidget(Wyglad::naSrodku(wskazowka, 600, w));
    }
    if (!model_.narzedziaPowod().isEmpty()) {
        auto* powod = etykietaDrugorzedna(L(QStringLiteral("reduz.reason")) + model_.narzedziaPowod(),
                                          Wyglad::mono(11), w);
        powod->setObjectName(QStringLiteral("widok.powod"));
        powod->setAlignment(Qt::AlignHCenter);
        powod->setWordWrap(true);
        powod->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        u->addWidget(Wyglad::naSrodku(powod, 600, w));
    }
    u->addStretch(1);
    return w;
}

QWidget* Widok::logowanie()
{
    auto* w = new QWidget(obszar_);
    auto* u = new QVBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(12);
    u->addWidget(new Wskazowka(QStringLiteral("envelope.badge"), L(QStringLiteral("reduz.sign_in_with_your_email")), w));

    QWidget* widok = nullptr;
    if (const auto& f = fabrykaLogowania())
        widok = f(model_);
    if (!widok) {
        auto* zastepczy = Wyglad::etykieta(L(QStringLiteral("reduz.sign_in")), font());
        zastepczy->setAlignment(Qt::AlignCenter);
        widok = zastepczy;
    }
    widok->setObjectName(widok->objectName().isEmpty() ? QStringLiteral("logowanie") : widok->objectName());
    u->addWidget(new RamkaLogowania(widok, w), 1);
    return w;
}

QWidget* Widok::lista()
{
    return new ListaFenkow(model_, obszar_);
}

QWidget* Widok::wjazd()
{
    auto* w = new QWidget(obszar_);
    auto* u = kolumnaNaSrodku(w, 16);
    u->addStretch(1);
    if (const auto& f = model_.wybrany())
        u->addWidget(new Awatar(*f, 76, w), 0, Qt::AlignHCenter);
    u->addWidget(new Wiatraczek(w), 0, Qt::AlignHCenter);
    auto* status = Wyglad::etykieta(model_.status(), Wyglad::czcionka(Wyglad::Styl::tytul3), w);
    status->setObjectName(QStringLiteral("widok.status"));
    status->setAlignment(Qt::AlignHCenter);
    status->setWordWrap(true);
    u->addWidget(status);
    status_ = status;
    u->addStretch(1);
    return w;
}

QWidget* Widok::instalacja()
{
    auto* w = new QWidget(obszar_);
    auto* u = new QVBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(14);

    auto* gora = new QHBoxLayout;
    gora->setSpacing(14);
    if (const auto& f = model_.wybrany())
        gora->addWidget(new Awatar(*f, 52, w), 0, Qt::AlignVCenter);
    auto* napisy = new QVBoxLayout;
    napisy->setSpacing(4);
    auto* tytul = Wyglad::etykieta(L(QStringLiteral("reduz.installing"), model_.etap().tekst),
                                   Wyglad::czcionka(Wyglad::Styl::tytul2, QFont::DemiBold), w);
    tytul->setObjectName(QStringLiteral("widok.tytul"));
    napisy->addWidget(tytul);
    auto* linia = new Wyglad::Linia(QString(), font(), w);
    linia->setObjectName(QStringLiteral("widok.biezacaLinia"));
    linia->ustawBarwe(Wyglad::drugorzedny);
    napisy->addWidget(linia);
    gora->addLayout(napisy, 1);
    u->addLayout(gora);
    biezacaLinia_ = linia;

    auto* postep = new QProgressBar(w);
    postep->setRange(0, 0);   // no value: it only shows that work goes on
    postep->setTextVisible(false);
    postep->setMaximumHeight(8);
    u->addWidget(postep);

    auto* uwaga = etykietaDrugorzedna(L(QStringLiteral("reduz.this_takes_a_minute_or")),
                                      Wyglad::czcionka(Wyglad::Styl::objasnienie), w);
    uwaga->setWordWrap(true);
    u->addWidget(uwaga);

    // A disclosure group, closed at first, holding the log.
    auto* szczegoly = new QToolButton(w);
    szczegoly->setObjectName(QStringLiteral("widok.szczegoly"));
    szczegoly->setText(L(QStringLiteral("reduz.details")));
    szczegoly->setCheckable(true);
    szczegoly->setChecked(false);
    szczegoly->setAutoRaise(true);
    szczegoly->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    szczegoly->setArrowType(Qt::RightArrow);
    u->addWidget(szczegoly, 0, Qt::AlignLeft);

    auto* oprawa = new QWidget(w);
    auto* uo = new QVBoxLayout(oprawa);
    uo->setContentsMargins(0, 6, 0, 0);
    auto* dziennik = new Dziennik(model_.log(), oprawa);
    uo->addWidget(dziennik);
    oprawa->setVisible(false);
    u->addWidget(oprawa);
    dziennik_ = dziennik;
    connect(szczegoly, &QToolButton::toggled, this, [szczegoly, oprawa](bool otwarte) {
        szczegoly->setArrowType(otwarte ? Qt::DownArrow : Qt::RightArrow);
        oprawa->setVisible(otwarte);
    });

    u->addStretch(1);
    odswiezWartosci();
    return w;
}

QWidget* Widok::gotowe()
{
    auto* w = new QWidget(obszar_);
    auto* u = kolumnaNaSrodku(w, 0);
    u->addStretch(1);
    auto* wroc = new PrzyciskDrugi(L(QStringLiteral("reduz.back_to_my_reduz")));
    wroc->setObjectName(QStringLiteral("widok.wrocDoListy"));
    connect(wroc, &QPushButton::clicked, this, [this] { model_.wrocDoListy(); });
    u->addWidget(new Stan(QStringLiteral("checkmark.seal.fill"), Wyglad::zielony(),
                          L(QStringLiteral("reduz.done_is_waiting_in_claude"), model_.etap().tekst),
                          L(QStringLiteral("reduz.claude_opens_the_workshop_if")), wiersz(w, {wroc}), w));
    u->addStretch(1);
    return w;
}

QWidget* Widok::blad()
{
    auto* w = new QWidget(obszar_);
    auto* u = kolumnaNaSrodku(w, 16);
    u->addStretch(1);

    const QString komunikat = model_.etap().tekst;
    auto* odNowa = new PrzyciskMarki(true, L(QStringLiteral("reduz.start_over")));
    odNowa->setObjectName(QStringLiteral("widok.zacznijOdNowa"));
    connect(odNowa, &QPushButton::clicked, this, [this] { Narzedzia::sprawdzNarzedzia(model_); });
    auto* kopiuj = new PrzyciskDrugi(
        L(skopiowane_ ? QStringLiteral("reduz.copied") : QStringLiteral("reduz.copy_details")));
    kopiuj->setObjectName(QStringLiteral("widok.kopiujSzczegoly"));
    kopiujSzczegoly_ = kopiuj;
    connect(kopiuj, &QPushButton::clicked, this, [this, komunikat] {
        model_.kopiujSzczegoly(komunikat);
        skopiowane_ = true;
        if (kopiujSzczegoly_) {
            kopiujSzczegoly_->setText(L(QStringLiteral("reduz.copied")));
            kopiujSzczegoly_->updateGeometry();
        }
    });
    u->addWidget(new Stan(QStringLiteral("exclamationmark.triangle.fill"), Wyglad::pomaranczowy(),
                          L(QStringLiteral("reduz.something_went_wrong")), komunikat, wiersz(w, {odNowa, kopiuj}), w));

    if (!model_.log().isEmpty()) {
        auto* dziennik = new Dziennik(model_.log(), w);
        u->addWidget(dziennik);
        dziennik_ = dziennik;
    }
    u->addStretch(1);
    return w;
}

// ---------------------------------------------------------------- the sheet's life

void Widok::odswiezArkusz()
{
    const auto& pytany = model_.pytanyFenk();
    if (!pytany) {
        zamknijArkusz();
        return;
    }
    // The sheet belongs to the window on show.
    if (!isVisible())
        return;
    if (wybor_ && wybor_->fenk() == *pytany)
        return;
    zamknijArkusz();
    const Fenk f = *pytany;
    wybor_ = new WyborNarzedzia(
        f, model_.podpowiedzIde(f), [this, f](const QString& ide) { model_.potwierdzIde(f, ide); },
        [this] { model_.ustawPytanyFenk(std::nullopt); }, this);
    wybor_->setWindowModality(Qt::WindowModal);
    wybor_->show();
}

void Widok::zamknijArkusz()
{
    if (!wybor_)
        return;
    WyborNarzedzia* w = wybor_.data();
    wybor_.clear();
    w->hide();
    w->deleteLater();
}
