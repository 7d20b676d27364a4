// The service sheet's IDE-fix, to-click and your-fenki panels: each shows its
// page, and a page that owns its state starts afresh when its panel is chosen
// again (the IDE report is gone, the status file is read again).
#include <Brama.h>
#include <DoKliknieciaWidok.h>
#include <Model.h>
#include <NaprawIdeWidok.h>
#include <PrzyciskZOpisem.h>
#include <SerwisArkusz.h>
#include <Powloka.h>
#include <TwojeReduz.h>
#include <TwojeReduzWidok.h>
#include <ZT.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QTemporaryDir* domTestu = nullptr;

QCoro::Task<std::optional<NaprawIde::Raport>> gotowy()
{
    NaprawIde::Raport r;
    r.toolkitJest = true;
    co_return r;
}

int kart(QWidget* strona)
{
    int n = 0;
    for (QWidget* e : qobject_cast<RamaStrony*>(strona)->elementy())
        n += e->objectName() == QLatin1String("fenk");
    return n;
}

} // namespace

class TestStronyArkusza : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ZT::ustawDlaTestow({[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                            []() -> QCoro::Task<bool> { co_return false; }});
        // No to-click script in this bundle: the to-click page's measurement fails at once.
        static QTemporaryDir pakiet;
        QVERIFY(QDir().mkpath(pakiet.path() + QStringLiteral("/X.app/Contents/Resources")));
        platforma::Pakiet::ustawGlowny(pakiet.path() + QStringLiteral("/X.app"));
    }

    void cleanup() { QSettings(QSettings::UserScope, Model::identyfikator()).clear(); }

    void strony()
    {
        const QString plik = TwojeReduz::pliki(domTestu->path()).first();
        QVERIFY(pomoc::zapisz(plik, R"({"reduz": [{"fenk": "a"}]})"));
        Model m;
        m.ustawTransport([](Brama::Zapytanie) -> QCoro::Task<Brama::Odpowiedz> {
            throw Brama::BladSieci(QStringLiteral("brak"));
            co_return Brama::Odpowiedz{};
        });
        Skorupa s;
        s.ustawPanel(Panel::naprawIde);
        SerwisArkusz arkusz(m, s);
        arkusz.show();
        QVERIFY(QTest::qWaitForWindowExposed(&arkusz));

        auto* ide = qobject_cast<NaprawIdeWidok*>(arkusz.strona());
        QVERIFY(ide);
        ide->stan()->zmierz(std::nullopt, [] { return gotowy(); });
        QVERIFY(ide->stan()->raport());

        s.ustawPanel(Panel::twojeReduz);
        auto* twoje = qobject_cast<TwojeReduzWidok*>(arkusz.strona());
        QVERIFY(twoje);
        QVERIFY(twoje->stan().wynik());
        QCOMPARE(kart(twoje), 1);

        s.ustawPanel(Panel::doKlikniecia);
        auto* klik = qobject_cast<DoKliknieciaWidok*>(arkusz.strona());
        QVERIFY(klik);
        QCOMPARE(&klik->stan(), &DoKliknieciaStan::wspolny());
        QTRY_VERIFY_WITH_TIMEOUT(DoKliknieciaStan::wspolny().zmierzono(), 120000);

        // Back to the IDE fix: a fresh page, no report, the check prominent.
        s.ustawPanel(Panel::naprawIde);
        ide = qobject_cast<NaprawIdeWidok*>(arkusz.strona());
        QVERIFY(ide);
        QVERIFY(!ide->stan()->raport());
        QVERIFY(!ide->stan()->mierzy());
        const auto p = ide->findChildren<PrzyciskZOpisem*>();
        QCOMPARE(p.size(), 1);
        QVERIFY(p.first()->glowny());

        // Back to your fenki: the file is read again.
        QVERIFY(QFile::remove(plik));
        QVERIFY(pomoc::zapisz(plik, R"({"reduz": [{"fenk": "a"}, {"fenk": "b"}]})"));
        s.ustawPanel(Panel::twojeReduz);
        twoje = qobject_cast<TwojeReduzWidok*>(arkusz.strona());
        QVERIFY(twoje);
        QCOMPARE(kart(twoje), 2);
        s.ustawPanel(std::nullopt);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dom;
    if (!dom.isValid())
        return 1;
    domTestu = &dom;
    pomoc::ustawDomTestu(dom.path());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestStronyArkusza t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_strony_arkusza.moc"
