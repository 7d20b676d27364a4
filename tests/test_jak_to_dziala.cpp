// The how-it-works page over small help files put into a stand-in bundle:
// which blocks it shows and in what order, the hint without a readable file,
// plain text at full height, the centred column, and the scroll to the
// chosen topic (at once on the first show, animated on a change, none for
// the same topic or for none).
#include "JakToDziala.h"
#include "Napisy.h"
#include "Powloka.h"
#include "Temat.h"
#include "Wskazowka.h"

#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/WlasnyDom.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One entry in both languages, so the page reads the same whatever the system's.
QJsonObject wpis(const QString& tytul, const QString& tresc)
{
    const QJsonObject j{{"tytul", tytul}, {"tresc", tresc}};
    return QJsonObject{{"pl", j}, {"en", j}};
}

// A text of n lines, long enough that every block can come to the top.
QString dlugi(const QString& temat, int n = 60)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("%1, linia %2.").arg(temat).arg(i);
    return l.join(u'\n');
}

// Every topic, each with a long text.
QByteArray wszystkieDlugie()
{
    QJsonObject o;
    for (const Temat t : Temat::wszystkie())
        o.insert(t.id(), wpis(QStringLiteral("Tytuł ") + t.id(), dlugi(t.id())));
    return QJsonDocument(o).toJson();
}

QList<Temat> tematy(const QStringList& idy)
{
    QList<Temat> w;
    for (const QString& id : idy)
        w << *Temat::zSurowej(id);
    return w;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<Temat>)

