#include "CienkiPasek.h"

#include "Kolor.h"
#include "MarkaStan.h"
#include "Wyglad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
QColor czerwony() { return QColor(255, 59, 48); }
constexpr int rozmiarSymbolu = 16;
} // namespace

CienkiPasek::CienkiPasek(const QString& ikona, const QString& tekst, const std::optional<QString>& blad,
                         QWidget* akcje, QWidget* rodzic)
    : QWidget(rodzic), akcje_(akcje)
{
    auto* u = new QHBoxLayout(this);
    u->setContentsMargins(16, 6, 16, 6);
    u->setSpacing(10);
    symbol_ = new Wyglad::Symbol(ikona, rozmiarSymbolu, [] { return Kolor::akcent(); }, this);
    u->addWidget(symbol_, 0, Qt::AlignVCenter);
    tekst_ = Wyglad::etykieta(tekst, Wyglad::czcionka(Wyglad::Styl::objasnienie), this);
    tekst_->setWordWrap(false);
    u->addWidget(tekst_, 0, Qt::AlignVCenter);
    if (blad) {
        blad_ = new Wyglad::Linia(*blad, Wyglad::czcionka(Wyglad::Styl::podpis), this);
        blad_->ustawBarwe(Wyglad::niezmienna(czerwony()));
        blad_->setToolTip(Qt::convertFromPlainText(*blad));
        blad_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        u->addWidget(blad_, 1, Qt::AlignVCenter);
        u->addSpacing(8);
    } else {
        u->addSpacing(8);
        u->addStretch(1);
    }
    if (akcje_) {
        akcje_->setParent(this);
        u->addWidget(akcje_, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, this, [this] { update(); });
}

QString CienkiPasek::ikona() const
{
    return symbol_->nazwa();
}

QString CienkiPasek::tekst() const
{
    return tekst_->text();
}

void CienkiPasek::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Wyglad::zKryciem(Kolor::akcent(), 0.08));
}
