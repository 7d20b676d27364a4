#include "Przyciski.h"

#include "Kolor.h"
#include "MarkaStan.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double promien = 8;
// A disabled button is drawn faded.
constexpr double wylaczony = 0.45;

QFont tresc(QFont::Weight waga, double skala = 1.0)
{
    QFont f = QApplication::font();
    if (skala != 1.0) {
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * skala);
        else if (f.pixelSize() > 0)
            f.setPixelSize(qMax(1, qRound(f.pixelSize() * skala)));
    }
    f.setWeight(waga);
    return f;
}

constexpr int odstepIkony = 6;

// The label: the button's icon (when it has one) at the text's height, then the text.
QSize rozmiarEtykiety(const QFont& f, const QString& tekst, int poziomo, int pionowo, const QIcon& ikona = {})
{
    const QSize t = QFontMetrics(f).size(Qt::TextSingleLine, tekst);
    const int ik = ikona.isNull() ? 0 : t.height() + odstepIkony;
    return {t.width() + ik + 2 * poziomo, t.height() + 2 * pionowo};
}

void rysujEtykiete(QPainter& malarz, const QRectF& r, const QIcon& ikona, const QString& tekst)
{
    if (ikona.isNull()) {
        malarz.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tekst);
        return;
    }
    const QFontMetricsF fm(malarz.font());
    const double wys = fm.height();
    const double szer = wys + odstepIkony + fm.horizontalAdvance(tekst);
    const double x = r.center().x() - szer / 2;
    const QRectF polozenieIkony(x, r.center().y() - wys / 2, wys, wys);
    ikona.paint(&malarz, polozenieIkony.toRect());
    malarz.drawText(QRectF(x + wys + odstepIkony, r.top(), szer - wys - odstepIkony, r.height()),
                    Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, tekst);
}

QPainterPath ksztalt(const QRectF& r, double zaokraglenie = promien)
{
    QPainterPath p;
    p.addRoundedRect(r, zaokraglenie, zaokraglenie);
    return p;
}

void sledzMarke(QPushButton* przycisk)
{
    QObject::connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, przycisk,
                     [przycisk] { przycisk->update(); });
}

} // namespace

PrzyciskMarki::PrzyciskMarki(bool duzy, const QString& tekst, QWidget* rodzic)
    : QPushButton(tekst, rodzic), duzy_(duzy)
{
    setAttribute(Qt::WA_TranslucentBackground);
    sledzMarke(this);
}

QFont PrzyciskMarki::czcionkaEtykiety() const
{
    return tresc(QFont::DemiBold, duzy_ ? 1.0 : 0.92);
}

QSize PrzyciskMarki::sizeHint() const
{
    return duzy_ ? rozmiarEtykiety(czcionkaEtykiety(), text(), 18, 9, icon())
                 : rozmiarEtykiety(czcionkaEtykiety(), text(), 12, 6, icon());
}

void PrzyciskMarki::paintEvent(QPaintEvent*)
{
    const QRectF r(rect());
    QPainter malarz(this);
    malarz.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        malarz.setOpacity(wylaczony);
    else if (isDown())
        malarz.setOpacity(0.8);
    malarz.fillPath(ksztalt(r), Kolor::gradient(r));
    malarz.setPen(Qt::white);
    malarz.setFont(czcionkaEtykiety());
    rysujEtykiete(malarz, r, icon(), text());
}

bool PrzyciskMarki::hitButton(const QPoint& pos) const
{
    return ksztalt(QRectF(rect())).contains(QPointF(pos));
}

PrzyciskDrugi::PrzyciskDrugi(const QString& tekst, QWidget* rodzic) : QPushButton(tekst, rodzic)
{
    setAttribute(Qt::WA_TranslucentBackground);
    sledzMarke(this);
}

QFont PrzyciskDrugi::czcionkaEtykiety() const
{
    return tresc(QFont::Medium);
}

QSize PrzyciskDrugi::sizeHint() const
{
    return rozmiarEtykiety(czcionkaEtykiety(), text(), 18, 9, icon());
}

void PrzyciskDrugi::paintEvent(QPaintEvent*)
{
    const QRectF r(rect());
    const QColor akcent = Kolor::akcent();
    const auto zKryciem = [&](double krycie) {
        QColor c = akcent;
        c.setAlphaF(float(krycie));
        return c;
    };

    QPainter malarz(this);
    malarz.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        malarz.setOpacity(wylaczony);
    malarz.fillPath(ksztalt(r), zKryciem(isDown() ? 0.16 : 0.07));
    // The border lies inside the edge: a 1-wide stroke along a path inset by half.
    malarz.setPen(QPen(zKryciem(0.35), 1));
    malarz.setBrush(Qt::NoBrush);
    malarz.drawPath(ksztalt(r.adjusted(0.5, 0.5, -0.5, -0.5), promien - 0.5));
    malarz.setPen(akcent);
    malarz.setFont(czcionkaEtykiety());
    rysujEtykiete(malarz, r, icon(), text());
}

bool PrzyciskDrugi::hitButton(const QPoint& pos) const
{
    return ksztalt(QRectF(rect())).contains(QPointF(pos));
}
