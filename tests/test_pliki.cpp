// Reading an open descriptor to its end within a bound: the bytes up to the
// bound, nothing past it or on a read error, the descriptor left open. The
// lock of a file: taken when free, not while another holds it, free again
// once its holder goes, never through a link.
#include <platforma/Pliki.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestPliki : public QObject {
    Q_OBJECT

private slots:
    void czytajDoKonca_data()
    {
        QTest::addColumn<int>("rozmiar");
        QTest::addColumn<qint64>("najwiecej");
        QTest::addColumn<bool>("przeczytane");
        QTest::newRow("empty") << 0 << qint64(10) << true;
        QTest::newRow("under the bound") << 9 << qint64(10) << true;
        QTest::newRow("at the bound") << 10 << qint64(10) << true;
        QTest::newRow("one past the bound") << 11 << qint64(10) << false;
        // More than one read's worth, so the bound is met across reads.
        QTest::newRow("several reads, at the bound") << 40000 << qint64(40000) << true;
        QTest::newRow("several reads, one past the bound") << 40001 << qint64(40000) << false;
    }

    void czytajDoKonca()
    {
        QFETCH(int, rozmiar);
        QFETCH(qint64, najwiecej);
        QFETCH(bool, przeczytane);
        QByteArray dane(rozmiar, '\0');
        for (int i = 0; i < rozmiar; ++i)
            dane[i] = char('a' + i % 26);
        int rura[2];
        QCOMPARE(::pipe2(rura, O_CLOEXEC), 0);
        QCOMPARE(::write(rura[1], dane.constData(), size_t(dane.size())), ssize_t(dane.size()));
        ::close(rura[1]);
        const auto wynik = platforma::Pliki::czytajDoKonca(rura[0], najwiecej);
        QCOMPARE(::fcntl(rura[0], F_GETFD) >= 0, true);   // still open
        ::close(rura[0]);
        QCOMPARE(wynik.has_value(), przeczytane);
        if (przeczytane)
            QCOMPARE(*wynik, dane);
    }

    void bladOdczytu()
    {
        int rura[2];
        QCOMPARE(::pipe2(rura, O_CLOEXEC), 0);
        // The write end cannot be read.
        QVERIFY(!platforma::Pliki::czytajDoKonca(rura[1], 10).has_value());
        ::close(rura[0]);
        ::close(rura[1]);
    }

    void zamek()
    {
        QTemporaryDir dom;
        QVERIFY(dom.isValid());
        const QString plik = dom.filePath(QStringLiteral("zamek"));
        {
            const platforma::Pliki::Zamek pierwszy(plik, 0, 10);
            QVERIFY(pierwszy.trzymany());
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(plik).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
            const platforma::Pliki::Zamek drugi(plik, 0, 10);
            QVERIFY(!drugi.trzymany());
        }
        const platforma::Pliki::Zamek potem(plik, 0, 10);
        QVERIFY(potem.trzymany());
    }

    void zamekNiePrzezLink()
    {
        QTemporaryDir dom;
        QVERIFY(dom.isValid());
        const QString cel = dom.filePath(QStringLiteral("cel"));
        const QString link = dom.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(cel, link));
        const platforma::Pliki::Zamek z(link, 0, 10);
        QVERIFY(!z.trzymany());
        QVERIFY(!QFile::exists(cel));
    }
};

QTEST_GUILESS_MAIN(TestPliki)
#include "test_pliki.moc"
