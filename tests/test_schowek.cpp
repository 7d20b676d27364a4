// Clips from the clipboard and the clip files: what a clipboard's data gives,
// the extension and the time tag, and the saves in a home folder of the test's
// own (limits, modes, devices and FIFOs, names that are taken or planted, a
// clip folder others could write into).
#include "pomoc/Pomoc.h"

#include <SesjaSchowek.h>
#include <Wycinek.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

// Qt Test keeps column values in QVariant, so both types have to be registered, at global scope
// and ahead of the first addColumn(). Dane is an alias of the second type and is covered by it.
Q_DECLARE_METATYPE(std::optional<Wycinek>)
Q_DECLARE_METATYPE(std::function<void(QMimeData&)>)

namespace {

using Dane = std::function<void(QMimeData&)>;

// Six different colours on an uneven 3 by 2 grid, so a flip, a turn or swapped colour channels
// changes the picture and fails the comparison.
QImage kratka()
{
    QImage im(3, 2, QImage::Format_RGB32);
    const QRgb barwy[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                          qRgb(10, 20, 30), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    // Fills row by row: i = 4 gives column 4 % 3 = 1 and row 4 / 3 = 1. All six pixels must be
    // set, because a new QImage starts with undefined content.
    for (int i = 0; i < 6; ++i)
        im.setPixel(i % 3, i / 3, barwy[i]);
    return im;
}

// Without a writer for the format, save() writes nothing and the result is empty, which
// zTablicy_data() uses to detect a missing plugin.
QByteArray zakoduj(const QImage& im, const char* format)
{
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    im.save(&buf, format);
    return b;
}

// lstat() doesn't follow links, so a link reports its own mode and not its target's. The mask
// keeps the set-id and sticky bits, so a comparison with 0700 also proves those are off. Gives -1
// when the path can't be read.
int trybPliku(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// An unreadable file gives a marker instead of empty bytes, so it can't pass for an empty one.
QByteArray tresc(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Sets the length without writing any data, so a file at the size limit costs little time and,
// where the file system supports holes, little disk.
bool rzadki(const QString& p, qint64 rozmiar)
{
    QFile f(p);
    return f.open(QIODevice::WriteOnly) && f.resize(rozmiar);
}

// A fixed tag makes the saved paths predictable. It is the value the UTC row of znacznik_data()
// expects.
const QString zn = QStringLiteral("20270102-030405-00ab");

} // namespace

class TestSchowek : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // A folder inside tmp, so sources and folders for single tests can lie beside the home without
    // mixing with its clips.
    QString dom() const { return tmp.path() + QStringLiteral("/dom"); }
    QString schowek() const { return Sesja::katalogSchowka(dom()); }

private slots:
    // The fixed umask makes the modes of folders and files the tests create themselves independent
    // of the shell that started them.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        pomoc::ustawDomTestu(dom());
        ::umask(022);
    }

    void zTablicy_data()
    {
        QTest::addColumn<Dane>("dane");
        QTest::addColumn<std::optional<Wycinek>>("oczekiwany");

        // No row uses these bytes; they only prove that the writer is there, since
        // tiffDajePngTychSamychPikseli() needs it.
        const QByteArray tiff = zakoduj(kratka(), "TIFF");
        QVERIFY2(!tiff.isEmpty(), "no TIFF writer: qt6-image-formats-plugins is missing");

        // Local files win over text. The web address is dropped from the list, and the rest keep
        // their order, case and spaces.
        QTest::newRow("files and text give the files in order")
            << Dane([](QMimeData& m) {
                   m.setUrls({QUrl::fromLocalFile("/tmp/b.txt"), QUrl("https://example.test/x"),
                              QUrl::fromLocalFile("/tmp/a b.PDF")});
                   m.setText("tekst");
               })
            << std::optional(Wycinek::zPlikow({"/tmp/b.txt", "/tmp/a b.PDF"}));
        QTest::newRow("only web URLs and text give the text")
            << Dane([](QMimeData& m) {
                   m.setUrls({QUrl("https://example.test/x")});
                   m.setText("adres");
               })
            << std::optional(Wycinek::zTekstu("adres"));
        // The PNG isn't decoded on the way in: this one is cut short and still comes through byte
        // for byte.
        QTest::newRow("PNG and text give the PNG as it is")
            << Dane([](QMimeData& m) {
                   m.setData("image/png", "\x89PNG-nie-do-konca");
                   m.setText("tekst");
               })
            << std::optional(Wycinek::zObrazu("\x89PNG-nie-do-konca"));
        // An empty PNG still wins over the text. It is refused only on saving, where zapiszObraz()
        // throws pusty for empty data.
        QTest::newRow("empty PNG and text give the empty PNG")
            << Dane([](QMimeData& m) {
                   m.setData("image/png", QByteArray());
                   m.setText("tekst");
               })
            << std::optional(Wycinek::zObrazu(QByteArray()));
        // TIFF, unlike PNG, has to be decoded for the conversion, so one that can't be read gives
        // way to the text.
        QTest::newRow("broken TIFF and text give the text")
            << Dane([](QMimeData& m) {
                   m.setData("image/tiff", "II*\0broken");
                   m.setText("zapasowy");
               })
            << std::optional(Wycinek::zTekstu("zapasowy"));
        QTest::newRow("only blanks give none")
            << Dane([](QMimeData& m) { m.setText(" \n\t\r\n "); }) << std::optional<Wycinek>();
        // Blanks decide only whether there is a clip at all; a text with anything else in it is
        // not trimmed.
        QTest::newRow("blank lines around text are kept")
            << Dane([](QMimeData& m) { m.setText("\n\n  pytanie\n\n"); })
            << std::optional(Wycinek::zTekstu("\n\n  pytanie\n\n"));
        QTest::newRow("nothing gives none") << Dane([](QMimeData&) {}) << std::optional<Wycinek>();
    }

    void zTablicy()
    {
        QFETCH(Dane, dane);
        QFETCH(std::optional<Wycinek>, oczekiwany);
        QMimeData m;
        // QMimeData can't be copied into a table row, so the row carries a function that fills a
        // fresh object here.
        dane(m);
        const std::optional<Wycinek> w = Wycinek::zTablicy(m);
        // Compared before the values, so that neither optional is dereferenced while empty.
        QCOMPARE(w.has_value(), oczekiwany.has_value());
        if (w)
            QVERIFY(*w == *oczekiwany);
    }

    // The conversion keeps the pixels, not only the size.
    void tiffDajePngTychSamychPikseli()
    {
        QMimeData m;
        m.setData("image/tiff", zakoduj(kratka(), "TIFF"));
        const auto w = Wycinek::zTablicy(m);
        QVERIFY(w);
        QCOMPARE(int(w->rodzaj), int(Wycinek::Rodzaj::obraz));
        QVERIFY(w->obraz.startsWith("\x89PNG"));
        // QImage equality also compares the pixel format, and the PNG reader picks its own, so the
        // result is brought to the RGB32 of kratka() first.
        const QImage png = QImage::fromData(w->obraz, "PNG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(png, kratka());
    }

    void rozszerzenie_data()
    {
        // The extension is what follows the last dot of the file name, in lower case. It has to be
        // one to eight characters long with none outside the allowed set; otherwise the result is
        // "bin".
        QTest::addColumn<QString>("plik");
        QTest::addColumn<QString>("oczekiwane");
        QTest::newRow("upper case") << "/x/Raport.PDF" << "pdf";
        QTest::newRow("none") << "/x/Makefile" << "bin";
        QTest::newRow("nine characters") << "/x/a.abcdefghi" << "bin";
        QTest::newRow("eight characters") << "/x/a.abcdefgh" << "abcdefgh";
        QTest::newRow("a character outside") << "/x/a.b-c" << "bin";
        QTest::newRow("the last dot") << "/x/kopia.tar.gz" << "gz";
        QTest::newRow("a dot in the folder only") << "/x.d/plik" << "bin";
        QTest::newRow("empty after the dot") << "/x/plik." << "bin";
        QTest::newRow("non-ASCII letters") << "/x/plik.żółw" << "bin";
    }

    void rozszerzenie()
    {
        QFETCH(QString, plik);
        QFETCH(QString, oczekiwane);
        QCOMPARE(Sesja::rozszerzenie(plik), oczekiwane);
    }

    void znacznik_data()
    {
        QTest::addColumn<QDateTime>("kiedy");
        QTest::addColumn<QByteArray>("strefa");
        QTest::addColumn<int>("los");
        QTest::addColumn<QString>("oczekiwany");
        // One instant for all rows; only the zone differs. Warsaw in January is an hour ahead, so
        // 03:04:05 becomes 04:04:05. New York is five hours behind, so it becomes 22:04:05 and the
        // date falls back to 1 January.
        const QDateTime t(QDate(2027, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
        QTest::newRow("UTC") << t << QByteArray("UTC") << 0xab << "20270102-030405-00ab";
        QTest::newRow("Warsaw, the hour on") << t << QByteArray("Europe/Warsaw") << 0xffff << "20270102-040405-ffff";
        QTest::newRow("across midnight back")
            << t << QByteArray("America/New_York") << 0 << "20270101-220405-0000";
    }

    void znacznik()
    {
        QFETCH(QDateTime, kiedy);
        QFETCH(QByteArray, strefa);
        QFETCH(int, los);
        QFETCH(QString, oczekiwany);
        // The number fills four hex digits with leading zeros: 0xab gives "00ab", and 0xffff is
        // the largest that quint16 holds.
        QCOMPARE(Sesja::znacznik(kiedy, QTimeZone(strefa), quint16(los)), oczekiwany);
    }

    void znacznikLosowyMaFormeIDlugosc()
    {
        static const QRegularExpression forma(QStringLiteral("^\\d{8}-\\d{6}-[0-9a-f]{4}$"));
        for (int i = 0; i < 20; ++i) {
            const QString z = Sesja::znacznik(QDateTime::currentDateTime());
            QVERIFY2(forma.match(z).hasMatch(), qPrintable(z));
            // 8 + 1 + 6 + 1 + 4 characters. The length also rules out a trailing line break, which
            // "$" in the pattern would let through.
            QCOMPARE(z.size(), 20);
        }
    }

    // The clip folder under the state folder: 0700 with the parents it
    // creates, every clip file 0600, even under an open umask.
    void trybyIMiejsca()
    {
        // With no umask to help, the modes below can come only from the code that saves. The old
        // value is put back before the first check, because a failed QCOMPARE returns at once and
        // would leave the open umask to the later tests.
        const mode_t dawna = ::umask(0);
        const QString t = Sesja::zapiszTekst(QStringLiteral("\n  tekst z odstępami \n"), schowek(), zn);
        const QString o = Sesja::zapiszObraz("\x89PNGdane", schowek(), zn);
        ::umask(dawna);
        QCOMPARE(t, schowek() + "/" + zn + ".md");
        QCOMPARE(o, schowek() + "/" + zn + ".png");
        QCOMPARE(schowek(), dom() + "/.fenk/schowek");
        QCOMPARE(tresc(t), QString("\n  tekst z odstępami \n").toUtf8());
        QCOMPARE(tresc(o), QByteArray("\x89PNGdane"));
        QCOMPARE(trybPliku(schowek()), 0700);
        QCOMPARE(trybPliku(dom() + "/.fenk"), 0700);
        QCOMPARE(trybPliku(t), 0600);
        QCOMPARE(trybPliku(o), 0600);
        // Without an argument the folder comes from the process's home, which initTestCase()
        // pointed at dom().
        QCOMPARE(Sesja::katalogSchowka(), schowek());
    }

    void zapiszPlik_data()
    {
        QTest::addColumn<QString>("zrodlo");       // relative to tmp, or absolute
        QTest::addColumn<qint64>("rozmiar");       // -1: a FIFO; -2: leave as it is
        QTest::addColumn<int>("blad");             // -1: saved
        QTest::newRow("exactly the limit") << "graniczny.BIN" << Sesja::maksRozmiarPliku << -1;
        QTest::newRow("one byte more") << "za-duzy.bin" << Sesja::maksRozmiarPliku + 1
                                       << int(Sesja::BladSchowka::zaDuzy);
        QTest::newRow("empty file") << "pusty.txt" << qint64(0) << int(Sesja::BladSchowka::pusty);
        QTest::newRow("missing file") << "nie-ma.txt" << qint64(-2) << int(Sesja::BladSchowka::zapis);
        QTest::newRow("a folder") << "." << qint64(-2) << int(Sesja::BladSchowka::zapis);
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // plain open would hang the test.
        QTest::newRow("a FIFO fails at once") << "rura" << qint64(-1) << int(Sesja::BladSchowka::zapis);
        QTest::newRow("an endless device") << "/dev/zero" << qint64(-2) << int(Sesja::BladSchowka::zapis);
        // Its reported size is 0 although reading gives text, so emptiness has to be judged by the
        // bytes read and not by the size.
        QTest::newRow("a kernel file that says it is empty") << "/proc/self/status" << qint64(-2) << -1;
    }

    void zapiszPlik()
    {
        QFETCH(QString, zrodlo);
        QFETCH(qint64, rozmiar);
        QFETCH(int, blad);
        const QString sciezka = zrodlo.startsWith('/') ? zrodlo : tmp.path() + "/" + zrodlo;
        if (rozmiar == -1)
            QCOMPARE(::mkfifo(QFile::encodeName(sciezka).constData(), 0600), 0);
        else if (rozmiar >= 0)
            QVERIFY(rzadki(sciezka, rozmiar));
        const QString ts = Sesja::znacznik(QDateTime::currentDateTime());
        try {
            const QString wynik = Sesja::zapiszPlik(sciezka, 4, schowek(), ts);
            // Reached only when the save succeeded, so a row that expects an error fails here.
            QCOMPARE(blad, -1);
            // Both rows that save end in ".bin": "graniczny.BIN" through lower case, "status" for
            // want of an extension. The 4 is the number passed in.
            QCOMPARE(wynik, schowek() + "/" + ts + "-4.bin");
            if (rozmiar >= 0)
                QCOMPARE(QFileInfo(wynik).size(), rozmiar);
            else
                QVERIFY(QFileInfo(wynik).size() > 0);
            QCOMPARE(trybPliku(wynik), 0600);
            QFile::remove(wynik);
        } catch (Sesja::BladSchowka b) {
            QCOMPARE(int(b), blad);
            // A refused save leaves nothing behind under its tag, not even a partial file.
            QVERIFY(QDir(schowek()).entryList({ts + "*"}).isEmpty());
        }
        if (rozmiar == -1)
            QFile::remove(sciezka);
    }

    // A taken name stays as it is, also when it is a link planted there; the
    // clip lands under a fresh tag of the same second.
    void zajetaNazwaZostaje_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("an existing clip") << false;
        QTest::newRow("a planted link") << true;
    }

    void zajetaNazwaZostaje()
    {
        QFETCH(bool, link);
        // Both rows share tmp, so each gets its own folder and target file.
        const QString kat = tmp.path() + (link ? "/zajete-link" : "/zajete-plik");
        QVERIFY(QDir().mkpath(kat));
        // Exactly 0700, so the folder itself gives no reason for refusal and the save gets as far
        // as the taken name.
        QFile::setPermissions(kat, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString cel = tmp.path() + (link ? "/ofiara-link" : "/ofiara-plik");
        QVERIFY(pomoc::zapisz(cel, "nie ruszac"));
        const QString zajety = kat + "/" + zn + ".md";
        if (link)
            QVERIFY(QFile::link(cel, zajety));
        else
            QVERIFY(pomoc::zapisz(zajety, "wczesniejszy"));

        const QString w = Sesja::zapiszTekst(QStringLiteral("nowy"), kat, zn);
        QVERIFY(w != zajety);
        // The first 16 characters are the date, the time and both dashes, "20270102-030405-", so
        // only the four hex digits may differ.
        QVERIFY2(QFileInfo(w).fileName().startsWith(zn.left(16)), qPrintable(w));
        QVERIFY(QRegularExpression("^\\d{8}-\\d{6}-[0-9a-f]{4}\\.md$").match(QFileInfo(w).fileName()).hasMatch());
        QCOMPARE(tresc(w), QByteArray("nowy"));
        // Shows in the link row that nothing was written through the link into its target.
        QCOMPARE(tresc(cel), QByteArray("nie ruszac"));
        if (link)
            QVERIFY(QFileInfo(zajety).isSymLink());
        else
            QCOMPARE(tresc(zajety), QByteArray("wczesniejszy"));
    }

    // A clip folder that is a link, or that others may write into, is refused
    // and nothing is written through it.
    void niebezpiecznyKatalog_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("mode 0777") << false;
        QTest::newRow("a link to a folder") << true;
    }

    void niebezpiecznyKatalog()
    {
        QFETCH(bool, link);
        const QString prawdziwy = tmp.path() + (link ? "/prawdziwy" : "/otwarty");
        QVERIFY(QDir().mkpath(prawdziwy));
        // mkpath() is subject to the umask and would give 0755, so the open mode is set
        // explicitly. The link row gets 0700, which leaves the link as the only reason to refuse.
        QCOMPARE(::chmod(QFile::encodeName(prawdziwy).constData(), link ? 0700 : 0777), 0);
        QString kat = prawdziwy;
        if (link) {
            kat = tmp.path() + "/wskazany";
            QVERIFY(QFile::link(prawdziwy, kat));
        }
        try {
            Sesja::zapiszTekst(QStringLiteral("tekst"), kat, zn);
            QFAIL("saved");
        } catch (Sesja::BladSchowka b) {
            QCOMPARE(b, Sesja::BladSchowka::zapis);
        }
        // Looks into the real folder, so a file that arrived through the link would be found too.
        QVERIFY(QDir(prawdziwy).entryList(QDir::Files).isEmpty());
    }

    void pusteDaneIBrakKatalogu()
    {
        try {
            Sesja::zapiszObraz(QByteArray(), schowek(), zn);
            QFAIL("saved");
        } catch (Sesja::BladSchowka b) {
            QCOMPARE(b, Sesja::BladSchowka::pusty);
        }
        // The folder cannot be made under a plain file: the system's error.
        QVERIFY(pomoc::zapisz(tmp.path() + "/plik", "x"));
        // This failure has a type of its own, BladSystemu, which carries a text; a BladSchowka
        // would not be caught here and would fail the test.
        try {
            Sesja::zapiszTekst(QStringLiteral("tekst"), tmp.path() + "/plik/schowek", zn);
            QFAIL("saved");
        } catch (const Sesja::BladSystemu& b) {
            QVERIFY(!b.tekst().isEmpty());
        }
    }
};

// QImage and QMimeData work without a GUI application, and zTablicy() is handed its data instead
// of reading a clipboard, so the tests need no display.
QTEST_GUILESS_MAIN(TestSchowek)
#include "test_schowek.moc"
