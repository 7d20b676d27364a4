#include "GornyPasek.h"

#include "DoKliknieciaStan.h"
#include "Kolor.h"
#include "Kropka.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "ObserwatorCiastek.h"
#include "Powloka.h"
#include "Smak.h"
#include "StanSesji.h"
#include "TenKomputerWidok.h"
#include "Wyglad.h"
#include "ZnakApki.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// One measurement; the state stays alive until it ends, even when the bar goes.
QCoro::Task<> mierz(std::shared_ptr<StanSesji> sesja)
{
    co_await sesja->odswiez(&StanSesji::jestToken);
}

// The "bordered, small" buttons of the bar: the system button at the
// explanation's size.
QFont czcionkaPrzycisku()
{
    return Wyglad::czcionka(Wyglad::Styl::objasnienie);
}

// The this-computer button: the summary's dot beside the text.
class PrzyciskTenKomputer : public QPushButton {
public:
    PrzyciskTenKomputer(Kropka*& kropka, QWidget* rodzic) : QPushButton(rodzic)
    {
        setFont(czcionkaPrzycisku());
        auto* u = new QHBoxLayout(this);
        u->setContentsMargins(10, 0, 10, 0);
        u->setSpacing(6);
        kropka = new Kropka(TenKomputer::Stan::nieWiem, this);
        kropka->setAttribute(Qt::WA_TransparentForMouseEvents);
        u->addWidget(kropka, 0, Qt::AlignVCenter);
        tekst_ = Wyglad::etykieta(L(QStringLiteral("powloka.this_computer")), czcionkaPrzycisku(), this);
        tekst_->setAttribute(Qt::WA_TransparentForMouseEvents);
        u->addWidget(tekst_, 0, Qt::AlignVCenter);
        setAccessibleName(tekst_->text());
    }
    QSize sizeHint() const override
    {
        const QSize przycisk = QPushButton::sizeHint();
        const QSize tresc = layout()->sizeHint();
        return {tresc.width(), qMax(przycisk.height(), tresc.height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QLabel* tekst_;
};

} // namespace

// The popover's window: a popup that reports how it closed.
class GornyPasek::Okienko : public QWidget {
public:
    explicit Okienko(GornyPasek* pasek) : QWidget(pasek, Qt::Popup), pasek_(pasek)
    {
        setObjectName(QStringLiteral("gorny.okienko"));
        // A press outside that closes the popup is not passed on: the press
        // on the this-computer button would toggle it open again.
        setAttribute(Qt::WA_NoMouseReplay);
        auto* u = new QVBoxLayout(this);
        u->setContentsMargins(0, 0, 0, 0);
        u->setSizeConstraint(QLayout::SetFixedSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(Kolor::obrys());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!rect().contains(e->position().toPoint())) {
            QPushButton* b = pasek_->tenKomputer();
            const QPoint naPrzycisku = b->mapFromGlobal(e->globalPosition().toPoint());
            naPrzycisku_ = b->isVisible() && b->rect().contains(naPrzycisku);
        }
        QWidget::mousePressEvent(e);
    }
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        const bool naPrzycisku = naPrzycisku_;
        naPrzycisku_ = false;
        pasek_->zamknietoOkienko(naPrzycisku);
    }

private:
    GornyPasek* pasek_;
    bool naPrzycisku_ = false;
};

GornyPasek::GornyPasek(Skorupa& skorupa, QWidget* rodzic, DoKliknieciaStan* klikniecia)
    : QWidget(rodzic)
    , skorupa_(skorupa)
    , marka_(MarkaStan::wspolny())
    , klikniecia_(klikniecia ? *klikniecia : DoKliknieciaStan::wspolny())
    , sesja_(std::make_shared<StanSesji>())
    , ciastka_(new ObserwatorCiastek(this))
{
    setObjectName(QStringLiteral("gorny"));
    setFixedHeight(wysokosc);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* u = new QHBoxLayout(this);
    // The line along the bottom lies over the bar: the items stay centred in
    // the whole height.
    u->setContentsMargins(marginesPoczatku, 0, marginesKonca, 0);
    u->setSpacing(10);

    znak_ = new ZnakApki(18, false, this);
    u->addWidget(znak_, 0, Qt::AlignVCenter);
    nazwa_ = Wyglad::etykieta(Smak::nazwaApki(), Wyglad::czcionka(Wyglad::Styl::naglowek, QFont::DemiBold), this);
    nazwa_->setObjectName(QStringLiteral("gorny.nazwa"));
    u->addWidget(nazwa_, 0, Qt::AlignVCenter);

    ostrzezenie_ = new QWidget(this);
    ostrzezenie_->setObjectName(QStringLiteral("gorny.ostrzezenie"));
    auto* uo = new QHBoxLayout(ostrzezenie_);
    uo->setContentsMargins(0, 0, 0, 0);
    uo->setSpacing(4);
    uo->addWidget(new Wyglad::Symbol(QStringLiteral("paintpalette"), 12, Wyglad::drugorzedny, ostrzezenie_), 0,
                  Qt::AlignVCenter);
    ostrzezenieTekst_ = Wyglad::etykieta(QString(), Wyglad::czcionka(Wyglad::Styl::podpis), ostrzezenie_);
    Wyglad::pokoloruj(ostrzezenieTekst_, Wyglad::drugorzedny);
    uo->addWidget(ostrzezenieTekst_, 0, Qt::AlignVCenter);
    u->addWidget(ostrzezenie_, 0, Qt::AlignVCenter);

    u->addStretch(1);

    tenKomputer_ = new PrzyciskTenKomputer(kropka_, this);
    tenKomputer_->setObjectName(QStringLiteral("gorny.tenkomputer"));
    tenKomputer_->setToolTip(Qt::convertFromPlainText(L(QStringLiteral("powloka.this_computer_help"))));
    tenKomputer_->setAutoDefault(false);
    connect(tenKomputer_, &QPushButton::clicked, this, [this] {
        zmierzSesje();
        ustawPopover(!popover_);
    });
    u->addWidget(tenKomputer_, 0, Qt::AlignVCenter);

    serwis_ = new QPushButton(L(QStringLiteral("powloka.service")), this);
    serwis_->setObjectName(QStringLiteral("gorny.serwis"));
    serwis_->setFont(czcionkaPrzycisku());
    serwis_->setIcon(QIcon(Wyglad::symbol(QStringLiteral("gearshape"), 14, Wyglad::glowny(), devicePixelRatioF())));
    serwis_->setIconSize(QSize(14, 14));
    serwis_->setToolTip(Qt::convertFromPlainText(L(QStringLiteral("powloka.service_help"))));
    serwis_->setAutoDefault(false);
    connect(serwis_, &QPushButton::clicked, this, [this] { skorupa_.ustawPanel(Panel::doKlikniecia); });
    u->addWidget(serwis_, 0, Qt::AlignVCenter);

    okienko_ = new Okienko(this);

    // What the lights are computed from.
    connect(sesja_.get(), &StanSesji::maTokenChanged, this, &GornyPasek::odswiezSwiatla);
    connect(&klikniecia_, &DoKliknieciaStan::listaChanged, this, &GornyPasek::odswiezSwiatla);
    connect(&klikniecia_, &DoKliknieciaStan::zmierzonoChanged, this, &GornyPasek::odswiezSwiatla);
    for (auto sygnal : {&Skorupa::nowaWersjaChanged, &Skorupa::niemozliwoSprawdzicChanged,
                        &Skorupa::zmierzonoAktualizacjeChanged})
        connect(&skorupa_, sygnal, this, &GornyPasek::odswiezSwiatla);
    connect(&marka_, &MarkaStan::stanChanged, this, [this] {
        odswiezMarke();
        odswiezSwiatla();
        update();
    });

    // The occasions of a measurement besides showing and the button.
    connect(ciastka_, &ObserwatorCiastek::zmianaChanged, this, &GornyPasek::zmierzSesje);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState stan) {
        if (stan == Qt::ApplicationActive)
            zmierzSesje();
    });
    connect(&Powiadomienia::wspolne(), &Powiadomienia::powiadomienie, this, [this](const QString& nazwa) {
        if (nazwa == Model::zalogowanoPowiadomienie())
            zmierzSesje();
    });

    odswiezMarke();
    odswiezSwiatla();
}

