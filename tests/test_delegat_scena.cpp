// The scene a launch builds: its window shows unless the copy was started in
// the background or by a link; a hidden window comes to the front through the
// reopen rule, as the activation message of a later copy runs it.
#include <Delegat.h>
#include <ReduzApp.h>
#include <pomoc/Pomoc.h>

#include <platforma/Pakiet.h>

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestDelegatScena : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        pomoc::ustawDomTestu(tmp.path());
        const QString pakiet = pomoc::pakietZeSmakiem(tmp.path() + QStringLiteral("/app"), pomoc::smakStandin());
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
    }

    void okno_data()
    {
        QTest::addColumn<QStringList>("argumenty");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("widoczne");
        QTest::newRow("plain start") << QStringList{"Reduz"} << QString() << true;
        QTest::newRow("in the background") << QStringList{"Reduz", "--start-w-tle"} << QString() << false;
        QTest::newRow("started by a link") << QStringList{"Reduz"} << "x-fenk://sesja?fenk=alfa" << false;
    }
    void okno()
    {
        QFETCH(QStringList, argumenty);
        QFETCH(QString, link);
        QFETCH(bool, widoczne);
        Delegat d(argumenty);
        if (!link.isEmpty()) {
            // Before the launch finishes a link only waits.
            d.ustepujeDo = platforma::Kopie::Kopia{};
            d.zdarzenieURL(link);
            d.ustepujeDo.reset();
        }
        QCOMPARE(d.oknoUkryte(), !widoczne);
        ReduzApp scena(d, d.oknoUkryte());
        QVERIFY(scena.maOkno());
        QCOMPARE(scena.okno().isVisible(), widoczne);
        // The reopen rule brings a hidden window back and leaves a shown one.
        QVERIFY(d.applicationShouldHandleReopen(widoczne));
        QVERIFY(scena.okno().isVisible());
    }
};

int main(int argc, char** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication a(argc, argv);
    TestDelegatScena t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_delegat_scena.moc"
