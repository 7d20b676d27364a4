#include "Okna.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace platforma::Okna {

bool naWierzchu(const QList<Opis>& okna, bool modalne, bool aktywna)
{
    if (modalne)
        return true;
    bool jakiesWidoczne = false;
    for (const Opis& o : okna) {
        if (!o.widoczne || o.zminimalizowane)
            continue;
        if (o.maArkusz || o.jestArkuszem || o.jestPanelem)
            return true;
        jakiesWidoczne = true;
    }
    return jakiesWidoczne && aktywna;
}

bool naWierzchu(const Stan& stan)
{
    return naWierzchu(stan.okna, stan.modalne, stan.aktywna);
}

bool jestOknem(const QWidget* w)
{
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

namespace {

bool jestArkuszem(const QWidget* w)
{
    return qobject_cast<const QDialog*>(w) && w->windowModality() == Qt::WindowModal && w->parentWidget();
}

// The window a sheet is attached to.
const QWidget* wlasciciel(const QWidget* arkusz)
{
    return arkusz->parentWidget() ? arkusz->parentWidget()->window() : nullptr;
}

} // namespace

Opis opis(const QWidget* w)
{
    Opis o;
    o.widoczne = w->isVisible();
    o.jestArkuszem = jestArkuszem(w);
    o.jestPanelem = w->windowType() == Qt::Tool;
    const QWidget* wl = o.jestArkuszem ? wlasciciel(w) : nullptr;
    o.zminimalizowane = w->isMinimized() || (wl && wl->isMinimized());
    for (const QWidget* a : QApplication::topLevelWidgets())
        if (a != w && a->isVisible() && jestOknem(a) && jestArkuszem(a) && wlasciciel(a) == w)
            o.maArkusz = true;
    return o;
}

Stan zbadaj()
{
    Stan s;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (jestOknem(w))
            s.okna << opis(w);
    const QWidget* modalne = QApplication::activeModalWidget();
    s.modalne = modalne && modalne->windowModality() == Qt::ApplicationModal;
    s.aktywna = QGuiApplication::applicationState() == Qt::ApplicationActive;
    return s;
}

} // namespace platforma::Okna
