// The frame the IDE-fix, to-click and your-fenki pages share, on each of the
// three: the scroll bar always shown, the column at most 760 wide and
// centred, every wrapped text given the full height it needs at the service
// sheet's smallest width, and every symbol the pages draw found among our
// bundled ones.
#include <DoKliknieciaStan.h>
#include <DoKliknieciaWidok.h>
#include <NaprawIdeStan.h>
#include <NaprawIdeWidok.h>
#include <PrzyciskZOpisem.h>
#include <TwojeReduz.h>
#include <TwojeReduzWidok.h>
#include <Wskazowka.h>
#include <Wyglad.h>
#include <pomoc/Pomoc.h>
#include <pomoc/WlasnyDom.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The HOME of this run's own, made by pomoc::uruchomWDomu.
QString domTestu() { return qEnvironmentVariable("HOME"); }

// The content width of the service sheet at its smallest: the sheet's 920
// less the side bar's 210 and the divider.
constexpr int najwezszy = 920 - 210 - 1;

// Appends a 39-character phrase 40 times, so the result is over 1560 characters long and has to
// wrap in any column these tests lay out.
QString dlugi(const char* poczatek)
{
    QString t = QString::fromUtf8(poczatek);
    for (int i = 0; i < 40; ++i)
        t += QStringLiteral(" and a few more words that have to wrap");
    return t;
}

// Takes the report by value, so the coroutine keeps its own copy for as long as the task lives. It
// awaits nothing, so the result is there as soon as the call returns.
QCoro::Task<std::optional<NaprawIde::Raport>> gotowy(NaprawIde::Raport r)
{
    co_return r;
}

QCoro::Task<std::optional<DoKlikniecia::Lista>> gotowa(DoKlikniecia::Lista l)
{
    co_return l;
}

// Each call makes new UUIDs, so two reports have equal texts but different item ids. Keep one
// report wherever its groups are used again, as zbuduj() does.
NaprawIde::Raport raportIde()
{
    NaprawIde::Raport r;
    r.toolkitJest = true;
    r.pominiete << dlugi("skipped");
    r.naniesione << dlugi("applied");
    r.nieUmiemZapis << dlugi("not applied");
    NaprawIde::Harness codex;
    codex.pozycje << NaprawIde::Pozycja{QUuid::createUuid(), QStringLiteral("trust"), QStringLiteral("BRAK"),
                                        dlugi("not trusted"), dlugi("add")}
                  << NaprawIde::Pozycja{QUuid::createUuid(), QStringLiteral("model"), QStringLiteral("OK"),
                                        QStringLiteral("set"), QString()}
                  << NaprawIde::Pozycja{QUuid::createUuid(), QStringLiteral("x"), QStringLiteral("NIE UMIEM"),
                                        QStringLiteral("?"), QString()};
    codex.fragmenty << QJsonObject{{"plik", "/dom/.codex/config.toml"}, {"tresc", dlugi("[projects]\nfragment")}};
    NaprawIde::Harness claude;
    claude.nieUmiem = dlugi("cannot read");
    NaprawIde::Harness zadnego;
    zadnego.nieDotyczy = dlugi("not here");
    r.warsztaty << NaprawIde::Warsztat{QStringLiteral("/dom/Reduz/a"), QStringLiteral("A"), codex, claude}
                << NaprawIde::Warsztat{QStringLiteral("/dom/Reduz/b"), QStringLiteral("B"), zadnego, zadnego};
    return r;
}

DoKlikniecia::Lista listaKlikniec()
{
    DoKlikniecia::Pozycja p;
    p.id = QStringLiteral("gh");
    p.co = dlugi("Sign in");
    p.gdzie = dlugi("Claude");
    p.ile = QStringLiteral("1 min");
    p.przyczyna = dlugi("because");
    p.kwitTytul = dlugi("ticket");
    return {{p}, {dlugi("not measured"), QStringLiteral("second line")}, false};
}

