#include "StronyArkusza.h"

#include "DoKliknieciaWidok.h"
#include "JakToDziala.h"
#include "Kolor.h"
#include "NaprawIdeWidok.h"
#include "SerwisArkusz.h"
#include "Stan.h"
#include "TwojeReduzWidok.h"
#include "UstawieniaWidok.h"

#include <QVBoxLayout>

QWidget* stronaPanelu(Panel p, Model& model, Skorupa& skorupa, QWidget* rodzic)
{
    // One line per panel.
    switch (p) {
    case Panel::doKlikniecia: return new DoKliknieciaWidok(rodzic);
    case Panel::naprawIde: return new NaprawIdeWidok(rodzic);
    case Panel::twojeReduz: return new TwojeReduzWidok(rodzic);
    case Panel::doinstaluj: return new PanelInstalacji(model, skorupa, rodzic);
    case Panel::ustawienia: return new UstawieniaWidok(model, skorupa, rodzic);
    case Panel::jakToDziala: return JakToDziala::dlaSkorupy(skorupa, rodzic);
    }
    return stronaZastepcza(p, rodzic);
}

QWidget* stronaZastepcza(Panel p, QWidget* rodzic)
{
    auto* w = new QWidget(rodzic);
    w->setObjectName(QStringLiteral("strona.zastepcza"));
    auto* u = new QVBoxLayout(w);
    u->setContentsMargins(28, 28, 28, 28);
    u->addStretch(1);
    u->addWidget(new Stan(Panele::ikona(p), Wyglad::Barwa([] { return Kolor::akcent(); }), Panele::tytul(p),
                          QString(), nullptr, w));
    u->addStretch(1);
    return w;
}
