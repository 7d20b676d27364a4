/*
 * Builds the modal service sheet: a side bar of panel rows, a Done button and the page of the
 * panel chosen in the Skorupa object. Control runs in a loop through that shared state: a row,
 * Done or reject() only writes the panel, and panelChanged then brings odswiez() to mark the row
 * and replace the page. The install page follows the same pattern, swapping between an update card
 * and the installer as the shell's signals arrive. Widgets being replaced are hidden, taken out of
 * the layout and deleted later, because the signal that replaces them may come from one of their
 * own buttons. An event filter on the whole application settles what Return does before the
 * focused widget sees it.
 */
#include "SerwisArkusz.h"

#include "AktualizujGuzik.h"
#include "Kolor.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "ProsbaDoinstalowania.h"
#include "Smak.h"
#include "Stan.h"
#include "StronyArkusza.h"
#include "Widok.h"
#include "Wyglad.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int poziomoWiersza = 10;
constexpr int pionowoWiersza = 7;
constexpr int odstepSymbolu = 8;

QFrame* kreska(QFrame::Shape ksztalt, QWidget* rodzic)
{
    auto* k = new QFrame(rodzic);
    k->setFrameShape(ksztalt);
    k->setFrameShadow(QFrame::Plain);
    Wyglad::pokoloruj(k, [] { return Kolor::obrys(); });
    return k;
}

// Qt reports the keypad's key as Key_Enter, so both codes count. Modifiers are not looked at:
// Shift+Return is a Return here too.
bool toReturn(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

} // namespace

// ---- A row of the side bar

WierszPanelu::WierszPanelu(Panel panel, QWidget* rodzic) : QAbstractButton(rodzic), panel_(panel)
{
    setObjectName(QStringLiteral("arkusz.wiersz.") + Panele::id(panel));
    setText(Panele::tytul(panel));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The colours and the title's noun forms follow the brand in force.
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, this, [this] {
        setText(Panele::tytul(panel_));
        update();
    });
}

// The sheet calls this on each row whenever the panel changes; the early return leaves only the
// rows whose state flips to be laid out and painted again.
void WierszPanelu::ustawWybrany(bool w)
{
    if (w == wybrany_)
        return;
    wybrany_ = w;
    updateGeometry();
    update();
}

// Measures in the demi-bold weight even for a row that is painted in normal weight, so choosing a
// row never changes its hint. The symbol is a square as high as the font: with a height of 20 and
// a title 100 wide, the hint is 20 + 8 + 100 + 20 = 148 by 20 + 14 = 34.
QSize WierszPanelu::sizeHint() const
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    const QFontMetrics m(f);
    return {m.height() + odstepSymbolu + m.horizontalAdvance(text()) + 2 * poziomoWiersza,
            m.height() + 2 * pionowoWiersza};
}

