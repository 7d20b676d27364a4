#include "PrzyciskZOpisem.h"

#include "Kolor.h"
#include "MarkaStan.h"
#include "Przyciski.h"
#include "Wyglad.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PrzyciskZOpisem::PrzyciskZOpisem(Opis opis, bool glowny, bool wlaczony, std::function<void()> akcja,
                                 QWidget* rodzic)
    : QWidget(rodzic), opis_(opis), glowny_(glowny)
{
    auto* u = new QVBoxLayout(this);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(4);
    if (glowny)
        przycisk_ = new PrzyciskMarki(false, opis.tytul(), this);
    else
        przycisk_ = new PrzyciskDrugi(opis.tytul(), this);
    przycisk_->setEnabled(wlaczony);
    if (akcja)
        connect(przycisk_, &QPushButton::clicked, this, [akcja] { akcja(); });
    u->addWidget(przycisk_, 0, Qt::AlignLeft);

    zdanie_ = Wyglad::etykieta(opis.zdanie(), Wyglad::czcionka(Wyglad::Styl::podpis), this);
    zdanie_->setWordWrap(true);
    zdanie_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    zdanie_->setMaximumWidth(maksSzerokoscOpisu);
    zdanie_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    Wyglad::pokoloruj(zdanie_, Wyglad::drugorzedny);
    u->addWidget(zdanie_, 0, Qt::AlignLeft);
    // The block is as wide as its button, or the explanation's width at most.
    setMaximumWidth(qMax(maksSzerokoscOpisu, przycisk_->sizeHint().width()));
}

PrzyciskZOpisem::PrzyciskZOpisem(Opis opis, std::function<void()> akcja, QWidget* rodzic)
    : PrzyciskZOpisem(opis, true, true, std::move(akcja), rodzic)
{
}

namespace {

constexpr int poziomo = 8;
constexpr int pionowo = 3;
constexpr double promien = 5;

} // namespace

MalyPrzycisk::MalyPrzycisk(Opis opis, bool glowny, std::function<void()> akcja, QWidget* rodzic)
    : QPushButton(opis.tytul(), rodzic), opis_(opis), glowny_(glowny)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(czcionkaEtykiety());
    // Looked-up text, shown as plain text even where it looks like markup.
    setToolTip(Qt::convertFromPlainText(opis.zdanie()));
    if (akcja)
        connect(this, &QPushButton::clicked, this, [akcja] { akcja(); });
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, this, [this] { update(); });
}

MalyPrzycisk::MalyPrzycisk(Opis opis, std::function<void()> akcja, QWidget* rodzic)
    : MalyPrzycisk(opis, true, std::move(akcja), rodzic)
{
}

QFont MalyPrzycisk::czcionkaEtykiety() const
{
    return Wyglad::czcionka(11, QFont::Medium);
}

QSize MalyPrzycisk::sizeHint() const
{
    const QSize t = QFontMetrics(czcionkaEtykiety()).size(Qt::TextSingleLine, text());
    return {t.width() + 2 * poziomo, t.height() + 2 * pionowo};
}

void MalyPrzycisk::paintEvent(QPaintEvent*)
{
    const QRectF r(rect());
    const QColor akcent = Kolor::akcent();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    QPainterPath ksztalt;
    if (glowny_) {
        ksztalt.addRoundedRect(r, promien, promien);
        p.fillPath(ksztalt, isDown() ? Kolor::akcentGleboki() : akcent);
        p.setPen(Qt::white);
    } else {
        ksztalt.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), promien - 0.5, promien - 0.5);
        p.fillPath(ksztalt, Wyglad::zKryciem(akcent, isDown() ? 0.16 : 0.06));
        p.setPen(QPen(Wyglad::zKryciem(akcent, 0.45), 1));
        p.drawPath(ksztalt);
        p.setPen(akcent);
    }
    p.setFont(czcionkaEtykiety());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
}
