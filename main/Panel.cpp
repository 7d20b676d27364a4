#include "Panel.h"
#include "Napisy.h"

namespace Panele {

const QList<Panel>& wszystkie()
{
    static const QList<Panel> p{Panel::doKlikniecia, Panel::naprawIde, Panel::twojeReduz,
                                Panel::doinstaluj,   Panel::ustawienia, Panel::jakToDziala};
    return p;
}

QString surowa(Panel p)
{
    switch (p) {
    case Panel::doKlikniecia: return QStringLiteral("doKlikniecia");
    case Panel::naprawIde: return QStringLiteral("naprawIde");
    case Panel::twojeReduz: return QStringLiteral("twojeReduz");
    case Panel::doinstaluj: return QStringLiteral("doinstaluj");
    case Panel::ustawienia: return QStringLiteral("ustawienia");
    case Panel::jakToDziala: return QStringLiteral("jakToDziala");
    }
    return {};
}

QString id(Panel p)
{
    return surowa(p);
}

std::optional<Panel> zSurowej(const QString& s)
{
    for (Panel p : wszystkie())
        if (surowa(p) == s)
            return p;
    return std::nullopt;
}

QString tytul(Panel p)
{
    switch (p) {
    case Panel::doKlikniecia: return L(QStringLiteral("doklikniecia.to_click"));
    case Panel::naprawIde: return L(QStringLiteral("naprawide.fix_your_ide"));
    case Panel::twojeReduz: return L(QStringLiteral("powloka.local_workshops"));
    case Panel::doinstaluj: return L(QStringLiteral("opisy.install"));
    case Panel::ustawienia: return L(QStringLiteral("powloka.settings"));
    case Panel::jakToDziala: return L(QStringLiteral("powloka.how_it_works"));
    }
    return {};
}

QString ikona(Panel p)
{
    switch (p) {
    case Panel::doKlikniecia: return QStringLiteral("hand.tap");
    case Panel::naprawIde: return QStringLiteral("wrench.adjustable");
    case Panel::twojeReduz: return QStringLiteral("externaldrive");
    case Panel::doinstaluj: return QStringLiteral("arrow.down.circle");
    case Panel::ustawienia: return QStringLiteral("gearshape");
    case Panel::jakToDziala: return QStringLiteral("questionmark.circle");
    }
    return {};
}

} // namespace Panele
