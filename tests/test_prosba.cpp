// The band of a fenk a link proposed: the exact lookup and the band's two
// forms over lists, the switch of form when the list changes, the install
// button (the proposal goes first, then the installer's assistant picker
// opens for that fenk and its road starts, over a real Model and a fake
// gate), a second proposal replacing the first, and when the install panel
// shows the band at all.
#include "Kolor.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "ProsbaDoinstalowania.h"
#include "PrzyciskZOpisem.h"
#include "SerwisArkusz.h"
#include "Widok.h"
#include "Wyglad.h"
#include "ZT.h"

#include <pomoc/Atrapy.h>
#include <pomoc/Pomoc.h>
#include <pomoc/Przegladarka.h>
#include <pomoc/WlasnyDom.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

Fenk fenk(const QString& id, const QString& nazwa)
{
    return Fenk{id, nazwa, std::nullopt, std::nullopt};
}

// "id:Name" pairs.
QList<Fenk> lista(const QStringList& pary)
{
    QList<Fenk> l;
    for (const QString& p : pary) {
        const qsizetype i = p.indexOf(u':');
        l << fenk(p.left(i), p.mid(i + 1));
    }
    return l;
}

// The list shows and was just read: showing the installer starts nothing.
void spokojny(Model& m)
{
    m.wystartowal = true;
    m.ostatniOdczytListy = QDateTime::currentDateTime();
    m.ustawEtap(Etap::lista());
}

} // namespace

Q_DECLARE_METATYPE(Etap::Rodzaj)

