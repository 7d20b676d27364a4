#pragma once
// What the this-computer popover says about each of its four lights: the
// row's title, its one-line explanation and the panel its open button leads
// to. Worked out anew each time the popover is built, from the lights the top
// bar computed and the state they came from. Pure rules.
#include "DoKlikniecia.h"
#include "OpisWersji.h"
#include "Panel.h"
#include "TenKomputer.h"

#include <QList>
#include <QString>
#include <optional>

namespace TenKomputerWiersze {

// The four lights, as the top bar computed them.
struct Swiatla {
    TenKomputer::Stan sesja = TenKomputer::Stan::nieWiem;         // the access session
    TenKomputer::Stan ide = TenKomputer::Stan::nieWiem;           // coding tools and workshops
    TenKomputer::Stan sesje = TenKomputer::Stan::nieWiem;         // old coding sessions
    TenKomputer::Stan aktualizacja = TenKomputer::Stan::nieWiem;  // this application's update

    // In the order of the bar's summary and of the popover's rows.
    QList<TenKomputer::Stan> wszystkie() const { return {sesja, ide, sesje, aktualizacja}; }
    bool operator==(const Swiatla&) const = default;
};

// What the rows are worded from besides the lights.
struct Dane {
    std::optional<DoKlikniecia::Lista> klikniecia;   // the last to-click list
    std::optional<OpisWersji> nowaWersja;            // the newer version on offer
    std::optional<QString> niemozliwoSprawdzic;      // why the last update check failed
    QString wersja;                                  // this build's display version
};

// One row.
struct Wiersz {
    TenKomputer::Stan stan = TenKomputer::Stan::nieWiem;
    QString tytul;
    QString opis;
    // Where the open button leads; none: the row has no open button. Only a
    // light other than ok offers one, and the session row only while it is ruch.
    std::optional<Panel> panel;

    bool operator==(const Wiersz&) const = default;
};

// The number of waiting clicks: the items not about old sessions (0 without a list).
int czekajace(const std::optional<DoKlikniecia::Lista>& lista);

// The four rows in order: session, tools and workshops, old sessions, update.
QList<Wiersz> wiersze(const Swiatla& swiatla, const Dane& dane);

} // namespace TenKomputerWiersze
