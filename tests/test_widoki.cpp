// The installer's views: the unit list's layouts, search and cards, the
// window's content for every stage, the coding-assistant sheet, the step bar
// and the log pane. Widgets run on the offscreen platform with a real Model;
// the gate is a fake transport and the tools probe a fake tool.
#include "Awatar.h"
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>
#include <pomoc/WlasnyDom.h>
#include "Dziennik.h"
#include "KartaFenka.h"
#include "Kolor.h"
#include "ListaFenkowWidok.h"
#include "Model.h"
#include "Naglowek.h"
#include "Napisy.h"
#include "PasekKrokow.h"
#include "Stan.h"
#include "Widok.h"
#include "Wskazowka.h"
#include "Wyglad.h"
#include "ZT.h"

#include <platforma/Narzedzia.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

Fenk fenk(const QString& id, const QString& nazwa, std::optional<QString> sigil = std::nullopt)
{
    return Fenk{id, nazwa, std::move(sigil), std::nullopt};
}

// n fenki: "Fenk 0" (fenk-0), "Fenk 1" (fenk-1), …
QList<Fenk> fenki(int n)
{
    QList<Fenk> l;
    for (int i = 0; i < n; ++i)
        l << fenk(QStringLiteral("fenk-%1").arg(i), QStringLiteral("Fenk %1").arg(i));
    return l;
}

QStringList idy(const QList<Fenk>& l)
{
    QStringList w;
    for (const Fenk& f : l)
        w << f.fenk;
    return w;
}

QStringList idy(const QList<KartaFenka*>& karty)
{
    QStringList w;
    for (const auto* k : karty)
        w << k->fenk().fenk;
    return w;
}

QSettings domyslne() { return QSettings(QSettings::UserScope, Model::identyfikator()); }

// A window whose first appearance has passed and whose list was just read, so
// that showing it starts nothing.
void spokojny(Model& m)
{
    m.wystartowal = true;
    m.ostatniOdczytListy = QDateTime::currentDateTime();
}

// The gate answers every request with an empty list and counts them.
struct FalszywaBrama {
    QStringList sciezki;
    void podlacz(Model& m)
    {
        m.ustawTransport([this](Brama::Zapytanie z) -> QCoro::Task<Brama::Odpowiedz> {
            sciezki << z.sciezka;
            co_return Brama::Odpowiedz{QByteArray(R"({"reduz":[]})"), 200, QStringLiteral("brama.reduz.pl")};
        });
    }
};

} // namespace

Q_DECLARE_METATYPE(Krok)
Q_DECLARE_METATYPE(ListaFenkow::Uklad)

