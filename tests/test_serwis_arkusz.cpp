// The service sheet on screen: where Return goes (Done, or the text field or
// web page that has the focus), Escape, the side bar's rows (the whole
// rectangle, the keyboard, accessibility, the chosen row's look), the page
// of each panel made anew, the install panel below the minimum build and
// with a proposal while the installer is not at its list, the footer and the
// sizes. A real Model with a fake gate; the sign-in page is a web view of the
// test's own.
#include "JakToDziala.h"
#include "KartaFenka.h"
#include "Kolor.h"
#include "ListaFenkowWidok.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "ProsbaDoinstalowania.h"
#include "AktualizujGuzik.h"
#include "SerwisArkusz.h"
#include "Smak.h"
#include "Stan.h"
#include "Widok.h"
#include "ZT.h"

#include <platforma/Pakiet.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>
#include <pomoc/WlasnyDom.h>

#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

namespace {

QList<Fenk> fenki(int n)
{
    QList<Fenk> l;
    for (int i = 0; i < n; ++i)
        l << Fenk{QStringLiteral("fenk-%1").arg(i), QStringLiteral("Fenk %1").arg(i), std::nullopt, std::nullopt};
    return l;
}

// The installer shows its list (read just now): showing it starts nothing.
void spokojny(Model& m, int ile = 3)
{
    m.wystartowal = true;
    m.ostatniOdczytListy = QDateTime::currentDateTime();
    m.ustawReduz(fenki(ile));
    m.ustawEtap(Etap::lista());
}

// The gate answers nothing: a request that slips through fails at once.
void bezBramy(Model& m)
{
    m.ustawTransport([](Brama::Zapytanie) -> QCoro::Task<Brama::Odpowiedz> {
        throw Brama::BladSieci(QStringLiteral("brak"));
        co_return Brama::Odpowiedz{};
    });
}

// A sheet on screen over its own shell state and model.
struct Arkusz {
    Model model;
    Skorupa skorupa;
    std::unique_ptr<SerwisArkusz> arkusz;

    explicit Arkusz(Panel p, int fenkow = 3)
    {
        bezBramy(model);
        spokojny(model, fenkow);
        skorupa.ustawPanel(p);
        arkusz = std::make_unique<SerwisArkusz>(model, skorupa);
    }
    bool pokaz()
    {
        arkusz->show();
        arkusz->activateWindow();
        return QTest::qWaitForWindowExposed(arkusz.get());
    }
};

QColor piksel(QWidget* w, QPoint p)
{
    return w->grab().toImage().pixelColor(p * w->devicePixelRatioF());
}

bool blisko(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 && qAbs(a.blue() - b.blue()) <= 12;
}

} // namespace

