// A session link end to end: xdg-open hands it, through our desktop file, to a
// later copy of the bundle, which forwards it to the copy under test (a
// delegate launched in this process); that copy runs the bundle's real link
// script, whose desktop target hands the session link to a recording claude://
// handler through xdg-open. The progress panel shows the ticket stage, then the
// opening.
#include <Delegat.h>
#include <Handler.h>
#include <Napisy.h>
#include <PanelPostepu.h>
#include <Silnik.h>
#include <SesjaStart.h>
#include <platforma/Kopie.h>
#include <platforma/Pakiet.h>
#include <platforma/PowiadomieniaPulpitu.h>
#include <pomoc/ObslugaLinkow.h>
#include <pomoc/DomSesji.h>
#include <pomoc/Pomoc.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The claude:// handler: records its argument.
const char* const obsluga = R"SH(#!/bin/sh
printf '%s\n' "$1" >> "$(dirname "$0")/link.log"
)SH";

} // namespace

// initTestCase prepares the home, the bundle and the fenk folder once, and linkDoSesji spends
// them. The members hold what must outlive that one test: the started processes for
// cleanupTestCase to end, and the alerts and notices, which must both stay empty.
class TestXFenkDroga : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString dom, pakiet, fenki;
    QList<QProcess*> procesy;
    // One entry per alert: its two texts and then the strings of the third argument, flattened
    // into a single list.
    QList<QStringList> alerty;
    std::shared_ptr<platforma::PowiadomieniaZapis> powiadomienia;

    // Built anew at each call from this process's environment, so the XDG_DATA_DIRS and FENK_DOM
    // set in initTestCase reach the children. Without the bus address the children do not get the
    // session bus of the desktop through that variable.
    QProcessEnvironment srodowisko() const
    {
        QProcessEnvironment s = QProcessEnvironment::systemEnvironment();
        s.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        s.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        s.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return s;
    }

    // A program that cannot start, crashes, returns non-zero or runs past 30 s gives false. One
    // still running is killed when p goes out of scope.
    bool wykonaj(const QString& program, const QStringList& argumenty)
    {
        QProcess p;
        p.setProcessEnvironment(srodowisko());
        p.start(program, argumenty);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dom = pomoc::domISesja(tmp.path());
        QVERIFY(!dom.isEmpty());
        pomoc::ustawDomTestu(dom);
        qputenv("XDG_DATA_DIRS", QFile::encodeName(tmp.path() + QStringLiteral("/dane")));
        fenki = tmp.path() + QStringLiteral("/fenki");
        // The link names the fenk alfa, and the folder in the resulting claude link must be this
        // one.
        QVERIFY(QDir().mkpath(fenki + QStringLiteral("/alfa")));
        qputenv("FENK_DOM", QFile::encodeName(fenki));
        pakiet = pomoc::pakietZeSmakiem(tmp.path() + QStringLiteral("/Aplikacje"), {});
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        // Records the alert and answers 0 at once, so no dialog can hold up the test. The lambda
        // captures this, which is why cleanupTestCase takes it out again.
        Delegat::ustawAlert([this](const QString& t, const QString& x, const QStringList& p) {
            alerty << QStringList{t, x} + p;
            return 0;
        });
        powiadomienia = std::make_shared<platforma::PowiadomieniaZapis>();
        platforma::PowiadomieniaPulpitu::ustawDlaTestow(powiadomienia);
    }
    void cleanupTestCase()
    {
        // Runs after a failed test too, when xdg-open may still be alive: it gets 5 s to end by
        // itself before it is killed.
        for (QProcess* p : procesy) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
            }
        }
        // These hooks are static and would outlive the test. The observer refers to a list local
        // to linkDoSesji.
        PanelPostepu::ustawObserwatora({});
        Delegat::ustawAlert({});
        platforma::PowiadomieniaPulpitu::ustawDlaTestow({});
    }

    void linkDoSesji()
    {
        if (QStandardPaths::findExecutable("xdg-open").isEmpty() || QStandardPaths::findExecutable("xdg-mime").isEmpty())
            QSKIP("xdg-utils is not installed (scripts/przygotuj.sh installs it)");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("xdg-open ignores scheme handlers without a display");

        // The recording claude:// handler, the desktop's default for its scheme.
        const QString obslugaSciezka = tmp.path() + QStringLiteral("/claude/claude-handler");
        pomoc::obslugaClaude(obslugaSciezka, obsluga, dom);
        // A failed check inside a helper returns only from that helper, so the failure has to be
        // asked for here.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(wykonaj(QStringLiteral("xdg-mime"),
                        {QStringLiteral("default"), QStringLiteral("claude-test.desktop"),
                         QStringLiteral("x-scheme-handler/claude")}));

        // The copy under test: this process, launched and registered, our
        // desktop file the handler of the own scheme.
        QStringList etapy;
        // Set before the link is sent, so that the first stage is not missed.
        PanelPostepu::ustawObserwatora([&etapy](const QString& e) { etapy << e; });
        Delegat delegat(QStringList{});
        delegat.applicationWillFinishLaunching();
        // A delegate that gives way to another copy only queues its links, so the rest of the test
        // needs this to be empty.
        QVERIFY(!delegat.ustepujeDo);
        delegat.applicationDidFinishLaunching();
        QVERIFY(Handler::ustawSiebie());

        // The %23 is an encoded #. A bare one would begin the URL's fragment and cut the ticket
        // down to own/repo.
        const QString link = QStringLiteral("x-fenk://sesja?fenk=alfa&kwit=own/repo%2342");
        auto* x = new QProcess(this);
        x->setProcessEnvironment(srodowisko());
        x->setStandardOutputFile(QProcess::nullDevice());
        x->start(QStringLiteral("xdg-open"), {link});
        // Listed before the checks that can leave the function early, so cleanupTestCase can find
        // it.
        procesy << x;

        const QString log = tmp.path() + QStringLiteral("/claude/link.log");
        // The long limit has to cover the start of a second copy, the forwarding and the script's
        // run.
        QTRY_VERIFY_WITH_TIMEOUT(!pomoc::liniePliku(log).isEmpty(), 90000);
        const QStringList linki = pomoc::liniePliku(log);
        // The handler appends a line per call, so a link opened twice by now would show as two.
        QCOMPARE(linki.size(), 1);
        const QUrl sesja(linki.first());
        QCOMPARE(sesja.scheme(), QStringLiteral("claude"));
        QCOMPARE(sesja.host(), QStringLiteral("code"));
        QCOMPARE(sesja.path(), QStringLiteral("/new"));
        const QUrlQuery q(sesja);
        QCOMPARE(q.queryItemValue(QStringLiteral("folder"), QUrl::FullyDecoded), fenki + QStringLiteral("/alfa"));
        // Finding #42 here shows that the encoded # survived each handover on the way.
        QVERIFY(q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).contains(QStringLiteral("own/repo#42")));
        // Checked on the raw line, because QUrl accepts a bare space when it parses.
        QVERIFY(!linki.first().contains(u' '));

        // Once no run is left, the list of stages can be read as complete.
        QTRY_COMPARE_WITH_TIMEOUT(Silnik::Trwajace::ile(), 0, 30000);
        const qsizetype kwit = etapy.indexOf(L(QStringLiteral("postep.reading_ticket")));
        const qsizetype otwieram = etapy.indexOf(L(QStringLiteral("postep.opening")));
        // indexOf gives -1 for a stage that never came. The second condition covers that for the
        // opening too, as -1 is not greater than kwit.
        QVERIFY2(kwit >= 0 && otwieram > kwit, qPrintable(etapy.join(u" | ")));
        QCOMPARE(powiadomienia->wywolania, (QList<QPair<QString, QString>>{}));
        QVERIFY(alerty.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(x->state(), QProcess::NotRunning, 30000);
    }
};

QTEST_MAIN(TestXFenkDroga)
#include "test_xfenk_droga.moc"