// Both records name the fenk "pralka", so the need belongs to a fenk that the same file lists.
QByteArray plikStanu()
{
    QJsonObject fenk{{"fenk", "pralka"}, {"nazwa", dlugi("Pralka")}, {"harness", "codex"},
                     {"bramy_sesji", QJsonArray{QJsonObject{{"nazwa", dlugi("gate")}, {"stan", "brak"}}}}};
    QJsonObject potrzeba{{"fenk", "pralka"}, {"opis", dlugi("sign in")}, {"klik", true}};
    return QJsonDocument(QJsonObject{{"reduz", QJsonArray{fenk}}, {"potrzeby", QJsonArray{potrzeba}}})
        .toJson(QJsonDocument::Compact);
}

// A page of each kind, filled with long texts, with the to-click state it
// must not outlive.
struct Egzemplarz {
    // Declared before the page because members are destroyed in reverse order: the page, which was
    // given a reference to this state, goes first. Stays null for the other two kinds.
    std::unique_ptr<DoKliknieciaStan> klikniecia;
    std::unique_ptr<RamaStrony> strona;
};

Egzemplarz zbuduj(const QString& rodzaj)
{
    Egzemplarz s;
    if (rodzaj == QLatin1String("naprawIde")) {
        const NaprawIde::Raport r = raportIde();
        // The typed pointer is kept for stan(), while s.strona owns the page from the next line
        // on.
        auto* n = new NaprawIdeWidok(NaprawIdeStan::nowy(), [r] { return gotowy(r); });
        s.strona.reset(n);
        n->stan()->zmierz(std::nullopt, [r] { return gotowy(r); });
        // first() needs a non-empty list, so raportIde() must keep something to fix. The fix is
        // refused with a long text, and its coroutine captures nothing, so it doesn't depend on
        // the lambda object staying alive.
        n->stan()->popraw(r.doPoprawy().first(), [](NaprawIde::Grupa) -> QCoro::Task<NaprawIde::Wynik> {
            co_return NaprawIde::Wynik{false, dlugi("refused")};
        }, [] { return QCoro::Task<std::optional<NaprawIde::Raport>>(gotowy(raportIde())); });
        // Every workshop group open.
        for (QToolButton* b : n->findChildren<QToolButton*>(QStringLiteral("otworz")))
            if (!b->isChecked())
                b->click();
    } else if (rodzaj == QLatin1String("doKlikniecia")) {
        const DoKlikniecia::Lista l = listaKlikniec();
        s.klikniecia = std::make_unique<DoKliknieciaStan>([l] { return gotowa(l); });
        s.strona = std::make_unique<DoKliknieciaWidok>(*s.klikniecia);
    } else {
        // The file has to exist before the page is made, since the page is given neither a path
        // nor data.
        pomoc::zapisz(TwojeReduz::pliki(domTestu()).first(), plikStanu());
        s.strona = std::make_unique<TwojeReduzWidok>();
    }
    return s;
}

// Deferred deletes go first, so that widgets on their way out take no part in the layout;
// processEvents() alone may leave them waiting. Handling events can post new layout requests,
// hence the second pass. The null receiver means every object, which is why the widget itself
// isn't used.
void ulozSie(QWidget* w)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    Q_UNUSED(w);
}

} // namespace

class TestRamaStrony : public QObject {
    Q_OBJECT

