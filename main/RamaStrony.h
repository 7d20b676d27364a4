#pragma once
// The frame the IDE-fix, your-fenki and to-click pages share, and the pieces
// their content is made of.
//
// RamaStrony is a scroll area (resizable widget, vertical scroll bar always
// shown) holding one column: spacing 14, margins 28, at most 760 wide, its
// content at the leading edge, the column centred in the full width. The
// column begins with the page's title (second-level title, semibold) and its
// subtitle (secondary colour); everything under them is the page's content,
// which the page replaces as a whole whenever its state changes. Replaced
// widgets go with deleteLater(): the button whose click caused the change is
// among them, and it is still inside its own signal.
//
// Word-wrapped labels get their height through height-for-width, which every
// layout between them and the scroll area passes on, so no text is ever cut.
#include "Wyglad.h"

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

class RamaStrony : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int odstep = 14;
    static constexpr int margines = 28;
    static constexpr int maksSzerokosc = 760;

    RamaStrony(const QString& tytul, const QString& podtytul, QWidget* rodzic = nullptr);

    // The column (at most 760 wide) and its stack.
    QWidget* kolumna() const { return kolumna_; }
    QVBoxLayout* stos() const { return stos_; }
    QLabel* tytul() const { return tytul_; }
    QLabel* podtytul() const { return podtytul_; }

    // Drops the content under the header (deleteLater) and starts it anew.
    void wyczysc();
    // Adds a widget to the content. Buttons and other fixed-size pieces stand
    // at the leading edge (`doLewej`); texts, hints and cards take the full width.
    void dodaj(QWidget* w, bool doLewej = false);
    // The content in order, as added since the last wyczysc().
    const QList<QWidget*>& elementy() const { return tresc_; }

private:
    QWidget* kolumna_;
    QVBoxLayout* stos_;
    QLabel* tytul_;
    QLabel* podtytul_;
    QList<QWidget*> tresc_;
};

namespace Strona {

// The status marks of the service pages.
enum class Znacznik {
    ok,        // "checkmark.circle", green
    krzyzyk,   // "xmark.circle", the brand colour: missing (IDE fix)
    trojkat,   // "exclamationmark.triangle", the brand colour: missing (your fenki, needs)
    pytajnik,  // "questionmark.circle", orange: cannot be measured
};
QString nazwa(Znacznik z);
QColor barwa(Znacznik z);
// The mark as a symbol widget as tall as a line of `czcionka`.
Wyglad::Symbol* znacznik(Znacznik z, const QFont& czcionka, QWidget* rodzic = nullptr);

// A card: a column on a rounded box filled with the card colour.
class Karta : public QWidget {
    Q_OBJECT
public:
    enum class Forma {
        zwykla,      // radius 8
        obrysowana,  // radius 10, with a 1-point outline just inside its edge
    };
    Karta(Forma forma, int odstep, int margines, QWidget* rodzic = nullptr);

    Forma forma() const { return forma_; }
    double promien() const { return forma_ == Forma::zwykla ? 8 : 10; }
    QVBoxLayout* stos() const { return stos_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Forma forma_;
    QVBoxLayout* stos_;
};

// A wrapping line of plain text in a colour (empty: the label colour).
QLabel* tekst(const QString& t, const QFont& czcionka, Wyglad::Barwa barwa = {}, QWidget* rodzic = nullptr);
// The same, and the user can select and copy it.
QLabel* doZaznaczenia(const QString& t, const QFont& czcionka, Wyglad::Barwa barwa = {}, QWidget* rodzic = nullptr);
// A row of a mark beside a column of lines (`linie`), aligned to the top.
QWidget* wierszZeZnacznikiem(Znacznik z, const QList<QLabel*>& linie, int odstep, int odstepLinii,
                             QWidget* rodzic = nullptr);
// A linear progress bar without a value, with its label above it (none when empty).
QWidget* postep(const QString& etykieta, QWidget* rodzic = nullptr);

} // namespace Strona
