// The capture tool: its overlay driven in-process by mouse and key events at
// device-pixel ratios 1 and 2, its writer that never replaces anything, and
// the real tool on an X server of the test's own with a window of known
// colours dragged over by xdotool.
#include "pomoc/Pomoc.h"
#include "pomoc/WlasnyEkran.h"

#include <NakladkaZrzutu.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Ruchy = QList<QPoint>;
// Lets the alias serve as the type of a test data column, which addColumn and QFETCH need in
// nakladka.
Q_DECLARE_METATYPE(Ruchy)

namespace {

// Null until main hands it to naWlasnymEkranie, so prawdziweNarzedzie checks the pointer before it
// asks anything of the server.
pomoc::WlasnyEkran* ekran = nullptr;

// A grab 200 x 100 logical pixels at the ratio: four quadrants of known colours.
QPixmap cwiartki(qreal dpr)
{
    // The image is sized in device pixels: at ratio 2 it is 400 x 200 and each quadrant 200 x 100.
    QImage im(QSize(200, 100) * dpr, QImage::Format_RGB32);
    QPainter p(&im);
    const int w = im.width() / 2, h = im.height() / 2;
    p.fillRect(0, 0, w, h, QColor(255, 0, 0));
    p.fillRect(w, 0, w, h, QColor(0, 255, 0));
    p.fillRect(0, h, w, h, QColor(0, 0, 255));
    p.fillRect(w, h, w, h, QColor(255, 255, 0));
    p.end();
    QPixmap px = QPixmap::fromImage(im);
    // The ratio is set only after painting, so the fills above count in plain device pixels and
    // are not scaled a second time.
    px.setDevicePixelRatio(dpr);
    return px;
}

// The permission bits of the entry itself: lstat does not follow a link. A missing entry gives -1,
// which no real mode can equal.
int tryb(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString narzedzie() { return pomoc::pakiet() + "/Contents/MacOS/screencapture"; }

} // namespace

class TestScreencapture : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // A folder of the row's own holding a victim file, with the target's
    // name taken as `zajete` says: "" free, "plik" a file, "link" a link to
    // the victim, "wiszacy" a dangling link.
    struct Miejsce {
        // The folder, the path the writer is given, and the file whose content must still read
        // "ofiara" afterwards.
        QString kat, cel, ofiara;
        bool gotowe = false;
    };
    // Reports a failed step through `gotowe`, because QVERIFY returns without a value and cannot
    // stand in a function that returns one. Callers must check it before they use the paths.
    Miejsce miejsce(const QString& przedrostek, const QString& zajete)
    {
        Miejsce m;
        // The prefix and the row's tag keep rows apart inside the shared temporary folder: "zapis"
        // with "an existing file" gives "zapis-an-existing-file". It needs a current data row, so
        // call it only from a data-driven test.
        m.kat = tmp.path() + "/" + przedrostek + "-" + QString(QTest::currentDataTag()).replace(' ', '-');
        m.cel = m.kat + "/zrzut.png";
        m.ofiara = m.kat + "/ofiara";
        if (!QDir().mkpath(m.kat) || !pomoc::zapisz(m.ofiara, "ofiara"))
            return m;
        if (zajete == "plik")
            m.gotowe = pomoc::zapisz(m.cel, "wczesniejszy");
        else if (zajete == "link")
            m.gotowe = QFile::link(m.ofiara, m.cel);
        else if (zajete == "wiszacy")
            m.gotowe = QFile::link(m.kat + "/nie-ma", m.cel);
        else
            m.gotowe = true;
        return m;
    }

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void obszar_data()
    {
        QTest::addColumn<QPoint>("a");
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRect>("oczekiwany");
        // The far corner is left out of the size: 110 - 10 is 100 wide and 70 - 20 is 50 high.
        QTest::newRow("down and right") << QPoint(10, 20) << QPoint(110, 70) << 1.0 << QRect(10, 20, 100, 50);
        QTest::newRow("up and left") << QPoint(110, 70) << QPoint(10, 20) << 1.0 << QRect(10, 20, 100, 50);
        QTest::newRow("ratio 2 in device pixels") << QPoint(10, 20) << QPoint(110, 70) << 2.0
                                                  << QRect(20, 40, 200, 100);
        // The corner 1 x 1.5 = 1.5 goes up to 2, where cutting off the fraction would give 1. The
        // side is (3 - 1) x 1.5 = 3.
        QTest::newRow("ratio 1.5 rounds") << QPoint(1, 1) << QPoint(3, 3) << 1.5 << QRect(2, 2, 3, 3);
        // The grab ends at 200 x 100, so from 150, 50 only 50 pixels are left each way.
        QTest::newRow("clipped to the grab") << QPoint(150, 50) << QPoint(400, 300) << 1.0
                                             << QRect(150, 50, 50, 50);
        QTest::newRow("no size") << QPoint(10, 10) << QPoint(10, 10) << 2.0 << QRect();
        // One side of zero is enough for an empty result, though the other is 50.
        QTest::newRow("no width") << QPoint(10, 10) << QPoint(10, 60) << 1.0 << QRect();
        QTest::newRow("outside the grab") << QPoint(300, 300) << QPoint(400, 400) << 1.0 << QRect();
    }

