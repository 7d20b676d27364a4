#pragma once
// The status dot of one traffic light: an 8-point disc (green for ok, orange
// for ruch, grey for nieWiem) inside an 11-point ring of 1.5 points in the
// accent in force, which follows every brand change. To accessibility it is
// the light's name. Used in the top bar's this-computer button and in every
// row of the popover.
#include "TenKomputer.h"

#include <QColor>
#include <QString>
#include <QWidget>

class Kropka : public QWidget {
    Q_OBJECT
public:
    // The frame, the disc and the ring's stroke, in points.
    static constexpr int rama = 11;
    static constexpr double srednica = 8;
    static constexpr double obwodka = 1.5;

    explicit Kropka(TenKomputer::Stan stan, QWidget* rodzic = nullptr);

    TenKomputer::Stan stan() const { return stan_; }
    void ustawStan(TenKomputer::Stan stan);

    // The disc's colour of a light.
    static QColor kolor(TenKomputer::Stan stan);
    // The accessible name of a light (looked up at each call).
    static QString nazwa(TenKomputer::Stan stan);

    QSize sizeHint() const override { return {rama, rama}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TenKomputer::Stan stan_;
};
