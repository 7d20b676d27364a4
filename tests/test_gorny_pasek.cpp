// The top bar on screen (Xvfb) against the real shared web profile and the
// stand-in gate and access service: the session light after a sign-in and a
// sign-out, the folding of measurement requests, the brand warning, the
// layout, the popover's opening and closing with real pointer events, and the
// service button.
#include "DoKliknieciaStan.h"
#include "GornyPasek.h"
#include "Kolor.h"
#include "Kropka.h"
#include "Marka.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "ObserwatorCiastek.h"
#include "Panel.h"
#include "Powloka.h"
#include "ProfilWeb.h"
#include "Smak.h"
#include "StanSesji.h"
#include "TenKomputerWidok.h"
#include "ZT.h"
#include "ZnakApki.h"

#include <platforma/Pakiet.h>
#include <pomoc/Atrapy.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>
#include <pomoc/Standin.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QVBoxLayout>
#include <QtTest>
#include <QCoro/QCoroSignal>
#include <memory>

Q_DECLARE_METATYPE(std::optional<Panel>)

namespace {

bool uruchom(const QString& program, const QStringList& argumenty)
{
    QProcess p;
    p.start(program, argumenty);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A real pointer click at a point of the screen (the popup's own handling runs).
bool kliknijNaEkranie(const QPoint& p)
{
    return uruchom(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()),
                                                QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Lets the double-click time of the last press pass.
void poDwukliku()
{
    QTest::qWait(QApplication::doubleClickInterval() + 100);
}

QPoint srodek(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

// A to-click state that never measures by itself.
DoKliknieciaStan* stanKlikniec()
{
    return new DoKliknieciaStan([]() -> QCoro::Task<std::optional<DoKlikniecia::Lista>> { co_return std::nullopt; });
}

} // namespace

class TestGornyPasek : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    std::unique_ptr<pomoc::Standin> standin;

    // Token checks through a fake: counted, and held while the valve is closed.
    int sprawdzenia = 0;
    pomoc::Zawor zawor;
    std::optional<QString> tokenAtrapy;

    void atrapaTokenu()
    {
        sprawdzenia = 0;
        ZT::ustawDlaTestow({[this]() -> QCoro::Task<std::optional<QString>> {
                                ++sprawdzenia;
                                if (zawor.zamkniety)
                                    co_await qCoro(&zawor, &pomoc::Zawor::otwarty);
                                co_return tokenAtrapy;
                            },
                            {}});
    }

    struct Pasek {
        Skorupa skorupa;
        std::unique_ptr<DoKliknieciaStan> klikniecia{stanKlikniec()};
        std::unique_ptr<QWidget> okno = std::make_unique<QWidget>();
        GornyPasek* pasek = nullptr;
    };

    std::unique_ptr<Pasek> pokaz()
    {
        auto p = std::make_unique<Pasek>();
        p->pasek = new GornyPasek(p->skorupa, p->okno.get(), p->klikniecia.get());
        auto* u = new QVBoxLayout(p->okno.get());
        u->setContentsMargins(0, 0, 0, 0);
        u->addWidget(p->pasek);
        u->addStretch(1);
        p->okno->resize(900, 300);
        p->okno->move(60, 60);
        p->okno->show();
        if (!QTest::qWaitForWindowExposed(p->okno.get()))
            return nullptr;
        // Above the windows of tests running beside this one: the presses
        // below land on the screen.
        p->okno->raise();
        p->okno->activateWindow();
        QTest::qWaitForWindowActive(p->okno.get());
        return p;
    }

    static bool wSklepie(const QByteArray& nazwa, const QString& domena)
    {
        for (const QNetworkCookie& c : ProfilWeb::lustro().ciastka())
            if (c.name() == nazwa && c.domain() == domena)
                return true;
        return false;
    }

    // Signs in as a user does, from the access service's form.
    bool zaloguj() { return pomoc::zaloguj(ZT::hostBramki()); }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        standin = pomoc::standinZaufany(tmp.path());
        QVERIFY(standin);
        const QString pakiet = pomoc::pakietZeSmakiem(tmp.path() + "/app", pomoc::smakStandin());
        QVERIFY(!pakiet.isEmpty());
        platforma::Pakiet::ustawGlowny(pakiet);
        QCOMPARE(ZT::hostBramki(), QStringLiteral("brama.reduz.test"));
        QVERIFY(qEnvironmentVariableIsSet("DISPLAY"));
        QCoro::waitFor(ProfilWeb::gotowy());
        QVERIFY(ProfilWeb::lustro().gotowe());
    }

    void cleanup()
    {
        // A held check ends before the fake it runs in goes.
        zawor.otworz();
        QCoreApplication::processEvents();
        ZT::ustawDlaTestow({});
        MarkaStan::wspolny().ustaw(Marka::Stan::kanon());
    }

    void cleanupTestCase() { standin.reset(); }

    // A sign-in sets the access cookie and the session light turns green;
    // the sign-out removes it and the light turns orange, with nothing else
    // done: the cookie store's changes alone make the bar measure.
    void sesjaZaCiastkiem()
    {
        ProfilWeb::wspolny()->cookieStore()->deleteAllCookies();
        QVERIFY(QTest::qWaitFor([] { return ProfilWeb::lustro().ciastka().isEmpty(); }, 10000));
        auto p = pokaz();
        QVERIFY(p);
        GornyPasek& b = *p->pasek;
        QTRY_COMPARE_WITH_TIMEOUT(b.sesja().maToken(), std::optional<bool>(false), 10000);
        QCOMPARE(b.swiatla().sesja, TenKomputer::Stan::ruch);
        QCOMPARE(b.kropka()->stan(), TenKomputer::Stan::ruch);
        QSignalSpy zmiany(&b.ciastka(), &ObserwatorCiastek::zmianaChanged);

        QVERIFY(zaloguj());
        QVERIFY(QTest::qWaitFor([] { return wSklepie("CF_Authorization", ZT::hostBramki()); }, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(b.swiatla().sesja, TenKomputer::Stan::ok, 10000);
        QVERIFY(zmiany.count() > 0);
        QCOMPARE(b.zbiorczy(), TenKomputer::Stan::nieWiem);   // the other lights are not measured

        QCoro::waitFor(ZT::wyloguj());
        QVERIFY(!wSklepie("CF_Authorization", ZT::hostBramki()));
        QTRY_COMPARE_WITH_TIMEOUT(b.swiatla().sesja, TenKomputer::Stan::ruch, 10000);
        QCOMPARE(b.kropka()->stan(), TenKomputer::Stan::ruch);
    }

    // Before the first check ends the session light is unknown, so the
    // summary is grey unless another light is orange; an open popover follows
    // the check's end.
    void przedPomiarem()
    {
        atrapaTokenu();
        zawor.zamkniety = true;
        tokenAtrapy = QStringLiteral("t");
        auto p = pokaz();
        QVERIFY(p);
        GornyPasek& b = *p->pasek;
        QTRY_VERIFY(b.sesja().mierzy());
        QCOMPARE(b.sesja().maToken(), std::optional<bool>());
        QCOMPARE(b.swiatla().sesja, TenKomputer::Stan::nieWiem);
        QCOMPARE(b.kropka()->stan(), TenKomputer::Stan::nieWiem);
        QCOMPARE(b.kropka()->accessibleName(), L("powloka.state_unknown"));
        QCOMPARE(b.tenKomputer()->accessibleDescription(), L("powloka.state_unknown"));

        b.ustawPopover(true);
        QVERIFY(b.tenKomputerWidok());
        auto sesja = [&b] { return b.tenKomputerWidok()->wiersze().value(0); };
        QCOMPARE(sesja().kropka->stan(), TenKomputer::Stan::nieWiem);
        QCOMPARE(sesja().opis->text(), L("powloka.not_checked_yet"));
        QVERIFY(!sesja().otworz);

        p->skorupa.ustawNowaWersja(OpisWersji{QStringLiteral("1.60"), 60, 0, QStringLiteral("Reduz.zip"), {}});
        QCOMPARE(b.kropka()->stan(), TenKomputer::Stan::ruch);
        QCOMPARE(b.tenKomputer()->accessibleDescription(), L("powloka.state_action"));
        QCOMPARE(b.tenKomputerWidok()->wiersze().value(3).opis->text(), L("powloka.reduz_is_available", "1.60"));

        zawor.otworz();
        QTRY_COMPARE(b.swiatla().sesja, TenKomputer::Stan::ok);
        QCOMPARE(sesja().kropka->stan(), TenKomputer::Stan::ok);
        QCOMPARE(sesja().opis->text(), L("powloka.signed_in"));
        QTRY_VERIFY(b.tenKomputerWidok()->isVisible());
        QVERIFY(b.okienko()->isVisible());
        b.ustawPopover(false);
    }

    // The bar may go while a check runs: the check keeps the measurement it
    // reports to until it ends.
    void pasekZnikaPodczasPomiaru()
    {
        atrapaTokenu();
        zawor.zamkniety = true;
        auto p = pokaz();
        QVERIFY(p);
        QTRY_VERIFY(p->pasek->sesja().mierzy());
        QPointer<StanSesji> s(&p->pasek->sesja());
        p.reset();
        QVERIFY(!s.isNull());
        zawor.otworz();
        QTRY_VERIFY(s.isNull());
    }

    // Requests that come while a check runs, alone or together, give exactly
    // one more check after it; none gives none.
    void jednoPonowienie_data()
    {
        QTest::addColumn<bool>("ciastko");
        QTest::addColumn<bool>("aktywacja");
        QTest::addColumn<bool>("zalogowano");
        QTest::addColumn<int>("dalsze");

        QTest::newRow("nothing meanwhile") << false << false << false << 0;
        QTest::newRow("a cookie change") << true << false << false << 1;
        QTest::newRow("the application becomes active") << false << true << false << 1;
        QTest::newRow("the signed-in notice") << false << false << true << 1;
        QTest::newRow("all three together") << true << true << true << 1;
    }

    void jednoPonowienie()
    {
        QFETCH(bool, ciastko);
        QFETCH(bool, aktywacja);
        QFETCH(bool, zalogowano);
        QFETCH(int, dalsze);

        atrapaTokenu();
        tokenAtrapy = QStringLiteral("t");
        auto p = pokaz();
        QVERIFY(p);
        GornyPasek& b = *p->pasek;
        // Shown: one check.
        QTRY_COMPARE(b.sesja().maToken(), std::optional<bool>(true));
        QVERIFY(!b.sesja().mierzy());
        QTest::qWait(100);
        const int przed = sprawdzenia;
        QVERIFY(przed >= 1);

        // A slow check.
        zawor.zamkniety = true;
        b.zmierzSesje();
        QCOMPARE(sprawdzenia, przed + 1);
        QVERIFY(b.sesja().mierzy());

        QSignalSpy zmiany(&b.ciastka(), &ObserwatorCiastek::zmianaChanged);
        if (ciastko) {
            QNetworkCookie c("inne", QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
            c.setDomain(QStringLiteral("okno.reduz.test"));
            c.setPath(QStringLiteral("/"));
            c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
            ProfilWeb::wspolny()->cookieStore()->setCookie(c, QUrl(QStringLiteral("https://okno.reduz.test/")));
            QTRY_VERIFY_WITH_TIMEOUT(zmiany.count() > 0, 10000);
        }
        if (aktywacja)
            emit qApp->applicationStateChanged(Qt::ApplicationActive);
        if (zalogowano)
            Powiadomienia::wspolne().wyslij(Model::zalogowanoPowiadomienie());
        QCoreApplication::processEvents();
        // Nothing runs beside the held check.
        QCOMPARE(sprawdzenia, przed + 1);

        tokenAtrapy = std::nullopt;
        zawor.otworz();
        QTRY_VERIFY(!b.sesja().mierzy());
        QCOMPARE(sprawdzenia, przed + 1 + dalsze);
        QCOMPARE(b.sesja().maToken(), std::optional<bool>(false));
        // Another notice of a different name is no occasion.
        Powiadomienia::wspolne().wyslij(QStringLiteral("inne"));
        QCOMPARE(sprawdzenia, przed + 1 + dalsze);
    }

    // The brand warning: only while the brand is not measured or invalid;
    // its help names the lore when the state knows one, always as plain text.
    void marka_data()
    {
        QTest::addColumn<Marka::Stan>("stan");
        QTest::addColumn<QString>("pomoc");   // empty: no warning

        const QString nieznane = L("powloka.brand_lore_not_measured_help_unknown");
        QTest::newRow("canonical") << Marka::Stan::kanon() << "";
        QTest::newRow("a measured lore")
            << Marka::Stan::zLore("Kuchnia", Marka::Barwa{0, 0.5, 0}, Marka::Barwa{1, 1, 1}, std::nullopt) << "";
        QTest::newRow("not measured, lore unknown") << Marka::Stan::niezmierzony() << nieznane;
        QTest::newRow("not measured, lore known") << Marka::Stan::niezmierzony(QStringLiteral("Kuchnia"))
                                                  << L("powloka.brand_lore_not_measured_help", "Kuchnia");
        QTest::newRow("invalid, a lore name with markup")
            << Marka::Stan::niepoprawny(QStringLiteral("<b>Kuchnia</b> & co"))
            << L("powloka.brand_lore_not_measured_help", "<b>Kuchnia</b> & co");
    }

    void marka()
    {
        QFETCH(Marka::Stan, stan);
        QFETCH(QString, pomoc);

        atrapaTokenu();
        // The bar follows a change of the brand while it is shown.
        MarkaStan::wspolny().ustaw(Marka::Stan::niezmierzony(QStringLiteral("poprzednia")));
        auto p = pokaz();
        QVERIFY(p);
        GornyPasek& b = *p->pasek;
        QVERIFY(b.ostrzezenie()->isVisible());
        MarkaStan::wspolny().ustaw(stan);

        QCOMPARE(b.ostrzezenie()->isVisible(), !pomoc.isEmpty());
        if (!pomoc.isEmpty()) {
            QCOMPARE(b.ostrzezenieTekst()->text(), L("powloka.brand_lore_not_measured"));
            QCOMPARE(b.ostrzezenieTekst()->textFormat(), Qt::PlainText);
            QCOMPARE(b.ostrzezenie()->toolTip(), Qt::convertFromPlainText(pomoc));
            if (pomoc.contains(u'<'))
                QVERIFY(b.ostrzezenie()->toolTip().contains(QStringLiteral("&lt;b&gt;Kuchnia&lt;/b&gt;")));
            // Between the name and the flexible space.
            QVERIFY(b.ostrzezenie()->geometry().left() > b.nazwa()->geometry().right());
            QVERIFY(b.ostrzezenie()->geometry().right() < b.tenKomputer()->geometry().left());
        }
    }

    // The bar's layout: 40 high, the mark at 18 after 84 points, the name,
    // the two buttons at the end 12 points in, the card colour with the
    // accent line along the bottom.
    void uklad()
    {
        atrapaTokenu();
        MarkaStan::wspolny().ustaw(
            Marka::Stan::zLore("Kuchnia", Marka::Barwa{0, 0, 1}, Marka::Barwa{1, 1, 1}, std::nullopt));
        auto p = pokaz();
        QVERIFY(p);
        GornyPasek& b = *p->pasek;
        QCOMPARE(b.height(), 40);
        QCOMPARE(b.width(), 900);
        QCOMPARE(b.znak()->rozmiar(), 18.0);
        QCOMPARE(b.znak()->odwrocony(), false);
        QCOMPARE(b.znak()->geometry().left(), 84);
        QCOMPARE(b.nazwa()->text(), Smak::nazwaApki());
        QVERIFY(b.nazwa()->geometry().left() > b.znak()->geometry().right());
        QVERIFY(b.tenKomputer()->geometry().left() > b.nazwa()->geometry().right() + 100);
        QVERIFY(b.serwis()->geometry().left() > b.tenKomputer()->geometry().right());
        QCOMPARE(b.serwis()->geometry().right(), b.width() - 1 - 12);
        QCOMPARE(b.serwis()->text(), L("powloka.service"));
        QVERIFY(!b.serwis()->icon().isNull());
        QCOMPARE(b.serwis()->toolTip(), Qt::convertFromPlainText(L("powloka.service_help")));
        QCOMPARE(b.tenKomputer()->accessibleName(), L("powloka.this_computer"));
        QCOMPARE(b.tenKomputer()->toolTip(), Qt::convertFromPlainText(L("powloka.this_computer_help")));
        const int c = (b.tenKomputer()->geometry().top() + b.tenKomputer()->geometry().bottom()) / 2;
        QVERIFY(qAbs(c - 20) <= 1);

        const QImage obraz = b.grab().toImage();
        const int x = 40;   // left of the mark: only the bar's own painting
        QCOMPARE(obraz.pixelColor(x, 39), QColor(0, 0, 255));
        QCOMPARE(obraz.pixelColor(x, 38), QColor(0, 0, 255));
        QCOMPARE(obraz.pixelColor(x, 37), Kolor::karta());
        QCOMPARE(obraz.pixelColor(x, 0), Kolor::karta());
    }

    // The this-computer button opens the popover under itself; however it
    // closes, `popover` becomes false. A press on the button while the
    // popover is open closes it and still starts one check; it does not open
    // the popover again. The presses while it is open are real pointer
    // events (the popup holds the pointer then), so the popup's own handling
    // of a press runs.
    void popover_data()
    {
        QTest::addColumn<QString>("jak");
        QTest::addColumn<int>("sprawdzen");

        QTest::newRow("the this-computer button again") << "przycisk" << 1;
        QTest::newRow("a press elsewhere on the bar") << "obok" << 0;
        QTest::newRow("Escape") << "escape" << 0;
        QTest::newRow("an open button inside") << "otworz" << 0;
    }

    void popover()
    {
        QFETCH(QString, jak);
        QFETCH(int, sprawdzen);

        atrapaTokenu();
        tokenAtrapy = std::nullopt;
        auto p = pokaz();
        QVERIFY(p);
        GornyPasek& b = *p->pasek;
        QTRY_COMPARE(b.sesja().maToken(), std::optional<bool>(false));
        QTest::qWait(100);
        const int przed = sprawdzenia;

        QSignalSpy zmiany(&b, &GornyPasek::popoverChanged);
        QTest::mouseClick(b.tenKomputer(), Qt::LeftButton);
        QTRY_VERIFY(b.popover());
        QTRY_VERIFY(b.okienko() && b.okienko()->isVisible());
        QTRY_VERIFY(!b.sesja().mierzy());
        // The press measured before the popover opened.
        QCOMPARE(sprawdzenia, przed + 1);
        QWidget* o = b.okienko();
        QVERIFY(o->windowFlags().testFlag(Qt::Popup));
        // Under the button.
        const QRect przycisk(b.tenKomputer()->mapToGlobal(QPoint(0, 0)), b.tenKomputer()->size());
        QVERIFY(qAbs(o->geometry().top() - przycisk.bottom()) <= 2);
        QVERIFY(o->geometry().left() <= przycisk.center().x() && o->geometry().right() >= przycisk.center().x());
        // Its content: the bar's lights, the session row offering the install panel.
        TenKomputerWidok* w = b.tenKomputerWidok();
        QVERIFY(w);
        // As wide as it is meant to be, and every explanation whole.
        QCOMPARE(w->width(), TenKomputerWidok::szerokosc);
        QVERIFY(o->width() >= TenKomputerWidok::szerokosc);
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisible() && l->wordWrap())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
        QCOMPARE(w->wiersze().size(), 4);
        QCOMPARE(w->wiersze()[0].kropka->stan(), TenKomputer::Stan::ruch);
        QVERIFY(w->wiersze()[0].otworz);
        QCOMPARE(w->wiersze()[0].panel, std::optional<Panel>(Panel::doinstaluj));

        const int otwarte = sprawdzenia;
        // A second press within the double-click time would reach the popup
        // as a double click.
        poDwukliku();
        if (jak == u"przycisk") {
            QVERIFY(kliknijNaEkranie(srodek(b.tenKomputer())));
        } else if (jak == u"obok") {
            QVERIFY(kliknijNaEkranie(srodek(b.nazwa())));
        } else if (jak == u"escape") {
            QTest::keyClick(o, Qt::Key_Escape);
        } else {
            QVERIFY(kliknijNaEkranie(srodek(w->wiersze()[0].otworz)));
            QTRY_COMPARE(p->skorupa.panel(), std::optional<Panel>(Panel::doinstaluj));
        }
        QTRY_VERIFY(!b.popover());
        QTRY_VERIFY(!o->isVisible());
        QTRY_VERIFY(!b.sesja().mierzy());
        // Whatever was still on its way has arrived: the popover stays closed.
        QTest::qWait(200);
        QVERIFY(!b.popover());
        QVERIFY(!o->isVisible());
        QCOMPARE(sprawdzenia, otwarte + sprawdzen);
        QCOMPARE(zmiany.count(), 2);

        // It opens again from the button.
        poDwukliku();
        QTest::mouseClick(b.tenKomputer(), Qt::LeftButton);
        QTRY_VERIFY(b.popover());
        QTRY_VERIFY(o->isVisible());
        b.ustawPopover(false);
        QVERIFY(!o->isVisible());
    }

    // The service button opens the to-click panel, whatever was open before.
    void serwis_data()
    {
        QTest::addColumn<std::optional<Panel>>("przed");
        QTest::newRow("sheet closed") << std::optional<Panel>();
        for (Panel p : Panele::wszystkie())
            QTest::newRow(qPrintable(Panele::id(p))) << std::optional<Panel>(p);
    }

    void serwis()
    {
        QFETCH(std::optional<Panel>, przed);
        atrapaTokenu();
        auto p = pokaz();
        QVERIFY(p);
        p->skorupa.ustawPanel(przed);
        QTest::mouseClick(p->pasek->serwis(), Qt::LeftButton);
        QCOMPARE(p->skorupa.panel(), std::optional<Panel>(Panel::doKlikniecia));
        QVERIFY(!p->pasek->popover());
    }
};

int main(int argc, char** argv)
{
    // A real window under Xvfb also gives the popup real pointer events.
    return pomoc::uruchomZPrzegladarka<TestGornyPasek>(argc, argv);
}
#include "test_gorny_pasek.moc"
