#pragma once
// The shared buttons of the service pages and the notice bars: every action
// is a case of the action catalogue, which gives the caption and the
// one-sentence explanation, so a button and what it says about itself never
// drift apart.
//
// PrzyciskZOpisem: the button with its explanation under it (caption size,
// secondary colour, wrapping, at most 360 points wide). MalyPrzycisk: a small
// button with the explanation as its tooltip, prominent (filled with the
// accent) or bordered (outlined in the accent), redrawn on a brand change.
#include "Opis.h"

#include <QPushButton>
#include <QLabel>
#include <QWidget>
#include <functional>


// A wrapping plain-text label held to a maximum width. Layouts ask a label
// for its height at the width of the whole column, past that maximum, and
// the answer is too short: its last lines are cut off. This one answers for
// the width it really takes.
class ZawijanyTekst : public QLabel {
    Q_OBJECT
public:
    ZawijanyTekst(const QString& tekst, const QFont& czcionka, int maksSzerokosc, QWidget* rodzic = nullptr);
    int heightForWidth(int szerokosc) const override;
};

class PrzyciskZOpisem : public QWidget {
    Q_OBJECT
public:
    // The explanation never makes the block wider than this.
    static constexpr int maksSzerokoscOpisu = 360;

    // `glowny`: the primary style (PrzyciskMarki, small), else the secondary
    // one (PrzyciskDrugi); `wlaczony` false disables the button alone, the
    // explanation stays readable.
    PrzyciskZOpisem(Opis opis, bool glowny, bool wlaczony, std::function<void()> akcja, QWidget* rodzic = nullptr);
    PrzyciskZOpisem(Opis opis, std::function<void()> akcja, QWidget* rodzic = nullptr);

    Opis opis() const { return opis_; }
    bool glowny() const { return glowny_; }
    QPushButton* przycisk() const { return przycisk_; }
    QLabel* zdanie() const { return zdanie_; }

    // As wide as the button or the explanation on one line, at most the
    // explanation's limit, and as high as the wrapped explanation needs at
    // that width: a layout that gives the block its size hint (a left-aligned
    // item) never cuts the explanation's last lines off.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The explanation never takes more than its limit, however wide the
    // offer: its height is the one it needs at that width.
    int heightForWidth(int szerokosc) const override;

private:
    Opis opis_;
    bool glowny_;
    QPushButton* przycisk_;
    QLabel* zdanie_;
};

class MalyPrzycisk : public QPushButton {
    Q_OBJECT
public:
    MalyPrzycisk(Opis opis, bool glowny, std::function<void()> akcja, QWidget* rodzic = nullptr);
    MalyPrzycisk(Opis opis, std::function<void()> akcja, QWidget* rodzic = nullptr);

    Opis opis() const { return opis_; }
    bool glowny() const { return glowny_; }
    // The label font: the caption's size, medium weight.
    QFont czcionkaEtykiety() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Opis opis_;
    bool glowny_;
};