void WierszPanelu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (wybrany_) {
        QPainterPath ksztalt;
        ksztalt.addRoundedRect(r, 8, 8);
        p.fillPath(ksztalt, Kolor::gradient(r));
    } else if (isDown()) {
        QPainterPath ksztalt;
        ksztalt.addRoundedRect(r, 8, 8);
        p.fillPath(ksztalt, Wyglad::zKryciem(Kolor::akcent(), 0.12));
    }
    if (hasFocus()) {
        p.setPen(QPen(Wyglad::zKryciem(Kolor::akcent(), 0.7), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the whole stroke
        // inside the widget; the radius drops from 8 to 7 to stay parallel to the filled shape.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
    }
    const QColor kolor = wybrany_ ? QColor(Qt::white) : Wyglad::glowny();
    QFont f = font();
    f.setWeight(wybrany_ ? QFont::DemiBold : QFont::Normal);
    const QFontMetrics m(f);
    const int bok = m.height();
    const QPixmap symbol = Wyglad::symbol(Panele::ikona(panel_), bok, kolor, devicePixelRatioF());
    const int y = (height() - bok) / 2;
    if (!symbol.isNull())
        p.drawPixmap(QPointF(poziomoWiersza, y), symbol);
    p.setFont(f);
    p.setPen(kolor);
    // The text gets what the symbol, the gap and both margins leave. In a row 186 wide with a
    // symbol of 20 it starts at 38 and is 138 wide, ending 10 before the edge; a longer title is
    // elided.
    const QRect tekst(poziomoWiersza + bok + odstepSymbolu, 0, width() - 2 * poziomoWiersza - bok - odstepSymbolu,
                      height());
    p.drawText(tekst, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m.elidedText(text(), Qt::ElideRight, tekst.width()));
}

// ---- The install panel

PanelInstalacji::PanelInstalacji(Model& model, Skorupa& skorupa, QWidget* rodzic)
    : QWidget(rodzic), model_(model), skorupa_(skorupa)
{
    setObjectName(QStringLiteral("arkusz.instalacja"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    uklad_ = new QVBoxLayout(this);
    uklad_->setContentsMargins(0, 0, 0, 0);
    uklad_->setSpacing(0);
    connect(&skorupa_, &Skorupa::ponizejMinimalnejChanged, this, &PanelInstalacji::odswiez);
    // The band depends on two inputs, the proposal and the installer's stage, so a change of
    // either one has to run the same check.
    connect(&skorupa_, &Skorupa::proponowanyFenkChanged, this, &PanelInstalacji::odswiezProsbe);
    connect(&model_, &Model::etapZmieniony, this, &PanelInstalacji::odswiezProsbe);
    odswiez();
}

bool PanelInstalacji::pokazProsbe(const std::optional<QString>& proponowany, const Etap& etap)
{
    return proponowany.has_value() && etap.rodzaj == Etap::Rodzaj::lista;
}

void PanelInstalacji::odswiez()
{
    const bool ponizej = skorupa_.ponizejMinimalnej();
    // The card exists exactly while the version is below the minimum, so equality means the right
    // form is already up. The second half is for the first call: with no card and no installer the
    // two sides can also be equal, and returning then would leave the panel empty.
    if (ponizej == bool(karta_) && (karta_ || instalator_))
        return;
    // What the other form showed goes once its events are done.
    for (QWidget* w : std::initializer_list<QWidget*>{karta_.data(), prosba_.data(), instalator_.data()}) {
        if (!w)
            continue;
        w->hide();
        uklad_->removeWidget(w);
        w->deleteLater();
    }
    // Only the stretches around the card can be left at this point. takeAt() hands over ownership,
    // so each item is deleted here.
    while (uklad_->count() > 0)
        delete uklad_->takeAt(0);
    // deleteLater() leaves the objects alive for now, and a QPointer clears itself only on
    // destruction. Without these resets odswiezProsbe() could take the outgoing band for the
    // current one.
    karta_ = nullptr;
    prosba_ = nullptr;
    instalator_ = nullptr;

    if (ponizej) {
        karta_ = new Stan(QStringLiteral("arrow.down.app"), Wyglad::Barwa([] { return Kolor::akcent(); }),
                          L(QStringLiteral("powloka.update_reduz_to_install")),
                          L(QStringLiteral("powloka.this_version_of_the_app_2")),
                          new AktualizujGuzik(skorupa_, true), this);
        karta_->setObjectName(QStringLiteral("arkusz.aktualizacja"));
        uklad_->addStretch(1);
        uklad_->addWidget(karta_);
        uklad_->addStretch(1);
        return;
    }
    instalator_ = new Widok(model_, this);
    uklad_->addWidget(instalator_, 1);
    odswiezProsbe();
}

void PanelInstalacji::odswiezProsbe()
{
    // There is no installer while the update card shows, so a proposal that arrives then gets no
    // band; odswiez() calls this again once it has built the installer.
    if (!instalator_)
        return;
    const std::optional<QString>& id = skorupa_.proponowanyFenk();
    const bool pokaz = pokazProsbe(id, model_.etap());
    // A band for the same id is kept as it is, so a stage signal that changes nothing does not
    // rebuild it.
    if (prosba_ && pokaz && prosba_->id() == *id)
        return;
    if (prosba_) {
        // Its own button may have cleared the proposal.
        ProsbaDoinstalowania* stara = prosba_;
        prosba_ = nullptr;
        stara->hide();
        uklad_->removeWidget(stara);
        stara->deleteLater();
    }
    if (!pokaz)
        return;
    prosba_ = new ProsbaDoinstalowania(model_, skorupa_, *id, this);
    uklad_->insertWidget(0, prosba_);
}

// ---- The sheet

SerwisArkusz::SerwisArkusz(Model& model, Skorupa& skorupa, QWidget* rodzic)
    : QDialog(rodzic), model_(model), skorupa_(skorupa)
{
    setObjectName(QStringLiteral("powloka.arkusz"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L(QStringLiteral("powloka.service")));

    // Never smaller than 920 by 600, nor than what the page on show needs
    // (the installer's stages have their own minimum): two struts hold the
    // floor and the layout keeps the larger of both.
    auto* ramka = new QHBoxLayout(this);
    ramka->setContentsMargins(0, 0, 0, 0);
    ramka->setSpacing(0);
    ramka->setSizeConstraint(QLayout::SetMinimumSize);
    ramka->addSpacerItem(new QSpacerItem(0, minWysokosc, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* uklad = new QVBoxLayout;
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    ramka->addLayout(uklad, 1);
    uklad->addSpacerItem(new QSpacerItem(minSzerokosc, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));

    // The header.
    auto* naglowek = new QWidget(this);
    naglowek->setObjectName(QStringLiteral("arkusz.naglowek"));
    auto* un = new QHBoxLayout(naglowek);
    un->setContentsMargins(16, 10, 16, 10);
    QLabel* tytul = Wyglad::etykieta(L(QStringLiteral("powloka.service")),
                                     Wyglad::czcionka(Wyglad::Styl::naglowek, QFont::DemiBold), naglowek);
    tytul->setObjectName(QStringLiteral("arkusz.tytul"));
    un->addWidget(tytul);
    un->addStretch(1);
    gotowe_ = new QPushButton(L(QStringLiteral("powloka.done")), naglowek);
    gotowe_->setObjectName(QStringLiteral("arkusz.gotowe"));
    gotowe_->setDefault(true);
    // Qt wraps a tooltip only when it is rich text, so the plain help text is converted first.
    gotowe_->setToolTip(Qt::convertFromPlainText(L(QStringLiteral("powloka.done_help"))));
    // Done does not close the dialog itself; it only clears the panel in the shell state.
    connect(gotowe_, &QPushButton::clicked, this, [this] { skorupa_.ustawPanel(std::nullopt); });
    un->addWidget(gotowe_);
    uklad->addWidget(naglowek);
    uklad->addWidget(kreska(QFrame::HLine, this));

    auto* cialo = new QWidget(this);
    auto* uc = new QHBoxLayout(cialo);
    uc->setContentsMargins(0, 0, 0, 0);
    uc->setSpacing(0);

    // The side bar.
    auto* bok = new QWidget(cialo);
    bok->setObjectName(QStringLiteral("arkusz.bok"));
    bok->setFixedWidth(szerokoscBoku);
    bok->setAutoFillBackground(true);
    const auto tloBoku = [bok] {
        QPalette p = bok->palette();
        p.setColor(QPalette::Window, Kolor::karta());
        bok->setPalette(p);
    };
    tloBoku();
    // The colour is set once directly and again on each brand change; with the side bar as context
    // object, the connection ends when the side bar does.
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, bok, tloBoku);
    auto* ub = new QVBoxLayout(bok);
    ub->setContentsMargins(12, 12, 12, 12);
    ub->setSpacing(4);
    for (const Panel p : Panele::wszystkie()) {
        auto* w = new WierszPanelu(p, bok);
        connect(w, &QAbstractButton::clicked, this, [this, p] { skorupa_.ustawPanel(p); });
        ub->addWidget(w);
        wiersze_ << w;
    }
    ub->addStretch(1);
    stopka_ = Wyglad::etykieta(Smak::nazwaApki() + u' ' + Model::wersja(), Wyglad::czcionka(Wyglad::Styl::podpis),
                               bok);
    stopka_->setObjectName(QStringLiteral("arkusz.stopka"));
    stopka_->setWordWrap(true);
    Wyglad::pokoloruj(stopka_, Wyglad::trzeciorzedny);
    ub->addWidget(stopka_);
    uc->addWidget(bok);
    uc->addWidget(kreska(QFrame::VLine, cialo));

    // The content.
    auto* tresc = new QWidget(cialo);
    tresc->setObjectName(QStringLiteral("arkusz.tresc"));
    ukladTresci_ = new QVBoxLayout(tresc);
    ukladTresci_->setContentsMargins(0, 0, 0, 0);
    ukladTresci_->setSpacing(0);
    uc->addWidget(tresc, 1);
    uklad->addWidget(cialo, 1);

    connect(&skorupa_, &Skorupa::panelChanged, this, &SerwisArkusz::odswiez);
    // A filter on the application object sees the events of every window, which is why
    // eventFilter() has to check that the widget belongs to this sheet.
    qApp->installEventFilter(this);
    odswiez();
    // Comes after odswiez() so that the minimum already counts the first page. The larger value
    // wins in each direction: a minimum of 1000 by 600 gives 1000 by 660.
    resize(QSize(960, 660).expandedTo(minimumSizeHint()));
}

SerwisArkusz::~SerwisArkusz()
{
    // Done before the base class destroys the child widgets, whose events would otherwise still
    // pass through an object that is being torn down.
    qApp->removeEventFilter(this);
}

WierszPanelu* SerwisArkusz::wiersz(Panel p) const
{
    for (WierszPanelu* w : wiersze_)
        if (w->panel() == p)
            return w;
    return nullptr;
}

PanelInstalacji* SerwisArkusz::panelInstalacji() const
{
    return qobject_cast<PanelInstalacji*>(strona_);
}

// Null on any other page, and also on the install page while it shows the update card.
Widok* SerwisArkusz::instalator() const
{
    PanelInstalacji* p = panelInstalacji();
    return p ? p->instalator() : nullptr;
}

void SerwisArkusz::odswiez()
{
    const std::optional<Panel> panel = skorupa_.panel();
    for (WierszPanelu* w : std::as_const(wiersze_))
        w->ustawWybrany(panel == w->panel());
    // Closing: the last page stays until the sheet goes.
    if (!panel && strona_)
        return;
    // The fallback matters only when the sheet is built with no panel set; later an empty panel
    // has already returned above.
    const Panel p = panel.value_or(Panel::doKlikniecia);
    if (strona_) {
        // A page's own button may have changed the panel: it goes once its events are done.
        strona_->hide();
        ukladTresci_->removeWidget(strona_);
        strona_->deleteLater();
    }
    pokazany_ = p;
    // There is no test for an unchanged panel: each panelChanged with a panel set makes a new
    // page, and whatever the old widget held goes with it.
    strona_ = stronaPanelu(p, model_, skorupa_, ukladTresci_->parentWidget());
    ukladTresci_->addWidget(strona_, 1);
    strona_->show();
}

void SerwisArkusz::reject()
{
    // The panel is cleared before QDialog emits its rejected and finished signals.
    skorupa_.ustawPanel(std::nullopt);
    QDialog::reject();
}

// Decides by the focused widget's kind. No focus, a button or a read-only field gives false, so
// Return goes to Done; an editable field gives true and keeps the key.
bool SerwisArkusz::zatrzymujeReturn(const QWidget* fokus)
{
    if (!fokus)
        return false;
    if (const auto* l = qobject_cast<const QLineEdit*>(fokus))
        return !l->isReadOnly();
    if (const auto* t = qobject_cast<const QTextEdit*>(fokus))
        return !t->isReadOnly();
    if (const auto* t = qobject_cast<const QPlainTextEdit*>(fokus))
        return !t->isReadOnly();
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(fokus))
        return !s->isReadOnly();
    // Inside a web view the focus can sit on an inner child widget, so the parents are searched
    // too. The test by class name needs no web engine header.
    for (const QWidget* w = fokus; w; w = w->parentWidget())
        if (w->inherits("QWebEngineView"))
            return true;
    return false;
}

bool SerwisArkusz::eventFilter(QObject* o, QEvent* e)
{
    // Return goes first to the widget with the focus, and a focused button of
    // a page would take it for itself: the sheet decides before anyone else.
    if (e->type() == QEvent::KeyPress && o->isWidgetType() && toReturn(static_cast<QKeyEvent*>(e))) {
        const auto* w = static_cast<QWidget*>(o);
        // A popup such as a combo box's list is a window of its own, so its Return is left alone.
        if (w->window() == this && !zatrzymujeReturn(QApplication::focusWidget())) {
            if (gotowe_->isEnabled())
                gotowe_->click();
            // The key is swallowed even when Done is disabled; otherwise it would go on to the
            // focused button and press that.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void SerwisArkusz::keyPressEvent(QKeyEvent* e)
{
    // What a text field or a web page let through never presses Done.
    if (toReturn(e)) {
        // QDialog's own handler would click the default button, which is Done. Accepting the key
        // also stops it from travelling further up.
        e->accept();
        return;
    }
    // Other keys keep the dialog's usual handling; Escape gets to reject() this way.
    QDialog::keyPressEvent(e);
}
