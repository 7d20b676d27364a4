// The status-bar item as a StatusNotifierItem: a watcher of the test's own on
// a private session bus, started before the icon; the menu read the way a
// panel reads it (dbusmenu AboutToShow, then GetLayout) shows the rebuilt
// items, and an item clicked through dbusmenu opens the fenk's session. The
// tooltip carries the badge's text.
#include <Delegat.h>
#include <Napisy.h>
#include <Smak.h>
#include <pomoc/Procesy.h>
#include <pomoc/WlasnyEkran.h>

#include <platforma/Odznaka.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

namespace {

const QString usluga = QStringLiteral("org.kde.StatusNotifierWatcher");

// The watcher: takes the items' registrations; a host is said to be there.
// It lives on a thread of its own: the icon's first look at it is a blocking
// call from the GUI thread.
class Straznik : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host)
    Q_PROPERTY(int ProtocolVersion READ wersja)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ elementy)
public:
    bool host() const { return true; }
    int wersja() const { return 0; }
    QStringList elementy() const
    {
        QMutexLocker l(&zamek);
        return zarejestrowane;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& usluga)
    {
        QMutexLocker l(&zamek);
        zarejestrowane << usluga;
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString&);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex zamek;
    QStringList zarejestrowane;
};

// One node of a dbusmenu layout.
struct Wezel {
    int id = 0;
    QVariantMap wlasciwosci;
    QList<Wezel> dzieci;
    QString etykieta() const { return wlasciwosci.value(QStringLiteral("label")).toString().remove(u'_'); }
};

Wezel wezel(const QDBusArgument& a)
{
    Wezel w;
    a.beginStructure();
    a >> w.id >> w.wlasciwosci;
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant v;
        a >> v;
        w.dzieci << wezel(v.variant().value<QDBusArgument>());
    }
    a.endArray();
    a.endStructure();
    return w;
}

QString magistrala;

} // namespace

class TestDelegatPasekSni : public QObject {
    Q_OBJECT

    QTemporaryDir fenki;
    Straznik straznik;
    QThread watek;
    QDBusConnection polaczenie{QStringLiteral("")};

    // A call from the watcher's connection, waited for in the event loop (the
    // icon answers from this same thread).
    QDBusMessage wolaj(const QString& cel, const QString& sciezka, const QString& interfejs, const QString& metoda,
                       const QVariantList& argumenty)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(cel, sciezka, interfejs, metoda);
        m.setArguments(argumenty);
        QDBusPendingCall c = polaczenie.asyncCall(m, 10000);
        QDBusPendingCallWatcher w(c);
        QDeadlineTimer termin(15000);
        while (!w.isFinished() && !termin.hasExpired())
            QTest::qWait(10);
        return w.reply();
    }

