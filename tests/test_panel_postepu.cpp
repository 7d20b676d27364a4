// The progress panel of a link: its window, its stage per event, the text it
// collects, closing, and the ticket name it is titled with.
#include <Napisy.h>
#include <PanelPostepu.h>
#include <platforma/Okna.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using XFenk::Postep;

// Feeds hand-made Postep events to a panel of its own in each test and reads the window, the stage
// label and the text view back. The stage is compared right after an event, while the collected
// text and the scroll position are waited for, as they settle only once the event loop turns. Data
// functions hold the expected results, and the metatype declared here lets a list of events be a
// column.
Q_DECLARE_METATYPE(QList<XFenk::Postep>)

class TestPanelPostepu : public QObject {
    Q_OBJECT

private slots:
    void nazwaKwitu_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("kwit");
        // The # is written %23 because a bare one would start the URL's fragment; o/r%231 has to
        // come back decoded as o/r#1.
        QTest::newRow("decoded") << "x-fenk://sesja?fenk=a&kwit=o/r%231" << "o/r#1";
        QTest::newRow("no query") << "x-fenk://sesja" << "";
        QTest::newRow("no kwit item") << "x-fenk://sesja?fenk=a" << "";
        QTest::newRow("the first of two") << "x-fenk://sesja?kwit=a/b%231&kwit=c/d%232" << "a/b#1";
        // The first item named kwit decides even with no value, so the c/d#2 after it is not a
        // fallback.
        QTest::newRow("first without value") << "x-fenk://sesja?kwit&kwit=c/d%232" << "";
        QTest::newRow("first empty") << "x-fenk://sesja?kwit=&kwit=c/d%232" << "";
        QTest::newRow("name compared exactly") << "x-fenk://sesja?Kwit=a" << "";
        QTest::newRow("any scheme") << "https://x/?kwit=a%20b" << "a b";
        QTest::newRow("not valid") << "x-fenk://se sja?kwit=a" << "";
    }
    void nazwaKwitu()
    {
        QFETCH(QString, link);
        QFETCH(QString, kwit);
        QCOMPARE(PanelPostepu::nazwaKwitu(QUrl(link)), kwit);
    }

    void okno_data()
    {
        QTest::addColumn<QString>("kwit");
        QTest::addColumn<QString>("tytul");
        QTest::newRow("ticket") << "o/r#1" << "o/r#1";
        QTest::newRow("no ticket") << "" << L(QStringLiteral("postep.title"));
    }
    void okno()
    {
        QFETCH(QString, kwit);
        QFETCH(QString, tytul);
        PanelPostepu p(kwit);
        QWidget* w = p.panel();
        QVERIFY(w->isWindow());
        QVERIFY(!w->parent());
        QCOMPARE(w->windowType(), Qt::Tool);
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(w->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(w->size(), QSize(420, 220));
        QCOMPARE(w->windowTitle(), tytul);
        // The numbers fit the 420 by 220 window: 16 + 388 + 16 = 420 across, and down 12 + 20 =
        // 32, a gap of 10, then 42 + 162 = 204 with 16 left below.
        QCOMPARE(p.etap()->geometry(), QRect(16, 12, 388, 20));
        QCOMPARE(p.tekst()->geometry(), QRect(16, 42, 388, 162));
        QCOMPARE(p.etap()->text(), L(QStringLiteral("postep.starting")));
        QCOMPARE(p.etap()->textFormat(), Qt::PlainText);
        QVERIFY(p.tekst()->isReadOnly());
        QCOMPARE(p.tekst()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        p.pokaz();
        QVERIFY(w->isVisible());
        QVERIFY(platforma::Okna::opis(w).jestPanelem);
        QVERIFY(platforma::Okna::naWierzchu(platforma::Okna::zbadaj()));
        // Closed by the user: hidden, not destroyed.
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        // Qt::WA_DeleteOnClose would break this: the same window and its label must stay usable
        // after the user closes it.
        QCOMPARE(p.panel(), w);
        QCOMPARE(p.etap()->text(), L(QStringLiteral("postep.starting")));
    }

    void przyjmij_data()
    {
        QTest::addColumn<QList<Postep>>("zdarzenia");
        QTest::addColumn<QString>("etap");
        QTest::addColumn<QString>("tekst");
        QTest::newRow("kwit: its value not shown")
            << QList<Postep>{Postep::kwit("o/r#1")} << L(QStringLiteral("postep.reading_ticket")) << "";
        // No separator is added between pieces: "a", "b\n", "c", " d" give "ab\nc d", with the one
        // line break that came in the text.
        QTest::newRow("texts appended as received")
            << QList<Postep>{Postep::tekst("a"), Postep::tekst("b\n"), Postep::tekst("c"), Postep::tekst(" d")}
            << L(QStringLiteral("postep.fenk_writing")) << "ab\nc d";
        QTest::newRow("tura") << QList<Postep>{Postep::kwit("k"), Postep::tura()}
                              << L(QStringLiteral("postep.fenk_writing")) << "";
        QTest::newRow("opening") << QList<Postep>{Postep::tekst("t"), Postep::otwieram()}
                                 << L(QStringLiteral("postep.opening")) << "t";
        // The advice goes into the stage line as an argument of its text and leaves the collected
        // text empty.
        QTest::newRow("opening signed out, advice as plain text")
            << QList<Postep>{Postep::otwieram(QStringLiteral("<b>zaloguj</b>"))}
            << L(QStringLiteral("postep.opening_logged_out"), QStringLiteral("<b>zaloguj</b>")) << "";
        QTest::newRow("markup in a text stays text")
            << QList<Postep>{Postep::tekst("<i>x</i> &amp;")} << L(QStringLiteral("postep.fenk_writing"))
            << "<i>x</i> &amp;";
    }
    void przyjmij()
    {
        QFETCH(QList<Postep>, zdarzenia);
        QFETCH(QString, etap);
        QFETCH(QString, tekst);
        PanelPostepu p(QStringLiteral("k"));
        for (const Postep& z : zdarzenia)
            p.przyjmij(z);
        QCOMPARE(p.etap()->text(), etap);
        // The text reaches the view on the next turn of the event loop.
        QTRY_COMPARE(p.tekst()->toPlainText(), tekst);
    }

    void przewijaNaKoniec()
    {
        PanelPostepu p(QStringLiteral("k"));
        p.pokaz();
        for (int i = 0; i < 200; ++i)
            p.przyjmij(Postep::tekst(QStringLiteral("linia %1\n").arg(i)));
        QScrollBar* pasek = p.tekst()->verticalScrollBar();
        // Waiting for a range first matters: in an unfilled view value and maximum are both 0, and
        // the next comparison would pass without any scrolling.
        QTRY_VERIFY(pasek->maximum() > 0);
        QTRY_COMPARE(pasek->value(), pasek->maximum());
        p.koniec(false);
    }

    void koniec_data()
    {
        QTest::addColumn<bool>("zostaw");
        QTest::newRow("closes") << false;
        QTest::newRow("stays") << true;
    }
    void koniec()
    {
        QFETCH(bool, zostaw);
        // The braces are needed, since PanelPostepu p(QString()) would declare a function.
        PanelPostepu p(QString{});
        p.pokaz();
        p.koniec(zostaw);
        QCOMPARE(p.panel()->isVisible(), zostaw);
        p.przyjmij(Postep::tura());  // an event still queued after the close
        // The stage still changes after koniec(false), so closing must leave the label alive for
        // late events.
        QCOMPARE(p.etap()->text(), L(QStringLiteral("postep.fenk_writing")));
    }
};

QTEST_MAIN(TestPanelPostepu)
#include "test_panel_postepu.moc"