class TestWidoki : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pomoc::bezSesji();
    }

    void cleanup()
    {
        domyslne().clear();
        Widok::ustawFabrykeLogowania({});
        platforma::Narzedzia::przywroc();
    }

    // ---- Avatar and card

    void znakAwatara_data()
    {
        QTest::addColumn<QVariant>("sigil");   // invalid: none
        QTest::addColumn<QString>("nazwa");
        QTest::addColumn<QString>("znak");

        QTest::newRow("sigil w spacjach, małe litery") << QVariant(" ab ") << "Pralka" << "ab";
        QTest::newRow("sigil w tabulatorach") << QVariant("\tPx\t") << "Pralka" << "Px";
        QTest::newRow("łamanie linii zostaje") << QVariant(" a\n ") << "Pralka" << "a\n";
        QTest::newRow("pusty sigil") << QVariant("") << "pralka" << "P";
        QTest::newRow("sigil z samych spacji") << QVariant(" \t ") << "żuraw" << "Ż";
        QTest::newRow("bez sigila") << QVariant() << "éclair" << "É";
        QTest::newRow("znak złożony") << QVariant() << QString::fromUtf8("e\u0301clair") << QString::fromUtf8("E\u0301");
        QTest::newRow("pusta nazwa") << QVariant() << "" << "";
    }

    void znakAwatara()
    {
        QFETCH(QVariant, sigil);
        QFETCH(QString, nazwa);
        QFETCH(QString, znak);
        const Fenk f = fenk(QStringLiteral("x"), nazwa,
                            sigil.isValid() ? std::optional<QString>(sigil.toString()) : std::nullopt);
        QCOMPARE(Awatar::znak(f), znak);
    }

    void linijkaId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nazwa");
        QTest::addColumn<bool>("pokazana");

        QTest::newRow("ta sama, inna wielkość liter") << "pralka" << "PraLKA" << false;
        QTest::newRow("identyczne") << "pralka" << "pralka" << false;
        QTest::newRow("dodana cyfra") << "pralka2" << "Pralka" << true;
        QTest::newRow("łącznik zamiast spacji") << "moj-fenk" << "Moj fenk" << true;
    }

    void linijkaId()
    {
        QFETCH(QString, id);
        QFETCH(QString, nazwa);
        QFETCH(bool, pokazana);
        for (const bool duza : {true, false}) {
            int klikniecia = 0;
            KartaFenka karta(fenk(id, nazwa), duza, [&] { ++klikniecia; });
            karta.show();
            QVERIFY(QTest::qWaitForWindowExposed(&karta));
            QCOMPARE(karta.linijkaId() != nullptr, pokazana);
            if (pokazana)
                QCOMPARE(karta.linijkaId()->tekst(), id);
            QTest::mouseClick(karta.przycisk(), Qt::LeftButton);
            QCOMPARE(klikniecia, 1);
        }
    }

    // ---- Unit list

    void ukladListy_data()
    {
        QTest::addColumn<int>("liczba");
        QTest::addColumn<ListaFenkow::Uklad>("uklad");
        QTest::addColumn<bool>("pole");

        QTest::newRow("0") << 0 << ListaFenkow::Uklad::pusty << false;
        QTest::newRow("1") << 1 << ListaFenkow::Uklad::duze << false;
        QTest::newRow("2") << 2 << ListaFenkow::Uklad::duze << false;
        QTest::newRow("3") << 3 << ListaFenkow::Uklad::siatka << false;
        QTest::newRow("8") << 8 << ListaFenkow::Uklad::siatka << false;
        QTest::newRow("9") << 9 << ListaFenkow::Uklad::siatka << true;
        QTest::newRow("25") << 25 << ListaFenkow::Uklad::siatka << true;
    }

    void ukladListy()
    {
        QFETCH(int, liczba);
        QFETCH(ListaFenkow::Uklad, uklad);
        QFETCH(bool, pole);

        Model m;
        m.ustawReduz(fenki(liczba));
        ListaFenkow lista(m);
        lista.resize(760, 4000);   // tall enough that every card is in view
        lista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lista));

        QCOMPARE(lista.uklad(), uklad);
        QCOMPARE(lista.poleSzukania() != nullptr, pole);
        if (uklad == ListaFenkow::Uklad::pusty) {
            const auto* karta = lista.findChild<Stan*>();
            QVERIFY(karta);
            QCOMPARE(karta->tytul(), L(QStringLiteral("reduz.no_reduz_for_you_yet")));
            QCOMPARE(karta->ikona(), QStringLiteral("tray"));
            QVERIFY(!karta->akcje());
            QVERIFY(!lista.licznik());
            QVERIFY(lista.karty().isEmpty());
            return;
        }
        QCOMPARE(lista.licznik()->text(), QString::number(liczba));
        QTRY_COMPARE(lista.karty().size(), liczba);
        for (const auto* k : lista.karty())
            QCOMPARE(k->duza(), uklad == ListaFenkow::Uklad::duze);
        QCOMPARE(idy(lista.pokazane()), idy(m.reduz()));

        // A search that matches nothing: the count still counts them all.
        if (pole) {
            QTest::keyClicks(lista.poleSzukania(), QStringLiteral("zzz"));
            QCOMPARE(lista.szukaj(), QStringLiteral("zzz"));
            QVERIFY(lista.pokazane().isEmpty());
            QCOMPARE(lista.licznik()->text(), QString::number(liczba));
            QVERIFY(lista.brakWynikow()->isVisibleTo(&lista));
        }
    }

    void szukanie_data()
    {
        QTest::addColumn<QString>("szukaj");
        QTest::addColumn<QStringList>("pokazane");

        QTest::newRow("pusto") << "" << QStringList();   // empty: all of them
        QTest::newRow("same spacje") << "   " << QStringList();
        QTest::newRow("spacje i tabulatory wokół") << " \tPRAL \t" << QStringList{"pralka", "p2"};
        QTest::newRow("wielkie litery w środku nazwy") << "ALK" << QStringList{"pralka", "p2"};
        QTest::newRow("po id") << "SUSZ-" << QStringList{"susz-9"};
        QTest::newRow("spacja w środku zostaje") << " fenk 3 " << QStringList{"fenk-3"};
        QTest::newRow("nic") << "  zzz " << QStringList{"-"};
    }

    void szukanie()
    {
        QFETCH(QString, szukaj);
        QFETCH(QStringList, pokazane);

        QList<Fenk> l = fenki(8);
        l.insert(2, fenk(QStringLiteral("pralka"), QStringLiteral("Pralka")));
        l << fenk(QStringLiteral("p2"), QStringLiteral("Mała pralka")) << fenk(QStringLiteral("susz-9"), QStringLiteral("Suszarka"));
        if (pokazane.isEmpty())
            pokazane = idy(l);
        else if (pokazane == QStringList{"-"})
            pokazane.clear();

        QCOMPARE(idy(ListaFenkow::widoczne(l, szukaj)), pokazane);

        Model m;
        m.ustawReduz(l);
        ListaFenkow lista(m);
        lista.resize(760, 4000);
        lista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lista));
        QVERIFY(lista.poleSzukania());
        lista.poleSzukania()->setText(szukaj);
        QCOMPARE(idy(lista.pokazane()), pokazane);
        QTRY_COMPARE(idy(lista.karty()), pokazane);
        // Nothing matches: the line quotes the text exactly as typed.
        QCOMPARE(lista.brakWynikow()->isVisibleTo(&lista), pokazane.isEmpty());
        if (pokazane.isEmpty()) {
            QCOMPARE(lista.brakWynikow()->text(), L(QStringLiteral("reduz.nothing_matches"), szukaj));
            QVERIFY(lista.brakWynikow()->text().contains(szukaj));
        }
    }

    // A refresh keeps the search text. A list that drops below the search
    // field's threshold is shown whole (no hidden filter without a field) and
    // filtered again once the field is back.
    void szukanieZaOdswiezeniem()
    {
        Model m;
        m.ustawReduz(fenki(12));
        ListaFenkow lista(m);
        lista.resize(760, 4000);
        lista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lista));
        lista.poleSzukania()->setText(QStringLiteral("fenk 1"));
        QCOMPARE(idy(lista.pokazane()), (QStringList{"fenk-1", "fenk-10", "fenk-11"}));

        m.ustawReduz(fenki(11));
        QCOMPARE(lista.poleSzukania()->text(), QStringLiteral("fenk 1"));
        QCOMPARE(idy(lista.pokazane()), (QStringList{"fenk-1", "fenk-10"}));

        m.ustawReduz(fenki(8));
        QVERIFY(!lista.poleSzukania());
        QCOMPARE(lista.szukaj(), QStringLiteral("fenk 1"));
        QCOMPARE(idy(lista.pokazane()), idy(fenki(8)));
        QTRY_COMPARE(lista.karty().size(), 8);

        m.ustawReduz(fenki(10));
        QCOMPARE(lista.poleSzukania()->text(), QStringLiteral("fenk 1"));
        QCOMPARE(idy(lista.pokazane()), (QStringList{"fenk-1"}));
    }

    void ostrzezenie_data()
    {
        QTest::addColumn<QVariant>("blad");     // invalid: none
        QTest::addColumn<QVariant>("stanNa");   // invalid: none
        QTest::addColumn<QVariant>("kiedy");    // invalid: no warning

        QTest::newRow("bez błędu") << QVariant() << QVariant("2026-01-02T10:05:00Z") << QVariant();
        QTest::newRow("dziś") << QVariant("brama milczy") << QVariant("2026-01-02T10:05:00Z") << QVariant("11:05");
        QTest::newRow("inny dzień") << QVariant("brama milczy") << QVariant("2026-01-01T10:05:00Z")
                                    << QVariant("1.01 11:05");
        QTest::newRow("nieczytelny czas") << QVariant("brama milczy") << QVariant("wczoraj") << QVariant("?");
        QTest::newRow("ułamki sekund") << QVariant("brama milczy") << QVariant("2026-01-02T10:05:00.5Z")
                                       << QVariant("?");
        QTest::newRow("bez czasu") << QVariant("brama milczy") << QVariant() << QVariant("?");
    }

    void ostrzezenie()
    {
        QFETCH(QVariant, blad);
        QFETCH(QVariant, stanNa);
        QFETCH(QVariant, kiedy);
        const auto opt = [](const QVariant& v) {
            return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        const QTimeZone strefa(3600);
        const QDateTime teraz(QDate(2026, 1, 2), QTime(12, 0), strefa);
        const auto tekst = ListaFenkow::ostrzezenie(opt(blad), opt(stanNa), teraz, strefa);
        if (!kiedy.isValid()) {
            QVERIFY(!tekst);
            return;
        }
        QCOMPARE(tekst, std::optional<QString>(L(QStringLiteral("reduz.list_not_refreshed"), kiedy.toString(),
                                                 blad.toString())));
    }

    // The warning and the as-of line as the list shows them, with cards and without.
    void ostrzezenieWidoku_data()
    {
        QTest::addColumn<int>("liczba");
        QTest::newRow("pusta lista") << 0;
        QTest::newRow("duże karty") << 2;
        QTest::newRow("siatka") << 5;
    }

    void ostrzezenieWidoku()
    {
        QFETCH(int, liczba);
        Model m;
        m.ustawReduz(fenki(liczba));
        m.ustawStanNa(QStringLiteral("nie-data"));
        ListaFenkow lista(m);
        QVERIFY(!lista.ostrzezenieWidok());
        QVERIFY(!lista.linijkaStanuNa());

        m.ustawBladOdswiezenia(QStringLiteral("brama milczy"));
        QVERIFY(lista.ostrzezenieWidok());
        QCOMPARE(lista.ostrzezenieWidok()->ikona(), QStringLiteral("exclamationmark.triangle"));
        QCOMPARE(lista.ostrzezenieWidok()->tekst(),
                 L(QStringLiteral("reduz.list_not_refreshed"), QStringLiteral("?"), QStringLiteral("brama milczy")));
        QVERIFY(!lista.linijkaStanuNa());

        // A readable time shows the as-of line (with cards) and goes into the warning.
        const QDateTime teraz = QDateTime::currentDateTime();
        m.ustawStanNa(teraz.toUTC().toString(Qt::ISODate));
        const QString godzina = teraz.toString(QStringLiteral("HH:mm"));
        QVERIFY(lista.ostrzezenieWidok()->tekst().contains(godzina));
        QCOMPARE(lista.linijkaStanuNa() != nullptr, liczba > 0);
        if (liczba > 0)
            QCOMPARE(lista.linijkaStanuNa()->text(), L(QStringLiteral("reduz.list_as_of"), godzina));

        // A later successful refresh clears the warning; the fenki stayed all along.
        m.ustawBladOdswiezenia(std::nullopt);
        QVERIFY(!lista.ostrzezenieWidok());
        QCOMPARE(idy(lista.pokazane()), idy(m.reduz()));
    }

    void kartaWolaWjazd()
    {
        Model m;
        m.ustawReduz(fenki(4));
        ListaFenkow lista(m);
        lista.resize(760, 2000);
        lista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lista));
        QTRY_COMPARE(lista.karty().size(), 4);
        QTest::mouseClick(lista.karty().at(2)->przycisk(), Qt::LeftButton);
        QCOMPARE(m.pytanyFenk(), std::optional<Fenk>(fenki(4).at(2)));
        QCOMPARE(m.etap(), Etap::narzedzia());   // nothing else changes
    }

    // ---- The window's content by stage

    void trescEtapu_data()
    {
        QTest::addColumn<Etap>("etap");
        QTest::addColumn<bool>("licencja");
        QTest::addColumn<QString>("komunikat");
        QTest::addColumn<QString>("powod");
        QTest::addColumn<bool>("wybrany");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QStringList>("obecne");
        QTest::addColumn<QStringList>("nieobecne");

        const QStringList wszystko{"stan",          "wskazowka",          "listaFenkow",
                                   "dziennik",      "awatar",             "logowanie",
                                   "widok.status",  "widok.biezacaLinia", "widok.zacznijOdNowa",
                                   "widok.kopiujSzczegoly", "widok.wrocDoListy", "widok.zainstalujNarzedzia",
                                   "widok.sprawdzPonownie", "widok.kopiuj", "widok.polecenie",
                                   "widok.powod"};
        const auto reszta = [&](const QStringList& obecne) {
            QStringList r;
            for (const QString& n : wszystko)
                if (!obecne.contains(n))
                    r << n;
            return r;
        };
        const auto wiersz = [&](const char* nazwa, const Etap& e, bool licencja, const QString& komunikat,
                                const QString& powod, bool wybrany, const QString& log, const QStringList& obecne) {
            QTest::newRow(nazwa) << e << licencja << komunikat << powod << wybrany << log << obecne << reszta(obecne);
        };

        wiersz("narzędzia", Etap::narzedzia(), false, "", "", true, "x", {});
        wiersz("brak narzędzi", Etap::brakNarzedzi(), false, "", "", true, "x",
               {"stan", "widok.zainstalujNarzedzia", "widok.sprawdzPonownie"});
        wiersz("brak narzędzi, licencja", Etap::brakNarzedzi(), true, "", "", true, "x",
               {"stan", "widok.polecenie", "widok.kopiuj", "widok.sprawdzPonownie"});
        wiersz("brak narzędzi z komunikatem i powodem", Etap::brakNarzedzi(), false, "okno Apple", "git: brak", true,
               "x", {"stan", "widok.zainstalujNarzedzia", "widok.sprawdzPonownie", "wskazowka", "widok.powod"});
        wiersz("logowanie", Etap::logowanie(), false, "", "", true, "x", {"wskazowka", "logowanie"});
        wiersz("lista", Etap::lista(), false, "", "", true, "x", {"listaFenkow", "stan"});   // empty list: its card
        wiersz("wjazd", Etap::wjazd("Pralka"), false, "", "", true, "x", {"awatar", "widok.status"});
        wiersz("wjazd bez wybranego", Etap::wjazd("Pralka"), false, "", "", false, "x", {"widok.status"});
        wiersz("instalacja", Etap::instalacja("Pralka"), false, "", "", true, "x",
               {"awatar", "widok.biezacaLinia", "dziennik"});
        wiersz("instalacja bez wybranego", Etap::instalacja("Pralka"), false, "", "", false, "",
               {"widok.biezacaLinia", "dziennik"});
        wiersz("gotowe", Etap::gotowe("Pralka"), false, "", "", true, "x", {"stan", "widok.wrocDoListy"});
        wiersz("błąd z logiem", Etap::blad("Skrypt padł."), false, "", "", true, "x",
               {"stan", "widok.zacznijOdNowa", "widok.kopiujSzczegoly", "dziennik"});
        wiersz("błąd bez logu", Etap::blad("Skrypt padł."), false, "", "", true, "",
               {"stan", "widok.zacznijOdNowa", "widok.kopiujSzczegoly"});
    }

    void trescEtapu()
    {
        QFETCH(Etap, etap);
        QFETCH(bool, licencja);
        QFETCH(QString, komunikat);
        QFETCH(QString, powod);
        QFETCH(bool, wybrany);
        QFETCH(QString, log);
        QFETCH(QStringList, obecne);
        QFETCH(QStringList, nieobecne);

        Model m;
        m.ustawNarzedziaLicencja(licencja);
        m.ustawNarzedziaKomunikat(komunikat);
        m.ustawNarzedziaPowod(powod);
        if (wybrany)
            m.ustawWybrany(fenk(QStringLiteral("pralka"), QStringLiteral("Pralka")));
        m.ustawLog(log);
        m.ustawStatus(QStringLiteral("Proszę bramę o dostęp…"));
        // Reach the stage from another one, as the road does, so that the
        // content is rebuilt for it.
        m.ustawEtap(etap.rodzaj == Etap::Rodzaj::lista ? Etap::logowanie() : Etap::lista());
        Widok w(m);
        m.ustawEtap(etap);

        QVERIFY(w.tresc());
        QCOMPARE(w.tresc()->objectName(), QStringLiteral("etap.") + Widok::nazwaEtapu(etap));
        QCOMPARE(w.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^etap\\."))).size(), 1);
        for (const QString& n : obecne)
            QVERIFY2(w.tresc()->findChild<QWidget*>(n), qPrintable(n));
        for (const QString& n : nieobecne)
            QVERIFY2(!w.tresc()->findChild<QWidget*>(n), qPrintable(n));

        // The step bar: the error look only in the failure stage.
        QCOMPARE(w.pasek()->blad(), etap.rodzaj == Etap::Rodzaj::blad);
        QCOMPARE(w.pasek()->biezacy(), m.krok());

        const auto* karta = w.tresc()->findChild<Stan*>();
        switch (etap.rodzaj) {
        case Etap::Rodzaj::brakNarzedzi:
            QCOMPARE(karta->ikona(), licencja ? QStringLiteral("doc.text.magnifyingglass")
                                              : QStringLiteral("wrench.and.screwdriver.fill"));
            QCOMPARE(karta->kolor(), Kolor::akcent());
            if (!powod.isEmpty())
                QCOMPARE(w.tresc()->findChild<QLabel*>(QStringLiteral("widok.powod"))->text(),
                         L(QStringLiteral("reduz.reason")) + powod);
            break;
        case Etap::Rodzaj::gotowe:
            QCOMPARE(karta->ikona(), QStringLiteral("checkmark.seal.fill"));
            QCOMPARE(karta->tytul(), L(QStringLiteral("reduz.done_is_waiting_in_claude"), QStringLiteral("Pralka")));
            break;
        case Etap::Rodzaj::blad:
            QCOMPARE(karta->ikona(), QStringLiteral("exclamationmark.triangle.fill"));
            QCOMPARE(karta->opis(), QStringLiteral("Skrypt padł."));
            break;
        case Etap::Rodzaj::wjazd:
            QCOMPARE(w.tresc()->findChild<QLabel*>(QStringLiteral("widok.status"))->text(), m.status());
            break;
        default:
            break;
        }
    }

    // Outside texts are never read as markup.
    void tekstyZZewnatrzJakoZwykly()
    {
        Model m;
        m.ustawEtap(Etap::lista());
        Widok w(m);
        m.ustawEtap(Etap::blad(QStringLiteral("<b>gruby</b> <img src=x>")));
        const auto* karta = w.tresc()->findChild<Stan*>();
        for (const auto* l : karta->findChildren<QLabel*>())
            QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(karta->opis(), QStringLiteral("<b>gruby</b> <img src=x>"));
    }

    void fabrykaLogowania()
    {
        Model m;
        Widok::ustawFabrykeLogowania([](Model& model) {
            auto* l = new QLabel(QStringLiteral("web"));
            l->setObjectName(QStringLiteral("mojeLogowanie"));
            l->setProperty("model", QVariant::fromValue<void*>(&model));
            return l;
        });
        Widok w(m);
        m.ustawEtap(Etap::logowanie());
        const auto* l = w.tresc()->findChild<QLabel*>(QStringLiteral("mojeLogowanie"));
        QVERIFY(l);
        QCOMPARE(l->property("model").value<void*>(), static_cast<void*>(&m));
        QVERIFY(l->parentWidget()->minimumHeight() >= 380);

        // Each sign-in stage gets a view of its own; the old one goes with its stage.
        QPointer<const QLabel> stary(l);
        m.ustawEtap(Etap::lista());
        m.ustawEtap(Etap::logowanie());
        QTRY_VERIFY(!stary);
        QVERIFY(w.tresc()->findChild<QLabel*>(QStringLiteral("mojeLogowanie")));
    }

    void biezacaLiniaInstalacji()
    {
        Model m;
        m.ustawWybrany(fenk(QStringLiteral("pralka"), QStringLiteral("Pralka")));
        Widok w(m);
        m.ustawEtap(Etap::instalacja(QStringLiteral("Pralka")));
        const QWidget* tresc = w.tresc();
        auto* linia = tresc->findChild<Wyglad::Linia*>(QStringLiteral("widok.biezacaLinia"));
        auto* dziennik = tresc->findChild<Dziennik*>();
        QCOMPARE(linia->tekst(), L(QStringLiteral("reduz.starting")));

        m.ustawLog(QStringLiteral("a\nb\n\n  \n"));
        QCOMPARE(linia->tekst(), QStringLiteral("b"));
        QCOMPARE(dziennik->tekst(), m.log());
        m.ustawLog(m.log() + QStringLiteral("  ostatnia linia \r\n"));
        QCOMPARE(linia->tekst(), QStringLiteral("ostatnia linia"));
        // The log only grew: the same content, not rebuilt.
        QCOMPARE(w.tresc(), tresc);
        QCOMPARE(dziennik->tekst(), m.log());

        // The running script's pieces: the line and the pane follow within a frame.
        for (const char* kawalek : {"krok 1\nkrok", " 2\n", "  \n", "\tkrok 3 "})
            m.dopiszLog(QString::fromUtf8(kawalek));
        QTRY_COMPARE(linia->tekst(), QStringLiteral("krok 3"));
        QTRY_COMPARE(dziennik->tekst(), m.log());
        QCOMPARE(dziennik->widok()->toPlainText(), QString(m.log()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(w.tresc(), tresc);
        // Set anew, shorter: the pane shows the new log, not the old one's end.
        m.ustawLog(QStringLiteral("od nowa\n"));
        QCOMPARE(dziennik->tekst(), QStringLiteral("od nowa\n"));
        QCOMPARE(dziennik->widok()->toPlainText(), QStringLiteral("od nowa\n"));
        QCOMPARE(linia->tekst(), QStringLiteral("od nowa"));
    }

    void odmowaBezStaregoLogu()
    {
        // An installation ended with its log; then a request for another
        // fenk is refused: its failure card shows no log of the earlier run.
        Model m;
        spokojny(m);
        m.ustawTransport([](Brama::Zapytanie) -> QCoro::Task<Brama::Odpowiedz> {
            co_return Brama::Odpowiedz{QByteArray(), 500, QStringLiteral("brama.reduz.pl")};
        });
        m.ustawLog(QStringLiteral("instalacja pralki\n"));
        m.ustawEtap(Etap::gotowe(QStringLiteral("Pralka")));
        Widok w(m);
        m.startWjazdu(fenk(QStringLiteral("suszarka"), QStringLiteral("Suszarka")));
        QTRY_COMPARE(m.etap().rodzaj, Etap::Rodzaj::blad);
        QTRY_VERIFY(!m.wjazdTrwa());
        QVERIFY(w.tresc()->findChild<QPushButton*>(QStringLiteral("widok.kopiujSzczegoly")));
        QVERIFY(!w.tresc()->findChild<Dziennik*>());
    }

    void kopiujSzczegoly()
    {
        Model m;
        m.ustawLog(QStringLiteral("log skryptu\n"));
        Widok w(m);
        m.ustawEtap(Etap::blad(QStringLiteral("Skrypt padł.")));
        auto* przycisk = w.tresc()->findChild<QPushButton*>(QStringLiteral("widok.kopiujSzczegoly"));
        QCOMPARE(przycisk->text(), L(QStringLiteral("reduz.copy_details")));
        QVERIFY(!w.skopiowane());
        QTest::mouseClick(przycisk, Qt::LeftButton);
        QCOMPARE(przycisk->text(), L(QStringLiteral("reduz.copied")));
        QVERIFY(w.skopiowane());
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("Skrypt padł.\n\nlog skryptu\n")));

        // The flag stays while the window lives, also for a later failure.
        m.ustawEtap(Etap::lista());
        m.ustawEtap(Etap::blad(QStringLiteral("Znowu.")));
        QCOMPARE(w.tresc()->findChild<QPushButton*>(QStringLiteral("widok.kopiujSzczegoly"))->text(),
                 L(QStringLiteral("reduz.copied")));
    }

    void kopiujPolecenieLicencji()
    {
        Model m;
        m.ustawNarzedziaLicencja(true);
        Widok w(m);
        m.ustawEtap(Etap::brakNarzedzi());
        QGuiApplication::clipboard()->setText(QStringLiteral("coś innego"));
        QTest::mouseClick(w.tresc()->findChild<QPushButton*>(QStringLiteral("widok.kopiuj")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sudo xcodebuild -license accept"));
    }

    void wrocDoListy()
    {
        Model m;
        m.ustawReduz(fenki(2));
        m.ustawWybrany(m.reduz().first());
        Widok w(m);
        m.ustawEtap(Etap::gotowe(QStringLiteral("Fenk 0")));
        QTest::mouseClick(w.tresc()->findChild<QPushButton*>(QStringLiteral("widok.wrocDoListy")), Qt::LeftButton);
        QCOMPARE(m.etap(), Etap::lista());
        QVERIFY(!m.wybrany());
        QCOMPARE(w.tresc()->objectName(), QStringLiteral("etap.lista"));
    }

    // ---- Coming into view

    // The first appearance starts the tools check whatever the stage; later
    // ones start none.
    void pierwszePojawienie()
    {
        // The tools selector fails: the check ends in the missing-tools stage.
        platforma::Narzedzia::ustaw(platforma::Narzedzie::xcodeSelect, QStringLiteral("/bin/false"));
        Model m;
        m.ustawEtap(Etap::lista());
        m.ostatniOdczytListy = QDateTime::currentDateTime();
        Widok w(m);
        w.show();
        QVERIFY(m.wystartowal);
        QCOMPARE(m.etap(), Etap::narzedzia());
        QCOMPARE(w.tresc()->objectName(), QStringLiteral("etap.narzedzia"));
        QTRY_COMPARE_WITH_TIMEOUT(m.etap(), Etap::brakNarzedzi(), 30000);
        QVERIFY(m.narzedziaPowod().startsWith(QStringLiteral("xcode-select")));

        QSignalSpy etapy(&m, &Model::etapZmieniony);
        w.hide();
        w.show();
        QTest::qWait(50);
        QCOMPARE(etapy.size(), 0);
        QCOMPARE(m.etap(), Etap::brakNarzedzi());
    }

    void kolejnePojawienie_data()
    {
        QTest::addColumn<Etap>("etap");
        QTest::addColumn<int>("sekundTemu");   // -1: never read
        QTest::addColumn<bool>("odczyt");

        QTest::newRow("lista, nigdy nie czytana") << Etap::lista() << -1 << true;
        QTest::newRow("lista, 61 s temu") << Etap::lista() << 61 << true;
        QTest::newRow("lista, 50 s temu") << Etap::lista() << 50 << false;
        QTest::newRow("brak narzędzi") << Etap::brakNarzedzi() << 600 << false;
        QTest::newRow("błąd") << Etap::blad(QStringLiteral("x")) << 600 << false;
        QTest::newRow("logowanie") << Etap::logowanie() << -1 << false;
    }

    void kolejnePojawienie()
    {
        QFETCH(Etap, etap);
        QFETCH(int, sekundTemu);
        QFETCH(bool, odczyt);

        FalszywaBrama brama;
        Model m;
        brama.podlacz(m);
        m.wystartowal = true;
        m.ustawEtap(etap);
        if (sekundTemu >= 0)
            m.ostatniOdczytListy = QDateTime::currentDateTime().addSecs(-sekundTemu);
        Widok w(m);
        w.show();
        if (odczyt) {
            QTRY_COMPARE(brama.sciezki, QStringList{QStringLiteral("moje-fenki")});
            QTRY_VERIFY(!m.odczytujeListe);
            QCOMPARE(m.etap(), etap);   // a re-read: the stage stays
        } else {
            QTest::qWait(50);
            QVERIFY(brama.sciezki.isEmpty());
            QCOMPARE(m.etap(), etap);
        }
    }

    // ---- The coding-assistant sheet

    void arkuszPodpowiedz_data()
    {
        QTest::addColumn<QVariant>("dlaFenka");   // "ide.fenk.pralka"; invalid: not stored
        QTest::addColumn<QVariant>("ostatni");    // "ide.ostatni"
        QTest::addColumn<QString>("zaznaczony");  // the checked row's id, "" for none
        QTest::addColumn<bool>("instalujWlaczony");

        QTest::newRow("nic zapamiętane") << QVariant() << QVariant() << "" << false;
        QTest::newRow("ostatni wybór") << QVariant() << QVariant("codex") << "codex" << true;
        QTest::newRow("wybór dla fenka wygrywa") << QVariant("cursor") << QVariant("codex") << "cursor" << true;
        QTest::newRow("nieznany id") << QVariant("emacs") << QVariant("codex") << "" << true;
    }

    void arkuszPodpowiedz()
    {
        QFETCH(QVariant, dlaFenka);
        QFETCH(QVariant, ostatni);
        QFETCH(QString, zaznaczony);
        QFETCH(bool, instalujWlaczony);
        {
            QSettings s = domyslne();
            if (dlaFenka.isValid())
                s.setValue(QStringLiteral("ide.fenk.pralka"), dlaFenka);
            if (ostatni.isValid())
                s.setValue(QStringLiteral("ide.ostatni"), ostatni);
        }

        const Fenk pralka = fenk(QStringLiteral("pralka"), QStringLiteral("Pralka"));
        Model m;
        m.ustawReduz({pralka});
        spokojny(m);
        m.ustawEtap(Etap::lista());
        Widok w(m);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.wybor());
        m.wjazd(pralka);
        QVERIFY(w.wybor());
        QVERIFY(w.wybor()->isVisible());

        const QList<QRadioButton*> opcje = w.wybor()->opcje();
        QCOMPARE(opcje.size(), Model::narzedzia().size());
        QStringList napisy, zaznaczone;
        for (auto* o : opcje) {
            napisy << o->text();
            if (o->isChecked())
                zaznaczone << o->property("ide").toString();
        }
        QCOMPARE(napisy, (QStringList{"Claude", "Codex", "Cursor", "AGENTS.md"}));
        QCOMPARE(zaznaczone, zaznaczony.isEmpty() ? QStringList() : QStringList{zaznaczony});
        QCOMPARE(w.wybor()->przyciskZainstaluj()->isEnabled(), instalujWlaczony);

        // Choosing a row enables the install button.
        if (!instalujWlaczony) {
            opcje.at(1)->click();
            QCOMPARE(w.wybor()->ide(), QStringLiteral("codex"));
            QVERIFY(w.wybor()->przyciskZainstaluj()->isEnabled());
        }
    }

    // A remembered id that is none of the four: install starts nothing and
    // the sheet stays; cancel closes it and leaves the list.
    void arkuszNieznanyId()
    {
        domyslne().setValue(QStringLiteral("ide.fenk.pralka"), QStringLiteral("emacs"));
        FalszywaBrama brama;
        const Fenk pralka = fenk(QStringLiteral("pralka"), QStringLiteral("Pralka"));
        Model m;
        brama.podlacz(m);
        m.ustawReduz({pralka});
        spokojny(m);
        m.ustawEtap(Etap::lista());
        Widok w(m);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        m.wjazd(pralka);
        QPointer<WyborNarzedzia> arkusz = w.wybor();
        QVERIFY(arkusz);
        QCOMPARE(arkusz->ide(), QStringLiteral("emacs"));

        QTest::mouseClick(arkusz->przyciskZainstaluj(), Qt::LeftButton);
        QTest::qWait(20);
        QCOMPARE(w.wybor(), arkusz.data());
        QVERIFY(arkusz->isVisible());
        QCOMPARE(m.pytanyFenk(), std::optional<Fenk>(pralka));
        QCOMPARE(m.etap(), Etap::lista());
        QVERIFY(brama.sciezki.isEmpty());
        QVERIFY(!domyslne().contains(QStringLiteral("ide.ostatni")));

        QTest::mouseClick(arkusz->przyciskAnuluj(), Qt::LeftButton);
        QVERIFY(!w.wybor());
        QVERIFY(!m.pytanyFenk());
        QCOMPARE(m.etap(), Etap::lista());
        QTRY_VERIFY(!arkusz);
    }

    // Escape is the platform's dismissal: the question goes, the stage stays.
    void arkuszEscape()
    {
        const Fenk pralka = fenk(QStringLiteral("pralka"), QStringLiteral("Pralka"));
        Model m;
        spokojny(m);
        m.ustawEtap(Etap::lista());
        Widok w(m);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        m.wjazd(pralka);
        QVERIFY(w.wybor());
        QTest::keyClick(w.wybor(), Qt::Key_Escape);
        QVERIFY(!w.wybor());
        QVERIFY(!m.pytanyFenk());
        QCOMPARE(m.etap(), Etap::lista());

        // Asked while the window is away: the sheet comes with the window.
        w.hide();
        m.wjazd(pralka);
        QVERIFY(!w.wybor());
        w.show();
        QVERIFY(w.wybor());
    }

    // ---- Status card

    // A long explanation wraps within 520 and the card grows for it; nothing is cut.
    void kartaStanuZawija()
    {
        QString dlugi;
        for (int i = 0; i < 40; ++i)
            dlugi += QStringLiteral("słowo%1 ").arg(i);
        QWidget okno;
        auto* u = new QVBoxLayout(&okno);
        auto* karta = new Stan(QStringLiteral("tray"), QColor(Qt::gray), QStringLiteral("Tytuł"), dlugi.trimmed());
        u->addWidget(karta);
        u->addStretch(1);
        okno.resize(900, 600);
        okno.show();
        QVERIFY(QTest::qWaitForWindowExposed(&okno));
        auto* opis = karta->findChild<QLabel*>(QStringLiteral("stan.opis"));
        QVERIFY(opis->width() <= 520);
        QVERIFY(opis->height() >= opis->heightForWidth(opis->width()));
        QVERIFY(opis->height() > 2 * QFontMetrics(opis->font()).height());
        QVERIFY(!karta->akcje());
    }

    // ---- Header

    void naglowek()
    {
        Model m;
        Widok w(m);
        const auto* kapsula = w.naglowek()->kapsula();
        QVERIFY(kapsula->isHidden());
        m.ustawEmail(QStringLiteral("ala@example.com"));
        QVERIFY(!kapsula->isHidden());
        QVERIFY(kapsula->findChild<QLabel*>()->text() == QStringLiteral("ala@example.com"));
        m.ustawEmail(QString());
        QVERIFY(kapsula->isHidden());
        // Without a paper colour from the brand or the flavour the name is white.
        const auto* nazwa = w.naglowek()->findChild<QLabel*>(QStringLiteral("naglowek.nazwa"));
        QCOMPARE(nazwa->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(nazwa->textFormat(), Qt::PlainText);
    }

    // ---- Step bar

    void pasekKrokow_data()
    {
        QTest::addColumn<Krok>("biezacy");
        QTest::addColumn<bool>("blad");
        QTest::addColumn<QString>("punkty");    // per step: P past, B current, E current failed, F future
        QTest::addColumn<QString>("laczniki");  // per connector: A accent, S separator

        QTest::newRow("narzędzia") << Krok::narzedzia << false << "BFFFF" << "SSSS";
        QTest::newRow("wybór") << Krok::wybor << false << "PPBFF" << "AASS";
        QTest::newRow("gotowe") << Krok::gotowe << false << "PPPPB" << "AAAA";
        QTest::newRow("instalacja z błędem") << Krok::instalacja << true << "PPPEF" << "AAAS";
        QTest::newRow("logowanie z błędem") << Krok::logowanie << true << "PEFFF" << "ASSS";
    }

    void pasekKrokow()
    {
        QFETCH(Krok, biezacy);
        QFETCH(bool, blad);
        QFETCH(QString, punkty);
        QFETCH(QString, laczniki);

        const QColor akcent = Kolor::akcent();
        // Built for another step first: the bar follows every change.
        PasekKrokow pasek(biezacy == Krok::gotowe ? Krok::narzedzia : Krok::gotowe, !blad);
        pasek.ustaw(biezacy, blad);

        const auto& kroki = Kroki::wszystkie();
        QCOMPARE(kroki.size(), 5);
        for (int i = 0; i < kroki.size(); ++i) {
            const Krok k = kroki[i];
            const PasekKrokow::Punkt p = pasek.punktKroku(k);
            const QByteArray gdzie = QByteArray::number(i);
            switch (punkty[i].toLatin1()) {
            case 'P':
                QCOMPARE(p.symbol, QStringLiteral("checkmark"));
                QCOMPARE(p.wypelnienie, Wyglad::zKryciem(akcent, 0.14));
                QCOMPARE(p.obrecz, akcent);
                QCOMPARE(p.kolorSymbolu, akcent);
                QVERIFY2(!p.wyrozniony, gdzie);
                break;
            case 'B':
                QCOMPARE(p.symbol, Kroki::ikona(k));
                QCOMPARE(p.wypelnienie, akcent);
                QCOMPARE(p.kolorSymbolu, QColor(Qt::white));
                QVERIFY2(p.wyrozniony, gdzie);
                break;
            case 'E':
                QCOMPARE(p.symbol, QStringLiteral("exclamationmark"));
                QCOMPARE(p.wypelnienie, Wyglad::pomaranczowy());
                QCOMPARE(p.obrecz, Wyglad::pomaranczowy());
                QCOMPARE(p.kolorSymbolu, QColor(Qt::white));
                QVERIFY2(p.wyrozniony, gdzie);
                break;
            case 'F':
                QCOMPARE(p.symbol, Kroki::ikona(k));
                QCOMPARE(p.wypelnienie.alpha(), 0);
                QCOMPARE(p.obrecz, Kolor::obrys());
                QCOMPARE(p.kolorSymbolu, Wyglad::drugorzedny());
                QVERIFY2(!p.wyrozniony, gdzie);
                break;
            }
            // The title reads the step's text; semibold only on the current step.
            const auto* tytul = pasek.findChild<QWidget*>(QStringLiteral("krok.%1").arg(i))
                                    ->findChild<QLabel*>(QStringLiteral("krok.tytul"));
            QCOMPARE(tytul->text(), Kroki::tytul(k));
            QCOMPARE(tytul->font().weight() == QFont::DemiBold, p.wyrozniony);
            if (i < 4)
                QCOMPARE(pasek.lacznikPoKroku(k), laczniki[i] == u'A');
        }
    }

    // ---- Log pane

    void dziennikPrzewija()
    {
        QString dlugi;
        for (int i = 0; i < 200; ++i)
            dlugi += QStringLiteral("linia %1\n").arg(i);

        Dziennik d(dlugi);
        d.resize(500, 200);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QScrollBar* pasek = d.widok()->verticalScrollBar();
        QVERIFY(pasek->maximum() > 0);
        QCOMPARE(pasek->value(), 0);   // the first build does not scroll

        const auto naKoncu = [&] { return pasek->value() == pasek->maximum(); };
        d.ustawTekst(dlugi + QStringLiteral("dopisane\n"));
        QTRY_VERIFY(naKoncu());
        QCOMPARE(d.widok()->toPlainText(), dlugi + QStringLiteral("dopisane\n"));

        pasek->setValue(0);
        d.ustawTekst(dlugi + dlugi);   // replaced
        QTRY_VERIFY(naKoncu());
        QVERIFY(pasek->value() > 0);

        // In editions: what follows the part shown is appended, and what the
        // user selected meanwhile stays selected.
        d.ustawTekst(dlugi, 1);
        QTextCursor zaznaczenie(d.widok()->document());
        zaznaczenie.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        d.widok()->setTextCursor(zaznaczenie);
        pasek->setValue(0);
        d.ustawTekst(dlugi + QStringLiteral("dalej"), 1);
        d.ustawTekst(dlugi + QStringLiteral("dalej i dalej\n"), 1);
        QCOMPARE(d.tekst(), dlugi + QStringLiteral("dalej i dalej\n"));
        QCOMPARE(d.widok()->toPlainText(), d.tekst());
        QCOMPARE(d.widok()->textCursor().selectedText(), QStringLiteral("linia 0"));
        QTRY_VERIFY(naKoncu());
        // A new edition is a new text, even when it begins like the old one.
        d.ustawTekst(QStringLiteral("linia 0\n"), 2);
        QCOMPARE(d.widok()->toPlainText(), QStringLiteral("linia 0\n"));
        d.ustawTekst(QString(), 3);
        QCOMPARE(d.widok()->toPlainText(), QStringLiteral(" "));
        d.ustawTekst(QStringLiteral("pierwsza\n"), 3);   // the blank line is not kept before it
        QCOMPARE(d.widok()->toPlainText(), QStringLiteral("pierwsza\n"));

        d.ustawTekst(QString());   // cleared: one blank line
        QCOMPARE(d.widok()->toPlainText(), QStringLiteral(" "));
        QTRY_VERIFY(naKoncu());
        QCOMPARE(d.widok()->font().styleHint(), QFont::Monospace);
        QVERIFY(d.widok()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(d.minimumHeight() >= 120 && d.maximumHeight() <= 220);
    }

    // ---- Symbols

    // Every symbol the installer's views name is bundled and readable.
    void symbole()
    {
        const QStringList nazwy{"wrench.and.screwdriver", "person.badge.key", "square.grid.2x2", "arrow.down",
                                "flag.checkered", "checkmark", "exclamationmark", "envelope.badge", "info.circle",
                                "exclamationmark.triangle", "exclamationmark.triangle.fill", "checkmark.seal.fill",
                                "doc.text.magnifyingglass", "wrench.and.screwdriver.fill", "tray",
                                "person.crop.circle.fill", "magnifyingglass", "arrow.down.circle.fill"};
        for (const QString& n : nazwy) {
            const QPixmap p = Wyglad::symbol(n, 24, Qt::red);
            QVERIFY2(!p.isNull(), qPrintable(n));
            // Drawn in the colour asked for: some pixels, all of them red.
            const QImage obraz = p.toImage();
            int zamalowane = 0;
            for (int y = 0; y < obraz.height(); ++y)
                for (int x = 0; x < obraz.width(); ++x) {
                    const QColor c = obraz.pixelColor(x, y);
                    if (c.alpha() > 200) {
                        ++zamalowane;
                        QVERIFY2(c.red() > 200 && c.green() < 40 && c.blue() < 40, qPrintable(n));
                    }
                }
            QVERIFY2(zamalowane > 10, qPrintable(n));
        }
        QVERIFY(Wyglad::symbol(QStringLiteral("../ikony/tray"), 24, Qt::red).isNull());
        QVERIFY(Wyglad::symbol(QStringLiteral("nie.ma.takiego"), 24, Qt::red).isNull());
    }
};

int main(int argc, char** argv)
{
    return pomoc::uruchomWDomu<TestWidoki>(argc, argv);
}

#include "test_widoki.moc"