GornyPasek::~GornyPasek()
{
    // The popup goes before the rest of the bar: its closing reports to the bar.
    delete okienko_;
}

QSize GornyPasek::sizeHint() const
{
    return {QWidget::sizeHint().width(), wysokosc};
}

QWidget* GornyPasek::okienko() const
{
    return popover_ ? okienko_ : nullptr;
}

TenKomputerWidok* GornyPasek::tenKomputerWidok() const
{
    return widok_;
}

TenKomputerWiersze::Swiatla GornyPasek::swiatla() const
{
    const auto& lista = klikniecia_.lista();
    const bool zmierzono = klikniecia_.zmierzono();
    return {TenKomputer::sesja(sesja_->maToken()), TenKomputer::ide(lista, zmierzono),
            TenKomputer::sesje(lista, zmierzono),
            TenKomputer::aktualizacja(skorupa_.nowaWersja().has_value(), skorupa_.niemozliwoSprawdzic(),
                                      skorupa_.zmierzonoAktualizacje())};
}

TenKomputer::Stan GornyPasek::zbiorczy() const
{
    return TenKomputer::zbiorczy(swiatla().wszystkie());
}

void GornyPasek::zmierzSesje()
{
    mierz(sesja_);
}

void GornyPasek::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    zmierzSesje();
}

