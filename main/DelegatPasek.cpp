// The status-bar item and its menu, activation, reopening and the needs notices.
#include "Delegat.h"

#include "Napisy.h"
#include "Potrzeby.h"
#include "Powloka.h"
#include "Sesja.h"
#include "Silnik.h"
#include "Smak.h"
#include "Wyglad.h"

#include <platforma/Foldery.h>
#include <platforma/Odznaka.h>
#include <platforma/PowiadomieniaPulpitu.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

namespace {

// The clip entry shows the hot key's combination: Control, Option (Alt) and Command (Meta) with Z.
const QKeySequence klawiszZrzutu(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_Z);
const QKeySequence klawiszZakonczenia(Qt::CTRL | Qt::Key_Q);

} // namespace

void Delegat::ustawPasek()
{
    if (pasek)
        return;
    if (!menu_)
        menu_ = std::make_unique<QMenu>();
    menu_->setObjectName(QStringLiteral("menuPaska"));
    QMenu* menu = menu_.get();
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    pasek = std::make_unique<QSystemTrayIcon>();
    pasek->setObjectName(QStringLiteral("pasek"));
    pasek->setIcon(QIcon(Wyglad::plikSymbolu(QStringLiteral("text.bubble"))));
    pasek->setToolTip(Smak::nazwaApki());
    pasek->setContextMenu(menu);
    // A left click opens the same menu.
    connect(pasek.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r != QSystemTrayIcon::Trigger || !menu_ || !pasek)
            return;
        const QRect g = pasek->geometry();
        menu_->popup(g.isValid() && !g.isEmpty() ? g.bottomLeft() : QCursor::pos());
    });
    // The tooltip also carries the badge's text.
    if (auto* o = dynamic_cast<platforma::OdznakaLinux*>(&platforma::Odznaka::wspolna())) {
        QPointer<QSystemTrayIcon> p(pasek.get());
        o->ustawPodpowiedz([p](const std::optional<QString>& tekst) {
            if (p)
                p->setToolTip(tekst && !tekst->isEmpty() ? Smak::nazwaApki() + u'\n' + *tekst : Smak::nazwaApki());
        });
    }
    pasek->show();
}

void Delegat::menuNeedsUpdate(QMenu* menu)
{
    if (!menu)
        return;
    // The old actions go with clear(): no pointer to them is kept.
    menu->clear();
    const QStringList fenki = Sesja::zainstalowane(Sesja::domFenkow());

    QMenu* sesje = menu->addMenu(L(QStringLiteral("zapytaj.open_session")));
    sesje->setObjectName(QStringLiteral("sesje"));
    for (const QString& f : fenki) {
        QAction* a = sesje->addAction(f);
        a->setData(f);
        connect(a, &QAction::triggered, this, [this, a] { otworzSesje(a); });
    }
    if (fenki.isEmpty())
        sesje->addAction(L(QStringLiteral("zapytaj.no_fenk_installed")))->setEnabled(false);

    QAction* zrzut = menu->addAction(L(QStringLiteral("zapytaj.ask_about_a_screen_clip")));
    zrzut->setObjectName(QStringLiteral("zrzut"));
    zrzut->setShortcut(klawiszZrzutu);
    // The keys are shown only: the hot key and the window's own quit action
    // take them, and a second owner would make them ambiguous.
    zrzut->setShortcutContext(Qt::WidgetShortcut);
    connect(zrzut, &QAction::triggered, this, &Delegat::zrzutZMenu);

    menu->addSeparator();

    QAction* instaluj = menu->addAction(L(QStringLiteral("zapytaj.install_another_fenk")));
    instaluj->setObjectName(QStringLiteral("instaluj"));
    connect(instaluj, &QAction::triggered, this, &Delegat::pokazOkno);

    QAction* zakoncz = menu->addAction(L(QStringLiteral("zapytaj.quit_reduz")));
    zakoncz->setObjectName(QStringLiteral("zakoncz"));
    zakoncz->setShortcut(klawiszZakonczenia);
    zakoncz->setShortcutContext(Qt::WidgetShortcut);
    connect(zakoncz, &QAction::triggered, zakoncz, [] { Skorupa::wspolna().zakoncz(); });
}

void Delegat::otworzSesje(QAction* nadawca)
{
    if (!nadawca)
        return;
    const QVariant d = nadawca->data();
    if (d.typeId() != QMetaType::QString)
        return;
    uruchom(d.toString(), std::nullopt, {});
}

void Delegat::zrzutZMenu()
{
    zrzutEkranu();
}

void Delegat::pokazOkno()
{
    QTimer::singleShot(0, qApp, [] {
        Skorupa& s = Skorupa::wspolna();
        if (!s.proponowanyFenk())
            s.ustawPanel(Panel::doinstaluj);
        Skorupa::pokazOkno();
    });
}

void Delegat::applicationDidBecomeActive()
{
    // A copy that gives way runs none of the application's work.
    if (!wystartowal_)
        return;
    QTimer::singleShot(0, qApp, [] { Skorupa::wspolna().odswiezSesjeJesliTrzeba(); });
    QTimer::singleShot(0, qApp, [] { Skorupa::wspolna().sprawdzAktualizacjeJesliPora(QDateTime::currentDateTimeUtc()); });
}

bool Delegat::applicationShouldHandleReopen(bool maWidoczneOkna)
{
    if (!maWidoczneOkna)
        Skorupa::pokazOkno();
    return true;
}

void Delegat::sprawdzPotrzeby()
{
    const QString plik = plikPotrzeb_;
    QPointer<Delegat> ja(this);
    Silnik::pulaWlasna(2)->start([plik, ja] {
        const auto p = Potrzeby::sprawdz(plik.isEmpty() ? Potrzeby::plikStanu(platforma::Foldery::dom()) : plik);
        if (!p)
            return;
        QMetaObject::invokeMethod(qApp, [ja, p] {
            if (ja)
                ja->powiadom(p->tytul, p->tresc);
        }, Qt::QueuedConnection);
    });
}

void Delegat::powiadom(const QString& tytul, const QString& tresc)
{
    platforma::PowiadomieniaPulpitu::wspolne().pokaz(tytul, tresc);
}
