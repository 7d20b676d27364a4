#include "Kropka.h"

#include "Kolor.h"
#include "MarkaStan.h"
#include "Napisy.h"
#include "Wyglad.h"

#include <QPainter>

Kropka::Kropka(TenKomputer::Stan stan, QWidget* rodzic) : QWidget(rodzic), stan_(stan)
{
    setFixedSize(rama, rama);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(nazwa(stan_));
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, this, [this] { update(); });
}

void Kropka::ustawStan(TenKomputer::Stan stan)
{
    if (stan == stan_)
        return;
    stan_ = stan;
    setAccessibleName(nazwa(stan_));
    update();
}

QColor Kropka::kolor(TenKomputer::Stan stan)
{
    switch (stan) {
    case TenKomputer::Stan::ok: return Wyglad::zielony();
    case TenKomputer::Stan::ruch: return Wyglad::pomaranczowy();
    case TenKomputer::Stan::nieWiem: break;
    }
    // The system grey.
    return QColor(142, 142, 147);
}

QString Kropka::nazwa(TenKomputer::Stan stan)
{
    switch (stan) {
    case TenKomputer::Stan::ok: return L(QStringLiteral("powloka.state_ok"));
    case TenKomputer::Stan::ruch: return L(QStringLiteral("powloka.state_action"));
    case TenKomputer::Stan::nieWiem: break;
    }
    return L(QStringLiteral("powloka.state_unknown"));
}

void Kropka::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ramka(0, 0, rama, rama);
    const QPointF srodek = ramka.center();
    p.setPen(Qt::NoPen);
    p.setBrush(kolor(stan_));
    p.drawEllipse(srodek, srednica / 2, srednica / 2);
    // The ring lies inside the frame's circle: its stroke is centred half a
    // stroke in from the edge.
    QPen pioro(Kolor::akcent(), obwodka);
    p.setPen(pioro);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ramka.adjusted(obwodka / 2, obwodka / 2, -obwodka / 2, -obwodka / 2));
}