private slots:
    void initTestCase()
    {
        if (magistrala.isEmpty())
            QSKIP("no private session bus (dbus-daemon) or no X server of its own (Xvfb)");
        polaczenie = QDBusConnection::connectToBus(magistrala, QStringLiteral("straznik"));
        QVERIFY(polaczenie.isConnected());
        QVERIFY(polaczenie.registerObject(QStringLiteral("/StatusNotifierWatcher"), &straznik,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                              | QDBusConnection::ExportAllSignals));
        watek.start();
        straznik.moveToThread(&watek);
        QVERIFY(polaczenie.registerService(usluga));
        QVERIFY(QDir(fenki.path()).mkdir(QStringLiteral("beta")));
        QVERIFY(QDir(fenki.path()).mkdir(QStringLiteral("alfa")));
        qputenv("FENK_DOM", QFile::encodeName(fenki.path()));
    }

    void cleanupTestCase()
    {
        if (magistrala.isEmpty())
            return;
        polaczenie.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("straznik"));
        QThread* glowny = QThread::currentThread();
        QMetaObject::invokeMethod(&straznik, [this, glowny] { straznik.moveToThread(glowny); },
                                  Qt::BlockingQueuedConnection);
        watek.quit();
        watek.wait();
    }

    void menuPrzezDbusmenu()
    {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        Delegat d(QStringList{});
        QList<std::tuple<QString, std::optional<QString>, QStringList>> sesje;
        d.zamiennikUruchom = [&](const QString& f, const std::optional<QString>& k, const QStringList& p) {
            sesje.append({f, k, p});
        };
        d.ustawPasek();
        QVERIFY(d.pasek);
        QTRY_VERIFY_WITH_TIMEOUT(!straznik.elementy().isEmpty(), 15000);
        const QString element = straznik.elementy().last();

        // The tooltip: the application's name and the badge's text.
        QCOMPARE(d.pasek->toolTip(), Smak::nazwaApki());
        platforma::Odznaka::wspolna().ustaw(QStringLiteral("3"));
        QCOMPARE(d.pasek->toolTip(), Smak::nazwaApki() + QStringLiteral("\n3"));
        platforma::Odznaka::wspolna().ustaw(std::nullopt);
        QCOMPARE(d.pasek->toolTip(), Smak::nazwaApki());

        const QString menu = QStringLiteral("/MenuBar");
        const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");
        for (int otwarcie = 0; otwarcie < 2; ++otwarcie) {
            const QDBusMessage przed = wolaj(element, menu, dbusmenu, QStringLiteral("AboutToShow"), {0});
            QVERIFY2(przed.type() == QDBusMessage::ReplyMessage, qPrintable(przed.errorMessage()));
            const QDBusMessage uklad =
                wolaj(element, menu, dbusmenu, QStringLiteral("GetLayout"), {0, -1, QStringList{}});
            QVERIFY2(uklad.type() == QDBusMessage::ReplyMessage, qPrintable(uklad.errorMessage()));
            QCOMPARE(uklad.arguments().size(), 2);
            const Wezel korzen = wezel(uklad.arguments().at(1).value<QDBusArgument>());
            QStringList etykiety;
            for (const Wezel& w : korzen.dzieci)
                etykiety << (w.wlasciwosci.value(QStringLiteral("type")).toString() == QStringLiteral("separator")
                                 ? QStringLiteral("-")
                                 : w.etykieta());
            // Each item once, also at the second opening.
            QCOMPARE(etykiety, (QStringList{L("zapytaj.open_session"), L("zapytaj.ask_about_a_screen_clip"),
                                            QStringLiteral("-"), L("zapytaj.install_another_fenk"),
                                            L("zapytaj.quit_reduz")}));
            const Wezel& sesjeMenu = korzen.dzieci.first();
            QStringList podmenu;
            for (const Wezel& w : sesjeMenu.dzieci)
                podmenu << w.etykieta();
            QCOMPARE(podmenu, (QStringList{"alfa", "beta"}));
            if (otwarcie == 1) {
                const int id = sesjeMenu.dzieci.first().id;
                const QDBusMessage klik = wolaj(element, menu, dbusmenu, QStringLiteral("Event"),
                                                {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
                QVERIFY2(klik.type() == QDBusMessage::ReplyMessage, qPrintable(klik.errorMessage()));
                QTRY_COMPARE(sesje.size(), 1);
                QCOMPARE(std::get<0>(sesje[0]), QStringLiteral("alfa"));
                QCOMPARE(std::get<1>(sesje[0]), std::nullopt);
                QCOMPARE(std::get<2>(sesje[0]), QStringList{});
            }
        }
    }
};

int main(int argc, char** argv)
{
    // The bus and its watcher come before the first icon: Qt looks for the
    // watcher only once.
    std::optional<pomoc::PrywatnaMagistrala> d;
    // The xcb platform on an X server of the test's own.
    std::unique_ptr<pomoc::WlasnyEkran> ekran;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        ekran = std::make_unique<pomoc::WlasnyEkran>();
    if (ekran && ekran->dziala()) {
        ekran->ustawSrodowisko();
        d.emplace();
        magistrala = d->adres;
    }
    if (!magistrala.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", magistrala.toUtf8());
    int wynik = 0;
    {
        QApplication a(argc, argv);
        // The watcher is registered before any icon exists (initTestCase).
        TestDelegatPasekSni t;
        wynik = QTest::qExec(&t, argc, argv);
    }
    d.reset();
    return wynik;
}

#include "test_delegat_pasek_sni.moc"
