#include "ReduzApp.h"

#include "ProfilWeb.h"

#include "Delegat.h"
#include "Logowanie.h"
#include "Model.h"
#include "Napisy.h"
#include "Panel.h"
#include "Powloka.h"
#include "PowlokaWidok.h"
#include "Przegladaj.h"
#include "Siec.h"
#include "Smak.h"
#include "Widok.h"

#include <platforma/Pakiet.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLayout>
#include <QMenuBar>
#include <QSslCertificate>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// A demo or test build trusts its own throwaway certificate authority, shipped
// in the bundle by a build option that release builds do not have.
void zaufajDemo()
{
#ifdef REDUZ_DEMO_CA
    const QString plik = platforma::Pakiet::zasoby() + QStringLiteral("/demo-ca.pem");
    const auto ca = QSslCertificate::fromPath(plik);
    if (!ca.isEmpty())
        Siec::dodajZaufane(ca);
#endif
}

// The main window: closing it destroys it with its content, which ends the
// content's loops. When no other main window is left the last-window rule of
// the delegate applies: where no tray host shows the status-bar item, nothing
// else would lead back to the application, so the rule ends it.
class OknoGlowne : public QMainWindow {
public:
    OknoGlowne() { setAttribute(Qt::WA_DeleteOnClose); }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QMainWindow::closeEvent(e);
        if (!e->isAccepted())
            return;
        Skorupa::oznaczZamkniete(this);
        if (!Delegat::applicationShouldTerminateAfterLastWindowClosed())
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && w->windowType() == Qt::Window && !w->parentWidget())
                return;
        Skorupa::wspolna().zakoncz();
    }
};

} // namespace

ReduzApp::ReduzApp()
    : wlasnyDelegat_(std::make_unique<Delegat>()), delegat_(wlasnyDelegat_.get()), model_(std::make_unique<Model>())
{
    zbudujScene(false);
    delegat_->poUruchomieniu();
}

ReduzApp::ReduzApp(const QStringList& argumenty)
    : wlasnyDelegat_(std::make_unique<Delegat>(argumenty)), delegat_(wlasnyDelegat_.get()),
      model_(std::make_unique<Model>())
{
    zbudujScene(false);
    delegat_->poUruchomieniu();
}

ReduzApp::ReduzApp(Delegat& delegat, bool ukryte) : delegat_(&delegat), model_(std::make_unique<Model>())
{
    zbudujScene(ukryte);
}

ReduzApp::~ReduzApp()
{
    Skorupa::ustawBudowanieOkna({});
    delete okno_.data();
}

PowlokaWidok* ReduzApp::powloka() const
{
    return okno_ ? qobject_cast<PowlokaWidok*>(okno_->centralWidget()) : nullptr;
}

void ReduzApp::zbudujScene(bool ukryte)
{
    // The web engine changes the process environment while it starts, and a
    // child process launched from another thread at that moment can be handed
    // a freed environment (the launch fails with "Bad address"). So the engine
    // starts here, before the window's checks and loops launch anything.
    ProfilWeb::wspolny();
    Widok::ustawFabrykeLogowania([](Model& m) -> QWidget* { return new Logowanie(m); });
    Widok::ustawRozgrzewkeLogowania(&Logowanie::rozgrzej);
    // With every window closed, the reopen builds a new one here.
    Skorupa::ustawBudowanieOkna([this] { zbudujOkno(); });
    zbudujOkno(ukryte);
}

void ReduzApp::zbudujOkno(bool ukryte)
{
    auto* okno = new OknoGlowne;
    okno_ = okno;
    okno->setWindowTitle(Smak::nazwaApki());
    okno->setCentralWidget(new PowlokaWidok(*model_, Skorupa::wspolna()));
    // The window cannot be made smaller than its content.
    okno->layout()->setSizeConstraint(QLayout::SetMinimumSize);

    QMenu* serwis = okno->menuBar()->addMenu(L(QStringLiteral("powloka.service")));
    for (Panel p : Panele::wszystkie()) {
        QAction* a = serwis->addAction(Panele::tytul(p));
        a->setObjectName(Panele::surowa(p));
        QObject::connect(a, &QAction::triggered, a, [p] { Skorupa::wspolna().otworzSerwis(p); });
    }
    // Without a tray host the status-bar item's entries are in the window's menu.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QMenu* pasek = okno->menuBar()->addMenu(Smak::nazwaApki());
        pasek->setObjectName(QStringLiteral("menuPaska"));
        QObject::connect(pasek, &QMenu::aboutToShow, pasek, [pasek] {
            if (Delegat* d = Delegat::wspolny())
                d->menuNeedsUpdate(pasek);
        });
    }
    // Quit: reachable by its shortcut only. The action belongs to the window and
    // to no menu (a hidden action's shortcut never fires).
    auto* zakoncz = new QAction(QObject::tr("Quit"), okno);
    zakoncz->setObjectName(QStringLiteral("zakoncz"));
    // Ctrl+Q, as the README says, whatever key scheme the platform follows.
    QList<QKeySequence> klawisze = QKeySequence::keyBindings(QKeySequence::Quit);
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    if (!klawisze.contains(ctrlQ))
        klawisze.prepend(ctrlQ);
    zakoncz->setShortcuts(klawisze);
    zakoncz->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(zakoncz, &QAction::triggered, zakoncz, [] { Skorupa::wspolna().zakoncz(); });
    okno->addAction(zakoncz);
    okno->resize(szerokosc, wysokosc);
    if (ukryte)
        return;
    okno->show();
    okno->raise();
    okno->activateWindow();
}

int ReduzApp::main(int argc, char** argv)
{
    // The web engine learns the link scheme before the application object.
    Przegladaj::zarejestrujSchemat();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The scene applies the last-window rule itself (Delegat).
    app.setQuitOnLastWindowClosed(false);
    app.setApplicationName(QStringLiteral("Reduz"));
    app.setApplicationDisplayName(Smak::nazwaApki());
    // Notices and the badge name the same desktop entry as the link handler.
    if (const QString id = platforma::Pakiet::identyfikator(); !id.isEmpty())
        app.setDesktopFileName(id);

    // Will finish launching: the single-instance decision and the links of
    // the arguments, before any window or web profile exists.
    Delegat delegat;
    delegat.applicationWillFinishLaunching();
    std::unique_ptr<ReduzApp> scena;
    delegat.ustawBudowanieSceny([&scena, &delegat](bool ukryte) {
        if (scena)
            return;
        zaufajDemo();
        scena.reset(new ReduzApp(delegat, ukryte));
    });
    // Did finish: on the event loop's first turn. A copy that gives way
    // builds no scene unless it goes on to run after all.
    QTimer::singleShot(0, &delegat, [&delegat] { delegat.applicationDidFinishLaunching(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegat, [&delegat](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            delegat.applicationDidBecomeActive();
    });
    const int wynik = app.exec();
    scena.reset();
    return wynik;
}
