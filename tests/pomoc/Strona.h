#pragma once
// Driving a page in a real web view, as a test does it.
#include <QString>
#include <QVariant>

class QWebEngineView;

namespace pomoc {

// The value of a script in the view's page (null when no answer came in 10 s).
QVariant js(QWebEngineView* widok, const QString& skrypt);

// A real click (input events on the view) in the middle of the element with
// `id`, inside the sub-frame "ramka" when `wRamce`. False when the element
// was not found.
bool kliknijWStronie(QWebEngineView* widok, const QString& id, bool wRamce = false);

} // namespace pomoc
