// The application's scene: the window's title and minimum size, the service
// menu with one entry per panel, the shell state those entries set, and the
// delegate. The real application object runs on the offscreen platform in a
// flavoured bundle copy; the tools probe fails at once and nothing reaches a
// web engine.
#include "Delegat.h"
#include "Model.h"
#include "Napisy.h"
#include "Panel.h"
#include "Powloka.h"
#include "PowlokaWidok.h"
#include "Stan.h"
#include "Wyglad.h"
#include "ReduzApp.h"
#include "Smak.h"
#include "Widok.h"
#include "ZT.h"

#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>
#include <QCoro/QCoroSignal>

namespace {

QList<QAction*> wpisySerwisu(QMainWindow& okno)
{
    QList<QAction*> l;
    const auto menu = okno.menuBar()->actions();
    if (menu.isEmpty() || !menu.first()->menu())
        return l;
    for (QAction* a : menu.first()->menu()->actions())
        if (a->isVisible())
            l << a;
    return l;
}

QAction* wpis(QMainWindow& okno, Panel p)
{
    for (QAction* a : wpisySerwisu(okno))
        if (a->objectName() == Panele::surowa(p))
            return a;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Panel)

class TestScena : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    std::unique_ptr<ReduzApp> app;
    int zakonczenia = 0;      // the application asked to end
    int odczyty = 0;          // reads of the version description
    int przerwanePauzy = 0;   // update-loop pauses ended by their cancel token

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Before anything reads the flavour: a bundle whose flavour names the application.
        QByteArray smak = pomoc::smakStandin();
        smak.replace(R"("id":"test")", R"("id":"test","nazwa":"Pralnia")");
        const QString pakiet = pomoc::pakietZeSmakiem(tmp.path() + "/app", smak);
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);

        pomoc::bezSesji();
        platforma::Narzedzia::ustaw(platforma::Narzedzie::xcodeSelect, QStringLiteral("/bin/false"));
        // The update driver reads a description that is never newer; its
        // pauses last until the loop is cancelled.
        Skorupa::Otoczenie o;
        o.zakoncz = [this] { ++zakonczenia; };
        o.pobierz = [this](std::optional<QString>) -> QCoro::Task<Aktualizacje::Odczyt> {
            ++odczyty;
            co_return Aktualizacje::Odczyt::ok(OpisWersji{QStringLiteral("0.1"), 1, 0, {}, {}});
        };
        o.zegar.spij = [this](std::chrono::milliseconds, std::shared_ptr<Anulowanie> a) -> QCoro::Task<bool> {
            if (!a->anulowano())
                co_await qCoro(a.get(), &Anulowanie::anulowane);
            ++przerwanePauzy;
            co_return false;
        };
        Skorupa::wspolna().ustawOtoczenie(std::move(o));

        app = std::make_unique<ReduzApp>();
        QVERIFY(app->okno().isVisible());
        QCOMPARE(odczyty, 1);   // the update loop's first step ran at once
    }

    void cleanupTestCase()
    {
        app.reset();
        platforma::Narzedzia::przywroc();
    }

    void tytul()
    {
        QCOMPARE(app->okno().windowTitle(), QStringLiteral("Pralnia"));
        QCOMPARE(Smak::nazwaApki(std::nullopt), QStringLiteral("Reduz"));
    }

    // The delegate is made without arguments and reads the process's own.
    void delegat()
    {
        Delegat* d = Delegat::wspolny();
        QVERIFY(d);
        QVERIFY(d->startWTle());   // main() gave the process "--start-w-tle"
        // Until the status-bar item exists nothing else leads back to the application.
        QVERIFY(Delegat::applicationShouldTerminateAfterLastWindowClosed());
        // The launch duty: a copy outside Downloads shows no move notice.
        QVERIFY(!Skorupa::wspolna().przeniesc());
        QVERIFY(!Delegat(QStringList{QStringLiteral("Reduz"), QStringLiteral("--start-w-tlem")}).startWTle());
    }

    void panele_data()
    {
        QTest::addColumn<Panel>("panel");
        QTest::addColumn<QString>("surowa");
        QTest::addColumn<QString>("klucz");
        QTest::addColumn<QString>("ikona");
        QTest::newRow("0") << Panel::doKlikniecia << "doKlikniecia" << "doklikniecia.to_click" << "hand.tap";
        QTest::newRow("1") << Panel::naprawIde << "naprawIde" << "naprawide.fix_your_ide" << "wrench.adjustable";
        QTest::newRow("2") << Panel::twojeReduz << "twojeReduz" << "powloka.local_workshops" << "externaldrive";
        QTest::newRow("3") << Panel::doinstaluj << "doinstaluj" << "opisy.install" << "arrow.down.circle";
        QTest::newRow("4") << Panel::ustawienia << "ustawienia" << "powloka.settings" << "gearshape";
        QTest::newRow("5") << Panel::jakToDziala << "jakToDziala" << "powloka.how_it_works" << "questionmark.circle";
    }

    // The panels in their order, with their raw values (exact case only),
    // titles and bundled symbols; the service menu holds one plain entry per
    // panel in the same order.
    void panele()
    {
        QFETCH(Panel, panel);
        QFETCH(QString, surowa);
        QFETCH(QString, klucz);
        QFETCH(QString, ikona);
        const int i = QString::fromLatin1(QTest::currentDataTag()).toInt();

        QCOMPARE(Panele::wszystkie().size(), 6);
        QCOMPARE(Panele::wszystkie().at(i), panel);
        QCOMPARE(Panele::surowa(panel), surowa);
        QCOMPARE(Panele::id(panel), surowa);
        QCOMPARE(Panele::ikona(panel), ikona);
        QVERIFY2(!Wyglad::plikSymbolu(ikona).isEmpty(), qPrintable(ikona));
        QCOMPARE(Panele::zSurowej(surowa), std::optional<Panel>(panel));
        QCOMPARE(Panele::zSurowej(surowa.toLower()), surowa == surowa.toLower() ? std::optional<Panel>(panel)
                                                                                : std::nullopt);
        QCOMPARE(Panele::zSurowej(surowa.toUpper()), std::nullopt);
        QCOMPARE(Panele::zSurowej(surowa + u' '), std::nullopt);
        QCOMPARE(Panele::tytul(panel), L(klucz));
        QVERIFY(Panele::tytul(panel) != klucz);

        QMainWindow& okno = app->okno();
        QCOMPARE(okno.menuBar()->actions().first()->text(), L(QStringLiteral("powloka.service")));
        const QList<QAction*> wpisy = wpisySerwisu(okno);
        QCOMPARE(wpisy.size(), 6);
        QCOMPARE(wpisy.at(i)->objectName(), surowa);
        QCOMPARE(wpisy.at(i)->text(), L(klucz));
        QVERIFY(wpisy.at(i)->shortcut().isEmpty());
    }

    // A menu entry opens the sheet on its panel or switches it, and brings the
    // window back when it is hidden or minimised.
    void wpisMenu()
    {
        QMainWindow& okno = app->okno();
        Skorupa& s = Skorupa::wspolna();
        QCOMPARE(&s, &Skorupa::wspolna());
        s.ustawPanel(std::nullopt);

        okno.hide();
        wpis(okno, Panel::naprawIde)->trigger();
        QCOMPARE(s.panel(), std::optional<Panel>(Panel::naprawIde));
        QVERIFY(okno.isVisible());

        // An open sheet switches to the chosen panel.
        wpis(okno, Panel::ustawienia)->trigger();
        QCOMPARE(s.panel(), std::optional<Panel>(Panel::ustawienia));

        // The panel already shown stays shown; the window still comes back.
        QSignalSpy zmiany(&s, &Skorupa::panelChanged);
        okno.showMinimized();
        wpis(okno, Panel::ustawienia)->trigger();
        QCOMPARE(s.panel(), std::optional<Panel>(Panel::ustawienia));
        QCOMPARE(zmiany.size(), 0);
        QVERIFY(okno.isVisible());
        QVERIFY(!okno.isMinimized());
        s.ustawPanel(std::nullopt);
    }

    // Ctrl+Q ends the application.
    void zakonczenie()
    {
        QMainWindow& okno = app->okno();
        Skorupa::wspolna().ustawPanel(std::nullopt);
        okno.show();
        okno.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&okno));
        zakonczenia = 0;
        QTest::keyClick(&okno, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(zakonczenia, 1);
    }

    // Closing the window destroys it and ends its loops. Closing the last
    // one ends the application (nothing else would lead back to it), closing
    // one while another main window is open does not. A menu entry afterwards
    // brings a new window in this process, with its command menu and the
    // sheet on that panel, whose update loop steps at once.
    void noweOkno()
    {
        Skorupa& s = Skorupa::wspolna();
        s.ustawPanel(std::nullopt);
        for (const bool inneOkno : {true, false}) {
            QPointer<QMainWindow> okno = &app->okno();
            QVERIFY(okno->isVisible());
            zakonczenia = 0;
            const int pauzyPrzed = przerwanePauzy;
            const int odczytyPrzed = odczyty;
            std::unique_ptr<QMainWindow> inne;
            if (inneOkno) {
                inne = std::make_unique<QMainWindow>();
                inne->show();
            }
            QVERIFY(okno->close());
            QTRY_VERIFY(okno.isNull());
            QCOMPARE(zakonczenia, inneOkno ? 0 : 1);
            QVERIFY(!app->maOkno());
            QTRY_COMPARE(przerwanePauzy, pauzyPrzed + 1);   // the update loop ended
            inne.reset();

            s.otworzSerwis(Panel::twojeReduz);
            QVERIFY(app->maOkno());
            QMainWindow& nowe = app->okno();
            QVERIFY(nowe.isVisible());
            QCOMPARE(nowe.windowTitle(), QStringLiteral("Pralnia"));
            QCOMPARE(wpisySerwisu(nowe).size(), 6);
            QCOMPARE(odczyty, odczytyPrzed + 1);
            QVERIFY(app->powloka());
            QTRY_VERIFY(app->powloka()->arkusz() && app->powloka()->arkusz()->isVisible());
            QCOMPARE(app->powloka()->arkusz()->pokazany(), Panel::twojeReduz);
            s.ustawPanel(std::nullopt);
            QTRY_VERIFY(!app->powloka()->arkusz());
            QCOMPARE(zakonczenia, inneOkno ? 0 : 1);
        }
    }

    // The window keeps its minimum; the installer, in the sheet, is never
    // cut off there: the sign-in view, 380 high by itself, shows whole above
    // the footer when the sheet is at its smallest.
    void rozmiarMinimalny()
    {
        QMainWindow& okno = app->okno();
        Model& m = app->model();
        QVERIFY(okno.minimumWidth() >= PowlokaWidok::minSzerokosc);
        QVERIFY(okno.minimumHeight() >= PowlokaWidok::minWysokosc);

        Widok::ustawFabrykeLogowania([](Model&) {
            auto* l = new QLabel(QStringLiteral("web"));
            l->setObjectName(QStringLiteral("web"));
            return l;
        });
        QVERIFY(app->powloka());
        Skorupa::wspolna().otworzSerwis(Panel::doinstaluj);
        Widok* widok = nullptr;
        QTRY_VERIFY((widok = app->powloka()->instalator()) != nullptr);
        // The installer's first appearance runs the tools check; let it end first.
        QTRY_COMPARE_WITH_TIMEOUT(m.etap(), Etap::brakNarzedzi(), 30000);
        m.ustawEtap(Etap::logowanie());
        QLabel* web = nullptr;
        QTRY_VERIFY((web = widok->tresc()->findChild<QLabel*>(QStringLiteral("web"))) != nullptr);
        QTest::qWait(50);   // the layouts settle
        QWidget* arkusz = widok->window();
        QVERIFY(arkusz != &okno);
        arkusz->resize(arkusz->minimumSizeHint().expandedTo(arkusz->minimumSize()));
        QTest::qWait(50);

        const QWidget* ramka = web->parentWidget();
        const QWidget* stopka = widok->findChild<QWidget*>(QStringLiteral("widok.stopka"));
        QVERIFY(ramka->height() >= 380);
        const int dolRamki = ramka->mapTo(widok, QPoint(0, ramka->height())).y();
        const int goraStopki = stopka->mapTo(widok, QPoint(0, 0)).y();
        QVERIFY2(dolRamki <= goraStopki, qPrintable(QStringLiteral("%1 > %2").arg(dolRamki).arg(goraStopki)));
        QVERIFY(goraStopki + stopka->height() <= widok->height());
        Skorupa::wspolna().ustawPanel(std::nullopt);
        QTRY_VERIFY(!app->powloka()->arkusz());

        Widok::ustawFabrykeLogowania({});
        m.ustawEtap(Etap::brakNarzedzi());
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dom;
    if (!dom.isValid())
        return 1;
    pomoc::ustawDomTestu(dom.path());
    // The scene may get the web engine going; as root it runs only without its sandbox.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The process's own arguments carry the background flag; the test runner does not see it.
    std::vector<char*> argumenty(argv, argv + argc);
    char flaga[] = "--start-w-tle";
    argumenty.push_back(flaga);
    int n = int(argumenty.size());
    argumenty.push_back(nullptr);
    QApplication a(n, argumenty.data());
    a.setQuitOnLastWindowClosed(Delegat::applicationShouldTerminateAfterLastWindowClosed());
    TestScena t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_scena.moc"