class TestProsba : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pomoc::bezSesji();
    }

    void cleanup() { QSettings(QSettings::UserScope, Model::identyfikator()).clear(); }

    // ---- The band over lists

    void forma_data()
    {
        QTest::addColumn<QStringList>("reduz");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nazwa");   // the fenk found; empty: none

        QTest::newRow("jest") << QStringList{"pralka:Pralka", "kuchnia:Kuchnia"} << "kuchnia" << "Kuchnia";
        QTest::newRow("nie ma") << QStringList{"pralka:Pralka"} << "kuchnia" << "";
        QTest::newRow("pusta lista") << QStringList() << "kuchnia" << "";
        QTest::newRow("inna wielkość liter") << QStringList{"kuchnia:Kuchnia"} << "Kuchnia" << "";
        QTest::newRow("spacja na końcu") << QStringList{"kuchnia:Kuchnia"} << "kuchnia " << "";
        QTest::newRow("dwa takie same id: pierwszy") << QStringList{"kuchnia:Pierwsza", "kuchnia:Druga"}
                                                     << "kuchnia" << "Pierwsza";
        QTest::newRow("znaczniki w nazwie") << QStringList{"k:<b>Kuchnia</b> &amp;"} << "k" << "<b>Kuchnia</b> &amp;";
        QTest::newRow("znaczniki w id") << QStringList() << "<i>zly</i>" << "";
    }

    void forma()
    {
        QFETCH(QStringList, reduz);
        QFETCH(QString, id);
        QFETCH(QString, nazwa);

        const std::optional<Fenk> f = ProsbaDoinstalowania::znajdz(lista(reduz), id);
        QCOMPARE(f.has_value(), !nazwa.isEmpty());
        if (f)
            QCOMPARE(f->nazwa, nazwa);

        Model m;
        m.ustawReduz(lista(reduz));
        Skorupa s;
        ProsbaDoinstalowania p(m, s, id);
        QCOMPARE(p.tekst()->textFormat(), Qt::PlainText);
        if (f) {
            QCOMPARE(p.tekst()->text(), L(QStringLiteral("powloka.the_link_you_opened_needs"), nazwa));
            QVERIFY(p.przycisk());
            QCOMPARE(p.przycisk()->opis(), Opis(Opis::doinstaluj));
            QVERIFY(p.przycisk()->glowny());
            QVERIFY(p.przycisk()->przycisk()->isEnabled());
        } else {
            QCOMPARE(p.tekst()->text(), L(QStringLiteral("powloka.the_link_you_opened_needs_2"), id));
            QVERIFY(!p.przycisk());
            QVERIFY(!p.findChild<PrzyciskZOpisem*>());
        }
    }

    // The band's symbol is bundled and drawn in the accent.
    void symbol()
    {
        Model m;
        Skorupa s;
        ProsbaDoinstalowania p(m, s, QStringLiteral("kuchnia"));
        auto* z = p.findChild<Wyglad::Symbol*>();
        QVERIFY(z);
        QCOMPARE(z->nazwa(), QStringLiteral("link"));
        QCOMPARE(z->kolor(), Kolor::akcent());
        QVERIFY(!Wyglad::symbol(z->nazwa(), 24, Qt::red).isNull());
    }

    // The page's noun forms come with its brand: the band's text follows them.
    void formyMarki()
    {
        Model m;
        Skorupa s;
        ProsbaDoinstalowania p(m, s, QStringLiteral("kuchnia"));
        const QString przed = p.tekst()->text();
        QCOMPARE(przed, L(QStringLiteral("powloka.the_link_you_opened_needs_2"), QStringLiteral("kuchnia")));
        Rod::ustawKontraktNav(Rod::Formy{{"rod_en_sg", "sowa"}, {"rod_pl_lp_dop", "sowy"}});
        MarkaStan::wspolny().ustaw(Marka::Stan::niezmierzony());
        const QString po = p.tekst()->text();
        Rod::ustawKontraktNav(std::nullopt);
        MarkaStan::wspolny().ustaw(Marka::Stan::kanon());
        QVERIFY2(po != przed && po.contains(QStringLiteral("sow")), qPrintable(po));
        QCOMPARE(p.tekst()->text(), przed);
    }

    // A refresh of the list that adds the fenk gives the button; one that
    // drops it takes the button away.
    void odswiezenieListy()
    {
        Model m;
        Skorupa s;
        ProsbaDoinstalowania p(m, s, QStringLiteral("kuchnia"));
        p.show();
        QVERIFY(!p.przycisk());
        m.ustawReduz(lista({"kuchnia:Kuchnia"}));
        QVERIFY(p.przycisk());
        QTRY_VERIFY(p.przycisk()->isVisible());
        QCOMPARE(p.tekst()->text(), L(QStringLiteral("powloka.the_link_you_opened_needs"), QStringLiteral("Kuchnia")));
        m.ustawReduz(lista({"pralka:Pralka"}));
        QVERIFY(!p.przycisk());
        QTRY_VERIFY(!p.findChild<PrzyciskZOpisem*>());
        QCOMPARE(p.tekst()->text(), L(QStringLiteral("powloka.the_link_you_opened_needs_2"), QStringLiteral("kuchnia")));
    }

    // ---- The install button

    // The proposal goes first; then the picker opens for that fenk, and the
    // assistant chosen there starts the gate's access request for it.
    void przyciskInstaluje()
    {
        pomoc::AtrapaBramy brama;
        Model m;
        m.ustawTransport(brama.transport());
        m.ustawReduz(lista({"pralka:Pralka", "kuchnia:Kuchnia"}));
        spokojny(m);
        Skorupa s;
        s.doinstalujFenka(QStringLiteral("kuchnia"));
        PanelInstalacji panel(m, s);
        panel.resize(1000, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QPointer<ProsbaDoinstalowania> p = panel.prosba();
        QVERIFY(p && p->isVisible());
        QCOMPARE(p->id(), QStringLiteral("kuchnia"));

        std::optional<Fenk> pytanyPrzyZniknieciu = fenk("-", "-");
        connect(&s, &Skorupa::proponowanyFenkChanged, this, [&] { pytanyPrzyZniknieciu = m.pytanyFenk(); });
        QTest::mouseClick(p->przycisk()->przycisk(), Qt::LeftButton);

        QCOMPARE(s.proponowanyFenk(), std::nullopt);
        QCOMPARE(pytanyPrzyZniknieciu, std::nullopt);   // the proposal went before the question
        QCOMPARE(m.pytanyFenk(), std::optional<Fenk>(fenk("kuchnia", "Kuchnia")));
        QCOMPARE(s.panel(), std::optional<Panel>(Panel::doinstaluj));
        QTRY_VERIFY(p.isNull());
        QCOMPARE(panel.prosba(), nullptr);
        WyborNarzedzia* w = panel.instalator()->wybor();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->fenk().fenk, QStringLiteral("kuchnia"));

        // Its usual road from there: the access request for that fenk.
        w->opcje().first()->click();
        w->przyciskZainstaluj()->click();
        QTRY_VERIFY(!brama.zapytania.isEmpty());
        QCOMPARE(brama.zapytania.first().metoda, QStringLiteral("POST"));
        QCOMPARE(brama.zapytania.first().sciezka, QStringLiteral("wjazd"));
        QVERIFY(brama.zapytania.first().cialo.has_value());
        QTRY_VERIFY(m.etap().rodzaj == Etap::Rodzaj::blad);   // the fake gate has no answer
        QVERIFY(!panel.prosba());
    }

    // A second proposal replaces the first: one band, for the latest.
    void drugaPropozycja()
    {
        Model m;
        m.ustawReduz(lista({"pralka:Pralka"}));
        spokojny(m);
        Skorupa s;
        PanelInstalacji panel(m, s);
        panel.show();
        s.doinstalujFenka(QStringLiteral("kuchnia"));
        QPointer<ProsbaDoinstalowania> pierwsza = panel.prosba();
        QVERIFY(pierwsza);
        s.doinstalujFenka(QStringLiteral("pralka"));
        QVERIFY(panel.prosba() && panel.prosba() != pierwsza);
        QCOMPARE(panel.prosba()->id(), QStringLiteral("pralka"));
        QVERIFY(panel.prosba()->przycisk());
        QTRY_VERIFY(pierwsza.isNull());
        QCOMPARE(panel.findChildren<ProsbaDoinstalowania*>().size(), 1);
    }

    // ---- When the band shows

    void kiedyPokazana_data()
    {
        QTest::addColumn<Etap::Rodzaj>("etap");
        QTest::addColumn<bool>("pokazana");   // with a proposal pending

        QTest::newRow("lista") << Etap::Rodzaj::lista << true;
        QTest::newRow("narzędzia") << Etap::Rodzaj::narzedzia << false;
        QTest::newRow("brak narzędzi") << Etap::Rodzaj::brakNarzedzi << false;
        QTest::newRow("logowanie") << Etap::Rodzaj::logowanie << false;
        QTest::newRow("wjazd") << Etap::Rodzaj::wjazd << false;
        QTest::newRow("instalacja") << Etap::Rodzaj::instalacja << false;
        QTest::newRow("gotowe") << Etap::Rodzaj::gotowe << false;
        QTest::newRow("błąd") << Etap::Rodzaj::blad << false;
    }

    void kiedyPokazana()
    {
        QFETCH(Etap::Rodzaj, etap);
        QFETCH(bool, pokazana);
        const Etap e{etap, etap == Etap::Rodzaj::blad ? QStringLiteral("x") : QString()};
        QCOMPARE(PanelInstalacji::pokazProsbe(QStringLiteral("kuchnia"), e), pokazana);
        QCOMPARE(PanelInstalacji::pokazProsbe(std::nullopt, e), false);
        QCOMPARE(PanelInstalacji::pokazProsbe(QString(), e), pokazana);   // an empty id is still a proposal
    }
};

int main(int argc, char** argv)
{
    return pomoc::uruchomWDomu<TestProsba>(argc, argv);
}

#include "test_prosba.moc"