    void strony()
    {
        // Stands outside the slots section, so Qt Test doesn't run it as a test. The string picks
        // the branch in zbuduj(), where any name other than the first two builds the your-fenki
        // page.
        QTest::addColumn<QString>("rodzaj");
        QTest::newRow("IDE fix") << QStringLiteral("naprawIde");
        QTest::newRow("to click") << QStringLiteral("doKlikniecia");
        QTest::newRow("your fenki") << QStringLiteral("twojeReduz");
    }

private slots:
    // Runs before every data row and clears what the previous row's page left for later deletion.
    void init() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void kolumna_data() { strony(); }
    void kolumna()
    {
        QFETCH(QString, rodzaj);
        Egzemplarz s = zbuduj(rodzaj);
        RamaStrony& r = *s.strona;
        QCOMPARE(r.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(r.widgetResizable());
        r.resize(1280, 700);
        r.show();
        ulozSie(&r);
        QVERIFY(r.verticalScrollBar()->isVisible());
        const QWidget* k = r.kolumna();
        QCOMPARE(k->width(), RamaStrony::maksSzerokosc);
        const QRect wNosniku(k->mapTo(r.widget(), QPoint(0, 0)), k->size());
        const int lewy = wNosniku.left();
        const int prawy = r.widget()->width() - wNosniku.right() - 1;
        // QRect::right() is the last pixel inside, hence the extra 1 above: in a content 1260
        // wide, a column over pixels 250 to 1009 leaves 250 on both sides. At 1261 the odd pixel
        // makes it 250 and 251, which the tolerance allows.
        QVERIFY2(qAbs(lewy - prawy) <= 1, qPrintable(QStringLiteral("%1 | %2").arg(lewy).arg(prawy)));
        // The title and subtitle lead the column, 28 in from its edge.
        QCOMPARE(r.tytul()->geometry().left(), RamaStrony::margines);
        QCOMPARE(r.tytul()->geometry().top(), RamaStrony::margines);
        QVERIFY(r.tytul()->font().weight() >= QFont::DemiBold);

        // Narrower than the column: the column takes the width there is.
        r.resize(najwezszy, 600);
        ulozSie(&r);
        // The sheet's 709 is already below 760, and the scroll bar takes its part too, so the
        // viewport sets the width.
        QCOMPARE(k->width(), r.viewport()->width());
    }

    // A long text at the sheet's smallest width gets the full height it needs.
    void nicNieUciete_data() { strony(); }
    void nicNieUciete()
    {
        QFETCH(QString, rodzaj);
        Egzemplarz s = zbuduj(rodzaj);
        RamaStrony& r = *s.strona;
        r.resize(najwezszy, 600);
        r.show();
        ulozSie(&r);
        int sprawdzone = 0;
        for (QLabel* l : r.kolumna()->findChildren<QLabel*>()) {
            // Labels inside closed groups have no layout to judge, and the height of one that
            // doesn't wrap doesn't depend on its width.
            if (!l->isVisibleTo(&r) || !l->wordWrap())
                continue;
            ++sprawdzone;
            QVERIFY2(l->height() >= l->heightForWidth(l->width()),
                     qPrintable(QStringLiteral("%1: %2 < %3 at width %4")
                                    .arg(l->text().left(40))
                                    .arg(l->height())
                                    .arg(l->heightForWidth(l->width()))
                                    .arg(l->width())));
            // A label wider than the viewport would need fewer lines and pass the height check
            // while its right end is out of sight.
            QVERIFY2(l->width() <= r.viewport()->width(), qPrintable(l->text().left(40)));
        }
        // Without a minimum count, a page that showed no wrapped labels would pass the loop
        // unchecked.
        QVERIFY(sprawdzone > 5);
    }

    // Every symbol the page draws is one of ours.
    void symbole_data() { strony(); }
    void symbole()
    {
        QFETCH(QString, rodzaj);
        Egzemplarz s = zbuduj(rodzaj);
        s.strona->show();
        ulozSie(s.strona.get());
        QStringList nazwy;
        for (Wyglad::Symbol* x : s.strona->findChildren<Wyglad::Symbol*>())
            nazwy << x->nazwa();
        QVERIFY(!nazwy.isEmpty());
        for (const QString& n : nazwy)
            QVERIFY2(!Wyglad::plikSymbolu(n).isEmpty(), qPrintable(n));
    }

    void znaczniki()
    {
        // Checked directly, because which marks a page draws depends on its data and symbole()
        // sees only those drawn.
        for (auto z : {Strona::Znacznik::ok, Strona::Znacznik::krzyzyk, Strona::Znacznik::trojkat,
                       Strona::Znacznik::pytajnik})
            QVERIFY2(!Wyglad::plikSymbolu(Strona::nazwa(z)).isEmpty(), qPrintable(Strona::nazwa(z)));
        // A missing symbol draws nothing and says nothing.
        QVERIFY(Wyglad::symbol(QStringLiteral("no.such.symbol"), 16, Qt::black).isNull());
    }
};

int main(int argc, char** argv)
{
    // The runner sets HOME for domTestu() and the state file; a plain test main would leave them
    // in the user's own home.
    return pomoc::uruchomWDomu<TestRamaStrony>(argc, argv);
}

#include "test_rama_strony.moc"
