// The delegate's clip questions with the alert and chooser recorders and a
// recorder in place of the session start: which fenk is asked, what is saved
// in the clip folder, which alert a failed save shows, and what reaches the
// session start, in a home folder and fenk home of the test's own.
#include <Delegat.h>
#include <Napisy.h>
#include <SesjaSchowek.h>
#include <Wycinek.h>
#include <Silnik.h>
#include <platforma/Narzedzia.h>
#include <pomoc/Pomoc.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace {

// A capture tool that records its arguments (and whether the target existed)
// and leaves at the target what the file "tryb" beside it says.
const char* const atrapaZrzutu = R"SH(#!/bin/sh
tu=$(dirname "$0")
printf '%s\n' "$@" > "$tu/argumenty.log"
if [ -e "$3" ] || [ -L "$3" ]; then echo byl >> "$tu/argumenty.log"; fi
case "$(cat "$tu/tryb")" in
  png) printf 'PNGDANE' > "$3" ;;
  pusty) : > "$3" ;;
  link) ln -s "$tu/ofiara" "$3" ;;
  nic) exit 1 ;;
esac
)SH";

// One recorded call to the session start, with its arguments as they came.
struct Start {
    QString fenk;
    std::optional<QString> kwit;
    QStringList pliki;
};

// Gives a marker for a file that can't be opened, so that a missing file is not mistaken for an
// empty one.
QByteArray tresc(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

} // namespace

