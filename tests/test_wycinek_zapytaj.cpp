// The Services entry as a command line: a real `Reduz --zapytaj [files…]`
// gives way to the copy under test (registered in this process, answering
// questions as the delegate does) and hands it its files made absolute, or
// lets it read its clipboard; with nothing to ask about the later copy prints
// the answer on standard error and ends with status 1. Also the message's line
// form and the command line's files.
#include <Delegat.h>
#include <Napisy.h>
#include <SesjaSchowek.h>
#include <pomoc/Pomoc.h>

#include <platforma/Kopie.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace K = platforma::Kopie;

namespace {
const QString id = QStringLiteral("pl.reduz.Reduz");
}

// The test process plays the earlier copy and each row of pytanie starts the bundle's program as
// the later one. Both must see the same home, runtime directory and FENK_DOM, so srodowisko
// repeats for the child what initTestCase sets for this process.
class TestWycinekZapytaj : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString dom, pakiet, fenki;
    std::unique_ptr<Delegat> delegat;
    QList<QStringList> starty;
    QList<QStringList> alerty;

    // Starts from the system environment and overwrites what would lead to the user's own files.
    // Without the session bus address, and with another runtime directory, the child does not find
    // the real session bus, and the offscreen platform spares it a display.
    QProcessEnvironment srodowisko() const
    {
        QProcessEnvironment s = QProcessEnvironment::systemEnvironment();
        s.insert("HOME", dom);
        s.insert("XDG_CONFIG_HOME", dom + "/.config");
        s.insert("XDG_DATA_HOME", dom + "/.local/share");
        s.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
        s.insert("FENK_DOM", fenki);
        s.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        s.insert("QT_QPA_PLATFORM", "offscreen");
        s.remove("DBUS_SESSION_BUS_ADDRESS");
        return s;
    }

    // Takes the description of this running process and replaces its identity with the bundle's,
    // since the test program itself has another path and id. The start time lies 60 seconds back,
    // which makes this copy clearly the earlier of the two.
    K::Kopia opisTestu() const
    {
        K::Kopia k = K::opisBiezacej();
        k.id = id;
        k.numer = "1";
        k.pakiet = pakiet;
        k.start = QDateTime::currentDateTimeUtc().addSecs(-60);
        return k;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dom = tmp.path() + "/dom";
        fenki = tmp.path() + "/fenki";
        QVERIFY(QDir().mkpath(fenki + "/alfa"));
        const QString run = tmp.path() + "/run";
        // The XDG rules ask for a runtime directory that only its owner can enter, so the mode is
        // set to 0700 explicitly and does not depend on the umask.
        QVERIFY(QDir().mkpath(run));
        ::chmod(QFile::encodeName(run).constData(), 0700);
        pomoc::ustawDomTestu(dom);
        qputenv("XDG_DATA_HOME", QFile::encodeName(dom + "/.local/share"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        qputenv("FENK_DOM", QFile::encodeName(fenki));
        pakiet = pomoc::pakietZeSmakiem(tmp.path() + "/Aplikacje", {});
        QVERIFY(!pakiet.isEmpty());
        Delegat::ustawAlert([this](const QString& t, const QString& x, const QStringList&) {
            alerty << QStringList{t, x};
            return 0;
        });
        delegat = std::make_unique<Delegat>(QStringList{"Reduz"});
        // Records a start instead of performing it. An entry is the fenk's name followed by the
        // arguments, for example alfa and two clip paths, and pytanie takes it apart in that
        // order.
        delegat->zamiennikUruchom = [this](const QString& f, const std::optional<QString>&, const QStringList& p) {
            starty << (QStringList{f} + p);
        };
    }

    // The alert hook is static and its lambda captures this object, so it must be emptied before
    // the object is gone.
    void cleanupTestCase() { Delegat::ustawAlert({}); }

    void linia_data()
    {
        QTest::addColumn<QByteArray>("linia");
        QTest::addColumn<bool>("wiadomosc");
        QTest::addColumn<QStringList>("pliki");
        QTest::newRow("files") << QByteArray(R"({"typ":"zapytaj","pliki":["/a b/c.txt","/d"]})") << true
                               << QStringList{"/a b/c.txt", "/d"};
        // An empty list is a valid message and means the clipboard, while a missing list in the
        // next row makes the line no message at all.
        QTest::newRow("the clipboard") << QByteArray(R"({"typ":"zapytaj","pliki":[]})") << true << QStringList{};
        QTest::newRow("no list") << QByteArray(R"({"typ":"zapytaj"})") << false << QStringList{};
        // One element of the wrong type voids the whole message; the good path before it is not
        // kept.
        QTest::newRow("a number among the files") << QByteArray(R"({"typ":"zapytaj","pliki":["/a",1]})") << false
                                                  << QStringList{};
        QTest::newRow("links instead of files") << QByteArray(R"({"typ":"zapytaj","linki":["/a"]})") << false
                                                << QStringList{};
    }

    void linia()
    {
        QFETCH(QByteArray, linia);
        QFETCH(bool, wiadomosc);
        QFETCH(QStringList, pliki);
        const auto w = K::wiadomosc(linia);
        QCOMPARE(w.has_value(), wiadomosc);
        // Rows that expect no message end here, as there is nothing to dereference.
        if (!w)
            return;
        QCOMPARE(w->rodzaj, K::Wiadomosc::Rodzaj::zapytaj);
        // The paths travel under the key pliki but are kept in the field linki of the message.
        QCOMPARE(w->linki, pliki);
        // Writing the message and reading it back must give an equal one, so nothing may be lost
        // on the way. trimmed() takes off white space at the ends, such as a line break.
        QCOMPARE(K::wiadomosc(K::linia(*w).trimmed()), w);
    }

    void plikiPytania_data()
    {
        QTest::addColumn<QStringList>("argumenty");
        // Three outcomes are told apart: no value means that the flag was not given, an empty list
        // that the clipboard is meant, and a filled list names the files.
        QTest::addColumn<std::optional<QStringList>>("pliki");
        QTest::newRow("no flag") << QStringList{"Reduz", "x-fenk://sesja"} << std::optional<QStringList>();
        QTest::newRow("the clipboard") << QStringList{"Reduz", "--zapytaj"} << std::optional(QStringList{});
        // Against /praca/tu, ../b.PDF becomes /praca/b.PDF and /c/d stays. After the flag even
        // something that looks like a link is taken as a relative path, and cleaning the path
        // reduces its double slash to one.
        QTest::newRow("files made absolute")
            << QStringList{"Reduz", "--zapytaj", "a.txt", "../b.PDF", "/c/d", "x-fenk://sesja"}
            << std::optional(QStringList{"/praca/tu/a.txt", "/praca/b.PDF", "/c/d", "/praca/tu/x-fenk:/sesja"});
        // The first element is the program's name and is skipped in the search for the flag.
        QTest::newRow("the program's own name is no flag") << QStringList{"--zapytaj"} << std::optional<QStringList>();
    }

    void plikiPytania()
    {
        QFETCH(QStringList, argumenty);
        QFETCH(std::optional<QStringList>, pliki);
        QCOMPARE(Delegat::plikiPytania(argumenty, "/praca/tu"), pliki);
    }

    // The real later copy against the copy under test.
    void pytanie_data()
    {
        QTest::addColumn<QStringList>("argumenty");
        QTest::addColumn<QString>("schowek");     // the copy under test's clipboard text
        QTest::addColumn<int>("kod");
        QTest::addColumn<QStringList>("klipy");   // the endings of the saved clips, in order
        // Saved files are numbered from 1 in the order given and get a lower-case ending, so b.PDF
        // as the second file ends in -2.pdf. Clipboard text becomes one .md file.
        QTest::newRow("two files") << QStringList{"--zapytaj", "a.txt", "b.PDF"} << QString() << 0
                                   << QStringList{"-1.txt", "-2.pdf"};
        QTest::newRow("an empty clipboard") << QStringList{"--zapytaj"} << QString() << 1 << QStringList{};
        QTest::newRow("text on the clipboard") << QStringList{"--zapytaj"} << QString("\n co to jest?\n") << 0
                                               << QStringList{".md"};
    }

    void pytanie()
    {
        QFETCH(QStringList, argumenty);
        QFETCH(QString, schowek);
        QFETCH(int, kod);
        QFETCH(QStringList, klipy);
        starty.clear();
        alerty.clear();
        QDir(Sesja::katalogSchowka(dom)).removeRecursively();
        // The clipboard outlives a row, so it is cleared even when no text follows; the row with
        // an empty clipboard depends on it.
        QGuiApplication::clipboard()->clear();
        if (!schowek.isEmpty())
            QGuiApplication::clipboard()->setText(schowek);

        const QString praca = tmp.path() + "/praca";
        QVERIFY(pomoc::zapisz(praca + "/a.txt", "plik a"));
        QVERIFY(pomoc::zapisz(praca + "/b.PDF", "%PDF b"));

        K::Rejestracja r;
        // The registration and its handler must be in place before the child starts, or the child
        // would find no earlier copy to give way to. r is local, so every row registers anew.
        QVERIFY(r.zarejestruj(opisTestu()));
        r.pytanie = [this](const QStringList& pliki) { return delegat->zapytajO(pliki); };

        QProcess p;
        p.setProcessEnvironment(srodowisko());
        p.setWorkingDirectory(praca);
        p.start(pakiet + "/Contents/MacOS/Reduz", argumenty);
        QVERIFY(p.waitForStarted(10000));
        // Polling keeps this process's event loop running while the child waits for its answer.
        // QProcess::waitForFinished would block that loop.
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 60000);
        // The exit code means something only after a normal end, so the kind of end is checked
        // first.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString bledy = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitCode(), kod);
        if (kod != 0) {
            // L looks the text up in this process, so the check holds only if the child settles on
            // the same language.
            QVERIFY2(bledy.contains(L("zapytaj.nothing_to_ask_about")), qPrintable(bledy));
            // Lets queued events run first, so that a start still pending would be recorded and
            // noticed.
            QCoreApplication::processEvents();
            QVERIFY(starty.isEmpty());
            return;
        }
        QTRY_COMPARE(starty.size(), 1);
        QVERIFY(alerty.isEmpty());
        const QStringList pliki = starty.first().mid(1);
        QCOMPARE(starty.first().first(), QString("alfa"));
        // The sizes must agree before the loop uses one index for both lists.
        QCOMPARE(pliki.size(), klipy.size());
        for (qsizetype i = 0; i < klipy.size(); ++i)
            QVERIFY2(pliki[i].startsWith(Sesja::katalogSchowka(dom) + "/") && pliki[i].endsWith(klipy[i]),
                     qPrintable(pliki[i]));
        if (!schowek.isEmpty()) {
            QFile f(pliki.first());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The text must come back unchanged, including the line break and blank in front and
            // the line break at the end.
            QCOMPARE(QString::fromUtf8(f.readAll()), schowek);
        }
    }
};

// The clipboard belongs to QGuiApplication, so a main without a GUI would not do here.
QTEST_MAIN(TestWycinekZapytaj)
#include "test_wycinek_zapytaj.moc"
