#pragma once
// The this-computer popover's content: the title and one row per light, in
// the order session, tools and workshops, old sessions, update. A row is the
// light's dot, its title, its explanation (TenKomputerWiersze) wrapped at
// full height and, while the light asks for something and the row leads
// somewhere, an open button that closes the popover first and then opens the
// service sheet on the row's panel. 340 points wide, 16 of padding. It keeps
// no state: the top bar builds it anew whenever what it shows changes.
#include "DoKlikniecia.h"
#include "Panel.h"
#include "TenKomputer.h"
#include "TenKomputerWiersze.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class Kropka;
class QLabel;
class QPushButton;
class Skorupa;

class TenKomputerWidok : public QWidget {
    Q_OBJECT
public:
    static constexpr int szerokosc = 340;
    static constexpr int margines = 16;

    TenKomputerWidok(Skorupa& skorupa, TenKomputer::Stan sesja, TenKomputer::Stan ide, TenKomputer::Stan sesje,
                     TenKomputer::Stan aktualizacja, std::optional<DoKlikniecia::Lista> klikniecia,
                     std::function<void()> zamknij, QWidget* rodzic = nullptr);

    // One row as shown.
    struct WierszWidok {
        Kropka* kropka = nullptr;
        QLabel* tytul = nullptr;
        QLabel* opis = nullptr;
        QPushButton* otworz = nullptr;   // null: no open button
        std::optional<Panel> panel;      // where the button leads
    };
    QLabel* tytul() const { return tytul_; }
    const QList<WierszWidok>& wiersze() const { return wiersze_; }

private:
    // Builds one row from its light, its title, its explanation and the panel
    // its open button leads to (none: no button).
    WierszWidok wiersz(TenKomputer::Stan stan, const QString& tytul, const QString& opis,
                       std::optional<Panel> panel);

    Skorupa& skorupa_;
    std::function<void()> zamknij_;
    QLabel* tytul_ = nullptr;
    QList<WierszWidok> wiersze_;
};
