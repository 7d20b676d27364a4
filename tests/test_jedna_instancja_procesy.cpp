// One running copy, with real processes of the bundle's executable in a home
// and runtime folder of the test's own: two started at once leave one; a later
// copy hands its links (or an activation) to the copy under test, which is
// registered in this test process; a winner that never answers leaves the
// later copy running with its links; a link opened with the real xdg-open
// reaches the copy under test, also from a bundle path with a blank.
#include <Handler.h>
#include <pomoc/DomSesji.h>
#include <pomoc/Pomoc.h>
#include <pomoc/WlasnyEkran.h>

#include <platforma/Kopie.h>
#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace K = platforma::Kopie;

namespace {

const QString id = QStringLiteral("pl.reduz.Reduz");

} // namespace

class TestJednaInstancjaProcesy : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString dom, pakiet;
    QList<QProcess*> procesy;

    QProcessEnvironment srodowisko() const
    {
        QProcessEnvironment s = QProcessEnvironment::systemEnvironment();
        s.insert(QStringLiteral("HOME"), dom);
        s.insert(QStringLiteral("XDG_CONFIG_HOME"), dom + QStringLiteral("/.config"));
        s.insert(QStringLiteral("XDG_DATA_HOME"), dom + QStringLiteral("/.local/share"));
        s.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path() + QStringLiteral("/run"));
        s.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        s.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return s;
    }

    QProcess* uruchom(const QStringList& argumenty, const QString& z = {})
    {
        auto* p = new QProcess(this);
        p->setProcessEnvironment(srodowisko());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start((z.isEmpty() ? pakiet : z) + QStringLiteral("/Contents/MacOS/Reduz"), argumenty);
        procesy << p;
        return p;
    }

    // The copies registered now, other than this process.
    QList<K::Kopia> inne() const
    {
        QList<K::Kopia> w;
        for (const K::Kopia& k : K::lista(id, 3000))
            if (k.pid != ::getpid())
                w << k;
        return w;
    }

    // Ends every copy still registered, and every process started.
    void sprzatnij()
    {
        for (const K::Kopia& k : inne())
            K::wyslij(k, K::Wiadomosc::zakoncz());
        for (QProcess* p : std::as_const(procesy)) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(30000)) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        procesy.clear();
    }

    K::Kopia opisTestu() const
    {
        K::Kopia k = K::opisBiezacej();
        k.id = id;
        k.numer = QStringLiteral("1");
        k.pakiet = pakiet;
        // Started before any copy the test launches.
        k.start = QDateTime::currentDateTimeUtc().addSecs(-60);
        return k;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // This process talks to the same registry.
        dom = pomoc::domISesja(tmp.path());
        QVERIFY(!dom.isEmpty());
        pakiet = pomoc::pakietZeSmakiem(tmp.path() + QStringLiteral("/Aplikacje"), {});
        QVERIFY(!pakiet.isEmpty());
    }

    void cleanup() { sprzatnij(); }

    // Two copies started at once: exactly one stays registered.
    void dwaNaRaz()
    {
        QProcess* a = uruchom({});
        QProcess* b = uruchom({});
        QVERIFY(a->waitForStarted(10000) && b->waitForStarted(10000));
        // The one that gives way hands over and ends.
        QTRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 60000);
        QProcess* zostal = a->state() == QProcess::NotRunning ? b : a;
        QProcess* odszedl = zostal == a ? b : a;
        QCOMPARE(odszedl->exitStatus(), QProcess::NormalExit);
        QCOMPARE(odszedl->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(inne().size(), 1, 60000);
        QCOMPARE(inne().first().pid, zostal->processId());
        QTest::qWait(500);
        QCOMPARE(zostal->state(), QProcess::Running);
        QCOMPARE(inne().size(), 1);
    }

    // A later copy hands over to the copy under test: its links in order, or
    // with none an activation, unless it was started in the background. It
    // builds no web profile and ends once its message was taken.
    void przekazanie_data()
    {
        QTest::addColumn<QStringList>("argumenty");
        QTest::addColumn<QStringList>("linki");
        QTest::addColumn<int>("aktywacje");
        QTest::newRow("two links")
            << QStringList{"x-fenk://sesja?fenk=alfa&kwit=a/b%231", "x-fenk://sesja?fenk=beta"}
            << QStringList{"x-fenk://sesja?fenk=alfa&kwit=a/b%231", "x-fenk://sesja?fenk=beta"} << 0;
        QTest::newRow("no links: activation") << QStringList{} << QStringList{} << 1;
        QTest::newRow("in the background: nothing") << QStringList{"--start-w-tle"} << QStringList{} << 0;
    }
    void przekazanie()
    {
        QFETCH(QStringList, argumenty);
        QFETCH(QStringList, linki);
        QFETCH(int, aktywacje);
        QDir(dom + QStringLiteral("/.local/share/Reduz")).removeRecursively();
        K::Rejestracja r;
        QVERIFY(r.zarejestruj(opisTestu()));
        QSignalSpy otworz(&r, &K::Rejestracja::otworz);
        QSignalSpy aktywuj(&r, &K::Rejestracja::aktywuj);
        QProcess* p = uruchom(argumenty);
        QVERIFY(p->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 60000);
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(otworz.size(), linki.isEmpty() ? 0 : 1);
        if (!linki.isEmpty())
            QCOMPARE(otworz.first().first().toStringList(), linki);
        QCOMPARE(aktywuj.size(), aktywacje);
        QCOMPARE(inne().size(), 0);
        // No web profile was made.
        QVERIFY(!QFileInfo::exists(dom + QStringLiteral("/.local/share/Reduz/QtWebEngine")));
    }

    // A winner that never answers: the later copy keeps its links, starts
    // and registers itself.
    void winnerMilczy()
    {
        const QString katalog = K::katalog();
        QVERIFY(!katalog.isEmpty());
        const QString baza = katalog + QStringLiteral("/k-milczy");
        QLocalServer milczy;
        milczy.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(milczy.listen(baza + QStringLiteral(".sock")));
        QList<QLocalSocket*> polaczenia;
        connect(&milczy, &QLocalServer::newConnection, this, [&] {
            while (milczy.hasPendingConnections())
                polaczenia << milczy.nextPendingConnection();
        });
        QVERIFY(pomoc::zapisz(baza + QStringLiteral(".json"), K::zapisOpisu(opisTestu())));
        QProcess* p = uruchom({QStringLiteral("x-fenk://sesja?fenk=alfa")});
        QVERIFY(p->waitForStarted(10000));
        // Tried at once and once more after the wait: then it runs by itself.
        QTRY_VERIFY_WITH_TIMEOUT(polaczenia.size() >= 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!inne().isEmpty() && inne().last().pid == p->processId(), 60000);
        QCOMPARE(p->state(), QProcess::Running);
        QFile::remove(baza + QStringLiteral(".json"));
        milczy.close();
        qDeleteAll(polaczenia);
    }

    // A winner gone before the later try: the later copy starts.
    void winnerOdszedl()
    {
        const QString katalog = K::katalog();
        const QString baza = katalog + QStringLiteral("/k-odchodzi");
        auto* milczy = new QLocalServer;
        milczy->setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(milczy->listen(baza + QStringLiteral(".sock")));
        int polaczenia = 0;
        connect(milczy, &QLocalServer::newConnection, this, [&] {
            while (milczy->hasPendingConnections()) {
                milczy->nextPendingConnection();
                ++polaczenia;
            }
        });
        QVERIFY(pomoc::zapisz(baza + QStringLiteral(".json"), K::zapisOpisu(opisTestu())));
        QProcess* p = uruchom({});
        QVERIFY(p->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(polaczenia >= 1, 60000);
        // Gone: its socket no longer listens.
        delete milczy;
        QTRY_VERIFY_WITH_TIMEOUT(!inne().isEmpty() && inne().last().pid == p->processId(), 60000);
        QCOMPARE(p->state(), QProcess::Running);
    }

    // The real xdg-open hands a link to the copy under test through our desktop file.
    void xdgOpen_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain path") << "Aplikacje-x";
        QTest::newRow("path with a blank") << "Moje Aplikacje";
    }
    void xdgOpen()
    {
        QFETCH(QString, folder);
        if (QStandardPaths::findExecutable("xdg-open").isEmpty() || QStandardPaths::findExecutable("xdg-mime").isEmpty())
            QSKIP("xdg-utils is not installed (scripts/przygotuj.sh installs it)");
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("xdg-open ignores scheme handlers without a display (Xvfb)");
        pomoc::WlasnyEkran ekran;
        QVERIFY(ekran.dziala());
        const QString z = pomoc::pakietZeSmakiem(tmp.path() + u'/' + folder, {});
        QVERIFY(!z.isEmpty());
        platforma::Pakiet::ustawGlowny(z);
        QVERIFY(Handler::ustawSiebie());
        platforma::Pakiet::ustawGlowny({});
        K::Rejestracja r;
        QVERIFY(r.zarejestruj(opisTestu()));
        QSignalSpy otworz(&r, &K::Rejestracja::otworz);
        auto* x = new QProcess(this);
        QProcessEnvironment s = srodowisko();
        s.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        s.insert(QStringLiteral("DISPLAY"), ekran.nazwa());
        x->setProcessEnvironment(s);
        x->setStandardOutputFile(QProcess::nullDevice());
        x->start(QStringLiteral("xdg-open"), {QStringLiteral("x-fenk://sesja?fenk=alfa")});
        procesy << x;
        QTRY_COMPARE_WITH_TIMEOUT(otworz.size(), 1, 60000);
        QCOMPARE(otworz.first().first().toStringList(), QStringList{"x-fenk://sesja?fenk=alfa"});
    }
};

QTEST_GUILESS_MAIN(TestJednaInstancjaProcesy)
#include "test_jedna_instancja_procesy.moc"
