#pragma once
// Whether a window of the application is in front of the user, as the
// self-update needs to know before it replaces or restarts the application:
// the rule over plain descriptions of the windows, and the probe that
// describes the application's top-level widgets.
//
// Here a window-modal dialog stands for a sheet (it is attached to the window
// it belongs to) and a Qt::Tool window for a floating panel.
#include <QList>

class QWidget;

namespace platforma::Okna {

// One top-level window as the rule sees it.
struct Opis {
    bool widoczne = false;         // shown (not hidden)
    bool zminimalizowane = false;  // minimised (a sheet: its window is)
    bool maArkusz = false;         // a visible sheet is attached to it
    bool jestArkuszem = false;     // it is itself a sheet
    bool jestPanelem = false;      // it is a floating panel
    bool operator==(const Opis&) const = default;
};

// The application's windows at one moment.
struct Stan {
    QList<Opis> okna;        // the top-level windows, in the application's order
    bool modalne = false;    // an application-modal window exists
    bool aktywna = false;    // the application is the active one
};

// True when a modal window exists; or some visible, not minimised window has
// an attached sheet, is a sheet, or is a panel (whether or not the
// application is active); or the application is active and some window is
// visible and not minimised. Hidden and minimised windows never count.
bool naWierzchu(const QList<Opis>& okna, bool modalne, bool aktywna);
bool naWierzchu(const Stan& stan);

// The description of the application's top-level widgets now (GUI thread):
// QApplication::activeModalWidget() that is application-modal counts as the
// modal window, QGuiApplication::applicationState() as activity. Menus,
// tooltips and other pop-ups are no windows.
Stan zbadaj();
// The description of one top-level widget, with the sheets attached to it
// among the application's widgets.
Opis opis(const QWidget* okno);
// Whether the widget is a window the rule looks at.
bool jestOknem(const QWidget* w);

} // namespace platforma::Okna