class TestJakToDziala : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString pakiet;

    // The help file of the stand-in bundle: the bytes, or none for no file.
    void ustawPlik(const std::optional<QByteArray>& dane)
    {
        const QString plik = pakiet + QStringLiteral("/Contents/Resources/tresci/jak-to-dziala.json");
        QFile::remove(plik);
        QDir().mkpath(pakiet + QStringLiteral("/Contents/Resources/tresci"));
        if (dane)
            QVERIFY(pomoc::zapisz(plik, *dane));
    }

    static void pokaz(JakToDziala& j, QSize rozmiar = {800, 600})
    {
        j.resize(rozmiar);
        j.show();
        QVERIFY(QTest::qWaitForWindowExposed(&j));
    }

    static int wartosc(const JakToDziala& j) { return j.verticalScrollBar()->value(); }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // The texts are read before the bundle changes.
        QVERIFY(!L(QStringLiteral("powloka.how_it_works")).isEmpty());
        pakiet = tmp.path() + QStringLiteral("/Reduz.app");
        platforma::Pakiet::ustawGlowny(pakiet);
    }

    void cleanupTestCase() { platforma::Pakiet::ustawGlowny({}); }

    // ---- What the page shows for a help file

    void bloki_data()
    {
        QTest::addColumn<QVariant>("plik");           // invalid: no file
        QTest::addColumn<QStringList>("zTresci");     // topics shown from the file
        QTest::addColumn<bool>("wskazowka");

        QJsonObject czesc;
        // In another order than the page's, one entry without its language.
        czesc.insert(QStringLiteral("aktualizacje"), wpis(QStringLiteral("O aktualizacjach"), QStringLiteral("a")));
        czesc.insert(QStringLiteral("nie-mierzymy"), wpis(QStringLiteral("Czego nie mierzymy"), QStringLiteral("b")));
        czesc.insert(QStringLiteral("sesja"), wpis(QStringLiteral("Sesja"), QStringLiteral("c")));
        czesc.insert(QStringLiteral("ide"), QJsonObject{{"de", QJsonObject{{"tytul", "x"}, {"tresc", "y"}}}});
        czesc.insert(QStringLiteral("nieznany"), wpis(QStringLiteral("?"), QStringLiteral("?")));
        QTest::newRow("część tematów, inny porządek")
            << QVariant(QJsonDocument(czesc).toJson()) << QStringList{"sesja", "nie-mierzymy", "aktualizacje"}
            << false;
        QTest::newRow("pusty obiekt: same id") << QVariant(QByteArray("{}")) << QStringList() << false;
        QTest::newRow("brak pliku") << QVariant() << QStringList() << true;
        QTest::newRow("nie JSON") << QVariant(QByteArray("{\"sesja\": ")) << QStringList() << true;
        QTest::newRow("tablica zamiast obiektu") << QVariant(QByteArray("[{}]")) << QStringList() << true;
    }

    void bloki()
    {
        QFETCH(QVariant, plik);
        QFETCH(QStringList, zTresci);
        QFETCH(bool, wskazowka);
        ustawPlik(plik.isValid() ? std::optional<QByteArray>(plik.toByteArray()) : std::nullopt);

        JakToDziala j(std::nullopt);
        pokaz(j);
        QCOMPARE(j.tytul()->text(), L(QStringLiteral("powloka.how_it_works")));
        if (wskazowka) {
            // The hint alone: no block of any topic.
            QVERIFY(j.brakPliku() && j.brakPliku()->isVisible());
            QCOMPARE(j.brakPliku()->tekst(), L(QStringLiteral("powloka.the_content_file_is_missing")));
            QCOMPARE(j.brakPliku()->ikona(), QStringLiteral("exclamationmark.triangle"));
            for (const Temat t : Temat::wszystkie())
                QVERIFY(!j.blok(t));
            QVERIFY(j.findChildren<QLabel*>(QStringLiteral("jaktodziala.blok.tytul")).isEmpty());
            return;
        }
        QVERIFY(!j.brakPliku());
        // Every topic, in the page's order, top to bottom.
        int poprzedni = -1;
        for (const Temat t : Temat::wszystkie()) {
            QVERIFY2(j.blok(t), qPrintable(t.id()));
            const int y = *j.celPrzewiniecia(t);
            QVERIFY2(y > poprzedni, qPrintable(t.id()));
            poprzedni = y;
            if (zTresci.contains(t.id())) {
                QVERIFY(j.tytulBloku(t)->text() != t.id());
                QVERIFY(j.trescBloku(t)->text() != L(QStringLiteral("powloka.this_topic_is_missing_from")));
            } else {
                QCOMPARE(j.tytulBloku(t)->text(), t.id());
                QCOMPARE(j.trescBloku(t)->text(), L(QStringLiteral("powloka.this_topic_is_missing_from")));
            }
        }
        if (zTresci.contains(QStringLiteral("nie-mierzymy"))) {
            QCOMPARE(j.tytulBloku(Temat::nieMierzymy)->text(), QStringLiteral("Czego nie mierzymy"));
            QCOMPARE(j.trescBloku(Temat::nieMierzymy)->text(), QStringLiteral("b"));
        }
    }

    // Markup in a help text is shown as it is written.
    void zwyklyTekst()
    {
        const QString znaczniki = QStringLiteral("<b>gruby</b> & <a href=\"x\">link</a>");
        ustawPlik(QJsonDocument(QJsonObject{{"sesja", wpis(znaczniki, znaczniki)}}).toJson());
        JakToDziala j(std::nullopt);
        pokaz(j);
        for (QLabel* l : {j.tytulBloku(Temat::sesja), j.trescBloku(Temat::sesja)}) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            QCOMPARE(l->text(), znaczniki);
        }
    }

    // A very long text shows whole: the label is as tall as its wrapped
    // text at its width, and the page scrolls to reach its end.
    void dlugiTekst()
    {
        QStringList slowa;
        for (int i = 0; i < 3000; ++i)
            slowa << QStringLiteral("słowo%1").arg(i);
        const QString tekst = slowa.join(u' ');
        ustawPlik(QJsonDocument(QJsonObject{{"pomoc", wpis(QStringLiteral("Długi"), tekst)}}).toJson());
        JakToDziala j(std::nullopt);
        pokaz(j);
        QLabel* l = j.trescBloku(Temat::pomoc);
        QTRY_VERIFY(l->height() >= l->heightForWidth(l->width()));
        QCOMPARE(l->text(), tekst);
        QVERIFY(l->height() > j.viewport()->height());
        QVERIFY(j.verticalScrollBar()->maximum() > 0);
        // The last line lies inside the page: scrolled to the end, the label's bottom shows.
        j.verticalScrollBar()->setValue(j.verticalScrollBar()->maximum());
        const int dol = l->mapTo(j.viewport(), QPoint(0, l->height())).y();
        QVERIFY2(dol <= j.viewport()->height(), qPrintable(QString::number(dol)));
    }

    // The column is at most 720 wide and centred; on a narrow page it takes the width.
    void kolumna_data()
    {
        QTest::addColumn<int>("szerokosc");
        QTest::newRow("szeroka") << 1600;
        QTest::newRow("akurat") << 760;
        QTest::newRow("wąska") << 500;
    }

    void kolumna()
    {
        QFETCH(int, szerokosc);
        ustawPlik(wszystkieDlugie());
        JakToDziala j(std::nullopt);
        pokaz(j, {szerokosc, 600});
        const int strona = j.viewport()->width();
        QTRY_COMPARE(j.kolumna()->width(), qMin(strona, int(JakToDziala::maksSzerokosc)));
        const int lewa = j.kolumna()->mapTo(j.widget(), QPoint(0, 0)).x();
        const int prawa = strona - lewa - j.kolumna()->width();
        QVERIFY2(qAbs(lewa - prawa) <= 1, qPrintable(QStringLiteral("%1 %2").arg(lewa).arg(prawa)));
        // The blocks stand inside the column's padding.
        const QWidget* b = j.blok(Temat::sesja);
        QCOMPARE(b->mapTo(j.kolumna(), QPoint(0, 0)).x(), int(JakToDziala::margines));
    }

    // ---- Scrolling, through the shell's topic

    void przewijanie_data()
    {
        QTest::addColumn<QVariant>("poczatek");   // the topic on opening; invalid: none
        QTest::addColumn<QVariant>("potem");      // then; invalid: none
        QTest::addColumn<bool>("ruch");           // whether the change scrolls

        QTest::newRow("otwarta na temacie, potem inny") << QVariant("ide") << QVariant("aktualizacje") << true;
        QTest::newRow("otwarta na ostatnim, potem pierwszy") << QVariant("pomoc") << QVariant("sesja") << true;
        QTest::newRow("bez tematu, potem temat") << QVariant() << QVariant("nie-mierzymy") << true;
        QTest::newRow("ten sam temat jeszcze raz") << QVariant("link") << QVariant("link") << false;
        QTest::newRow("temat, potem żaden") << QVariant("sprzatanie") << QVariant() << false;
    }

    void przewijanie()
    {
        QFETCH(QVariant, poczatek);
        QFETCH(QVariant, potem);
        QFETCH(bool, ruch);
        ustawPlik(wszystkieDlugie());
        const auto temat = [](const QVariant& v) {
            return v.isValid() ? Temat::zSurowej(v.toString()) : std::nullopt;
        };

        Skorupa s;
        s.ustawTemat(temat(poczatek));
        std::unique_ptr<JakToDziala> j(JakToDziala::dlaSkorupy(s));
        QCOMPARE(wartosc(*j), 0);   // nothing moves before the page is laid out
        pokaz(*j);
        if (const auto t = temat(poczatek)) {
            // At once: the block's top at the view's top, without an animation.
            const int cel = *j->celPrzewiniecia(*t);
            QVERIFY(cel > 0 || *t == Temat(Temat::sesja));
            QTRY_COMPARE(wartosc(*j), cel);
            QVERIFY(!j->animacja());
            const QWidget* b = j->blok(*t);
            QCOMPARE(b->mapTo(j->viewport(), QPoint(0, 0)).y(), 0);
        } else {
            QTest::qWait(20);
            QCOMPARE(wartosc(*j), 0);
        }

        // From a known place, so that a scroll that should not happen shows.
        j->verticalScrollBar()->setValue(123);
        if (const auto t = temat(potem))
            s.pokazTemat(*t);
        else
            s.ustawTemat(std::nullopt);
        QCOMPARE(j->wybrany(), temat(potem));
        if (!ruch) {
            QVERIFY(!j->animacja() || j->animacja()->state() != QAbstractAnimation::Running);
            QTest::qWait(50);
            QCOMPARE(wartosc(*j), 123);
            return;
        }
        QVERIFY(j->animacja() && j->animacja()->state() == QAbstractAnimation::Running);
        const int cel = *j->celPrzewiniecia(*temat(potem));
        QTRY_COMPARE(wartosc(*j), cel);
        QCOMPARE(j->blok(*temat(potem))->mapTo(j->viewport(), QPoint(0, 0)).y(), 0);
    }

    // Without help texts a chosen topic finds no block and nothing moves.
    void przewijanieBezTresci()
    {
        ustawPlik(std::nullopt);
        JakToDziala j(Temat::ide);
        pokaz(j);
        j.ustawWybrany(Temat::link);
        QTest::qWait(20);
        QCOMPARE(wartosc(j), 0);
        QVERIFY(!j.animacja());
    }
};

int main(int argc, char** argv)
{
    return pomoc::uruchomWDomu<TestJakToDziala>(argc, argv);
}

#include "test_jak_to_dziala.moc"
