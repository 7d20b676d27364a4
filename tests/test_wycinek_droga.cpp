// The whole road of a screen clip on an X server of the test's own: the hot
// key pressed with xdotool starts the bundle's capture tool, a drag over a
// window of known colours selects a region, the clip lands in the clip folder
// (mode 0600) and, with one fenk installed, the fake opener in the tool table
// receives the new-session link whose file is the clip and whose prompt
// names it. Escape instead of the drag leaves no clip and opens nothing.
#include "pomoc/Pomoc.h"
#include "pomoc/WlasnyEkran.h"

#include <Delegat.h>
#include <SesjaSchowek.h>
#include <Silnik.h>
#include <Skrot.h>
#include <platforma/KlawiszGlobalny.h>
#include <platforma/Narzedzia.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <sys/stat.h>

namespace {

// Null until pomoc::naWlasnymEkranie, called from main, fills it in. initTestCase checks it first,
// so a machine without a usable X server ends with a clear message and not with a null pointer.
pomoc::WlasnyEkran* ekran = nullptr;

// The fake opener: records its arguments, one JSON array per line.
const char* const atrapaOpen = R"PY(#!/usr/bin/python3
import json, os, sys
tu = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(tu, "open.log"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
)PY";

} // namespace

class TestWycinekDroga : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString dom, narzedzia;
    std::unique_ptr<Delegat> delegat;
    QList<QStringList> alerty;

    // Gives bare file names, not paths, and an empty list when the clip folder does not exist, so
    // it also works right after droga has removed the folder.
    QStringList klipy() const { return QDir(Sesja::katalogSchowka(dom)).entryList(QDir::Files); }