void GornyPasek::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Kolor::karta());
    p.fillRect(QRect(0, height() - gruboscKreski, width(), gruboscKreski), Kolor::akcent());
}

void GornyPasek::odswiezMarke()
{
    const Marka::Stan& stan = marka_.stan();
    const bool pokaz = stan.jawneOstrzezenie();
    if (pokaz) {
        ostrzezenieTekst_->setText(L(QStringLiteral("powloka.brand_lore_not_measured")));
        // The lore's name comes from the page: plain text, also in the tooltip.
        const std::optional<QString> lore = stan.lore();
        const QString pomoc = lore ? L(QStringLiteral("powloka.brand_lore_not_measured_help"), *lore)
                                   : L(QStringLiteral("powloka.brand_lore_not_measured_help_unknown"));
        ostrzezenie_->setToolTip(Qt::convertFromPlainText(pomoc));
    }
    ostrzezenie_->setVisible(pokaz);
}

void GornyPasek::odswiezSwiatla()
{
    const TenKomputer::Stan z = zbiorczy();
    kropka_->ustawStan(z);
    tenKomputer_->setAccessibleDescription(Kropka::nazwa(z));
    if (popover_)
        zbudujPopover();
}

void GornyPasek::zbudujPopover()
{
    // The old content may be the sender of what is being handled now.
    if (widok_) {
        widok_->hide();
        okienko_->layout()->removeWidget(widok_);
        widok_->deleteLater();
    }
    const TenKomputerWiersze::Swiatla s = swiatla();
    widok_ = new TenKomputerWidok(skorupa_, s.sesja, s.ide, s.sesje, s.aktualizacja, klikniecia_.lista(),
                                  [this] { ustawPopover(false); }, okienko_);
    okienko_->layout()->addWidget(widok_);
    okienko_->adjustSize();
}

void GornyPasek::ustawPopover(bool pokaz)
{
    if (pokaz == popover_)
        return;
    popover_ = pokaz;
    if (pokaz) {
        zbudujPopover();
        // Under the button, centred on it, kept on its screen.
        const QPoint dol = tenKomputer_->mapToGlobal(QPoint(tenKomputer_->width() / 2, tenKomputer_->height()));
        QRect r(QPoint(dol.x() - okienko_->width() / 2, dol.y()), okienko_->size());
        if (QScreen* ekran = screen()) {
            const QRect dostepne = ekran->availableGeometry();
            if (r.right() > dostepne.right())
                r.moveRight(dostepne.right());
            if (r.left() < dostepne.left())
                r.moveLeft(dostepne.left());
        }
        okienko_->move(r.topLeft());
        okienko_->show();
    } else {
        okienko_->hide();
    }
    emit popoverChanged();
}

void GornyPasek::zamknietoOkienko(bool naPrzycisku)
{
    if (popover_) {
        popover_ = false;
        emit popoverChanged();
    }
    if (naPrzycisku)
        zmierzSesje();
}