class TestSerwisArkusz : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pomoc::bezSesji();
    }

    void cleanup()
    {
        Widok::ustawFabrykeLogowania({});
        QSettings(QSettings::UserScope, Model::identyfikator()).clear();
    }

    // ---- Keys

    void klawiszReturn_data()
    {
        QTest::addColumn<QString>("fokus");
        QTest::addColumn<int>("klawisz");
        QTest::addColumn<bool>("zamyka");

        QTest::newRow("wiersz boku") << "wiersz" << int(Qt::Key_Return) << true;
        QTest::newRow("wiersz boku, Enter") << "wiersz" << int(Qt::Key_Enter) << true;
        QTest::newRow("przycisk strony") << "karta" << int(Qt::Key_Return) << true;
        QTest::newRow("pole szukania instalatora") << "szukaj" << int(Qt::Key_Return) << false;
        QTest::newRow("pole szukania, Enter") << "szukaj" << int(Qt::Key_Enter) << false;
        QTest::newRow("pole strony logowania") << "web" << int(Qt::Key_Return) << false;
    }

    void klawiszReturn()
    {
        QFETCH(QString, fokus);
        QFETCH(int, klawisz);
        QFETCH(bool, zamyka);

        Widok::ustawFabrykeLogowania([](Model&) {
            auto* w = new QWebEngineView;
            w->setObjectName(QStringLiteral("web"));
            w->setHtml(QStringLiteral("<html><body><form><input id=\"pole\" autofocus></form></body></html>"));
            return w;
        });
        Arkusz a(Panel::doinstaluj, ListaFenkow::progSzukania + 3);
        QVERIFY(a.pokaz());
        Widok* instalator = a.arkusz->instalator();
        QVERIFY(instalator);
        QSignalSpy gotowe(a.arkusz->gotowe(), &QPushButton::clicked);

        QWidget* cel = nullptr;
        std::unique_ptr<QSignalSpy> wpisano;
        if (fokus == QLatin1String("wiersz")) {
            cel = a.arkusz->wiersz(Panel::doinstaluj);
        } else if (fokus == QLatin1String("karta")) {
            KartaFenka* k = nullptr;
            QTRY_VERIFY((k = instalator->findChild<KartaFenka*>()) != nullptr);
            cel = k->przycisk();
        } else if (fokus == QLatin1String("szukaj")) {
            ListaFenkow* l = instalator->findChild<ListaFenkow*>();
            QVERIFY(l && l->poleSzukania());
            cel = l->poleSzukania();
            static_cast<QLineEdit*>(cel)->setText(QStringLiteral("fenk"));
            wpisano = std::make_unique<QSignalSpy>(l->poleSzukania(), &QLineEdit::returnPressed);
        } else {
            a.model.ustawEtap(Etap::logowanie());
            QWebEngineView* w = nullptr;
            QTRY_VERIFY((w = instalator->findChild<QWebEngineView*>(QStringLiteral("web"))) != nullptr);
            QSignalSpy zaladowano(w, &QWebEngineView::loadFinished);
            QTRY_VERIFY(w->focusProxy() || !zaladowano.isEmpty());
            cel = w->focusProxy() ? w->focusProxy() : w;
        }
        cel->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cel->hasFocus());

        QTest::keyClick(cel, Qt::Key(klawisz));
        QCOMPARE(gotowe.size(), zamyka ? 1 : 0);
        QCOMPARE(a.skorupa.panel().has_value(), !zamyka);
        if (wpisano)
            QCOMPARE(wpisano->size(), 1);   // the field had it
        // A focused button of the page does not take Return for itself.
        QCOMPARE(a.model.pytanyFenk(), std::nullopt);
    }

    // Escape dismisses the sheet and clears the panel.
    void escape()
    {
        Arkusz a(Panel::jakToDziala);
        QVERIFY(a.pokaz());
        QSignalSpy odrzucony(a.arkusz.get(), &QDialog::rejected);
        QTest::keyClick(a.arkusz->wiersz(Panel::naprawIde), Qt::Key_Escape);
        QCOMPARE(a.skorupa.panel(), std::nullopt);
        QCOMPARE(odrzucony.size(), 1);
        QVERIFY(!a.arkusz->isVisible());
    }

    // The header: the title and Done, the default button, whose help is plain text.
    void gotowe()
    {
        Arkusz a(Panel::ustawienia);
        QVERIFY(a.pokaz());
        QPushButton* g = a.arkusz->gotowe();
        QCOMPARE(g->text(), L(QStringLiteral("powloka.done")));
        QVERIFY(g->isDefault());
        QCOMPARE(g->toolTip(), Qt::convertFromPlainText(L(QStringLiteral("powloka.done_help"))));
        QTest::mouseClick(g, Qt::LeftButton);
        QCOMPARE(a.skorupa.panel(), std::nullopt);
    }

    // ---- The side bar

    void wiersze_data()
    {
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("na");
        QTest::addColumn<QString>("jak");   // click beside the label, Space, accessibility

        for (const Panel p : Panele::wszystkie()) {
            const Panel z = p == Panel::doKlikniecia ? Panel::jakToDziala : Panel::doKlikniecia;
            QTest::addRow("klik obok etykiety: %s", qPrintable(Panele::id(p))) << int(z) << int(p) << "klik";
        }
        QTest::newRow("spacja") << int(Panel::doKlikniecia) << int(Panel::naprawIde) << "spacja";
        QTest::newRow("dostępność") << int(Panel::ustawienia) << int(Panel::twojeReduz) << "dostepnosc";
    }

    void wiersze()
    {
        QFETCH(int, z);
        QFETCH(int, na);
        QFETCH(QString, jak);
        const Panel cel = Panel(na);

        Arkusz a{Panel(z)};
        QVERIFY(a.pokaz());
        QPointer<QWidget> stara = a.arkusz->strona();
        WierszPanelu* w = a.arkusz->wiersz(cel);
        QVERIFY(w);
        QCOMPARE(w->text(), Panele::tytul(cel));
        QVERIFY(!w->wybrany());

        if (jak == QLatin1String("klik")) {
            // Far right, well beside the label's text.
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 3, w->height() - 3));
        } else if (jak == QLatin1String("spacja")) {
            // Tab reaches the row from the one above it.
            WierszPanelu* nad = a.arkusz->wiersze().at(Panele::wszystkie().indexOf(cel) - 1);
            nad->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(nad->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_VERIFY(w->hasFocus());
            QTest::keyClick(w, Qt::Key_Space);
        } else {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
            QVERIFY(i);
            QCOMPARE(i->role(), QAccessible::Button);
            QCOMPARE(i->text(QAccessible::Name), Panele::tytul(cel));
            QVERIFY(i->actionInterface());
            QVERIFY(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }

        // The accessible press clicks after the button's short press animation.
        QTRY_COMPARE(a.skorupa.panel(), std::optional<Panel>(cel));
        for (WierszPanelu* r : a.arkusz->wiersze())
            QCOMPARE(r->wybrany(), r->panel() == cel);
        // The page is made anew.
        QCOMPARE(a.arkusz->pokazany(), cel);
        QTRY_VERIFY(stara.isNull());
        QVERIFY(a.arkusz->strona() && a.arkusz->strona()->isVisibleTo(a.arkusz.get()));

        // The chosen row lies on the brand gradient, the others on the side bar.
        const QPoint brzeg(w->width() - 4, w->height() / 2);
        const QColor wybrany = piksel(w, brzeg);
        const QColor gradient = Kolor::akcent();
        const QColor gleboki = Kolor::akcentGleboki();
        QVERIFY2(wybrany.red() >= qMin(gradient.red(), gleboki.red()) - 12 &&
                     wybrany.red() <= qMax(gradient.red(), gleboki.red()) + 12 &&
                     wybrany.green() <= qMax(gradient.green(), gleboki.green()) + 12,
                 qPrintable(wybrany.name()));
        WierszPanelu* inny = a.arkusz->wiersz(Panel(z));
        QVERIFY2(blisko(piksel(a.arkusz.get(), inny->mapTo(a.arkusz.get(), brzeg)), Kolor::karta()),
                 qPrintable(piksel(a.arkusz.get(), inny->mapTo(a.arkusz.get(), brzeg)).name()));
    }

    // The rows in the panels' order, then the footer: the name, one space and
    // the version (none in a test build: the footer ends in the space).
    void bok()
    {
        Arkusz a(Panel::doKlikniecia);
        QVERIFY(a.pokaz());
        QList<Panel> kolejnosc;
        int y = -1;
        for (WierszPanelu* w : a.arkusz->wiersze()) {
            kolejnosc << w->panel();
            QVERIFY(w->y() > y);
            y = w->y();
        }
        QCOMPARE(kolejnosc, Panele::wszystkie());
        QCOMPARE(a.arkusz->wiersze().first()->parentWidget()->width(), int(SerwisArkusz::szerokoscBoku));
        QVERIFY(Model::wersja().isEmpty());
        QCOMPARE(a.arkusz->stopka()->text(), Smak::nazwaApki() + u' ');
        QVERIFY(a.arkusz->stopka()->y() > a.arkusz->wiersze().last()->y());
    }

    // ---- Pages

    // No panel shows the to-click page; a new topic while how-it-works shows
    // moves that page instead of making a new one.
    void strony()
    {
        Model m;
        bezBramy(m);
        spokojny(m);
        Skorupa s;
        SerwisArkusz arkusz(m, s);
        QCOMPARE(arkusz.pokazany(), Panel::doKlikniecia);
        s.ustawPanel(Panel::doinstaluj);
        QVERIFY(arkusz.panelInstalacji());
        QVERIFY(arkusz.instalator());
        s.ustawTemat(Temat::ide);
        s.ustawPanel(Panel::jakToDziala);
        auto* j = qobject_cast<JakToDziala*>(arkusz.strona());
        QVERIFY(j);
        QCOMPARE(j->wybrany(), std::optional<Temat>(Temat::ide));
        QVERIFY(!arkusz.instalator());
        s.pokazTemat(Temat::link);
        QCOMPARE(arkusz.strona(), j);
        QCOMPARE(j->wybrany(), std::optional<Temat>(Temat::link));
        // Closing keeps the last page until the sheet goes.
        s.ustawPanel(std::nullopt);
        QCOMPARE(arkusz.strona(), j);
        for (WierszPanelu* r : arkusz.wiersze())
            QVERIFY(!r->wybrany());
    }

    // A topic asked for while the sheet shows another panel: the page made
    // for it opens with that topic's block at the top (the bundle's own help).
    void tematZInnegoPanelu()
    {
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        Arkusz a(Panel::doKlikniecia);
        QVERIFY(a.pokaz());
        a.skorupa.pokazTemat(Temat::link);
        auto* j = qobject_cast<JakToDziala*>(a.arkusz->strona());
        platforma::Pakiet::ustawGlowny({});
        QVERIFY(j);
        QVERIFY(j->tresci() && j->blok(Temat::link));
        QTRY_VERIFY(j->verticalScrollBar()->value() > 0);
        const int cel = qMin(*j->celPrzewiniecia(Temat::link), j->verticalScrollBar()->maximum());
        QTRY_COMPARE(j->verticalScrollBar()->value(), cel);
        QCOMPARE(j->blok(Temat::link)->mapTo(j->viewport(), QPoint(0, 0)).y(), *j->celPrzewiniecia(Temat::link) - cel);
        QVERIFY(!j->animacja());
    }

    // Below the minimum build the install panel shows the update card alone
    // and keeps the proposal; back above it, the installer and the band return.
    void ponizejMinimalnej()
    {
        Arkusz a(Panel::doinstaluj);
        a.skorupa.ustawPonizejMinimalnej(true);
        a.skorupa.doinstalujFenka(QStringLiteral("fenk-1"));
        QVERIFY(a.pokaz());
        PanelInstalacji* p = a.arkusz->panelInstalacji();
        QVERIFY(p);
        QVERIFY(p->karta() && p->karta()->isVisible());
        QCOMPARE(p->karta()->ikona(), QStringLiteral("arrow.down.app"));
        QCOMPARE(p->karta()->tytul(), L(QStringLiteral("powloka.update_reduz_to_install")));
        QCOMPARE(p->karta()->opis(), L(QStringLiteral("powloka.this_version_of_the_app_2")));
        QVERIFY(qobject_cast<AktualizujGuzik*>(p->karta()->akcje()));
        QVERIFY(!p->instalator() && !p->prosba());
        QVERIFY(!p->findChild<Widok*>());
        QCOMPARE(a.skorupa.proponowanyFenk(), std::optional<QString>(QStringLiteral("fenk-1")));

        a.skorupa.ustawPonizejMinimalnej(false);
        QVERIFY(p->instalator() && p->prosba());
        QCOMPARE(p->prosba()->id(), QStringLiteral("fenk-1"));
        QTRY_VERIFY(!p->findChild<Stan*>(QStringLiteral("arkusz.aktualizacja")));
        // The band stands above the installer.
        QTRY_VERIFY(p->prosba()->isVisible() && p->instalator()->isVisible());
        QVERIFY(p->prosba()->geometry().bottom() < p->instalator()->geometry().top());

        a.skorupa.ustawPonizejMinimalnej(true);
        QVERIFY(p->karta() && !p->instalator() && !p->prosba());
    }

    // A proposal while the installer signs in shows no band; the band comes
    // with the list, goes with every other stage and comes back with the list.
    void prosbaZaLista()
    {
        Arkusz a(Panel::doinstaluj);
        a.model.ustawEtap(Etap::logowanie());
        QVERIFY(a.pokaz());
        a.skorupa.doinstalujFenka(QStringLiteral("fenk-2"));
        PanelInstalacji* p = a.arkusz->panelInstalacji();
        QVERIFY(!p->prosba());
        const QList<std::pair<Etap, bool>> kroki{{Etap::lista(), true},
                                                 {Etap::wjazd(QStringLiteral("Fenk 2")), false},
                                                 {Etap::lista(), true},
                                                 {Etap::blad(QStringLiteral("x")), false},
                                                 {Etap::logowanie(), false},
                                                 {Etap::lista(), true}};
        for (const auto& [etap, pokazana] : kroki) {
            a.model.ustawEtap(etap);
            QCOMPARE(bool(p->prosba()), pokazana);
            if (pokazana)
                QTRY_VERIFY(p->prosba()->isVisible());
        }
        QCOMPARE(p->findChildren<ProsbaDoinstalowania*>().size(), 1);
    }

    // ---- Sizes

    void rozmiar_data()
    {
        QTest::addColumn<int>("panel");
        QTest::newRow("jak to działa") << int(Panel::jakToDziala);
        QTest::newRow("instalacja") << int(Panel::doinstaluj);
    }

    void rozmiar()
    {
        QFETCH(int, panel);
        Arkusz a{Panel(panel)};
        QVERIFY(a.pokaz());
        const QSize pierwszy = a.arkusz->size();
        QVERIFY(pierwszy.width() >= 960 && pierwszy.height() >= 660);
        if (Panel(panel) == Panel::jakToDziala)
            QCOMPARE(pierwszy, QSize(960, 660));
        a.arkusz->resize(100, 100);
        QTRY_VERIFY(a.arkusz->minimumSize().width() >= SerwisArkusz::minSzerokosc);
        QVERIFY(a.arkusz->width() >= SerwisArkusz::minSzerokosc);
        QVERIFY(a.arkusz->height() >= SerwisArkusz::minWysokosc);
        // The installer is never cut below its own minimum.
        if (Widok* w = a.arkusz->instalator()) {
            QTRY_VERIFY(w->width() >= w->minimumSizeHint().width());
            QVERIFY(w->height() >= w->minimumSizeHint().height());
        }
    }
};

int main(int argc, char** argv)
{
    // The sheet may get the web engine going.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return pomoc::uruchomWDomu<TestSerwisArkusz>(argc, argv);
}

#include "test_serwis_arkusz.moc"