private slots:
    // The test's home and FENK_DOM are set before the Delegat is built, so whatever it looks up
    // from then on lies under the temporary directory and not in the user's own home.
    void initTestCase()
    {
        QVERIFY2(ekran && ekran->dziala(), "no X server of the test's own (Xvfb)");
        QVERIFY(tmp.isValid());
        dom = tmp.path() + "/dom";
        pomoc::ustawDomTestu(dom);
        QVERIFY(QDir().mkpath(tmp.path() + "/fenki/alfa"));
        qputenv("FENK_DOM", QFile::encodeName(tmp.path() + "/fenki"));
        narzedzia = tmp.path() + "/narzedzia";
        QVERIFY(pomoc::zapisz(narzedzia + "/open", atrapaOpen));
        // The fake is started as a program through its #! line, so it needs the owner's execute
        // bit as well as the right contents.
        QVERIFY(QFile::setPermissions(narzedzia + "/open",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        platforma::Narzedzia::ustaw(platforma::Narzedzie::open, narzedzia + "/open");
        // Only the opener is faked. The capture tool is the real one from the bundle, so the drag
        // goes through the code that users run.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::screencapture,
                                    pomoc::pakiet() + "/Contents/MacOS/screencapture");
        // Alerts are collected as title and text and answered with 0, so none can stop the run
        // waiting for a click, and droga can check that there were none.
        Delegat::ustawAlert([this](const QString& t, const QString& x, const QStringList&) {
            alerty << QStringList{t, x};
            return 0;
        });
        delegat = std::make_unique<Delegat>(QStringList{"Reduz"});
        // As the launch duties register it.
        Delegat* d = delegat.get();
        // The lambda holds a bare pointer, valid only while the delegat member lives;
        // cleanupTestCase empties Skrot::akcja before that member goes away.
        Skrot::zarejestruj([d] { d->zrzutEkranu(); });
    }

    void cleanupTestCase()
    {
        // Running work must end first, because it may still use the replaced tools or the alert
        // lambda, which captures this object.
        QTRY_COMPARE_WITH_TIMEOUT(Silnik::Trwajace::ile(), 0, 30000);
        Delegat::ustawAlert({});
        platforma::Narzedzia::przywroc();
        Skrot::akcja = {};
    }

    void droga_data()
    {
        QTest::addColumn<QList<QStringList>>("kroki");
        QTest::addColumn<bool>("klip");
        // Each inner list is one xdotool call. The drag from (150,120) to (250,170) selects 100 x
        // 50 pixels, and the stop at (220,150) gives the tool a movement in between.
        QTest::newRow("a drag: the clip opens a session")
            << QList<QStringList>{{"mousemove", "150", "120"}, {"mousedown", "1"}, {"mousemove", "220", "150"},
                                  {"mousemove", "250", "170"}, {"mouseup", "1"}}
            << true;
        QTest::newRow("Escape: nothing") << QList<QStringList>{{"key", "Escape"}} << false;
    }

    void droga()
    {
        QFETCH(QList<QStringList>, kroki);
        QFETCH(bool, klip);
        // Rows share the folders, so the log and clips of the drag row would otherwise make the
        // Escape row fail its checks for nothing.
        QFile::remove(narzedzia + "/open.log");
        QDir(Sesja::katalogSchowka(dom)).removeRecursively();
        alerty.clear();

        // Left half red, right half blue: 100..300 x 100..200.
        const auto okno = pomoc::oknoCzerwonoNiebieskie();
        QVERIFY(okno);

        QVERIFY(pomoc::xdotool({"key", "ctrl+alt+super+z"}));
        QTRY_COMPARE_WITH_TIMEOUT(Silnik::Trwajace::ile(), 1, 30000);
        // A running process may not have its window up yet. --sync waits for a visible one, so
        // that the steps below do not reach the screen before the tool can take them.
        QVERIFY(pomoc::xdotool({"search", "--sync", "--onlyvisible", "--name", "^screencapture$"}));
        for (const QStringList& k : kroki)
            QVERIFY2(pomoc::xdotool(k), qPrintable(k.join(' ')));
        QTRY_COMPARE_WITH_TIMEOUT(Silnik::Trwajace::ile(), 0, 60000);

        // That nothing happens cannot be waited for, so a few rounds of events give queued work
        // its chance before the checks.
        if (!klip) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QVERIFY(klipy().isEmpty());
            QVERIFY(!QFile::exists(narzedzia + "/open.log"));
            QVERIFY(alerty.isEmpty());
            return;
        }
        // The opener is a process of its own, so its log may appear later than the end of the
        // capture and has to be polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!pomoc::liniePliku(narzedzia + "/open.log").isEmpty(), 30000);
        QVERIFY(alerty.isEmpty());
        const QStringList zapisane = klipy();
        QCOMPARE(zapisane.size(), 1);
        const QString plik = Sesja::katalogSchowka(dom) + "/" + zapisane.first();
        QVERIFY(QRegularExpression("^\\d{8}-\\d{6}-[0-9a-f]{4}\\.png$").match(zapisane.first()).hasMatch());
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link in the clip's place would not pass
        // on the mode of its target. The mask 07777 drops the file type but keeps the setuid,
        // setgid and sticky bits in the comparison.
        QCOMPARE(::lstat(QFile::encodeName(plik).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        const QImage im = QImage(plik).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(im.size(), QSize(100, 50));
        // Clip pixel (10,10) is screen point (160,130), left of the colour border at x = 200, and
        // (90,40) is (240,160), right of it. A shifted or mirrored region would show here.
        QCOMPARE(QColor(im.pixel(10, 10)), QColor(Qt::red));
        QCOMPARE(QColor(im.pixel(90, 40)), QColor(Qt::blue));

        const QList<QStringList> wywolania = pomoc::zapisaneWywolania(narzedzia + "/open.log");
        QCOMPARE(wywolania.size(), 1);
        // A single argument shows that the link reached the opener whole, not split at a blank or
        // an ampersand.
        QCOMPARE(wywolania.first().size(), 1);
        const QUrl link(wywolania.first().first());
        QVERIFY2(link.toString().startsWith("claude://code/new?"), qPrintable(link.toString()));
        const QUrlQuery q(link);
        QCOMPARE(q.queryItemValue("file", QUrl::FullyDecoded), plik);
        QVERIFY2(q.queryItemValue("q", QUrl::FullyDecoded).contains("- " + plik),
                 qPrintable(link.toString()));
    }
};

int main(int argc, char** argv)
{
    // QTEST_MAIN would construct the application at once, and Qt connects to the display while it
    // does so; here the private server has to be up before that.
    return pomoc::naWlasnymEkranie<TestWycinekDroga>(argc, argv, ekran);
}

#include "test_wycinek_droga.moc"
