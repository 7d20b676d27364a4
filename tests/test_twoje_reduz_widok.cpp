// The your-fenki page over status files written into a temporary HOME: what
// each kind of file shows, the cards with their rows and needs, a read on
// every showing and on the refresh button, and the things that are no
// regular file at the path (a FIFO, a folder, a link to an endless device),
// which show the cannot-read hint at once. CTest's time limit catches a hang.
#include <Kolor.h>
#include <Napisy.h>
#include <PrzyciskZOpisem.h>
#include <TwojeReduzWidok.h>
#include <Wskazowka.h>
#include <pomoc/Pomoc.h>
#include <pomoc/WlasnyDom.h>
#include <pomoc/ZawartoscStrony.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QShowEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <sys/stat.h>

namespace {

// The HOME of this run's own, made by pomoc::uruchomWDomu.
QString domTestu() { return qEnvironmentVariable("HOME"); }

QString t(const char* klucz) { return L(QString::fromLatin1(klucz)); }

using pomoc::naStronie;

QList<QWidget*> kartyStrony(const RamaStrony& s)
{
    QList<QWidget*> k;
    for (QWidget* e : s.elementy())
        if (e->objectName() == QLatin1String("fenk"))
            k << e;
    return k;
}

QStringList teksty(const QWidget* w)
{
    QStringList t;
    for (QLabel* l : w->findChildren<QLabel*>())
        t << l->text();
    return t;
}

QString plikStanu() { return TwojeReduz::pliki(domTestu()).first(); }

// Puts what the row asks for at the status file's path.
bool przygotuj(const QByteArray& co)
{
    const QString p = plikStanu();
    QDir().mkpath(QFileInfo(p).path());
    if (co == "fifo")
        return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
    if (co == "folder")
        return QDir().mkpath(p);
    if (co == "zero")
        return QFile::link(QStringLiteral("/dev/zero"), p);
    if (co == "brak")
        return true;
    return pomoc::zapisz(p, co);
}

} // namespace

