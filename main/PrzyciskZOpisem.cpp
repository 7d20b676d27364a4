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

ZawijanyTekst::ZawijanyTekst(const QString& tekst, const QFont& czcionka, int maksSzerokosc, QWidget* rodzic)
    : QLabel(rodzic)
{
    setTextFormat(Qt::PlainText);
    setText(tekst);
    setFont(czcionka);
    setWordWrap(true);
    setMaximumWidth(maksSzerokosc);
}

int ZawijanyTekst::heightForWidth(int szerokosc) const
{
    return QLabel::heightForWidth(qMin(szerokosc, maximumWidth()));
}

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

    zdanie_ = new ZawijanyTekst(opis.zdanie(), Wyglad::czcionka(Wyglad::Styl::podpis), maksSzerokoscOpisu, this);
    zdanie_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    zdanie_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    Wyglad::pokoloruj(zdanie_, Wyglad::drugorzedny);
    u->addWidget(zdanie_);
    // The block is as wide as its button, or the explanation's width at most.
    setMaximumWidth(qMax(maksSzerokoscOpisu, przycisk_->sizeHint().width()));
}

PrzyciskZOpisem::PrzyciskZOpisem(Opis opis, std::function<void()> akcja, QWidget* rodzic)
    : PrzyciskZOpisem(opis, true, true, std::move(akcja), rodzic)
{
}

QSize PrzyciskZOpisem::sizeHint() const
{
    const QSize guzik = przycisk_->sizeHint();
    const int wJednejLinii = zdanie_->fontMetrics().horizontalAdvance(zdanie_->text()) + 2;
    const int szerokosc = qMax(guzik.width(), qMin(maksSzerokoscOpisu, wJednejLinii));
    return {szerokosc, heightForWidth(szerokosc)};
}

int PrzyciskZOpisem::heightForWidth(int szerokosc) const
{
    const int opis = qMin(szerokosc, maksSzerokoscOpisu);
    return przycisk_->sizeHint().height() + layout()->spacing() + zdanie_->heightForWidth(opis);
}

QSize PrzyciskZOpisem::minimumSizeHint() const
{
    return sizeHint();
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
