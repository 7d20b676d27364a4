// The settings page: its five sections in order; where sessions open against
// a fixture link script (the hint while the first read runs, the rows of one
// table of target lists, the choice and its message, a read overtaken by a
// later one); the version lines; and the sign-out against the stand-in
// access service with a real sign-in in the shared web profile.
#include "pomoc/Pomoc.h"
#include "pomoc/Przegladarka.h"
#include "pomoc/Standin.h"

#include <AdresOperatoraWidok.h>
#include <AktualizujGuzik.h>
#include <Model.h>
#include <Napisy.h>
#include <Powloka.h>
#include <ProfilWeb.h>
#include <PrzyciskZOpisem.h>
#include <Silnik.h>
#include <Smak.h>
#include <SprzatanieWidok.h>
#include <UstawieniaWidok.h>
#include <Wskazowka.h>
#include <Wyglad.h>
#include <ZT.h>
#include <platforma/Pakiet.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QCoro/QCoroTask>

namespace {

// The fixture link script. Every run is logged in UW/log. A target list run
// takes the next number n (under a lock), waits while UW/czekaj-n exists,
// answers UW/cele-n or else UW/cele, and leaves UW/koniec-n. A choice answers
// UW/ustaw and exits with the status in UW/ustaw-kod (0 without it).
const char* skryptLinkow = R"(import fcntl, json, os, sys, time
d = os.environ["UW"]
with open(os.path.join(d, "log"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
def czytaj(nazwa, inaczej=None):
    try:
        with open(os.path.join(d, nazwa), "rb") as f:
            return f.read()
    except OSError:
        return inaczej
if sys.argv[1:] == ["--lista-cele"]:
    with open(os.path.join(d, "licznik.lock"), "a") as z:
        fcntl.flock(z, fcntl.LOCK_EX)
        n = int(czytaj("licznik", b"0")) + 1
        with open(os.path.join(d, "licznik"), "w") as f:
            f.write(str(n))
    while os.path.exists(os.path.join(d, "czekaj-%d" % n)):
        time.sleep(0.05)
    sys.stdout.buffer.write(czytaj("cele-%d" % n, czytaj("cele", b"")))
    sys.stdout.flush()
    open(os.path.join(d, "koniec-%d" % n), "w").close()
    sys.exit(0)
if len(sys.argv) == 3 and sys.argv[1] == "--ustaw-cel":
    sys.stdout.buffer.write(czytaj("ustaw", b""))
    sys.exit(int(czytaj("ustaw-kod", b"0")))
sys.exit(2)
)";

// Builds one entry of the script's target list as compact JSON. The description is derived from
// the id, so cel("b", true, true, false, "codex") is described as "Target b", and the row texts
// expected below rely on that.
QByteArray cel(const char* id, bool dostepny, bool dowiedziony, bool wybrany, const char* ide = "",
               const char* powod = nullptr)
{
    QJsonObject o{{"cel", id},
                  {"opis", QStringLiteral("Target ") + QString::fromUtf8(id)},
                  {"dostepny", dostepny},
                  {"dowiedziony", dowiedziony},
                  {"wybrany", wybrany},
                  {"ide", ide}};
    // With no reason given the key is left out of the object, not written as an empty string. The
    // row "bez powodu" tests that case.
    if (powod)
        o["powod"] = QString::fromUtf8(powod);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Joins entries that are already JSON text, so the caller passes serialised objects. No entries
// give "[]".
QByteArray lista(const QList<QByteArray>& cele) { return "[" + cele.join(',') + "]"; }

} // namespace

// The service, the bundle and the web profile are set up once and shared by the tests, while the
// script's folder is emptied before each test and each data row. A test writes the script's
// answers into that folder, shows a page, and then waits on two things: the files the script
// leaves behind and the count of runs still going in Silnik::Trwajace.
class TestUstawienia : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString uw;   // the fixture script's folder
    // The bundle holding the fixture script. It is the process-wide main bundle from initTestCase
    // to cleanupTestCase.
    QString pakiet;
    std::unique_ptr<pomoc::Standin> s;

    // A QVERIFY in a helper returns from the helper alone: a failed write marks the test as
    // failed, but the calling test goes on to its next line.
    void plik(const QString& nazwa, const QByteArray& tresc) { QVERIFY(pomoc::zapisz(uw + u'/' + nazwa, tresc)); }
    // The script logs its arguments before doing anything else, so a run held back by a czekaj
    // file is already counted here. The size is therefore the number of runs started, not of runs
    // finished.
    QList<QStringList> wywolania() { return pomoc::zapisaneWywolania(uw + QStringLiteral("/log")); }

    // A page with a model and shell of its own. The page holds on to both, so they are declared
    // before it and destroyed after it.
    struct Strona {
        Model model;
        Skorupa skorupa;
        std::unique_ptr<UstawieniaWidok> w;
        Strona()
        {
            // The assistant starts as "stare", a value that no script answer contains. Finding it
            // later shows that no read has touched the model.
            model.ustawEtap(Etap::lista());
            model.ustawIdeInstalatora(QStringLiteral("stare"));
            w = std::make_unique<UstawieniaWidok>(model, skorupa);
            w->resize(800, 900);
        }
        ~Strona()
        {
            // The page's runs of the script end before the objects they touch go.
            const bool koniec = QTest::qWaitFor([] { return Silnik::Trwajace::ile() == 0; }, 30000);
            // A timeout is not reported here. A run that is still going makes the check in the
            // next init fail instead.
            Q_UNUSED(koniec);
            // One more round of events, while the page and the model still exist, for whatever the
            // finished runs have queued.
            QCoreApplication::processEvents();
        }
    };

    // The rows of the where-sessions-open section, each as
    // "<symbol> <description>[ | <reason>] <enabled: +, disabled: ->", or
    // "hint: <text>" for the unreadable hint.
    static QStringList wiersze(UstawieniaWidok& w)
    {
        // Reads the section as text, for instance "circle Target b +" for a target that can be
        // chosen. An empty result means that the container is missing, is hidden or has no rows;
        // the tests do not tell these apart.
        QStringList l;
        QWidget* c = w.wierszeCelow();
        if (!c || c->isHidden())
            return l;
        // Goes through the layout and not through findChildren, so that the list has the order in
        // which the rows are laid out.
        for (int i = 0; i < c->layout()->count(); ++i) {
            QWidget* r = c->layout()->itemAt(i)->widget();
            if (!r)
                continue;
            // The hint has to be handled first, as it is a plain message and the lookups below
            // expect the named parts of a target row.
            if (auto* h = qobject_cast<Wskazowka*>(r)) {
                l << QStringLiteral("hint: ") + h->tekst();
                continue;
            }
            auto* znak = r->findChild<Wyglad::Symbol*>(QStringLiteral("znak"));
            auto* opis = r->findChild<QLabel*>(QStringLiteral("opis"));
            auto* powod = r->findChild<QLabel*>(QStringLiteral("powod"));
            auto* wybierz = r->findChild<PrzyciskZOpisem*>(QStringLiteral("wybierz"));
            // Mark, description and button are expected in every target row; the reason alone is
            // optional.
            QString t = znak->nazwa() + u' ' + opis->text();
            if (powod)
                t += QStringLiteral(" | ") + powod->text();
            t += wybierz->przycisk()->isEnabled() ? QStringLiteral(" +") : QStringLiteral(" -");
            l << t;
        }
        return l;
    }

    // Signs in as a user does; a session that still holds counts.
    bool zaloguj() { return pomoc::zaloguj(ZT::hostBramki(), true); }

private slots:
    // Order matters here. UW is set before any script run, because the child processes inherit it,
    // and the fixture script is in the bundle before the bundle becomes the main one. If a check
    // fails here, Qt Test does not go on to the test functions.
    void initTestCase()
    {
        qputenv("REDUZ_JEZYK", "en");
        QVERIFY(tmp.isValid());
        s = pomoc::standinZaufany(tmp.path());
        QVERIFY(s);
        uw = tmp.path() + "/uw";
        qputenv("UW", QFile::encodeName(uw));
        pakiet = pomoc::pakietZeSmakiem(tmp.path() + "/app", pomoc::smakStandin());
        QVERIFY(!pakiet.isEmpty());
        // The bundle may come with a script of its own at this path. The result of the removal is
        // not checked, since having nothing to remove is fine too.
        QFile::remove(pakiet + "/Contents/Resources/x_fenk.py");
        QVERIFY(pomoc::zapisz(pakiet + "/Contents/Resources/x_fenk.py", skryptLinkow));
        platforma::Pakiet::ustawGlowny(pakiet);
        // Runs the event loop until the shared web profile is ready, so that no test has to wait
        // for it.
        QCoro::waitFor(ProfilWeb::gotowy());
    }

    // Undoes the process-wide state. The bundle lies in the temporary folder, which goes away with
    // this object, so the main bundle must not keep pointing there.
    void cleanupTestCase()
    {
        s.reset();
        platforma::Pakiet::ustawGlowny({});
    }

    // Emptying the folder also removes the script's counter. The numbering of list runs starts
    // again at 1, and names such as czekaj-1 and koniec-1 rely on that.
    void init()
    {
        QDir(uw).removeRecursively();
        QVERIFY(QDir().mkpath(uw));
        // A run left over from the previous test would write into this test's log and could take
        // one of its numbers.
        QCOMPARE(Silnik::Trwajace::ile(), 0);
    }

    // ---- layout

    void sekcjeWKolejnosci()
    {
        plik("cele", "[]");
        Strona p;
        QWidget* t = p.w->tresc();
        QStringList kolejnosc;
        for (int i = 0; i < t->layout()->count(); ++i) {
            QWidget* w = t->layout()->itemAt(i)->widget();
            if (!w)
                continue;  // the closing stretch
            // QLabel is itself a QFrame, so a separator is a frame that is no label and has the
            // horizontal line shape. It is noted as a dash. Sections without a type tested here
            // are told by their object name.
            auto* f = qobject_cast<QFrame*>(w);
            if (f && !qobject_cast<QLabel*>(w) && f->frameShape() == QFrame::HLine)
                kolejnosc << "—";
            else if (qobject_cast<AdresOperatoraWidok*>(w))
                kolejnosc << "adres";
            else if (qobject_cast<SprzatanieWidok*>(w))
                kolejnosc << "sprzatanie";
            else if (auto* l = qobject_cast<QLabel*>(w))
                kolejnosc << l->text();
            else
                kolejnosc << w->objectName();
        }
        // The title is followed directly by the first section; the four separators stand between
        // the five sections.
        QCOMPARE(kolejnosc, (QStringList{L("powloka.settings"), "konto", "—", "adres", "—", "ide", "—", "sprzatanie",
                                         "—", "wersja"}));
        QVERIFY(t->maximumWidth() <= UstawieniaWidok::maksSzerokosc);
        QVERIFY(p.w->findChild<QScrollArea*>());
        // Both sections start afresh with the page.
        QCOMPARE(p.w->findChild<SprzatanieWidok*>()->stan()->faza(), SprzatanieStan::Faza::spoczynek());
        QCOMPARE(p.w->findChild<AdresOperatoraWidok*>()->stan()->adres, QString());
        // Nobody signed in yet.
        QCOMPARE(p.w->email()->text(), L("ustawienia.not_signed_in_here_yet"));
        // The address is set after the page was built, so the label has to follow the model by
        // itself. The markup in it must appear as typed, which is why the text format is checked
        // as well.
        p.model.ustawEmail(QStringLiteral("<b>ala</b>@reduz.test"));
        QCOMPARE(p.w->email()->text(), QStringLiteral("<b>ala</b>@reduz.test"));
        QCOMPARE(p.w->email()->textFormat(), Qt::PlainText);
    }

    // ---- where sessions open

    void cele_data()
    {
        // The columns are the raw bytes the script prints, the rows as wiersze() words them, and
        // the installer's assistant after the read. "stare" in the last column means that the read
        // left the assistant alone.
        QTest::addColumn<QByteArray>("odpowiedz");
        QTest::addColumn<QStringList>("oczekiwane");
        QTest::addColumn<QString>("ide");
        const QString nie = L("ustawienia.not_verified_for_this_version");
        const QString brak = QStringLiteral("hint: ") + L("ustawienia.i_could_not_read_the");
        // The chosen target has a disabled button, as there is nothing left to choose; the other
        // available and proven one can be clicked. The assistant is taken from the chosen entry.
        QTest::newRow("wybrany i wybieralny")
            << lista({cel("a", true, true, true, "claude"), cel("b", true, true, false, "codex")})
            << QStringList{"checkmark.circle.fill Target a -", "circle Target b +"} << "claude";
        // An empty array is a valid answer: no rows and no hint either, and with nothing chosen
        // the assistant stays.
        QTest::newRow("pusta tablica") << QByteArray("[]") << QStringList() << "stare";
        // The reason "niedowiedziony" is a code word and is replaced by the not-verified text.
        QTest::newRow("niedowiedziony") << lista({cel("a", true, false, false, "", "niedowiedziony")})
                                       << QStringList{"circle Target a | " + nie + " -"} << "stare";
        // Any other reason is shown as the script gave it, markup included.
        QTest::newRow("niedostepny z powodem")
            << lista({cel("a", false, true, false, "", "<b>brak CLI</b>")})
            << QStringList{"circle Target a | <b>brak CLI</b> -"} << "stare";
        // With no reason given, a target that cannot be chosen falls back to the not-verified
        // text.
        QTest::newRow("bez powodu") << lista({cel("a", false, false, false)})
                                    << QStringList{"circle Target a | " + nie + " -"} << "stare";
        // Being chosen and being choosable are separate: the row keeps the filled mark and still
        // sets the assistant, although it also shows why it cannot be picked.
        QTest::newRow("wybrany, ale nie wybieralny")
            << lista({cel("a", true, false, true, "cursor")})
            << QStringList{"checkmark.circle.fill Target a | " + nie + " -"} << "cursor";
        // Both rows are marked as chosen, but the first one in the list decides the assistant:
        // "claude", not "codex".
        QTest::newRow("dwa wybrane") << lista({cel("a", true, true, true, "claude"), cel("b", true, true, true, "codex")})
                                    << QStringList{"checkmark.circle.fill Target a -", "checkmark.circle.fill Target b -"}
                                    << "claude";
        // An empty assistant of a chosen target is still taken over, so "stare" becomes an empty
        // string here.
        QTest::newRow("wybrany z pustym ide") << lista({cel("a", true, true, true, "")})
                                             << QStringList{"checkmark.circle.fill Target a -"} << "";
        QTest::newRow("nie JSON") << QByteArray("Traceback") << QStringList{brak} << "stare";
        // The object would be a good entry inside an array. On its own it makes the answer
        // unreadable.
        QTest::newRow("obiekt zamiast tablicy") << cel("a", true, true, true, "claude") << QStringList{brak} << "stare";
        // An element that is no object leads to the hint, not to an empty list.
        QTest::newRow("element nie obiekt") << QByteArray(R"([1])") << QStringList{brak} << "stare";
    }
    void cele()
    {
        QFETCH(QByteArray, odpowiedz);
        QFETCH(QStringList, oczekiwane);
        QFETCH(QString, ide);
        plik("cele", odpowiedz);
        // Has to exist before the page is shown, because showing starts the read. Without it the
        // script could answer before the hint is compared.
        plik("czekaj-1", "");
        Strona p;
        p.w->show();
        // While the first read runs: the unreadable hint, not an empty list.
        QCOMPARE(wiersze(*p.w), QStringList{QStringLiteral("hint: ") + L("ustawienia.i_could_not_read_the")});
        // Lets the held run go on; the script looks for the file every 0.05 s.
        QFile::remove(uw + "/czekaj-1");
        // The koniec file says that the script has written its answer, the count that the
        // application is done with the process. The rows may follow a little later, hence the
        // polling in the next check.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uw + "/koniec-1") && Silnik::Trwajace::ile() == 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(wiersze(*p.w), oczekiwane, 5000);
        QCOMPARE(p.model.ideInstalatora(), ide);
        // One showing makes exactly one run.
        QCOMPARE(wywolania(), QList<QStringList>{{"--lista-cele"}});
        // isVisibleTo looks at the label's own state within the page. Without a choice there is no
        // message to show.
        QVERIFY(!p.w->etykietaKomunikatu()->isVisibleTo(p.w.get()));
    }

    void wybor_data()
    {
        // The columns are the script's answer to the choice, its exit status and the expected
        // message.
        QTest::addColumn<QByteArray>("odpowiedz");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("komunikat");
        // Both a refusal and an error put the reason straight after the not-saved text. They come
        // with exit status 0, so it is the answer that decides and not the status.
        QTest::newRow("odmowa") << QByteArray(R"({"wynik":"odmowa","powod":"x"})") << 0 << L("ustawienia.not_saved") + "x";
        QTest::newRow("blad") << QByteArray(R"({"wynik":"blad","kod":"k","powod":"<i>y</i>"})") << 0
                              << L("ustawienia.not_saved") + "<i>y</i>";
        // A reason that comes with a success is not shown.
        QTest::newRow("ustawiono") << QByteArray(R"({"wynik":"ustawiono","powod":"z"})") << 0
                                   << L("ustawienia.saved_on_this_mac");
        // A result word the page does not know counts as saved.
        QTest::newRow("inny wynik") << QByteArray(R"({"wynik":"cokolwiek"})") << 0 << L("ustawienia.saved_on_this_mac");
        // With no answer and a failing status the message has more after the not-saved text. The
        // test checks its beginning alone.
        QTest::newRow("bez odpowiedzi, blad") << QByteArray() << 3 << L("ustawienia.not_saved");
    }
    void wybor()
    {
        QFETCH(QByteArray, odpowiedz);
        QFETCH(int, kod);
        QFETCH(QString, komunikat);
        plik("cele", lista({cel("a", true, true, true, "claude"), cel("b", true, true, false, "codex")}));
        plik("ustaw", odpowiedz);
        plik("ustaw-kod", QByteArray::number(kod));
        Strona p;
        p.w->show();
        // The first list must be in place before the file changes below, both because the row of b
        // has to exist to be clicked and because this read must still see a as chosen.
        QTRY_COMPARE_WITH_TIMEOUT(wiersze(*p.w),
                                  (QStringList{"checkmark.circle.fill Target a -", "circle Target b +"}), 30000);
        // The script now reports b chosen.
        plik("cele", lista({cel("a", true, true, false, "claude"), cel("b", true, true, true, "codex")}));
        p.w->wierszeCelow()->findChild<QWidget*>("cel:b")->findChild<PrzyciskZOpisem*>("wybierz")->przycisk()->click();
        // Three runs: the first list, the choice, and a list read after it. That last read happens
        // for refusals and errors too, so the assistant becomes "codex" in every data row,
        // whatever the script answered to the choice.
        QTRY_VERIFY_WITH_TIMEOUT(wywolania().size() == 3 && Silnik::Trwajace::ile() == 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(p.model.ideInstalatora(), QStringLiteral("codex"), 5000);
        QCOMPARE(wywolania(), (QList<QStringList>{{"--lista-cele"}, {"--ustaw-cel", "b"}, {"--lista-cele"}}));
        // The row with the bare not-saved text is compared by its beginning, the others in full.
        QVERIFY(komunikat == L("ustawienia.not_saved") ? p.w->komunikatCelu().startsWith(komunikat)
                                                        : p.w->komunikatCelu() == komunikat);
        QVERIFY(p.w->etykietaKomunikatu()->isVisibleTo(p.w.get()));
        QCOMPARE(p.w->etykietaKomunikatu()->textFormat(), Qt::PlainText);
        QCOMPARE(wiersze(*p.w), (QStringList{"circle Target a +", "checkmark.circle.fill Target b -"}));
        // A refresh keeps the message; a new showing clears it.
        const QString przed = p.w->komunikatCelu();
        // The refresh button is found by its description's value, so the test does not depend on
        // its caption or place.
        for (PrzyciskZOpisem* b : p.w->ide()->findChildren<PrzyciskZOpisem*>())
            if (b->opis().wartosc() == Opis::odswiezCele)
                b->przycisk()->click();
        QTRY_VERIFY_WITH_TIMEOUT(wywolania().size() == 4 && Silnik::Trwajace::ile() == 0, 30000);
        QCOMPARE(p.w->komunikatCelu(), przed);
        // The new showing clears the message and puts the hint back at once: both are compared
        // with no event loop in between. The read it starts may still be running at the end of the
        // test, and the destructor of Strona waits for it.
        p.w->hide();
        p.w->show();
        QCOMPARE(p.w->komunikatCelu(), QString());
        QCOMPARE(wiersze(*p.w), QStringList{QStringLiteral("hint: ") + L("ustawienia.i_could_not_read_the")});
    }

    void odczytWyprzedzony()
    {
        // The first read (a chosen) is held; a refresh reads b chosen and ends
        // first. The first one's late end changes neither the list nor the
        // installer's assistant.
        plik("cele-1", lista({cel("a", true, true, true, "claude")}));
        // A run without an answer file of its own number falls back to this one, so runs 2, 3 and
        // 4 report b.
        plik("cele", lista({cel("b", true, true, true, "codex")}));
        plik("czekaj-1", "");
        Strona p;
        p.w->show();
        // The refresh is clicked once the held run is in the log, so that there is a read to
        // overtake.
        QTRY_VERIFY_WITH_TIMEOUT(wywolania().size() == 1, 30000);
        for (PrzyciskZOpisem* b : p.w->ide()->findChildren<PrzyciskZOpisem*>())
            if (b->opis().wartosc() == Opis::odswiezCele)
                b->przycisk()->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uw + "/koniec-2"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(wiersze(*p.w), QStringList{"checkmark.circle.fill Target b -"}, 30000);
        QCOMPARE(p.model.ideInstalatora(), QStringLiteral("codex"));
        // Now the overtaken run may end, with its answer that a is chosen.
        QFile::remove(uw + "/czekaj-1");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uw + "/koniec-1") && Silnik::Trwajace::ile() == 0, 30000);
        // That nothing changes cannot be waited for, so a late result gets 50 ms to arrive before
        // the list is compared again.
        QTest::qWait(50);
        QCOMPARE(wiersze(*p.w), QStringList{"checkmark.circle.fill Target b -"});
        QCOMPARE(p.model.ideInstalatora(), QStringLiteral("codex"));

        // The counter is shared by every showing: a read of a page shown
        // anew overtakes one of another page.
        plik("czekaj-3", "");
        Strona q;
        q.w->show();
        QTRY_VERIFY_WITH_TIMEOUT(wywolania().size() == 3, 30000);
        Strona r;
        // A start value of its own: "codex" on this model can then come from this page's read
        // alone.
        r.model.ustawIdeInstalatora(QStringLiteral("r"));
        r.w->show();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uw + "/koniec-4"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(r.model.ideInstalatora(), QStringLiteral("codex"), 30000);
        QFile::remove(uw + "/czekaj-3");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uw + "/koniec-3") && Silnik::Trwajace::ile() == 0, 30000);
        QTest::qWait(50);
        // The held run would also have answered "codex". The untouched "stare" and the hint
        // therefore show that the whole result was dropped, although it belonged to this page.
        QCOMPARE(q.model.ideInstalatora(), QStringLiteral("stare"));
        QCOMPARE(wiersze(*q.w), QStringList{QStringLiteral("hint: ") + L("ustawienia.i_could_not_read_the")});
    }

    void spontanicznePokazanie()
    {
        // A window coming back from being minimised shows the page
        // spontaneously: no new read, the message stays.
        plik("cele", lista({cel("a", true, true, false, "claude")}));
        plik("ustaw", R"({"wynik":"odmowa","powod":"x"})");
        Strona p;
        p.w->show();
        QTRY_COMPARE_WITH_TIMEOUT(wiersze(*p.w), QStringList{"circle Target a +"}, 30000);
        // The one row has the one "wybierz" button, so the row need not be looked up by its id.
        // The refusal leaves a message whose survival is checked below.
        p.w->wierszeCelow()->findChild<PrzyciskZOpisem*>("wybierz")->przycisk()->click();
        QTRY_VERIFY_WITH_TIMEOUT(wywolania().size() == 3 && Silnik::Trwajace::ile() == 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(p.w->komunikatCelu(), L("ustawienia.not_saved") + "x", 5000);
        QShowEvent pokaz;
        // An event made in code counts as not spontaneous, and QEvent has no public setter for
        // that flag; this helper from Qt Test sets it.
        QSpontaneKeyEvent::setSpontaneous(&pokaz);
        // Straight to the page: sending it would clear the flag again.
        static_cast<QObject*>(p.w.get())->event(&pokaz);
        // Runs whatever the event has queued before the log, the message and the rows are compared
        // with their earlier state.
        QCoreApplication::processEvents();
        QCOMPARE(wywolania().size(), 3);
        QCOMPARE(p.w->komunikatCelu(), L("ustawienia.not_saved") + "x");
        QCOMPARE(wiersze(*p.w), QStringList{"circle Target a +"});
    }

    void wyborPoZamknieciuStrony()
    {
        // A choice started by its button runs on after the page has gone:
        // the installer's assistant still follows the script.
        plik("cele", lista({cel("a", true, true, false, "claude")}));
        plik("ustaw", R"({"wynik":"ustawiono"})");
        // Built by hand and not as a Strona, because here the page has to go while the model lives
        // on to be checked.
        Model model;
        Skorupa skorupa;
        model.ustawIdeInstalatora(QStringLiteral("stare"));
        auto w = std::make_unique<UstawieniaWidok>(model, skorupa);
        w->show();
        QTRY_COMPARE_WITH_TIMEOUT(wiersze(*w), QStringList{"circle Target a +"}, 30000);
        // The first read is over by now, so the changed answer is meant for the read after the
        // choice.
        plik("cele", lista({cel("a", true, true, true, "claude")}));
        w->wierszeCelow()->findChild<PrzyciskZOpisem*>("wybierz")->przycisk()->click();
        // The page is deleted right after the click, before the event loop runs again. The choice
        // and the list read that follows still have to take place, which makes three runs with the
        // first one.
        w.reset();
        QTRY_VERIFY_WITH_TIMEOUT(wywolania().size() == 3 && Silnik::Trwajace::ile() == 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(model.ideInstalatora(), QStringLiteral("claude"), 5000);
    }

    // ---- version

    void wersja()
    {
        plik("cele", "[]");
        Strona p;
        // The expected line is the application's name, the version and the build number in
        // brackets, as in "Name 1.2 (34)".
        const QString linia = Smak::nazwaApki() + u' ' + Model::wersja() + " (" + Skorupa::numerApki() + ")";
        QCOMPARE(p.w->wersja()->findChild<QLabel*>("liniaWersji")->text(), linia);
        // With no newer version known there is neither an offer nor an update button.
        QVERIFY(!p.w->wersja()->findChild<QLabel*>("nowaWersja"));
        QVERIFY(!p.w->wersja()->findChild<AktualizujGuzik*>());
        OpisWersji o;
        o.wersja = QStringLiteral("5.7");
        p.skorupa.ustawNowaWersja(o);
        // Twelve times 42 characters make 504, far too long for one line at the width of 420 set
        // below.
        const QString dlugi = QString(QStringLiteral("the download host did not answer in time; ")).repeated(12);
        p.skorupa.ustawNiemozliwoSprawdzic(dlugi);
        p.w->resize(420, 900);
        p.w->show();
        // Positions and heights are compared from here on, so the window has to be exposed and
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        QCoreApplication::processEvents();
        QLabel* nowa = p.w->wersja()->findChild<QLabel*>("nowaWersja");
        QLabel* powod = p.w->wersja()->findChild<QLabel*>("niemozliwoSprawdzic");
        QVERIFY(nowa && powod);
        QCOMPARE(nowa->text(), L("ustawienia.newer_version_available", "5.7"));
        QCOMPARE(powod->text(), L("ustawienia.i_cannot_check_for_updates", dlugi));
        AktualizujGuzik* guzik = p.w->wersja()->findChild<AktualizujGuzik*>();
        QVERIFY(guzik);
        // The offer with its button first, then the failed check.
        QVERIFY(nowa->mapTo(p.w.get(), QPoint()).y() < guzik->mapTo(p.w.get(), QPoint()).y());
        QVERIFY(guzik->mapTo(p.w.get(), QPoint()).y() < powod->mapTo(p.w.get(), QPoint()).y());
        // The long reason keeps its full height at a narrow width.
        QTRY_VERIFY(powod->height() >= powod->heightForWidth(powod->width()));
        // Guards the check above: a label that stayed on a single line could have its full height
        // too, but would not be taller than three lines of text.
        QVERIFY(powod->height() > 3 * powod->fontMetrics().height());
        // Gone again when the shell state clears them.
        p.skorupa.ustawNowaWersja(std::nullopt);
        p.skorupa.ustawNiemozliwoSprawdzic(std::nullopt);
        // A widget given to deleteLater remains a child, and can be found, until that event is
        // handled. Sending the event here makes the lookups below see the final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!p.w->wersja()->findChild<QLabel*>("nowaWersja"));
        QVERIFY(!p.w->wersja()->findChild<QLabel*>("niemozliwoSprawdzic"));
    }

    // ---- sign-out

    void wylogowanie()
    {
        // Needs a real session in the shared profile, since the token is checked at the end. The
        // address in the model is set by hand and serves the label alone.
        plik("cele", "[]");
        QVERIFY(zaloguj());
        Strona p;
        p.model.ustawEmail(QStringLiteral("ala@reduz.test"));
        p.w->show();
        QCOMPARE(p.w->email()->text(), QStringLiteral("ala@reduz.test"));
        // The service's log is read from this entry on, so requests made while signing in cannot
        // pass for the sign-out.
        const int od = s->nastepnyWpis();
        PrzyciskZOpisem* wyloguj = nullptr;
        for (PrzyciskZOpisem* b : p.w->konto()->findChildren<PrzyciskZOpisem*>())
            if (b->opis().wartosc() == Opis::wyloguj)
                wyloguj = b;
        QVERIFY(wyloguj && wyloguj->przycisk()->isEnabled());
        wyloguj->przycisk()->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.w->email()->text(), L("ustawienia.not_signed_in_here_yet"), 30000);
        QCOMPARE(p.model.etap().rodzaj, Etap::Rodzaj::logowanie);
        bool wylogowano = false;
        // Looks for the logout path among the gateway host's requests; other requests in between
        // do not matter.
        for (const auto& v : s->dziennik(od, QStringLiteral("brama.reduz.test")))
            wylogowano = wylogowano || v.toObject().value("sciezka").toString() == "/cdn-cgi/access/logout";
        QVERIFY(wylogowano);
        // Asks for the token again and again for up to 10 s, until none is left in the profile.
        QTRY_VERIFY_WITH_TIMEOUT(!QCoro::waitFor(ZT::token()), 10000);

        // With nobody signed in it still runs the sign-out and the reset.
        const int od2 = s->nastepnyWpis();
        // The first sign-out left the model at the sign-in stage. Without this step back to the
        // list, the wait below would pass at once and prove nothing about the second click.
        p.model.ustawEtap(Etap::lista());
        wyloguj->przycisk()->click();
        QTRY_COMPARE_WITH_TIMEOUT(p.model.etap().rodzaj, Etap::Rodzaj::logowanie, 30000);
        bool znowu = false;
        // Counted from od2, so the first sign-out's request cannot satisfy this check.
        for (const auto& v : s->dziennik(od2, QStringLiteral("brama.reduz.test")))
            znowu = znowu || v.toObject().value("sciezka").toString() == "/cdn-cgi/access/logout";
        QVERIFY(znowu);
    }
};

int main(int argc, char** argv)
{
    return pomoc::uruchomZPrzegladarka<TestUstawienia>(argc, argv);
}
#include "test_ustawienia.moc"
