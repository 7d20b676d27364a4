#pragma once
// The two button styles that carry the accent in force: the primary one on the
// accent gradient and the secondary one bordered in the accent. Both redraw
// when the shared brand state changes; a disabled one is drawn faded.
#include <QFont>
#include <QPushButton>

class PrzyciskMarki : public QPushButton {
    Q_OBJECT
public:
    explicit PrzyciskMarki(bool duzy = false, const QString& tekst = {}, QWidget* rodzic = nullptr);

    bool duzy() const { return duzy_; }
    // The label font: the body font (large) or the callout font, semibold.
    QFont czcionkaEtykiety() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool duzy_;
};

class PrzyciskDrugi : public QPushButton {
    Q_OBJECT
public:
    explicit PrzyciskDrugi(const QString& tekst = {}, QWidget* rodzic = nullptr);

    // The label font: the body font, medium weight.
    QFont czcionkaEtykiety() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
};
