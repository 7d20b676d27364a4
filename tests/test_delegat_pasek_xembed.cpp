// The status-bar item in an XEmbed tray: trayer on an X server of the test's own, started
// before the application, docks the icon; a right click on the icon's place
// opens the menu, rebuilt as it opens, and keys choose the first fenk of the
// session submenu, which opens its session with no ticket. A left click opens
// the same menu. Closing the last window keeps the application with a tray
// host there.
#include <Delegat.h>
#include <Napisy.h>
#include <pomoc/Procesy.h>
#include <pomoc/WlasnyEkran.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

QString powodPominiecia;

} // namespace

class TestDelegatPasekXembed : public QObject {
    Q_OBJECT

    QTemporaryDir fenki;

    // Clicks the icon's middle with a button and waits for the menu.
    bool kliknij(Delegat& d, int przycisk)
    {
        const QRect g = d.pasek->geometry();
        if (!pomoc::xdotool({QStringLiteral("mousemove"), QString::number(g.center().x()), QString::number(g.center().y())}))
            return false;
        return pomoc::xdotool({QStringLiteral("click"), QString::number(przycisk)});
    }

private slots:
    void initTestCase()
    {
        if (!powodPominiecia.isEmpty())
            QSKIP(qPrintable(powodPominiecia));
        QVERIFY(QDir(fenki.path()).mkdir(QStringLiteral("beta")));
        QVERIFY(QDir(fenki.path()).mkdir(QStringLiteral("alfa")));
        qputenv("FENK_DOM", QFile::encodeName(fenki.path()));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
    }

    void klik_data()
    {
        QTest::addColumn<int>("przycisk");
        QTest::newRow("right click") << 3;
        QTest::newRow("left click") << 1;
    }
    void klik()
    {
        QFETCH(int, przycisk);
        Delegat d(QStringList{});
        QStringList otwarte;
        QList<std::optional<QString>> kwity;
        d.zamiennikUruchom = [&](const QString& f, const std::optional<QString>& k, const QStringList&) {
            otwarte << f;
            kwity << k;
        };
        d.ustawPasek();
        QVERIFY(d.pasek);
        // Docked: the tray, aligned right, has moved the icon off the origin.
        QTRY_VERIFY_WITH_TIMEOUT(!d.pasek->geometry().isEmpty() && d.pasek->geometry().x() > 0, 15000);
        QVERIFY(d.menuPaska());
        QVERIFY(kliknij(d, przycisk));
        QTRY_VERIFY_WITH_TIMEOUT(d.menuPaska()->isVisible(), 15000);
        // Rebuilt as it opened.
        QCOMPARE(d.menuPaska()->actions().size(), 5);
        QCOMPARE(d.menuPaska()->actions().first()->text(), L("zapytaj.open_session"));
        // Down to the session entry, right into its submenu, choose the first fenk.
        QVERIFY(pomoc::xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        QTRY_VERIFY_WITH_TIMEOUT(d.menuPaska()->activeAction() == d.menuPaska()->actions().first(), 10000);
        QVERIFY(pomoc::xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
        QMenu* sesje = d.menuPaska()->actions().first()->menu();
        QTRY_VERIFY_WITH_TIMEOUT(sesje->isVisible() && sesje->activeAction(), 10000);
        QVERIFY(pomoc::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_COMPARE_WITH_TIMEOUT(otwarte, QStringList{"alfa"}, 10000);
        QCOMPARE(kwity.first(), std::nullopt);
        QTRY_VERIFY(!d.menuPaska()->isVisible());
    }

    void ostatnieOkno()
    {
        QVERIFY(!Delegat::applicationShouldTerminateAfterLastWindowClosed());
        QVERIFY(Delegat::applicationShouldTerminateAfterLastWindowClosed(false));
    }
};

int main(int argc, char** argv)
{
    // An X server of the test's own: the clicks and keys reach no other test.
    // The tray host runs before the application: it then docks the icon
    // without a window manager. No notifier watcher on a bus of its own, so
    // the icon takes the XEmbed road.
    std::optional<pomoc::PrywatnaMagistrala> bus;
    QProcess tray;
    std::unique_ptr<pomoc::WlasnyEkran> ekran;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        powodPominiecia = QStringLiteral("needs Xvfb");
    else if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
             || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        powodPominiecia = QStringLiteral("trayer or xdotool is not installed (the test setup installs them)");
    if (powodPominiecia.isEmpty()) {
        ekran = std::make_unique<pomoc::WlasnyEkran>();
        if (!ekran->dziala())
            powodPominiecia = QStringLiteral("no X server of its own");
        else
            ekran->ustawSrodowisko();
    }
    if (powodPominiecia.isEmpty()) {
        bus.emplace();
        if (bus->demon.state() != QProcess::NotRunning)
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus->adres.toUtf8());
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                              QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("32")});
        if (!tray.waitForStarted(10000))
            powodPominiecia = QStringLiteral("trayer did not start");
    }
    int wynik = 0;
    {
        QApplication a(argc, argv);
        TestDelegatPasekXembed t;
        wynik = QTest::qExec(&t, argc, argv);
    }
    tray.terminate();
    tray.waitForFinished(5000);
    bus.reset();
    return wynik;
}

#include "test_delegat_pasek_xembed.moc"
