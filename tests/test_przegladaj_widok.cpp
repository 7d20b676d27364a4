// Which layer the browser area lays over the page.
#include "PrzegladajWidok.h"

#include <QtTest>

using W = PrzegladajWidok::Warstwa;
// QtTest keeps the cells of a data table as metatype values, so the enum is registered for the W
// column and for the QFETCH that reads it back.
Q_DECLARE_METATYPE(PrzegladajWidok::Warstwa)

class TestPrzegladajWidok : public QObject {
    Q_OBJECT
private slots:
    // The rows fix a strict precedence: ponizej beats blad, blad beats obcy, obcy beats laduje,
    // and four false flags give brak. So true, true, true, false still gives aktualizacja.
    void warstwa_data()
    {
        QTest::addColumn<bool>("ponizej");
        QTest::addColumn<bool>("blad");
        QTest::addColumn<bool>("obcy");
        QTest::addColumn<bool>("laduje");
        QTest::addColumn<W>("warstwa");

        QTest::newRow("poniżej minimum, nic") << true << false << false << true << W::aktualizacja;
        QTest::newRow("poniżej minimum wygrywa z błędem") << true << true << true << false << W::aktualizacja;
        QTest::newRow("obcy adres") << false << false << true << false << W::obcyAdres;
        QTest::newRow("obcy adres w trakcie ładowania") << false << false << true << true << W::obcyAdres;
        QTest::newRow("błąd nad obcym adresem") << false << true << true << false << W::blad;
        // Repeats the flags of the loading row above on purpose: the function takes four flags and
        // no earlier layer, so clearing an error needs no special handling.
        QTest::newRow("obcy wraca po usunięciu błędu") << false << false << true << true << W::obcyAdres;
        QTest::newRow("błąd") << false << true << false << false << W::blad;
        QTest::newRow("błąd w trakcie ładowania") << false << true << false << true << W::blad;
        QTest::newRow("ładowanie") << false << false << false << true << W::postep;
        QTest::newRow("sama strona") << false << false << false << false << W::brak;
    }
    void warstwa()
    {
        QFETCH(bool, ponizej);
        QFETCH(bool, blad);
        QFETCH(bool, obcy);
        QFETCH(bool, laduje);
        QFETCH(W, warstwa);
        QCOMPARE(PrzegladajWidok::warstwa(ponizej, blad, obcy, laduje), warstwa);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPrzegladajWidok)
#include "test_przegladaj_widok.moc"