// Needed for the test columns that hold an optional text, where no value means that nothing was
// chosen.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestWycinekDelegat : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // The home, which holds the clip folder, and the fenk home are separate folders inside tmp.
    QString dom, fenki;
    std::unique_ptr<Delegat> delegat;
    QList<QStringList> alerty;       // title, text, buttons…
    QList<QStringList> wybory;       // title, items…, "|", buttons…
    // What the recorder answers in place of the user; no value means that the chooser was
    // cancelled.
    std::optional<QString> odpowiedzWyboru;
    QList<Start> starty;

    // Starts from an empty fenk home each time. An empty folder named after the id is enough to
    // count as an installed fenk, and an empty list leaves the home there with nothing in it.
    void ustawFenki(const QStringList& ids)
    {
        QDir(fenki).removeRecursively();
        QVERIFY(QDir().mkpath(fenki));
        for (const QString& id : ids)
            QVERIFY(QDir().mkpath(fenki + "/" + id));
    }

    // The plain files in the clip folder, sorted by name; a folder that doesn't exist gives an
    // empty list.
    QStringList zapisane() const
    {
        return QDir(Sesja::katalogSchowka(dom)).entryList(QDir::Files, QDir::Name);
    }

    // Title and text only. The recorder adds the buttons after these two, so comparing with this
    // list also checks that the alert passed no buttons of its own.
    static QStringList alertZ(const char* tytul, const char* tekst)
    {
        return {L(QString::fromLatin1(tytul)), L(QString::fromLatin1(tekst))};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        dom = tmp.path() + "/dom";
        fenki = tmp.path() + "/fenki";
        // The homes are set before the delegate is made, so it never sees the real ones.
        pomoc::ustawDomTestu(dom);
        qputenv("FENK_DOM", QFile::encodeName(fenki));
        // The alert and the chooser are replaced for the whole class, not for one delegate, so no
        // window opens and no test waits for a click.
        Delegat::ustawAlert([this](const QString& t, const QString& x, const QStringList& p) {
            alerty << (QStringList{t, x} + p);
            return 0;
        });
        Delegat::ustawWybor([this](const QString& t, const QStringList& poz, const QStringList& p) {
            // The bar separates the items from the buttons, so a button can't pass for an item in
            // the comparison.
            wybory << (QStringList{t} + poz + QStringList{"|"} + p);
            return odpowiedzWyboru;
        });
        delegat = std::make_unique<Delegat>(QStringList{"Reduz"});
        // Takes the place of the session start, so a test sees which files would have been handed
        // over and no session opens.
        delegat->zamiennikUruchom = [this](const QString& f, const std::optional<QString>& k, const QStringList& p) {
            starty << Start{f, k, p};
        };
    }

    // Both recorders hold a pointer to this object and must not outlive it.
    void cleanupTestCase()
    {
        Delegat::ustawAlert({});
        Delegat::ustawWybor({});
    }

    void init()
    {
        alerty.clear();
        wybory.clear();
        starty.clear();
        odpowiedzWyboru.reset();
        // The clip folder is removed, not just emptied, so saving a clip also has to create it.
        QDir(Sesja::katalogSchowka(dom)).removeRecursively();
    }

    void wybierzFenka_data()
    {
        QTest::addColumn<QStringList>("zainstalowane");
        QTest::addColumn<std::optional<QString>>("odpowiedz");
        QTest::addColumn<std::optional<QString>>("wynik");
        QTest::addColumn<int>("alertow");
        QTest::addColumn<QStringList>("oferta");   // the chooser's items; empty: no chooser
        QTest::newRow("one fenk: no question") << QStringList{"alfa"} << std::optional<QString>()
                                               << std::optional<QString>("alfa") << 0 << QStringList{};
        QTest::newRow("none: the alert") << QStringList{} << std::optional<QString>() << std::optional<QString>() << 1
                                         << QStringList{};
        // The folders are made in another order than the one expected, so the offer has to be
        // sorted.
        QTest::newRow("several in order") << QStringList{"gamma", "alfa", "beta"} << std::optional<QString>("beta")
                                          << std::optional<QString>("beta") << 0
                                          << QStringList{"alfa", "beta", "gamma"};
        QTest::newRow("several, cancelled") << QStringList{"beta", "alfa"} << std::optional<QString>()
                                            << std::optional<QString>() << 0 << QStringList{"alfa", "beta"};
    }

    void wybierzFenka()
    {
        QFETCH(QStringList, zainstalowane);
        QFETCH(std::optional<QString>, odpowiedz);
        QFETCH(std::optional<QString>, wynik);
        QFETCH(int, alertow);
        QFETCH(QStringList, oferta);
        ustawFenki(zainstalowane);
        // In the row with one fenk the recorder would answer with no choice, yet the result is
        // alfa: the chooser is not consulted.
        odpowiedzWyboru = odpowiedz;
        QCOMPARE(delegat->wybierzFenka(), wynik);
        QCOMPARE(alerty.size(), alertow);
        // With nothing installed there is an alert instead of an empty chooser, and the result has
        // no value.
        if (alertow)
            QCOMPARE(alerty.first(), alertZ("zapytaj.no_fenk_installed_yet", "zapytaj.install_one_from_the_reduz"));
        if (oferta.isEmpty()) {
            QVERIFY(wybory.isEmpty());
        } else {
            QCOMPARE(wybory.size(), 1);
            // The title, the items in order, then the two buttons with the one that asks first.
            const QStringList oczekiwany = QStringList{L("zapytaj.ask_which_fenk")} + oferta
                + QStringList{"|", L("zapytaj.ask"), L("opisy.cancel")};
            QCOMPARE(wybory.first(), oczekiwany);
        }
    }

    // The real chooser: its pop-up holds the items in order, the first one
    // selected, 260 x 26; the first button gives the selected item.
    void wybor_data()
    {
        QTest::addColumn<int>("indeks");     // the item chosen before pressing
        QTest::addColumn<int>("przycisk");   // 0: ask, 1: cancel
        QTest::addColumn<std::optional<QString>>("wynik");
        // An index of -1 leaves the selection alone, so this row checks which item is selected to
        // begin with.
        QTest::newRow("the first as it is") << -1 << 0 << std::optional<QString>("alfa");
        // The item looks like markup on purpose: it has to be listed and returned as plain text.
        QTest::newRow("another chosen") << 1 << 0 << std::optional<QString>("<b>beta</b>");
        QTest::newRow("cancelled") << 1 << 1 << std::optional<QString>();
    }

    void wybor()
    {
        QFETCH(int, indeks);
        QFETCH(int, przycisk);
        QFETCH(std::optional<QString>, wynik);
        // Turns the recorder off so that the real message box is opened.
        Delegat::ustawWybor({});
        QStringList widziane;
        QSize rozmiar;
        // Queued before the box opens and run by the box's own event loop, since the call to wybor
        // doesn't return until a button is pressed.
        QTimer::singleShot(0, this, [&] {
            auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!m)
                return;
            auto* lista = m->findChild<QComboBox*>();
            if (lista) {
                for (int i = 0; i < lista->count(); ++i)
                    widziane << lista->itemText(i);
                rozmiar = lista->size();
                // The index is changed only if the first item was selected. If another one were,
                // the row that picks beta from index 1 would still depend on that wrong start and
                // could fail.
                if (widziane.value(0) == lista->currentText() && indeks >= 0)
                    lista->setCurrentIndex(indeks);
            }
            // Buttons are found by their text, so their order on the platform doesn't matter. The
            // click closes the box.
            const auto guziki = m->buttons();
            for (QAbstractButton* b : guziki)
                if (b->text() == (przycisk == 0 ? QString("Pytaj") : QString("Nie")))
                    b->click();
        });
        const auto w = Delegat::wybor("Który?", {"alfa", "<b>beta</b>", "gamma"}, {"Pytaj", "Nie"});
        // Put back before the checks, because a failed check returns at once and later tests would
        // then open real windows.
        Delegat::ustawWybor([this](const QString& t, const QStringList& poz, const QStringList& p) {
            wybory << (QStringList{t} + poz + QStringList{"|"} + p);
            return odpowiedzWyboru;
        });
        QCOMPARE(widziane, (QStringList{"alfa", "<b>beta</b>", "gamma"}));
        QCOMPARE(rozmiar, QSize(260, 26));
        QCOMPARE(w, wynik);
    }

    // What a clip leaves in the clip folder and what reaches the session start.
    void zapytaj_data()
    {
        QTest::addColumn<QStringList>("zainstalowane");
        QTest::addColumn<QString>("rodzaj");          // tekst, obraz, pliki
        QTest::addColumn<QStringList>("zrodla");      // the text, or files (relative to tmp; "duzy": 25 MiB + 1)
        QTest::addColumn<QStringList>("klipy");       // the endings of the clip files left
        QTest::addColumn<QStringList>("alert");       // the alert's title and text; empty: none
        QTest::addColumn<bool>("startuje");
        // One installed fenk means that the chooser is not asked, so most rows test the saving
        // alone.
        const QStringList jeden{"alfa"};
        const QStringList zaDuzy = alertZ("zapytaj.that_is_too_big", "zapytaj.reduz_takes_up_to_25");
        const QStringList niezapisany = alertZ("zapytaj.i_could_not_save_the", "zapytaj.nothing_was_sent_to_claude");
        QTest::newRow("text, blank lines kept") << jeden << "tekst" << QStringList{"\n\nPytanie?\n\n"}
                                                << QStringList{".md"} << QStringList{} << true;
        QTest::newRow("a picture") << jeden << "obraz" << QStringList{"\x89PNG"} << QStringList{".png"}
                                   << QStringList{} << true;
        // A picture with no bytes is a failed save: an alert, no file and no session.
        QTest::newRow("an empty picture") << jeden << "obraz" << QStringList{""} << QStringList{} << niezapisany
                                          << false;
        // The number follows the order of the sources, the ending is put in lower case, and a name
        // without one gets .bin: b.PDF as the second file ends in -2.pdf and c as the third in
        // -3.bin.
        QTest::newRow("three files numbered in order")
            << jeden << "pliki" << QStringList{"a.txt", "b.PDF", "c"} << QStringList{"-1.txt", "-2.pdf", "-3.bin"}
            << QStringList{} << true;
        // Saving stops at the first failure: c exists but is not copied, while the copy of a.txt
        // is kept.
        QTest::newRow("the second fails: the first stays, no session")
            << jeden << "pliki" << QStringList{"a.txt", "nie-ma.txt", "c"} << QStringList{"-1.txt"} << niezapisany
            << false;
        // A file over the limit has an alert of its own, different from the one for a file that
        // can't be saved.
        QTest::newRow("too big") << jeden << "pliki" << QStringList{"a.txt", "duzy"} << QStringList{"-1.txt"}
                                 << zaDuzy << false;
        // Reading from a pipe that nobody writes to would block, so a source that is not a regular
        // file has to be refused.
        QTest::newRow("a FIFO") << jeden << "pliki" << QStringList{"rura"} << QStringList{} << niezapisany << false;
        QTest::newRow("no fenk: nothing saved")
            << QStringList{} << "tekst" << QStringList{"Pytanie"} << QStringList{}
            << alertZ("zapytaj.no_fenk_installed_yet", "zapytaj.install_one_from_the_reduz") << false;
        // The fenk is chosen before anything is saved, so a cancelled choice leaves no file and
        // shows no alert.
        QTest::newRow("the chooser cancelled: nothing saved")
            << QStringList{"alfa", "beta"} << "pliki" << QStringList{"a.txt"} << QStringList{} << QStringList{}
            << false;
    }

    void zapytaj()
    {
        QFETCH(QStringList, zainstalowane);
        QFETCH(QString, rodzaj);
        QFETCH(QStringList, zrodla);
        QFETCH(QStringList, klipy);
        QFETCH(QStringList, alert);
        QFETCH(bool, startuje);
        ustawFenki(zainstalowane);

        Wycinek w;
        QStringList sciezki;
        if (rodzaj == "tekst") {
            w = Wycinek::zTekstu(zrodla.first());
        } else if (rodzaj == "obraz") {
            w = Wycinek::zObrazu(zrodla.first().toLatin1());
        } else {
            for (const QString& z : zrodla) {
                const QString p = tmp.path() + "/zrodla/" + z;
                QDir().mkpath(tmp.path() + "/zrodla");
                if (z == "duzy") {
                    // One byte over the limit. Setting the size avoids writing all that data.
                    QFile f(p);
                    QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(Sesja::maksRozmiarPliku + 1));
                } else if (z == "rura") {
                    // mkfifo fails when the name is already taken, so what an earlier run left is
                    // removed first.
                    QFile::remove(p);
                    QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
                } else if (!z.startsWith("nie-ma")) {
                    // Each file contains its own name, so a mix-up in the order shows when the
                    // contents are compared.
                    QVERIFY(pomoc::zapisz(p, "plik " + z.toUtf8()));
                }
                sciezki << p;
            }
            w = Wycinek::zPlikow(sciezki);
        }

        delegat->zapytaj(w);

        const QStringList zostaly = zapisane();
        // Compared before the names, so a surplus file fails the test as well as a missing one.
        QCOMPARE(zostaly.size(), klipy.size());
        QStringList znaczniki;
        for (qsizetype i = 0; i < klipy.size(); ++i) {
            // A clip's name is eight digits, six digits and four hex digits, joined by dashes, and
            // then the ending.
            static const QRegularExpression forma("^(\\d{8}-\\d{6}-[0-9a-f]{4})(.*)$");
            // In order of their number, each under a tag of its own.
            const QString szukany = klipy[i];
            // Searched by ending, because the tag in front has a part that differs from file to
            // file and the folder's order is not the order of the sources.
            const auto it = std::find_if(zostaly.begin(), zostaly.end(), [&](const QString& n) { return n.endsWith(szukany); });
            QVERIFY2(it != zostaly.end(), qPrintable(szukany));
            const auto m = forma.match(*it);
            QVERIFY(m.hasMatch());
            // The rest after the tag has to be the ending and nothing more, so the source's own
            // name doesn't leak into the clip's name.
            QCOMPARE(m.captured(2), szukany);
            znaczniki << m.captured(1);
        }
        // As many different tags as files: the number alone is not what keeps the names apart.
        if (rodzaj == "pliki" && klipy.size() > 1)
            QCOMPARE(QSet<QString>(znaczniki.begin(), znaczniki.end()).size(), klipy.size());

        if (alert.isEmpty())
            QVERIFY2(alerty.isEmpty(), qPrintable(alerty.value(0).join(" / ")));
        else {
            QCOMPARE(alerty.size(), 1);
            QCOMPARE(alerty.first(), alert);
        }
        QCOMPARE(starty.size(), startuje ? 1 : 0);
        if (!startuje)
            return;
        QCOMPARE(starty.first().fenk, QString("alfa"));
        // A question about a clip passes no kwit.
        QCOMPARE(starty.first().kwit, std::optional<QString>());
        QCOMPARE(starty.first().pliki.size(), klipy.size());
        // Here the order does matter: the files have to reach the session in the order of the
        // sources.
        for (qsizetype i = 0; i < klipy.size(); ++i) {
            const QString p = starty.first().pliki[i];
            QVERIFY2(p.startsWith(Sesja::katalogSchowka(dom) + "/") && p.endsWith(klipy[i]), qPrintable(p));
            if (rodzaj == "tekst")
                QCOMPARE(tresc(p), zrodla.first().toUtf8());
            if (rodzaj == "pliki")
                QCOMPARE(tresc(p), tresc(sciezki[i]));
        }
    }

    // The screen capture: only a regular file with something in it, not a
    // link, goes on to the session, mode 0600; the target was a free name.
    void zrzutEkranu_data()
    {
        // The word is written to a file beside the fake tool, which reads it to decide what to
        // leave at the target.
        QTest::addColumn<QString>("tryb");
        QTest::addColumn<bool>("startuje");
        QTest::newRow("a PNG") << "png" << true;
        QTest::newRow("an empty file") << "pusty" << false;
        // The link leads to a file with content, so a check that follows links would wrongly
        // accept it.
        QTest::newRow("a link") << "link" << false;
        QTest::newRow("cancelled") << "nic" << false;
        // Here the path to the tool leads nowhere, so the capture can't even start, and the test
        // still has to hear about it.
        QTest::newRow("no tool") << "brak" << false;
    }

    void zrzutEkranu()
    {
        QFETCH(QString, tryb);
        QFETCH(bool, startuje);
        ustawFenki({"alfa"});
        const QString kat = tmp.path() + "/zrzut";
        QVERIFY(QDir().mkpath(kat));
        QVERIFY(pomoc::zapisz(kat + "/screencapture", atrapaZrzutu));
        QVERIFY(QFile::setPermissions(kat + "/screencapture",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(pomoc::zapisz(kat + "/tryb", tryb.toUtf8()));
        QVERIFY(pomoc::zapisz(kat + "/ofiara", "ofiara"));
        // Arguments recorded for an earlier row must not be taken for those of this one.
        QFile::remove(kat + "/argumenty.log");
        platforma::Narzedzia::ustaw(platforma::Narzedzie::screencapture,
                                    tryb == "brak" ? kat + "/nie-ma" : kat + "/screencapture");

        // Two layers: the outer one says that the capture has ended, the inner one holds the path
        // or nothing when there is no usable picture.
        std::optional<std::optional<QString>> koniec;
        // Set before the capture starts, so its end can't be missed.
        delegat->poZrzucie = [&koniec](const std::optional<QString>& p) { koniec = p; };
        delegat->zrzutEkranu();
        QTRY_VERIFY_WITH_TIMEOUT(koniec.has_value(), 30000);
        // The hook refers to a local variable and must be gone before the test returns.
        delegat->poZrzucie = {};
        platforma::Narzedzia::przywroc();
        QCOMPARE(Silnik::Trwajace::ile(), 0);
        QCOMPARE(koniec->has_value(), startuje);

        QCOMPARE(starty.size(), startuje ? 1 : 0);
        // A cancelled or failed capture is quiet: no alert and no question.
        QVERIFY(alerty.isEmpty());
        QVERIFY(wybory.isEmpty());
        if (tryb != "brak") {
            const QStringList a = pomoc::liniePliku(kat + "/argumenty.log");
            // Two options and the target. The fake tool adds a fourth line when something already
            // exists at the target, so the count also proves that the name was free.
            QCOMPARE(a.size(), 3);
            QCOMPARE(a.mid(0, 2), (QStringList{"-i", "-x"}));
            static const QRegularExpression forma("/\\d{8}-\\d{6}-[0-9a-f]{4}\\.png$");
            QVERIFY2(a[2].startsWith(Sesja::katalogSchowka(dom) + "/") && forma.match(a[2]).hasMatch(), qPrintable(a[2]));
        }
        // Unchanged in each row, so nothing was written through the link.
        QCOMPARE(tresc(kat + "/ofiara"), QByteArray("ofiara"));
        if (!startuje)
            return;
        QCOMPARE(starty.first().fenk, QString("alfa"));
        QCOMPARE(starty.first().pliki.size(), 1);
        const QString plik = starty.first().pliki.first();
        QCOMPARE(tresc(plik), QByteArray("PNGDANE"));
        struct stat st {};
        // lstat looks at the name itself, so a link would show up as a link and not as the file
        // behind it.
        QCOMPARE(::lstat(QFile::encodeName(plik).constData(), &st), 0);
        // The mask keeps the special bits too, so none of them may be set.
        QCOMPARE(int(st.st_mode & 07777), 0600);
        // The folder is for its owner alone. Qt reports the rights of the current user beside
        // those of the owner, so both sets are expected.
        QCOMPARE(int(QFileInfo(Sesja::katalogSchowka(dom)).permissions() & 0x7777),
                 int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser | QFileDevice::ExeUser));
    }

    // The Services entry: nothing usable answers with the text and asks
    // nothing; a clip asks later, on the event loop.
    void zapytajFenka()
    {
        ustawFenki({"alfa"});
        QMimeData puste;
        puste.setText("  \n ");
        QString blad;
        // Text of nothing but white space counts as nothing to ask about; the answer is false and
        // the reason is in blad.
        QVERIFY(!delegat->zapytajFenka(puste, {}, &blad));
        QCOMPARE(blad, L("zapytaj.nothing_to_ask_about"));
        // Gives a question that was queued by mistake the chance to run before the lists are
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(starty.isEmpty());
        QVERIFY(zapisane().isEmpty());

        QMimeData tekst;
        tekst.setText("o co chodzi");
        blad.clear();
        QVERIFY(delegat->zapytajFenka(tekst, {}, &blad));
        QVERIFY(blad.isEmpty());
        // Nothing has started when the call returns; the session start comes only once the event
        // loop turns.
        QVERIFY(starty.isEmpty());
        QTRY_COMPARE(starty.size(), 1);
        QCOMPARE(tresc(starty.first().pliki.value(0)), QByteArray("o co chodzi"));
    }

    // The command line's files are made absolute and asked about in order.
    void zapytajO()
    {
        ustawFenki({"alfa"});
        QVERIFY(pomoc::zapisz(tmp.path() + "/wzgledne/x.TXT", "x"));
        const QString dawny = QDir::currentPath();
        // The name below is relative to this folder, as it would be on a command line.
        QDir::setCurrent(tmp.path() + "/wzgledne");
        const QString blad = delegat->zapytajO({"x.TXT"});
        // Restored before the event loop runs the question, so the file is found only if its path
        // was made absolute during the call.
        QDir::setCurrent(dawny);
        QVERIFY(blad.isEmpty());
        QTRY_COMPARE(starty.size(), 1);
        QCOMPARE(starty.first().pliki.size(), 1);
        // A single file is numbered too, and its ending goes from TXT to txt.
        QVERIFY(starty.first().pliki.first().endsWith("-1.txt"));
        QCOMPARE(tresc(starty.first().pliki.first()), QByteArray("x"));
    }
};

// With the widgets module this main creates a QApplication, which the message box in wybor needs.
QTEST_MAIN(TestWycinekDelegat)
#include "test_wycinek_delegat.moc"
