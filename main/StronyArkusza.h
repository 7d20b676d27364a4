#pragma once
// The content page of each service panel, made anew every time the service
// sheet switches to that panel (a page that owns state starts afresh). A page
// that is not built yet shows a status card with the panel's symbol and title.
#include "Panel.h"

class Model;
class QWidget;
class Skorupa;

// The page of the panel, a child of `rodzic`.
QWidget* stronaPanelu(Panel p, Model& model, Skorupa& skorupa, QWidget* rodzic);

// The status card of a panel whose page is not built yet.
QWidget* stronaZastepcza(Panel p, QWidget* rodzic);
