/*
 * Builds the settings page once and afterwards replaces only two parts of it: the rows of session
 * targets and the lines of the update offer. Target data comes from coroutines: showEvent(), the
 * refresh button and wybierz() start odswiezCele(), which waits for the list and hands it to
 * ustawCele(), and that rebuilds the rows through zbudujCele(). The offer is rebuilt by
 * zbudujWersje() on signals of the shell state. Both rebuilds swap the old widget for a new one
 * with zastap() at a fixed place in their section's layout, so the order of the widgets there
 * matters.
 */
#include "UstawieniaWidok.h"

#include "AdresOperatoraWidok.h"
#include "AktualizujGuzik.h"
#include "Kolor.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "PrzyciskZOpisem.h"
#include "Smak.h"
#include "SprzatanieWidok.h"
#include "Temat.h"
#include "Wskazowka.h"
#include "Wyglad.h"
#include "ZT.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Every read of the targets, over every showing of the page, takes the next number.
quint64 ostatniOdczyt = 0;

// Installs the layout on `w` itself, so `w` must not have one yet.
QVBoxLayout* kolumna(QWidget* w, int odstep)
{
    auto* u = new QVBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(odstep);
    return u;
}

// Takes a translation key, while tekst() below takes words that are ready to show.
QLabel* naglowek(const QString& klucz, QWidget* rodzic)
{
    return Wyglad::etykieta(L(klucz), Wyglad::czcionka(Wyglad::Styl::tytul3, QFont::DemiBold), rodzic);
}

QLabel* tekst(const QString& t, const QFont& f, Wyglad::Barwa barwa, QWidget* rodzic)
{
    auto* l = Wyglad::etykieta(t, f, rodzic);
    l->setWordWrap(true);
    // Wrapping lines take every line they need; their height is never cut.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    Wyglad::pokoloruj(l, std::move(barwa));
    return l;
}

QFrame* kreska(QWidget* rodzic)
{
    auto* k = new QFrame(rodzic);
    k->setFrameShape(QFrame::HLine);
    k->setFrameShadow(QFrame::Plain);
    return k;
}

// A free coroutine that holds the model by guarded pointer: the page, or the model itself, may be
// gone when the sign-out ends. The model is told only after ZT::wyloguj() has finished. The button
// drops the returned task; a QCoro task starts at once and runs on without its handle.
QCoro::Task<> wylogujIZapomnij(QPointer<Model> model)
{
    co_await ZT::wyloguj();
    if (model)
        model->wylogowano();
}

// Takes the pointer by reference and leaves it on the new widget, so the caller's member never
// keeps the address of the one about to be deleted. `miejsce` is counted after the old widget has
// left the layout. On the first call the pointer is null and the widget is only inserted.
void zastap(QWidget*& stary, QWidget* nowy, QVBoxLayout* uklad, int miejsce)
{
    // The clicked button may be inside the old one: it goes once the click has returned.
    if (stary) {
        uklad->removeWidget(stary);
        stary->hide();
        stary->deleteLater();
    }
    stary = nowy;
    uklad->insertWidget(miejsce, nowy);
}

} // namespace

