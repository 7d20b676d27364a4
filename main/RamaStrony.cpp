#include "RamaStrony.h"

#include "Kolor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

RamaStrony::RamaStrony(const QString& tytul, const QString& podtytul, QWidget* rodzic) : QScrollArea(rodzic)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only a word longer than the column (a path, a fragment) ever needs it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* nosnik = new QWidget;
    nosnik->setObjectName(QStringLiteral("nosnikStrony"));
    auto* u = new QVBoxLayout(nosnik);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(0);

    kolumna_ = new QWidget;
    kolumna_->setObjectName(QStringLiteral("kolumnaStrony"));
    stos_ = new QVBoxLayout(kolumna_);
    stos_->setContentsMargins(margines, margines, margines, margines);
    stos_->setSpacing(odstep);

    tytul_ = Strona::tekst(tytul, Wyglad::czcionka(Wyglad::Styl::tytul2, QFont::DemiBold), {}, kolumna_);
    podtytul_ = Strona::tekst(podtytul, font(), Wyglad::drugorzedny, kolumna_);
    stos_->addWidget(tytul_);
    stos_->addWidget(podtytul_);

    u->addWidget(Wyglad::naSrodku(kolumna_, maksSzerokosc, nosnik));
    u->addStretch(1);
    setWidget(nosnik);
}

void RamaStrony::wyczysc()
{
    for (QWidget* w : std::as_const(tresc_)) {
        stos_->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    tresc_.clear();
}

void RamaStrony::dodaj(QWidget* w, bool doLewej)
{
    w->setParent(kolumna_);
    stos_->addWidget(w, 0, doLewej ? Qt::AlignLeft : Qt::Alignment());
    tresc_ << w;
    w->show();
}

namespace Strona {

QString nazwa(Znacznik z)
{
    switch (z) {
    case Znacznik::ok: return QStringLiteral("checkmark.circle");
    case Znacznik::krzyzyk: return QStringLiteral("xmark.circle");
    case Znacznik::trojkat: return QStringLiteral("exclamationmark.triangle");
    case Znacznik::pytajnik: return QStringLiteral("questionmark.circle");
    }
    return {};
}

QColor barwa(Znacznik z)
{
    switch (z) {
    case Znacznik::ok: return Wyglad::zielony();
    case Znacznik::krzyzyk:
    case Znacznik::trojkat: return Kolor::marka();
    case Znacznik::pytajnik: return Wyglad::pomaranczowy();
    }
    return {};
}

Wyglad::Symbol* znacznik(Znacznik z, const QFont& czcionka, QWidget* rodzic)
{
    return new Wyglad::Symbol(nazwa(z), QFontMetrics(czcionka).height(), [z] { return barwa(z); }, rodzic);
}

Karta::Karta(Forma forma, int odstep, int margines, QWidget* rodzic) : QWidget(rodzic), forma_(forma)
{
    stos_ = new QVBoxLayout(this);
    stos_->setContentsMargins(margines, margines, margines, margines);
    stos_->setSpacing(odstep);
}

void Karta::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor tlo = Kolor::karta();
    if (forma_ == Forma::obrysowana) {
        Wyglad::rysujPudelko(p, QRectF(rect()), promien(), &tlo, Kolor::obrys());
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ksztalt;
    ksztalt.addRoundedRect(QRectF(rect()), promien(), promien());
    p.fillPath(ksztalt, tlo);
}

QLabel* tekst(const QString& t, const QFont& czcionka, Wyglad::Barwa barwa, QWidget* rodzic)
{
    auto* l = Wyglad::etykieta(t, czcionka, rodzic);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (barwa)
        Wyglad::pokoloruj(l, std::move(barwa));
    return l;
}

QLabel* doZaznaczenia(const QString& t, const QFont& czcionka, Wyglad::Barwa barwa, QWidget* rodzic)
{
    auto* l = tekst(t, czcionka, std::move(barwa), rodzic);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return l;
}

QWidget* wierszZeZnacznikiem(Znacznik z, const QList<QLabel*>& linie, int odstep, int odstepLinii, QWidget* rodzic)
{
    auto* wiersz = new QWidget(rodzic);
    auto* u = new QHBoxLayout(wiersz);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(odstep);
    const QFont pierwsza = linie.isEmpty() ? wiersz->font() : linie.first()->font();
    u->addWidget(znacznik(z, pierwsza, wiersz), 0, Qt::AlignTop);
    auto* kolumna = new QVBoxLayout;
    kolumna->setContentsMargins(0, 0, 0, 0);
    kolumna->setSpacing(odstepLinii);
    for (QLabel* l : linie) {
        l->setParent(wiersz);
        kolumna->addWidget(l);
    }
    u->addLayout(kolumna, 1);
    return wiersz;
}

QWidget* postep(const QString& etykieta, QWidget* rodzic)
{
    auto* blok = new QWidget(rodzic);
    blok->setObjectName(QStringLiteral("postep"));
    auto* u = new QVBoxLayout(blok);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(4);
    if (!etykieta.isEmpty())
        u->addWidget(tekst(etykieta, blok->font(), {}, blok));
    auto* pasek = new QProgressBar(blok);
    pasek->setRange(0, 0);
    pasek->setTextVisible(false);
    u->addWidget(pasek);
    return blok;
}

} // namespace Strona