class TestTwojeReduzWidok : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(domTestu()).removeRecursively();
        QDir().mkpath(domTestu());
    }

    // What the page shows for each kind of status file.
    void tresc_data()
    {
        QTest::addColumn<QByteArray>("plik");
        QTest::addColumn<QString>("wskazowka");   // the hint's text; empty: a report
        QTest::addColumn<QString>("podsumowanie");
        QTest::addColumn<int>("kart");
        const QString etykieta = TwojeReduz::nieUmiemEtykieta();
        const QStringList oba = TwojeReduz::pliki(domTestu());
        const auto nie = [&](const char* powod) {
            return L(QStringLiteral("twojefenki.that_is_not_the_same"), etykieta, t(powod), oba.first());
        };
        QTest::newRow("no file: both candidates named")
            << QByteArray("brak")
            << L(QStringLiteral("twojefenki.there_is_no_status_file"), etykieta, oba.join(QStringLiteral(", ")))
            << QString() << 0;
        QTest::newRow("not valid JSON") << QByteArray("{\"reduz\": [") << nie("twojefenkimodel.the_file_is_not_valid")
                                        << QString() << 0;
        QTest::newRow("no unit list") << QByteArray(R"({"potrzeby": []})") << nie("twojefenkimodel.the_file_has_no_list")
                                      << QString() << 0;
        QTest::newRow("no units") << QByteArray(R"({"reduz": [], "zmierzono": "2027-01-02 03:00"})") << QString()
                                  << t("twojefenkimodel.the_file_lists_no_fenks") << 0;
        QTest::newRow("two units") << QByteArray(R"({"reduz": [{"fenk": "b"}, {"fenk": "a"}]})") << QString()
                                   << QString() << 2;
        QTest::newRow("a FIFO") << QByteArray("fifo") << nie("twojefenkimodel.the_file_cannot_be_read") << QString()
                                << 0;
        QTest::newRow("a folder") << QByteArray("folder") << nie("twojefenkimodel.the_file_cannot_be_read")
                                  << QString() << 0;
        QTest::newRow("a link to an endless device") << QByteArray("zero")
                                                     << nie("twojefenkimodel.the_file_cannot_be_read") << QString()
                                                     << 0;
    }
    void tresc()
    {
        QFETCH(QByteArray, plik);
        QFETCH(QString, wskazowka);
        QFETCH(QString, podsumowanie);
        QFETCH(int, kart);
        QVERIFY(przygotuj(plik));
        TwojeReduzWidok strona;
        // Before it is first shown: a progress bar, nothing read.
        QVERIFY(!strona.stan().wynik());
        QCOMPARE(naStronie<QProgressBar>(strona).size(), 1);
        strona.show();
        QVERIFY(strona.stan().wynik());
        QCOMPARE(naStronie<QProgressBar>(strona).size(), 0);
        const auto wsk = naStronie<Wskazowka>(strona);
        if (!wskazowka.isEmpty()) {
            QCOMPARE(wsk.size(), 1);
            QCOMPARE(wsk.first()->ikona(), QStringLiteral("questionmark.circle"));
            QCOMPARE(wsk.first()->tekst(), wskazowka);
        } else {
            QVERIFY(wsk.isEmpty());
        }
        if (!podsumowanie.isEmpty())
            QVERIFY(teksty(strona.kolumna()).contains(podsumowanie));
        QCOMPARE(kartyStrony(strona).size(), kart);
        // The refresh button is there, secondary, whatever the file.
        const auto p = naStronie<PrzyciskZOpisem>(strona);
        QCOMPARE(p.size(), 1);
        QVERIFY(p.first()->opis() == Opis(Opis::odswiezReduz));
        QVERIFY(!p.first()->glowny());
    }

    // The cards: header, rows with their marks, needs.
    void karty()
    {
        QVERIFY(przygotuj(R"({"reduz": [
            {"fenk": "pralka", "nazwa": "pralka", "harness": "claude", "bramy_sesji": [{"nazwa": "g", "stan": "brak"}]},
            {"fenk": "lodowka", "nazwa": "<b>Lodówka</b>"}],
          "potrzeby": [{"fenk": "lodowka", "opis": "sign in", "klik": true},
                       {"fenk": "lodowka", "opis": "wait", "klik": false}]})"));
        TwojeReduzWidok strona;
        strona.show();
        QVERIFY(teksty(strona.kolumna())
                    .contains(L(QStringLiteral("twojefenki.the_file_does_not_say"), TwojeReduz::nieUmiemEtykieta())));
        const auto k = kartyStrony(strona);
        QCOMPARE(k.size(), 2);
        // Sorted by id: lodowka, then pralka.
        QCOMPARE(k[0]->property("id").toString(), QStringLiteral("lodowka"));
        auto* nazwa = k[0]->findChild<QLabel*>(QStringLiteral("nazwa"));
        QCOMPARE(nazwa->text(), QStringLiteral("<b>Lodówka</b>"));
        QCOMPARE(nazwa->textFormat(), Qt::PlainText);
        QCOMPARE(k[0]->findChild<QLabel*>(QStringLiteral("id"))->text(), QStringLiteral("lodowka"));
        // A name equal to the id: no second text in the header.
        QVERIFY(!k[1]->findChild<QLabel*>(QStringLiteral("id")));

        // Needs: a heading and a line each, the triangle in the brand colour
        // also when there is nothing to click.
        const QStringList t0 = teksty(k[0]);
        QVERIFY(t0.contains(t("twojefenki.needs")));
        QVERIFY(!t0.contains(t("twojefenki.needs_nothing_reported")));
        const auto potrzeby = k[0]->findChildren<QWidget*>(QStringLiteral("potrzeba"));
        QCOMPARE(potrzeby.size(), 2);
        QCOMPARE(teksty(potrzeby[0]), QStringList{QStringLiteral("sign in — ") + t("twojefenki.you_need_to_click")});
        QCOMPARE(teksty(potrzeby[1]), QStringList{QStringLiteral("wait — ") + t("twojefenki.nothing_to_click")});
        for (QWidget* p : potrzeby) {
            auto* s = p->findChild<Wyglad::Symbol*>();
            QCOMPARE(s->nazwa(), QStringLiteral("exclamationmark.triangle"));
            QCOMPARE(s->kolor(), Kolor::marka());
        }
        // A unit without needs: the nothing-reported line and no heading.
        const QStringList t1 = teksty(k[1]);
        QVERIFY(t1.contains(t("twojefenki.needs_nothing_reported")));
        QVERIFY(!t1.contains(t("twojefenki.needs")));

        // The rows, each with its mark: works with (ok), session gates
        // (missing), branch and persona (not reported).
        const auto wiersze = k[1]->findChildren<QWidget*>(QStringLiteral("wiersz"));
        QCOMPARE(wiersze.size(), 4);
        const QList<QPair<QString, QColor>> znaki{
            {QStringLiteral("checkmark.circle"), Wyglad::zielony()},
            {QStringLiteral("exclamationmark.triangle"), Kolor::marka()},
            {QStringLiteral("questionmark.circle"), Wyglad::pomaranczowy()},
            {QStringLiteral("questionmark.circle"), Wyglad::pomaranczowy()}};
        for (int i = 0; i < 4; ++i) {
            auto* s = wiersze[i]->findChild<Wyglad::Symbol*>();
            QCOMPARE(s->nazwa(), znaki[i].first);
            QCOMPARE(s->kolor(), znaki[i].second);
            QCOMPARE(wiersze[i]->findChildren<QLabel*>().size(), 2);
        }
        QCOMPARE(teksty(wiersze[0]), (QStringList{t("twojefenkimodel.works_with"), QStringLiteral("Claude")}));
    }

    // Read again on every showing and on the button; a read that finds no
    // file replaces the report.
    void odczytyPonowne()
    {
        QVERIFY(przygotuj(R"({"reduz": [{"fenk": "a"}], "zmierzono": "rano"})"));
        TwojeReduzWidok strona;
        strona.show();
        QCOMPARE(kartyStrony(strona).size(), 1);
        QVERIFY(teksty(strona.kolumna()).contains(L(QStringLiteral("twojefenki.measured"), QStringLiteral("rano"))));

        QVERIFY(QFile::remove(plikStanu()));
        QVERIFY(przygotuj(R"({"reduz": [{"fenk": "a"}, {"fenk": "b"}]})"));
        QCOMPARE(kartyStrony(strona).size(), 1);
        // A window coming back from being minimised does not read again.
        QShowEvent wraca;
        QSpontaneKeyEvent::setSpontaneous(&wraca);
        qApp->notify(&strona, &wraca);   // sendEvent would clear the flag
        QCOMPARE(kartyStrony(strona).size(), 1);
        strona.hide();
        strona.show();
        QCOMPARE(kartyStrony(strona).size(), 2);

        QVERIFY(QFile::remove(plikStanu()));
        naStronie<PrzyciskZOpisem>(strona).first()->przycisk()->click();
        QCOMPARE(kartyStrony(strona).size(), 0);
        const auto wsk = naStronie<Wskazowka>(strona);
        QCOMPARE(wsk.size(), 1);
        QCOMPARE(wsk.first()->tekst(),
                 L(QStringLiteral("twojefenki.there_is_no_status_file"), TwojeReduz::nieUmiemEtykieta(),
                   TwojeReduz::pliki(domTestu()).join(QStringLiteral(", "))));
    }
};

int main(int argc, char** argv)
{
    return pomoc::uruchomWDomu<TestTwojeReduzWidok>(argc, argv);
}

#include "test_twoje_reduz_widok.moc"