UstawieniaWidok::UstawieniaWidok(Model& model, Skorupa& skorupa, QWidget* rodzic)
    : QWidget(rodzic), model_(model), skorupa_(skorupa)
{
    setObjectName(QStringLiteral("ustawienia"));
    auto* zewn = new QVBoxLayout(this);
    zewn->setContentsMargins(0, 0, 0, 0);
    auto* przewijanie = new QScrollArea(this);
    przewijanie->setObjectName(QStringLiteral("przewijanie"));
    przewijanie->setWidgetResizable(true);
    przewijanie->setFrameShape(QFrame::NoFrame);
    przewijanie->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    przewijanie->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zewn->addWidget(przewijanie);

    tresc_ = new QWidget;
    tresc_->setObjectName(QStringLiteral("tresc"));
    auto* stos = kolumna(tresc_, 28);
    stos->setContentsMargins(28, 28, 28, 28);

    stos->addWidget(Wyglad::etykieta(L(QStringLiteral("powloka.settings")),
                                     Wyglad::czcionka(Wyglad::Styl::tytul2, QFont::DemiBold), tresc_));

    // The account.
    konto_ = new QWidget(tresc_);
    konto_->setObjectName(QStringLiteral("konto"));
    auto* k = kolumna(konto_, 10);
    k->addWidget(naglowek(QStringLiteral("ustawienia.account"), konto_));
    email_ = Wyglad::etykieta({}, font(), konto_);
    email_->setObjectName(QStringLiteral("email"));
    Wyglad::pokoloruj(email_, Wyglad::drugorzedny);
    k->addWidget(email_);
    // The same lambda fills the label now and after each change; an empty address is shown as not
    // signed in.
    const auto pokazEmail = [this] {
        email_->setText(model_.email().isEmpty() ? L(QStringLiteral("ustawienia.not_signed_in_here_yet")) : model_.email());
    };
    pokazEmail();
    connect(&model_, &Model::emailZmieniony, this, pokazEmail);
    const QPointer<Model> m(&model_);
    k->addWidget(new PrzyciskZOpisem(Opis::wyloguj, false, true, [m] { wylogujIZapomnij(m); }, konto_), 0,
                 Qt::AlignLeft);
    k->addWidget(temat(Temat::logowanie, konto_), 0, Qt::AlignLeft);
    stos->addWidget(konto_);
    stos->addWidget(kreska(tresc_));

    stos->addWidget(new AdresOperatoraWidok(model_, tresc_));
    stos->addWidget(kreska(tresc_));

    // Where sessions open.
    ide_ = new QWidget(tresc_);
    ide_->setObjectName(QStringLiteral("ide"));
    ukladIde_ = kolumna(ide_, 10);
    ukladIde_->addWidget(naglowek(QStringLiteral("ustawienia.where_sessions_open"), ide_));
    etykietaKomunikatu_ = tekst({}, Wyglad::czcionka(Wyglad::Styl::objasnienie), Wyglad::drugorzedny, ide_);
    etykietaKomunikatu_->setObjectName(QStringLiteral("komunikatCelu"));
    etykietaKomunikatu_->hide();
    ukladIde_->addWidget(etykietaKomunikatu_);
    auto* przyciski = new QWidget(ide_);
    auto* p = new QHBoxLayout(przyciski);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(16);
    const QPointer<UstawieniaWidok> ja(this);
    p->addWidget(new PrzyciskZOpisem(Opis::odswiezCele, false, true, [ja, m] { odswiezCele(ja, m); }, przyciski), 0,
                 Qt::AlignVCenter);
    p->addWidget(temat(Temat::ide, przyciski), 0, Qt::AlignVCenter);
    p->addStretch(1);
    ukladIde_->addWidget(przyciski);
    // Needs ide_ and ukladIde_, and has to run after the heading is added: the rows go in at index
    // 1, under the heading and above the message and the buttons. With no list read yet, they
    // start as the hint.
    zbudujCele();
    stos->addWidget(ide_);
    stos->addWidget(kreska(tresc_));

    stos->addWidget(new SprzatanieWidok(tresc_));
    stos->addWidget(kreska(tresc_));

    // The version.
    wersja_ = new QWidget(tresc_);
    wersja_->setObjectName(QStringLiteral("wersja"));
    ukladWersji_ = kolumna(wersja_, 10);
    ukladWersji_->addWidget(naglowek(QStringLiteral("ustawienia.version"), wersja_));
    auto* linia = Wyglad::etykieta(Smak::nazwaApki() + u' ' + Model::wersja() + QStringLiteral(" (")
                                       + Skorupa::numerApki() + u')',
                                   font(), wersja_);
    linia->setObjectName(QStringLiteral("liniaWersji"));
    Wyglad::pokoloruj(linia, Wyglad::drugorzedny);
    ukladWersji_->addWidget(linia);
    ukladWersji_->addWidget(temat(Temat::aktualizacje, wersja_), 0, Qt::AlignLeft);
    // The offer goes in at index 2, between the version line and the topic button, so both must be
    // in the layout by now.
    zbudujWersje();
    connect(&skorupa_, &Skorupa::nowaWersjaChanged, this, &UstawieniaWidok::zbudujWersje);
    connect(&skorupa_, &Skorupa::niemozliwoSprawdzicChanged, this, &UstawieniaWidok::zbudujWersje);
    stos->addWidget(wersja_);
    stos->addStretch(1);

    // Centres the content and limits its width. The stretches 1:100:1 give the content nearly all
    // the width until its maximum stops it; the rest is then split between the sides. In 1000
    // pixels the content takes 760 and about 120 remain on either side.
    auto* srodek = new QWidget;
    auto* s = new QHBoxLayout(srodek);
    s->setContentsMargins(0, 0, 0, 0);
    tresc_->setMaximumWidth(maksSzerokosc);
    s->addStretch(1);
    s->addWidget(tresc_, 100);
    s->addStretch(1);
    przewijanie->setWidget(srodek);
}

