// The application speaks one language everywhere: with REDUZ_JEZYK asking for
// Polish on a desktop that prefers English, the text tables and the language
// handed to the scripts and the help file (PL) agree.
#include "Napisy.h"
#include "Smak.h"

#include <platforma/Jezyki.h>

#include <QtTest>

class TestJezykAplikacji : public QObject {
    Q_OBJECT
private slots:
    void jedenJezyk()
    {
        platforma::Jezyki::ustawDlaTestow(QStringList{QStringLiteral("en-GB")});
        QCOMPARE(Napisy::jezyk(), QStringLiteral("pl"));
        QVERIFY(PL());
    }
};

int main(int argc, char** argv)
{
    qputenv("REDUZ_JEZYK", "pl");
    QCoreApplication a(argc, argv);
    TestJezykAplikacji t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_jezyk_aplikacji.moc"
