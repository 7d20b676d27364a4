#pragma once
// The service panels of the main window's service sheet, in their order: the
// command menu, the sheet's side bar and the top bar list them so. A panel's
// identity is its raw value, the case name.
#include <QList>
#include <QString>
#include <optional>

enum class Panel { doKlikniecia, naprawIde, twojeReduz, doinstaluj, ustawienia, jakToDziala };

namespace Panele {
// Panel.allCases
const QList<Panel>& wszystkie();
// The case name (raw value and id).
QString surowa(Panel p);
QString id(Panel p);
// The panel whose case name this is, letter case and all; none for any other text.
std::optional<Panel> zSurowej(const QString& s);
// The panel's title, looked up at each call.
QString tytul(Panel p);
// The name of the panel's symbol (a bundled symbol, Wyglad::plikSymbolu).
QString ikona(Panel p);
} // namespace Panele