// The button's action captures the shell state and the topic, not the page.
PrzyciskZOpisem* UstawieniaWidok::temat(Temat t, QWidget* rodzic)
{
    Skorupa* s = &skorupa_;
    return new PrzyciskZOpisem(Opis::otworzTemat, false, true, [s, t] { s->pokazTemat(t); }, rodzic);
}

// The showing number is raised before the read starts, so the read carries the number of this
// showing and any read of an earlier one no longer matches. Clearing the list first keeps old
// targets from being offered as current.
void UstawieniaWidok::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    // A new showing starts without targets and without a message.
    ++pokazanie_;
    ustawCele(std::nullopt);
    ustawKomunikatCelu({});
    odswiezCele(QPointer<UstawieniaWidok>(this), QPointer<Model>(&model_), pokazanie_);
}

void UstawieniaWidok::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // For example, a showing numbered 1 becomes 2 on hiding, and its read, still carrying 1, is
    // dropped when it returns.
    if (!e->spontaneous())
        ++pokazanie_;  // the showing's read ends with it
}

// An unchanged list keeps its rows, and with them the keyboard focus and any button being pressed.
// An absent list and an empty one are different values, so going from one to the other does
// rebuild.
void UstawieniaWidok::ustawCele(std::optional<QList<XFenk::Cel>> cele)
{
    if (cele_ == cele && wierszeCelow_)
        return;
    cele_ = std::move(cele);
    zbudujCele();
}

QString UstawieniaWidok::komunikatCelu() const { return etykietaKomunikatu_->text(); }

void UstawieniaWidok::ustawKomunikatCelu(const QString& k)
{
    etykietaKomunikatu_->setText(k);
    etykietaKomunikatu_->setVisible(!k.isEmpty());
}

// Three outcomes: no list gives the hint that it could not be read, an empty list gives a hidden
// widget, and otherwise there is one row per target in the order of the list.
void UstawieniaWidok::zbudujCele()
{
    auto* w = new QWidget(ide_);
    w->setObjectName(QStringLiteral("cele"));
    auto* u = kolumna(w, 10);
    if (!cele_) {
        u->addWidget(new Wskazowka(QStringLiteral("exclamationmark.triangle"),
                                   L(QStringLiteral("ustawienia.i_could_not_read_the")), w));
    } else {
        for (const XFenk::Cel& c : *cele_)
            u->addWidget(wiersz(c, w));
    }
    w->setVisible(!cele_ || !cele_->isEmpty());
    zastap(wierszeCelow_, w, ukladIde_, 1);
}

QWidget* UstawieniaWidok::wiersz(const XFenk::Cel& c, QWidget* rodzic)
{
    auto* w = new QWidget(rodzic);
    w->setObjectName(QStringLiteral("cel:") + c.cel);
    auto* u = new QHBoxLayout(w);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(12);
    // The mark is as tall as one line of the page's text, so it lines up with the first line of a
    // wrapped description.
    const int rozmiar = QFontMetrics(font()).height();
    auto* znak = c.wybrany ? new Wyglad::Symbol(QStringLiteral("checkmark.circle.fill"), rozmiar,
                                                [] { return Kolor::akcent(); }, w)
                           : new Wyglad::Symbol(QStringLiteral("circle"), rozmiar, Wyglad::drugorzedny, w);
    znak->setObjectName(QStringLiteral("znak"));
    u->addWidget(znak, 0, Qt::AlignTop);
    auto* opisy = new QWidget(w);
    auto* o = kolumna(opisy, 4);
    // Both arms are wrapped in Barwa because a conditional expression needs one common type.
    auto* opis = tekst(c.opis, font(), c.wybieralny() ? Wyglad::Barwa(Wyglad::glowny) : Wyglad::Barwa(Wyglad::drugorzedny),
                       opisy);
    opis->setObjectName(QStringLiteral("opis"));
    o->addWidget(opis);
    if (!c.wybieralny()) {
        // An empty reason and the bare code "niedowiedziony" are replaced by the translated
        // sentence; any other reason is shown word for word.
        const bool wlasny = !c.powod.isEmpty() && c.powod != QStringLiteral("niedowiedziony");
        auto* powod = tekst(wlasny ? c.powod : L(QStringLiteral("ustawienia.not_verified_for_this_version")),
                            Wyglad::czcionka(Wyglad::Styl::podpis), Wyglad::drugorzedny, opisy);
        powod->setObjectName(QStringLiteral("powod"));
        o->addWidget(powod);
    }
    u->addWidget(opisy, 1, Qt::AlignTop);
    // The choice runs on after the click, and its own refresh may replace this row, so the page
    // and the model are held by guarded pointers and the target by copy.
    const QPointer<UstawieniaWidok> ja(this);
    const QPointer<Model> m(&model_);
    auto* wybor = new PrzyciskZOpisem(Opis::zmienIde, false, !c.wybrany && c.wybieralny(),
                                      [ja, m, c] { wybierz(ja, m, c); }, w);
    wybor->setObjectName(QStringLiteral("wybierz"));
    u->addWidget(wybor, 0, Qt::AlignTop);
    return w;
}

