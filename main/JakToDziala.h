#pragma once
// The how-it-works page of the service sheet: every help topic, in the order
// of Temat, with its title and text from the help file (read once, when the
// page is made), and the scroll to the topic the shell asks for.
//
// The column is at most 720 wide, padded by 28 and centred in the page. A
// topic the file lacks shows its id and a line saying so; without a readable
// help file the page holds the title and one hint and nothing else. Texts are
// plain text shown at their full height.
//
// The chosen topic's block comes to the top of the view: at once when the
// page is shown (after its first layout, when the blocks have their places),
// animated when the choice changes while it shows, and not at all for no
// topic or for the same topic again.
#include "Temat.h"
#include "Tresci.h"

#include <QMap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <optional>

class QLabel;

class Skorupa;
class Wskazowka;

class JakToDziala : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int maksSzerokosc = 720;
    static constexpr int margines = 28;

    // The help of the running bundle in the language of the system.
    explicit JakToDziala(std::optional<Temat> wybrany, QWidget* rodzic = nullptr);
    // The page the sheet shows: it follows the shell's help topic.
    static JakToDziala* dlaSkorupy(Skorupa& skorupa, QWidget* rodzic = nullptr);

    const std::optional<Temat>& wybrany() const { return wybrany_; }
    // A new choice scrolls to its block with an animation (when the page
    // shows); the same choice again, or none, does nothing.
    void ustawWybrany(std::optional<Temat> t);

    // What is shown.
    const std::optional<Tresci::Mapa>& tresci() const { return tresci_; }
    QWidget* kolumna() const { return kolumna_; }
    QLabel* tytul() const { return tytul_; }
    Wskazowka* brakPliku() const { return brakPliku_; }
    // The block of a topic (null without help texts), its title and text lines.
    QWidget* blok(Temat t) const { return bloki_.value(t); }
    QLabel* tytulBloku(Temat t) const;
    QLabel* trescBloku(Temat t) const;
    // Where the view's top goes for a topic: its block's top in the page.
    std::optional<int> celPrzewiniecia(Temat t) const;
    // The scroll under way (null when none ran yet).
    QPropertyAnimation* animacja() const { return animacja_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void przewin(Temat t, bool animuj);

    std::optional<Temat> wybrany_;
    std::optional<Tresci::Mapa> tresci_;
    QWidget* kolumna_ = nullptr;
    QLabel* tytul_ = nullptr;
    Wskazowka* brakPliku_ = nullptr;
    QMap<Temat, QWidget*> bloki_;
    QPointer<QPropertyAnimation> animacja_;
    bool pokazana_ = false;
};
