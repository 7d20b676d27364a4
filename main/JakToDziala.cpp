#include "JakToDziala.h"

#include "Napisy.h"
#include "Powloka.h"
#include "Wskazowka.h"
#include "Wyglad.h"

#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* linia(const QString& tekst, const QFont& f, QWidget* rodzic)
{
    QLabel* l = Wyglad::etykieta(tekst, f, rodzic);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return l;
}

} // namespace

JakToDziala::JakToDziala(std::optional<Temat> wybrany, QWidget* rodzic)
    : QScrollArea(rodzic), wybrany_(wybrany), tresci_(Tresci::wczytaj())
{
    setObjectName(QStringLiteral("jaktodziala"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* strona = new QWidget;
    strona->setObjectName(QStringLiteral("jaktodziala.strona"));
    auto* us = new QVBoxLayout(strona);
    us->setContentsMargins(0, 0, 0, 0);
    us->setSpacing(0);

    kolumna_ = new QWidget;
    kolumna_->setObjectName(QStringLiteral("jaktodziala.kolumna"));
    auto* u = new QVBoxLayout(kolumna_);
    u->setContentsMargins(margines, margines, margines, margines);
    u->setSpacing(22);

    tytul_ = linia(L(QStringLiteral("powloka.how_it_works")), Wyglad::czcionka(22, QFont::DemiBold), kolumna_);
    tytul_->setObjectName(QStringLiteral("jaktodziala.tytul"));
    u->addWidget(tytul_);

    if (!tresci_) {
        brakPliku_ = new Wskazowka(QStringLiteral("exclamationmark.triangle"),
                                   L(QStringLiteral("powloka.the_content_file_is_missing")), kolumna_);
        u->addWidget(brakPliku_);
    } else {
        const QFont czcionkaTytulu = Wyglad::czcionka(Wyglad::Styl::tytul3, QFont::DemiBold);
        for (const Temat t : Temat::wszystkie()) {
            auto* blok = new QWidget(kolumna_);
            blok->setObjectName(QStringLiteral("jaktodziala.blok.") + t.id());
            auto* ub = new QVBoxLayout(blok);
            ub->setContentsMargins(0, 0, 0, 0);
            ub->setSpacing(6);
            QLabel* naglowek;
            QLabel* tresc;
            if (const auto w = tresci_->constFind(t); w != tresci_->constEnd()) {
                naglowek = linia(w->tytul, czcionkaTytulu, blok);
                tresc = linia(w->tresc, font(), blok);
            } else {
                naglowek = linia(t.id(), czcionkaTytulu, blok);
                tresc = linia(L(QStringLiteral("powloka.this_topic_is_missing_from")), font(), blok);
                Wyglad::pokoloruj(tresc, Wyglad::drugorzedny);
            }
            naglowek->setObjectName(QStringLiteral("jaktodziala.blok.tytul"));
            tresc->setObjectName(QStringLiteral("jaktodziala.blok.tresc"));
            tresc->setTextInteractionFlags(Qt::TextSelectableByMouse);
            ub->addWidget(naglowek);
            ub->addWidget(tresc);
            u->addWidget(blok);
            bloki_.insert(t, blok);
        }
    }

    us->addWidget(Wyglad::naSrodku(kolumna_, maksSzerokosc, strona));
    us->addStretch(1);
    setWidget(strona);
}

JakToDziala* JakToDziala::dlaSkorupy(Skorupa& skorupa, QWidget* rodzic)
{
    auto* j = new JakToDziala(skorupa.temat(), rodzic);
    Skorupa* s = &skorupa;
    connect(s, &Skorupa::tematChanged, j, [j, s] { j->ustawWybrany(s->temat()); });
    return j;
}

QLabel* JakToDziala::tytulBloku(Temat t) const
{
    QWidget* b = blok(t);
    return b ? b->findChild<QLabel*>(QStringLiteral("jaktodziala.blok.tytul")) : nullptr;
}

QLabel* JakToDziala::trescBloku(Temat t) const
{
    QWidget* b = blok(t);
    return b ? b->findChild<QLabel*>(QStringLiteral("jaktodziala.blok.tresc")) : nullptr;
}

std::optional<int> JakToDziala::celPrzewiniecia(Temat t) const
{
    QWidget* b = blok(t);
    if (!b)
        return std::nullopt;
    return b->mapTo(widget(), QPoint(0, 0)).y();
}

void JakToDziala::ustawWybrany(std::optional<Temat> t)
{
    if (t == wybrany_)
        return;
    wybrany_ = t;
    if (wybrany_ && pokazana_)
        przewin(*wybrany_, true);
}

void JakToDziala::showEvent(QShowEvent* e)
{
    QScrollArea::showEvent(e);
    if (pokazana_ || e->spontaneous())
        return;
    pokazana_ = true;
    // The blocks have their places only once the page is laid out at its
    // size: the scroll waits for the events of the show to pass.
    QTimer::singleShot(0, this, [this] {
        if (wybrany_)
            przewin(*wybrany_, false);
    });
}

void JakToDziala::przewin(Temat t, bool animuj)
{
    if (widget() && widget()->layout())
        widget()->layout()->activate();
    const std::optional<int> cel = celPrzewiniecia(t);
    if (!cel)
        return;
    QScrollBar* pasek = verticalScrollBar();
    if (animacja_)
        animacja_->stop();
    if (!animuj) {
        pasek->setValue(*cel);
        return;
    }
    if (!animacja_) {
        animacja_ = new QPropertyAnimation(pasek, "value", this);
        animacja_->setDuration(250);
        animacja_->setEasingCurve(QEasingCurve::InOutCubic);
    }
    animacja_->setStartValue(pasek->value());
    animacja_->setEndValue(qBound(pasek->minimum(), *cel, pasek->maximum()));
    animacja_->start();
}