// The two parts are independent: an offer and the reason why checking is impossible can stand
// together. With neither, the widget is hidden and takes no room in the section.
void UstawieniaWidok::zbudujWersje()
{
    auto* w = new QWidget(wersja_);
    w->setObjectName(QStringLiteral("oferta"));
    auto* u = kolumna(w, 10);
    if (const auto& nowa = skorupa_.nowaWersja()) {
        auto* l = Wyglad::etykieta(L(QStringLiteral("ustawienia.newer_version_available"), nowa->wersja), font(), w);
        l->setObjectName(QStringLiteral("nowaWersja"));
        u->addWidget(l);
        u->addWidget(new AktualizujGuzik(skorupa_, true, w));
    }
    if (const auto& powod = skorupa_.niemozliwoSprawdzic()) {
        auto* l = tekst(L(QStringLiteral("ustawienia.i_cannot_check_for_updates"), *powod),
                        Wyglad::czcionka(Wyglad::Styl::objasnienie), Wyglad::pomaranczowy, w);
        l->setObjectName(QStringLiteral("niemozliwoSprawdzic"));
        u->addWidget(l);
    }
    w->setVisible(u->count() > 0);
    zastap(oferta_, w, ukladWersji_, 2);
}

// Static, with its arguments by value, so that it can finish without the page; each pointer is
// tested after the wait, never assumed. The number taken before the wait settles overlaps: if read
// 4 is still waiting when read 5 starts, 4 applies nothing on its return, even when it returns
// first.
QCoro::Task<> UstawieniaWidok::odswiezCele(QPointer<UstawieniaWidok> strona, QPointer<Model> model,
                                           std::optional<quint64> pokazanie)
{
    const quint64 moj = ++ostatniOdczyt;
    std::optional<QList<XFenk::Cel>> cele = co_await XFenk::listaCele();
    // A later read has started: this one is overtaken and applies nothing.
    if (moj != ostatniOdczyt)
        co_return;
    // The read of a showing ends with that showing.
    if (pokazanie && (!strona || strona->pokazanie_ != *pokazanie))
        co_return;
    // A failed read is applied to the page as well, replacing the old rows with the hint; the
    // model is left as it was.
    if (strona)
        strona->ustawCele(cele);
    if (!cele || !model)
        co_return;
    // Only the first chosen target counts; if none is chosen, the model keeps its assistant.
    for (const XFenk::Cel& c : *cele) {
        if (c.wybrany) {
            model->ustawIdeInstalatora(c.ide);
            break;
        }
    }
}

// Sets the message first, then reads the list again whether or not the choice was saved, so the
// marks follow what the list reports and not what was clicked. The second read gets no showing
// number and so is not tied to one. Both "blad" and "odmowa" count as not saved and carry the
// reason.
QCoro::Task<> UstawieniaWidok::wybierz(QPointer<UstawieniaWidok> strona, QPointer<Model> model, XFenk::Cel cel)
{
    const XFenk::Odpowiedz odp = co_await XFenk::ustawCel(cel.cel);
    if (strona) {
        const bool nie = odp.wynik == QStringLiteral("blad") || odp.wynik == QStringLiteral("odmowa");
        strona->ustawKomunikatCelu(nie ? L(QStringLiteral("ustawienia.not_saved")) + odp.powod
                                       : L(QStringLiteral("ustawienia.saved_on_this_mac")));
    }
    co_await odswiezCele(strona, model);
}
