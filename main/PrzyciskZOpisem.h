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
#include <QWidget>
#include <functional>

class QLabel;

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