    void obszar()
    {
        QFETCH(QPoint, a);
        QFETCH(QPoint, b);
        QFETCH(qreal, dpr);
        QFETCH(QRect, oczekiwany);
        // The limit is passed in device pixels too, 400 x 200 at ratio 2, to match the rectangle
        // that comes back.
        const QRect r = zrzut::obszarUrzadzenia(a, b, dpr, QSize(200, 100) * dpr);
        // Emptiness is compared first, because an empty QRect can carry various coordinates. The
        // exact rectangle counts only where a region is expected.
        QCOMPARE(r.isEmpty(), oczekiwany.isEmpty());
        if (!oczekiwany.isEmpty())
            QCOMPARE(r, oczekiwany);
    }

    // The overlay in-process: what a drag, Escape or a right click gives.
    void nakladka_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QString>("gest");
        QTest::addColumn<Ruchy>("punkty");      // press, moves…, release
        QTest::addColumn<QRect>("wycinek");     // in device pixels; empty: cancelled
        for (qreal dpr : {1.0, 2.0}) {
            const QByteArray r = QByteArray::number(dpr);
            // The region spans the centre at 100, 50 and so takes a part of all four quadrants; a
            // shifted or wrongly scaled cut would show in the colours.
            QTest::newRow("drag across the middle @" + r)
                << dpr << "drag" << Ruchy{{50, 25}, {90, 40}, {150, 75}} << QRect(QPoint(50, 25) * dpr, QSize(100, 50) * dpr);
            QTest::newRow("a zero-size drag @" + r)
                << dpr << "drag" << Ruchy{{150, 75}, {150, 75}} << QRect();
            // The release point becomes the top left corner: 190 - 110 is 80 wide and 90 - 60 is
            // 30 high.
            QTest::newRow("drag up and left @" + r)
                << dpr << "drag" << Ruchy{{190, 90}, {120, 60}, {110, 60}} << QRect(QPoint(110, 60) * dpr, QSize(80, 30) * dpr);
            // There is no release here, so the last point is a move like the others.
            QTest::newRow("Escape @" + r) << dpr << "escape" << Ruchy{{50, 25}, {90, 40}} << QRect();
            QTest::newRow("right click @" + r) << dpr << "right" << Ruchy{{50, 25}} << QRect();
        }
    }

    void nakladka()
    {
        QFETCH(qreal, dpr);
        QFETCH(QString, gest);
        QFETCH(Ruchy, punkty);
        QFETCH(QRect, wycinek);
        const QPixmap obraz = cwiartki(dpr);
        zrzut::Nakladka n(obraz);
        // The same logical size as the grab, so a point in the widget is the same logical point in
        // the picture.
        n.setGeometry(0, 0, 200, 100);
        n.show();
        QVERIFY(QTest::qWaitForWindowExposed(&n));
        QCOMPARE(n.cursor().shape(), Qt::CrossCursor);
        QSignalSpy wybrano(&n, &zrzut::Nakladka::wybrano);
        QSignalSpy anulowano(&n, &zrzut::Nakladka::anulowano);

        if (gest == "right") {
            QTest::mouseClick(&n, Qt::RightButton, {}, punkty.first());
        } else {
            QTest::mousePress(&n, Qt::LeftButton, {}, punkty.first());
            // In a drag the last point belongs to the release and is left out of the moves: three
            // points give one move. With Escape, every point after the press is a move.
            for (qsizetype i = 1; i + (gest == "drag" ? 1 : 0) < punkty.size(); ++i) {
                QTest::mouseMove(&n, punkty[i]);
                // The region grows as the pointer moves.
                QCOMPARE(n.zaznaczenie(), QRect(punkty.first(), punkty[i]).normalized());
            }
            if (gest == "escape")
                QTest::keyClick(&n, Qt::Key_Escape);
            else
                QTest::mouseRelease(&n, Qt::LeftButton, {}, punkty.last());
        }
        // Nothing more after the end.
        QTest::keyClick(&n, Qt::Key_Escape);
        // Either gesture cancels an overlay still in use, so a second ending would show in the
        // signal counts below.
        QTest::mouseClick(&n, Qt::RightButton, {}, QPoint(5, 5));

        // A gesture ends in exactly one of the two signals, sent once.
        if (wycinek.isEmpty()) {
            QCOMPARE(wybrano.size(), 0);
            QCOMPARE(anulowano.size(), 1);
            return;
        }
        QCOMPARE(anulowano.size(), 0);
        QCOMPARE(wybrano.size(), 1);
        const QImage w = wybrano.at(0).at(0).value<QImage>();
        QCOMPARE(w.size(), wycinek.size());
        // The image counts in device pixels with a ratio of 1: the drag across the middle gives
        // 200 x 100 at ratio 2.
        QCOMPARE(w.devicePixelRatio(), 1.0);
        // Both sides go to one format, because QImage equality also compares formats.
        QImage oczekiwany = obraz.toImage().copy(wycinek).convertToFormat(QImage::Format_RGB32);
        oczekiwany.setDevicePixelRatio(1);
        QCOMPARE(w.convertToFormat(QImage::Format_RGB32), oczekiwany);
    }

    // The writer: an existing file and a link at the name stay as they are,
    // and nothing of the attempt is left behind.
    void zapiszNowy_data()
    {
        QTest::addColumn<QString>("zajete");   // "", "plik" or "link"
        QTest::newRow("a free name") << "";
        QTest::newRow("an existing file") << "plik";
        QTest::newRow("a link") << "link";
        QTest::newRow("a dangling link") << "wiszacy";
    }

    void zapiszNowy()
    {
        QFETCH(QString, zajete);
        const Miejsce m = miejsce(QStringLiteral("zapis"), zajete);
        QVERIFY(m.gotowe);
        const QString &kat = m.kat, &cel = m.cel, &ofiara = m.ofiara;
        // With no umask the 0600 checked below has to come from the writer; a strict umask could
        // produce it by accident. The old value is put back before the first check, since a
        // failing check leaves the function at once.
        const mode_t dawna = ::umask(0);
        QString blad;
        const bool ok = zrzut::zapiszNowy(cel, "PNGDANE", &blad);
        ::umask(dawna);
        QCOMPARE(ok, zajete.isEmpty());
        QFile o(ofiara);
        QVERIFY(o.open(QIODevice::ReadOnly));
        QCOMPARE(o.readAll(), QByteArray("ofiara"));
        // Opening a dangling link for creation would make the file it points to, so that file must
        // not appear.
        QVERIFY(!QFile::exists(kat + "/nie-ma"));
        if (zajete.isEmpty()) {
            QFile f(cel);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("PNGDANE"));
            QCOMPARE(tryb(cel), 0600);
        } else {
            QVERIFY(!blad.isEmpty());
            // Replacing the entry by a rename would turn the link into a plain file. isSymLink
            // also holds for a dangling link.
            QCOMPARE(QFileInfo(cel).isSymLink(), zajete != "plik");
        }
        // Hidden brings in dot-named leftovers, and System is needed for a dangling link to be
        // listed.
        const QStringList zostalo = QDir(kat).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        QCOMPARE(zostalo.size(), 2);   // the target's entry and the bait, nothing temporary
    }

    // The real tool over a window of known colours at a known place.
    void prawdziweNarzedzie_data()
    {
        QTest::addColumn<QString>("zajete");          // "", "plik", "link"
        QTest::addColumn<QList<QStringList>>("kroki");
        // Whether the run should succeed and leave a picture; not to be confused with the value
        // "plik" in the first column.
        QTest::addColumn<bool>("plik");
        // From 150, 120 to 250, 170, a region of 100 x 50. The window changes colour at x 200, so
        // the seam falls at 50 in the picture.
        const QList<QStringList> przeciagniecie{{"mousemove", "150", "120"}, {"mousedown", "1"},
                                                 {"mousemove", "200", "150"}, {"mousemove", "250", "170"},
                                                 {"mouseup", "1"}};
        QTest::newRow("a drag over part of the window") << "" << przeciagniecie << true;
        QTest::newRow("Escape") << "" << QList<QStringList>{{"mousemove", "150", "120"}, {"key", "Escape"}} << false;
        QTest::newRow("a right click") << "" << QList<QStringList>{{"mousemove", "150", "120"}, {"click", "3"}} << false;
        // No steps: with the name taken the tool has to end by itself, with no gesture to finish
        // it.
        QTest::newRow("an existing target") << "plik" << QList<QStringList>{} << false;
        QTest::newRow("a link at the target") << "link" << QList<QStringList>{} << false;
    }

    void prawdziweNarzedzie()
    {
        QFETCH(QString, zajete);
        QFETCH(QList<QStringList>, kroki);
        QFETCH(bool, plik);
        QVERIFY2(ekran && ekran->dziala(), "no X server of the test's own (Xvfb)");
        QVERIFY2(QFileInfo(narzedzie()).isExecutable(), qPrintable(narzedzie()));

        // Left half red, right half blue: 100..300 x 100..200.
        const auto okno = pomoc::oknoCzerwonoNiebieskie();
        QVERIFY(okno);

        const Miejsce m = miejsce(QStringLiteral("narzedzie"), zajete);
        QVERIFY(m.gotowe);
        const QString &kat = m.kat, &cel = m.cel, &ofiara = m.ofiara;

        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(narzedzie(), {"-i", "-x", cel});
        QVERIFY(p.waitForStarted());
        if (!kroki.isEmpty()) {
            // Once the overlay is up (its window carries the tool's name).
            QVERIFY(pomoc::xdotool({"search", "--sync", "--onlyvisible", "--name", "^screencapture$"}));
            for (const QStringList& k : kroki)
                QVERIFY2(pomoc::xdotool(k), qPrintable(k.join(' ')));
        }
        bool skonczony = false;
        for (int i = 0; i < 600 && !skonczony; ++i) {
            skonczony = p.waitForFinished(50);
            QCoreApplication::processEvents();
        }
        QVERIFY(skonczony);
        // A cancelled capture must end with a non-zero code, just as a refused target does.
        QCOMPARE(p.exitCode() == 0, plik);

        QFile o(ofiara);
        QVERIFY(o.open(QIODevice::ReadOnly));
        QCOMPARE(o.readAll(), QByteArray("ofiara"));
        if (zajete == "plik") {
            QFile f(cel);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("wczesniejszy"));
        }
        if (zajete == "link")
            QVERIFY(QFileInfo(cel).isSymLink());
        if (!plik) {
            // exists() follows links, so isSymLink is asked as well. After a cancel the name must
            // still be free, and a taken name must still be taken.
            QCOMPARE(QFileInfo::exists(cel) || QFileInfo(cel).isSymLink(), !zajete.isEmpty());
            return;
        }
        QCOMPARE(tryb(cel), 0600);
        const QImage im = QImage(cel).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(im.size(), QSize(100, 50));
        QCOMPARE(QColor(im.pixel(2, 2)), QColor(Qt::red));
        // The samples at x 48 and 52 lie two pixels either side of the seam, so a sideways shift
        // of a few pixels fails.
        QCOMPARE(QColor(im.pixel(48, 47)), QColor(Qt::red));
        QCOMPARE(QColor(im.pixel(52, 2)), QColor(Qt::blue));
        QCOMPARE(QColor(im.pixel(97, 47)), QColor(Qt::blue));
    }

    void zlaLiniaPolecen_data()
    {
        QTest::addColumn<QStringList>("argumenty");
        QTest::newRow("no file") << QStringList{"-i", "-x"};
        QTest::newRow("not interactive") << QStringList{"-x", tmp.path() + "/a.png"};
        QTest::newRow("an unknown flag") << QStringList{"-i", "-w", tmp.path() + "/a.png"};
        QTest::newRow("two files") << QStringList{"-i", tmp.path() + "/a.png", tmp.path() + "/b.png"};
    }

    void zlaLiniaPolecen()
    {
        QFETCH(QStringList, argumenty);
        QProcess p;
        p.start(narzedzie(), argumenty);
        QVERIFY(p.waitForFinished(30000));
        // Exactly 2 for a bad command line, where the captures above only tell zero from non-zero.
        QCOMPARE(p.exitCode(), 2);
        // The rows share this path directly under the temporary folder, so a file left by one
        // would fail those after it too.
        QVERIFY(!QFile::exists(tmp.path() + "/a.png"));
    }
};

int main(int argc, char** argv)
{
    return pomoc::naWlasnymEkranie<TestScreencapture>(argc, argv, ekran);
}

#include "test_screencapture.moc"
