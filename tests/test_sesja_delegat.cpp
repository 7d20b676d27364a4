// The delegate's session start: its alerts with a fake opener in the tool
// table, then the real road: the bundle's own `open`, xdg-open and a
// claude:// handler in a desktop file of a home folder of the test's own,
// whose program records the link it gets (and, in one row, keeps running).
#include <Delegat.h>
#include <Napisy.h>
#include <SesjaStart.h>
#include <Silnik.h>
#include <platforma/Narzedzia.h>
#include <pomoc/ObslugaLinkow.h>
#include <pomoc/Pomoc.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The fake opener: records its arguments, prints the message it is given and
// exits with the status it is given.
const char* const atrapaOpen = R"PY(#!/usr/bin/python3
import json, os, sys
tu = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(tu, "open.log"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
plan = json.load(open(os.path.join(tu, "open.json")))
sys.stdout.write(plan["wyjscie"])
sys.exit(plan["kod"])
)PY";

// The claude:// handler: records its argument; keeps running while the hold
// file named next to it exists.
const char* const obsluga = R"SH(#!/bin/sh
tu=$(dirname "$0")
printf '%s\n' "$1" >> "$tu/link.log"
while [ -e "$tu/trzymaj" ]; do sleep 0.05; done
)SH";

} // namespace

