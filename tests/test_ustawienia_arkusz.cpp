// The settings page in the service sheet: the settings panel shows it, a page
// shown again after switching away starts afresh (the clean-up idle, the
// operator fields empty), and at the sheet's smallest size a long reason of
// the failed update check keeps its full height.
#include <AdresOperatoraWidok.h>
#include <Brama.h>
#include <Model.h>
#include <Napisy.h>
#include <Powloka.h>
#include <SerwisArkusz.h>
#include <Silnik.h>
#include <SprzatanieWidok.h>
#include <UstawieniaWidok.h>
#include <ZT.h>
#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>


namespace {

const Fenk pralka{QStringLiteral("pralka"), QStringLiteral("Pralka"), std::nullopt, std::nullopt};

} // namespace

class TestUstawieniaArkusz : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    struct Arkusz {
        Model model;
        Skorupa skorupa;
        std::unique_ptr<SerwisArkusz> arkusz;
        Arkusz()
        {
            model.ustawTransport([](Brama::Zapytanie) -> QCoro::Task<Brama::Odpowiedz> {
                throw Brama::BladSieci(QStringLiteral("brak"));
                co_return Brama::Odpowiedz{};
            });
            model.ustawReduz({pralka});
            skorupa.ustawPanel(Panel::ustawienia);
            arkusz = std::make_unique<SerwisArkusz>(model, skorupa);
        }
        ~Arkusz()
        {
            const bool koniec = QTest::qWaitFor([] { return Silnik::Trwajace::ile() == 0; }, 30000);
            Q_UNUSED(koniec);
        }
        UstawieniaWidok* strona() const { return qobject_cast<UstawieniaWidok*>(arkusz->strona()); }
    };

private slots:
    void initTestCase()
    {
        qputenv("REDUZ_JEZYK", "en");
        QVERIFY(tmp.isValid());
        pomoc::ustawDomTestu(tmp.path() + QStringLiteral("/dom"));
        pomoc::bezSesji();
        // A bundle without scripts: the target read and the scan fail at once.
        QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/X.app/Contents/Resources")));
        platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
    }

    void cleanupTestCase() { platforma::Pakiet::ustawGlowny({}); }

    void panelUstawien()
    {
        Arkusz a;
        a.arkusz->show();
        QVERIFY(QTest::qWaitForWindowExposed(a.arkusz.get()));
        UstawieniaWidok* u = a.strona();
        QVERIFY(u);
        QVERIFY(u->isVisible());
        QCOMPARE(a.arkusz->pokazany(), Panel::ustawienia);

        // Change both sections' state: a scan (it fails here) and a typed address.
        auto* sprzatanie = u->findChild<SprzatanieWidok*>();
        auto* adres = u->findChild<AdresOperatoraWidok*>();
        QVERIFY(sprzatanie && adres);
        sprzatanie->stan()->przejrzyj();
        QTRY_COMPARE_WITH_TIMEOUT(sprzatanie->stan()->faza().rodzaj, SprzatanieStan::Faza::Rodzaj::blad, 30000);
        adres->poleAdresu()->setFocus();
        QTest::keyClicks(adres->poleAdresu(), QStringLiteral("ola@firma.test"));
        QCOMPARE(adres->stan()->adres, QStringLiteral("ola@firma.test"));
        // Return in the field keeps the sheet open and the text.
        QTest::keyClick(adres->poleAdresu(), Qt::Key_Return);
        QVERIFY(a.arkusz->isVisible());
        QCOMPARE(adres->poleAdresu()->text(), QStringLiteral("ola@firma.test"));

        // Away and back: a new page, both sections afresh.
        QPointer<UstawieniaWidok> stara(u);
        a.skorupa.ustawPanel(Panel::jakToDziala);
        QTRY_VERIFY(a.arkusz->pokazany() == Panel::jakToDziala);
        a.skorupa.ustawPanel(Panel::ustawienia);
        QTRY_VERIFY(a.strona() && a.strona() != stara.data());
        u = a.strona();
        QCOMPARE(u->findChild<SprzatanieWidok*>()->stan()->faza(), SprzatanieStan::Faza::spoczynek());
        auto* nowy = u->findChild<AdresOperatoraWidok*>();
        QCOMPARE(nowy->stan()->adres, QString());
        QCOMPARE(nowy->poleAdresu()->text(), QString());
        QCOMPARE(nowy->stan()->komunikat, QString());
        QCOMPARE(nowy->stan()->fenk, QStringLiteral("pralka"));
    }

    void dlugiPowodWNajmniejszymArkuszu()
    {
        Arkusz a;
        const QString dlugi =
            QString(QStringLiteral("the download host answered with something that is not a version description; "))
                .repeated(10);
        a.skorupa.ustawNiemozliwoSprawdzic(dlugi);
        a.arkusz->resize(SerwisArkusz::minSzerokosc, SerwisArkusz::minWysokosc);
        a.arkusz->show();
        QVERIFY(QTest::qWaitForWindowExposed(a.arkusz.get()));
        QCOMPARE(a.arkusz->width(), SerwisArkusz::minSzerokosc);
        UstawieniaWidok* u = a.strona();
        QVERIFY(u);
        QLabel* powod = u->wersja()->findChild<QLabel*>(QStringLiteral("niemozliwoSprawdzic"));
        QVERIFY(powod);
        QCOMPARE(powod->text(), L(QStringLiteral("ustawienia.i_cannot_check_for_updates"), dlugi));
        QTRY_VERIFY(powod->width() > 0 && powod->height() >= powod->heightForWidth(powod->width()));
        QVERIFY(powod->height() > 3 * powod->fontMetrics().height());
        // The page scrolls down to it: it lies wholly inside the scrolled content.
        auto* przewijanie = u->findChild<QScrollArea*>();
        QVERIFY(przewijanie->verticalScrollBar()->maximum() > 0);
        const QPoint dol = powod->mapTo(przewijanie->widget(), QPoint(0, powod->height()));
        QVERIFY(dol.y() <= przewijanie->widget()->height());
    }
};

int main(int argc, char** argv)
{
    return pomoc::uruchomZPrzegladarka<TestUstawieniaArkusz>(argc, argv);
}
#include "test_ustawienia_arkusz.moc"