// Each row gets a fresh Delegat, starts one session through it and then compares two records: the
// alerts caught by a hook in zapisAlertow and the link that reached the outside program. The
// expected links are built with the same Sesja functions the product uses, so these tests prove
// the wiring and leave the encoding itself to test_sesja_start.cpp. The tool table, the alert hook
// and the environment are process-wide, which is why init, cleanup and cleanupTestCase put the
// first two back.
class TestSesjaDelegat : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fenki, narzedzia;
    QList<QStringList> zapisAlertow;
    std::unique_ptr<Delegat> delegat;

    // Scripts the next run of the fake opener. The old log has to go first because the fake
    // appends to it, and a leftover call would spoil the count. The message is pasted into the
    // JSON as it stands, so callers must pass it already escaped for JSON.
    void planOpen(int kod, const QString& wyjscie)
    {
        QFile::remove(narzedzia + QStringLiteral("/open.log"));
        const QString j = QStringLiteral("{\"kod\":%1,\"wyjscie\":\"%2\"}").arg(kod).arg(wyjscie);
        QVERIFY(pomoc::zapisz(narzedzia + QStringLiteral("/open.json"), j.toUtf8()));
    }

    // Starts a session through the delegate and waits for its end (at most
    // 30 s); the error written out, or none.
    std::optional<std::optional<QString>> start(const QString& fenk, const std::optional<QString>& kwit,
                                                const QStringList& pliki, int* tykniecia = nullptr)
    {
        // Two layers: the outer optional stays empty until the delegate reports an end, so empty
        // means a timeout; the inner one is empty after a start without error and holds the error
        // text otherwise.
        std::optional<std::optional<QString>> koniec;
        // Set before uruchom, so that an end reported from inside that call is caught too; the
        // loop below is then skipped.
        delegat->poStarcie = [&](const std::optional<QString>& b) { koniec = b; };
        QTimer zegar;
        int ile = 0;
        // Counts how often the event loop got its turn. At one tick per 20 ms, more than 10 ticks
        // stand for roughly 0.2 s of a live loop; a start that blocked this thread would leave the
        // count near zero.
        connect(&zegar, &QTimer::timeout, [&] { ++ile; });
        zegar.start(20);
        delegat->uruchom(fenk, kwit, pliki);
        QElapsedTimer czas;
        czas.start();
        while (!koniec && czas.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (tykniecia)
            *tykniecia = ile;
        return koniec;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        pomoc::ustawDomTestu(tmp.path() + QStringLiteral("/dom"));
        fenki = tmp.path() + QStringLiteral("/fenki");
        QVERIFY(QDir().mkpath(fenki + QStringLiteral("/alfa")));
        // The delegate is given no folder by the test; it finds the fenks through this variable.
        // Only alfa has a folder here, so beta counts as not installed.
        qputenv("FENK_DOM", QFile::encodeName(fenki));
        narzedzia = tmp.path() + QStringLiteral("/narzedzia");
        QVERIFY(pomoc::zapisz(narzedzia + QStringLiteral("/open"), atrapaOpen));
        // The fake is run directly through its #! line, so it needs the execute bit.
        QVERIFY(QFile::setPermissions(narzedzia + QStringLiteral("/open"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Stands in for the alert window, which would otherwise wait for a person. Title, text and
        // the extra list are joined into one flat list; rows expecting two entries therefore also
        // require the extra list to be empty. The hook captures this and is taken away in
        // cleanupTestCase.
        Delegat::ustawAlert([this](const QString& t, const QString& x, const QStringList& p) {
            zapisAlertow << QStringList{t, x} + p;
            return 0;
        });
    }
    void cleanupTestCase()
    {
        Delegat::ustawAlert({});
        platforma::Narzedzia::przywroc();
    }
    void init()
    {
        zapisAlertow.clear();
        // Set again for each row because prawdziwaDroga points the same table entry at the
        // bundle's opener.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::open, narzedzia + QStringLiteral("/open"));
        delegat = std::make_unique<Delegat>(QStringList{});
    }
    void cleanup()
    {
        // Waits until no running process is counted any more before the delegate goes, so that one
        // row's work can't reach into the next.
        QTRY_COMPARE(Silnik::Trwajace::ile(), 0);
        delegat.reset();
    }

    void alerty_data()
    {
        QTest::addColumn<QString>("fenk");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("wyjscie");
        QTest::addColumn<QStringList>("alert");  // empty: none
        QTest::addColumn<bool>("otwarto");
        QTest::newRow("started") << "alfa" << 0 << "" << QStringList{} << true;
        QTest::newRow("not installed")
            << "beta" << 0 << ""
            << QStringList{L(QStringLiteral("zapytaj.this_fenk_is_not_installed")),
                           L(QStringLiteral("zapytaj.install_it_from_the_reduz"))}
            << false;
        // The doubled backslash puts the two characters \n into the JSON, which the fake reads
        // back as a real line feed. The expected alert lacks it, so the message must be trimmed on
        // the way. The opener was still called once, hence true.
        QTest::newRow("the opener fails")
            << "alfa" << 3 << "no handler\\n"
            << QStringList{L(QStringLiteral("zapytaj.i_could_not_start_the")),
                           QStringLiteral("otwarcie(\"no handler\")")}
            << true;
    }
    void alerty()
    {
        QFETCH(QString, fenk);
        QFETCH(int, kod);
        QFETCH(QString, wyjscie);
        QFETCH(QStringList, alert);
        QFETCH(bool, otwarto);
        planOpen(kod, wyjscie);
        const auto koniec = start(fenk, QStringLiteral("o/r#5"), {});
        QVERIFY(koniec.has_value());
        QCOMPARE(zapisAlertow, alert.isEmpty() ? QList<QStringList>{} : QList<QStringList>{alert});
        // An error is handed to poStarcie exactly when an alert was shown.
        QCOMPARE(koniec->has_value(), !alert.isEmpty());
        const auto wywolania = pomoc::zapisaneWywolania(narzedzia + QStringLiteral("/open.log"));
        QCOMPARE(wywolania.size(), otwarto ? 1 : 0);
        if (otwarto) {
            const auto link = Sesja::urlSesji(Sesja::promptKwitu(QStringLiteral("o/r#5")), fenki + QStringLiteral("/alfa"));
            QVERIFY(link);
            QCOMPARE(wywolania[0], QStringList{link->toString(QUrl::FullyEncoded)});
        }
    }

    void prawdziwaDroga_data()
    {
        QTest::addColumn<bool>("trzyma");
        QTest::newRow("the handler ends at once") << false;
        QTest::newRow("the handler keeps running") << true;
    }
    void prawdziwaDroga()
    {
        QFETCH(bool, trzyma);
        const QString open = pomoc::pakiet() + QStringLiteral("/Contents/MacOS/open");
        if (!QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
            QSKIP("xdg-open is not installed");
        QVERIFY(QFile::exists(open));
        platforma::Narzedzia::ustaw(platforma::Narzedzie::open, open);
        // xdg-open without a desktop environment asks for a display only by
        // its variable; the handler needs none.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("DISPLAY", ":0");
        const QString dom = qEnvironmentVariable("HOME");
        // Set outright, since a value inherited from the caller's environment would send xdg-open
        // to other desktop files.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dom + QStringLiteral("/.local/share")));
        const QString obslugaSciezka = tmp.path() + QStringLiteral("/obsluga/claude-handler");
        pomoc::obslugaClaude(obslugaSciezka, obsluga, dom);
        // A failed check inside a helper only leaves the helper, so the test has to stop by
        // itself.
        if (QTest::currentTestFailed())
            return;
        const QString konfiguracja = qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")
            ? dom + QStringLiteral("/.config") : qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(pomoc::zapisz(konfiguracja + QStringLiteral("/mimeapps.list"),
                              "[Default Applications]\nx-scheme-handler/claude=claude-test.desktop\n"));
        // Keeps a claude handler installed on the machine from being found through the system's
        // data folders.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(tmp.path() + QStringLiteral("/dane")));
        const QString log = tmp.path() + QStringLiteral("/obsluga/link.log");
        const QString trzymaj = tmp.path() + QStringLiteral("/obsluga/trzymaj");
        QFile::remove(log);
        // The hold file must exist before the start; the handler looks for it right after logging
        // and would otherwise end at once.
        if (trzyma)
            QVERIFY(pomoc::zapisz(trzymaj, "x"));

        const QStringList pliki{tmp.path() + QStringLiteral("/schowek/zrzut 1.png"), QStringLiteral("/t/2.png")};
        int tykniecia = 0;
        const auto koniec = start(QStringLiteral("alfa"), std::nullopt, pliki, &tykniecia);
        // Removed before the first check, because a failed check returns and would leave the
        // handler running. Until this line the handler was held, so a start that has ended by now
        // did not wait for it.
        QFile::remove(trzymaj);
        QVERIFY(koniec.has_value());
        QCOMPARE(*koniec, std::optional<QString>());
        QVERIFY(zapisAlertow.isEmpty());
        const auto link = Sesja::urlSesji(Sesja::promptWycinka(pliki), fenki + QStringLiteral("/alfa"), pliki.first());
        QVERIFY(link);
        // The handler is a separate process and may write its log after the start has ended, hence
        // the retry. The blank in the first path must arrive as %20, and the whole link as one
        // argument.
        QTRY_COMPARE(pomoc::liniePliku(log), QStringList{link->toString(QUrl::FullyEncoded)});
        // The GUI thread ran its timers while the opener was waited for.
        if (trzyma)
            QVERIFY2(tykniecia > 10, qPrintable(QString::number(tykniecia)));
    }
};

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestSesjaDelegat)
#include "test_sesja_delegat.moc"
