// The this-computer popover and the status dot: the rows' words, dots and
// open buttons over lights, to-click lists and update states; what an open
// button does to the sheet; the dot's colours, ring and accessible name.
#include "DoKlikniecia.h"
#include "Kolor.h"
#include "Kropka.h"
#include "Marka.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "Panel.h"
#include "Powloka.h"
#include "TenKomputer.h"
#include "TenKomputerWidok.h"
#include "Wyglad.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

using TenKomputer::Stan;

// These types travel as data columns, so addColumn and QFETCH need to know them as meta types. The
// lights need no declaration of their own: they travel as int and are cast back with Stan(...).
Q_DECLARE_METATYPE(std::optional<DoKlikniecia::Lista>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Panel)
Q_DECLARE_METATYPE(std::optional<Panel>)

namespace {

// The id comes from the kind alone, so two items of one kind in a list share it: both items of the
// "only old-session items" row are "stare_sesje-1".
DoKlikniecia::Pozycja pozycja(const QString& rodzaj, const QString& przyczyna = {})
{
    DoKlikniecia::Pozycja p;
    p.id = rodzaj + QStringLiteral("-1");
    p.rodzaj = rodzaj;
    p.co = QStringLiteral("co");
    p.przyczyna = przyczyna;
    return p;
}

// A list that has been measured, which is not the same input as an empty optional: lista({}) holds
// a list with nothing in it, while the "nothing measured yet" row passes no list.
std::optional<DoKlikniecia::Lista> lista(QList<DoKlikniecia::Pozycja> pozycje, QStringList nieUmiem = {})
{
    DoKlikniecia::Lista l;
    l.pozycje = std::move(pozycje);
    l.nieUmiem = std::move(nieUmiem);
    // Read from the fields of l, since the parameters have been moved from by now. A list holding
    // only lines that could not be measured is not empty.
    l.puste = l.pozycje.isEmpty() && l.nieUmiem.isEmpty();
    return l;
}

// The switch has no default, so a compiler can warn when a light is added to Stan. A value outside
// the enum gives an empty name, which matches no expected row.
QString nazwa(Stan s)
{
    switch (s) {
    case Stan::ok: return QStringLiteral("ok");
    case Stan::ruch: return QStringLiteral("ruch");
    case Stan::nieWiem: return QStringLiteral("nieWiem");
    }
    return {};
}

// A row as the test reads it: "dot | title | explanation | panel of the open button (or -)".
QString wiersz(Stan s, const QString& tytul, const QString& opis, const QString& panel = QStringLiteral("-"))
{
    // Both the expected rows and the rows read from the widget are put together here, so the two
    // sides of a comparison cannot differ by format alone.
    return nazwa(s) + QStringLiteral(" | ") + tytul + QStringLiteral(" | ") + opis + QStringLiteral(" | ") + panel;
}

// Turns the widget's rows into the strings that wiersz() makes. A wrong property of a label or
// button is added as a suffix in brackets; no expected row has such a suffix, so the list
// comparison fails and its message tells what was wrong.
QStringList przeczytaj(const TenKomputerWidok& w)
{
    QStringList l;
    for (const TenKomputerWidok::WierszWidok& r : w.wiersze()) {
        QString panel = QStringLiteral("-");
        // A row without an open button has a null pointer here and keeps the "-".
        if (r.otworz) {
            panel = r.panel ? Panele::id(*r.panel) : QStringLiteral("przycisk bez panelu");
            // The tooltip is expected as the rich text that Qt makes from the plain string, so
            // comparing it with the bare string would fail.
            if (r.otworz->text() != L("powloka.open")
                || r.otworz->toolTip() != Qt::convertFromPlainText(L("powloka.open_help")))
                panel += QStringLiteral(" (zly napis lub podpowiedz)");
        }
        QString opis = r.opis->text();
        // text() returns the same string whatever the format, so markup being rendered would not
        // show in the comparison. The rows with "<b>git</b>" and "<i>brak</i>" need this check to
        // prove that the tags appear as typed.
        if (r.opis->textFormat() != Qt::PlainText || r.tytul->textFormat() != Qt::PlainText)
            opis += QStringLiteral(" (nie zwykly tekst)");
        if (!r.opis->wordWrap())
            opis += QStringLiteral(" (nie zawija)");
        l << wiersz(r.kropka->stan(), r.tytul->text(), opis, panel);
    }
    return l;
}

// Only the version text differs between callers; no expected row text depends on the other fields.
OpisWersji wersja(const QString& w)
{
    return OpisWersji{w, 60, 0, QStringLiteral("Reduz.zip"), QString(64, u'0')};
}

} // namespace

// Qt Test runs each slot once per row of the _data slot with the same name. Each test builds its
// own shell and widget; the brand in MarkaStan is the state they share.
class TestTenKomputer : public QObject {
    Q_OBJECT

private slots:
    // Runs after each data row, also when a check has returned early. Without it the accent set by
    // the lore row of kropka() would stay in force for whatever runs next.
    void cleanup() { MarkaStan::wspolny().ustaw(Marka::Stan::kanon()); }

    // ---- The rows

    void wiersze_data()
    {
        // The four lights stand in the order of the widget's rows and of its constructor's
        // arguments: session, tools, old sessions, update. The values of each newRow must follow
        // the column order and types.
        QTest::addColumn<int>("sesja");
        QTest::addColumn<int>("ide");
        QTest::addColumn<int>("sesje");
        QTest::addColumn<int>("aktualizacja");
        QTest::addColumn<std::optional<DoKlikniecia::Lista>>("klikniecia");
        QTest::addColumn<QString>("nowa");
        QTest::addColumn<std::optional<QString>>("niemozliwo");
        QTest::addColumn<QStringList>("oczekiwane");

        const QString tSesja = L("powloka.access_session"), tIde = L("powloka.ide_and_workshops"),
                      tSesje = L("powloka.old_sessions"), tAkt = L("powloka.update");
        const QString nie = L("powloka.not_checked_yet");
        const QString aktualny = L("powloka.up_to_date", Model::wersja());
        // Typed on purpose: a data value must have exactly its column's type, and a bare
        // std::nullopt does not.
        const std::optional<QString> brak;
        const int ok = int(Stan::ok), ruch = int(Stan::ruch), nw = int(Stan::nieWiem);

        QTest::newRow("nothing measured yet: no session button, the lower rows offer theirs")
            << nw << nw << nw << nw << std::optional<DoKlikniecia::Lista>() << "" << brak
            << QStringList{wiersz(Stan::nieWiem, tSesja, nie), wiersz(Stan::nieWiem, tIde, nie, "doKlikniecia"),
                           wiersz(Stan::nieWiem, tSesje, nie, "ustawienia"),
                           wiersz(Stan::nieWiem, tAkt, nie, "ustawienia")};
        QTest::newRow("all fine: no buttons")
            << ok << ok << ok << ok << lista({}) << "" << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ok, tIde, L("powloka.nothing_to_click")),
                           wiersz(Stan::ok, tSesje, L("powloka.no_old_sessions")), wiersz(Stan::ok, tAkt, aktualny)};
        QTest::newRow("signed out: only this offers the install panel")
            << ruch << ok << ok << ok << lista({}) << "" << brak
            << QStringList{wiersz(Stan::ruch, tSesja, L("powloka.signed_out_sign_in_in_window"), "doinstaluj"),
                           wiersz(Stan::ok, tIde, L("powloka.nothing_to_click")),
                           wiersz(Stan::ok, tSesje, L("powloka.no_old_sessions")), wiersz(Stan::ok, tAkt, aktualny)};
        // Two old-session items, but the row shows the reason of the first only; "druga" appears
        // nowhere. The tools row says there is nothing to click although the list is not empty.
        QTest::newRow("only old-session items: orange old sessions, green tools")
            << ok << ok << ruch << ok
            << lista({pozycja("stare_sesje", "4 sesje starsze niż 30 dni"), pozycja("stare_sesje", "druga")}) << ""
            << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ok, tIde, L("powloka.nothing_to_click")),
                           wiersz(Stan::ruch, tSesje, "4 sesje starsze niż 30 dni", "ustawienia"),
                           wiersz(Stan::ok, tAkt, aktualny)};
        // Three items, one of them an old-session item, give a count of 3 - 1 = 2. It stands
        // between the other two, so a count that stopped at it would give 1.
        QTest::newRow("the count of waiting clicks leaves old-session items out")
            << ok << ruch << ruch << ok
            << lista({pozycja("xcode"), pozycja("stare_sesje", "stare"), pozycja("uprawnienia")}) << "" << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ruch, tIde, LN("powloka.clicks_waiting", 2), "doKlikniecia"),
                           wiersz(Stan::ruch, tSesje, "stare", "ustawienia"), wiersz(Stan::ok, tAkt, aktualny)};
        QTest::newRow("one waiting click")
            << ok << ruch << ok << ok << lista({pozycja("xcode")}) << "" << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ruch, tIde, LN("powloka.clicks_waiting", 1), "doKlikniecia"),
                           wiersz(Stan::ok, tSesje, L("powloka.no_old_sessions")), wiersz(Stan::ok, tAkt, aktualny)};
        // The "stare sesje:" prefix goes, then the blanks and tabs at both ends, which leaves
        // "katalog nieczytelny" with its inner space.
        QTest::newRow("an unmeasurable old-sessions line explains only its row, trimmed")
            << ok << ok << nw << ok << lista({}, {"stare sesje:  \tkatalog nieczytelny \t"}) << "" << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ok, tIde, L("powloka.nothing_to_click")),
                           wiersz(Stan::nieWiem, tSesje, L("powloka.not_measured_because", "katalog nieczytelny"),
                                  "ustawienia"),
                           wiersz(Stan::ok, tAkt, aktualny)};
        // The old-sessions line comes first, so the tools row has to pass over it instead of
        // taking the first line. It keeps its own "git:" prefix.
        QTest::newRow("an old-sessions line never explains the tools row")
            << ok << nw << nw << ok << lista({}, {"stare sesje:  \tkatalog nieczytelny \t", "git: brak"}) << ""
            << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::nieWiem, tIde, L("powloka.not_measured_because", "git: brak"),
                                  "doKlikniecia"),
                           wiersz(Stan::nieWiem, tSesje, L("powloka.not_measured_because", "katalog nieczytelny"),
                                  "ustawienia"),
                           wiersz(Stan::ok, tAkt, aktualny)};
        // The only line belongs to the other row, so the tools row has no reason to give and falls
        // back to the text for an unchecked state.
        QTest::newRow("tools not measured with only an old-sessions line: not checked yet")
            << ok << nw << nw << ok << lista({}, {"stare sesje: x"}) << "" << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::nieWiem, tIde, nie, "doKlikniecia"),
                           wiersz(Stan::nieWiem, tSesje, L("powloka.not_measured_because", "x"), "ustawienia"),
                           wiersz(Stan::ok, tAkt, aktualny)};
        // Unlike an old-sessions line, this one keeps its two leading blanks, its trailing blank
        // and its tags.
        QTest::newRow("a tools line is shown as the script wrote it")
            << ok << nw << ok << ok << lista({}, {"  <b>git</b>: brak "}) << "" << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::nieWiem, tIde, L("powloka.not_measured_because", "  <b>git</b>: brak "),
                                  "doKlikniecia"),
                           wiersz(Stan::ok, tSesje, L("powloka.no_old_sessions")), wiersz(Stan::ok, tAkt, aktualny)};
        QTest::newRow("an old-sessions item without a reason")
            << ok << ok << ruch << ok << lista({pozycja("stare_sesje", "")}) << "" << brak
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ok, tIde, L("powloka.nothing_to_click")),
                           wiersz(Stan::ruch, tSesje, L("powloka.old_sessions_waiting"), "ustawienia"),
                           wiersz(Stan::ok, tAkt, aktualny)};
        QTest::newRow("a newer version known with a later failed check shows the version")
            << ok << ok << ok << ruch << lista({}) << "1.60" << std::optional<QString>("brak sieci")
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ok, tIde, L("powloka.nothing_to_click")),
                           wiersz(Stan::ok, tSesje, L("powloka.no_old_sessions")),
                           wiersz(Stan::ruch, tAkt, L("powloka.reduz_is_available", "1.60"), "ustawienia")};
        QTest::newRow("a failed check says why")
            << ok << ok << ok << nw << lista({}) << "" << std::optional<QString>("<i>brak</i> sieci")
            << QStringList{wiersz(Stan::ok, tSesja, L("powloka.signed_in")),
                           wiersz(Stan::ok, tIde, L("powloka.nothing_to_click")),
                           wiersz(Stan::ok, tSesje, L("powloka.no_old_sessions")),
                           wiersz(Stan::nieWiem, tAkt, L("powloka.not_measured_because", "<i>brak</i> sieci"),
                                  "ustawienia")};
    }

    // The lights and the list are handed over separately, and nothing here derives one from the
    // other, so a data row has to give a combination that makes sense. The shell supplies just the
    // newer version and the reason of a failed check.
    void wiersze()
    {
        QFETCH(int, sesja);
        QFETCH(int, ide);
        QFETCH(int, sesje);
        QFETCH(int, aktualizacja);
        QFETCH(std::optional<DoKlikniecia::Lista>, klikniecia);
        QFETCH(QString, nowa);
        QFETCH(std::optional<QString>, niemozliwo);
        QFETCH(QStringList, oczekiwane);

        // Declared before the widget that uses it, so it is destroyed after it. The version and
        // the failure are set before the widget is built, so its rows are tested as first made,
        // not as updated later.
        Skorupa s;
        if (!nowa.isEmpty())
            s.ustawNowaWersja(wersja(nowa));
        s.ustawNiemozliwoSprawdzic(niemozliwo);
        TenKomputerWidok w(s, Stan(sesja), Stan(ide), Stan(sesje), Stan(aktualizacja), klikniecia, [] {});
        QCOMPARE(w.tytul()->text(), L("powloka.this_computer"));
        QCOMPARE(przeczytaj(w), oczekiwane);
        // The widget is not shown in this test, so the width must hold from construction on.
        QCOMPARE(w.width(), TenKomputerWidok::szerokosc);
    }

    // Shown in a popup that takes its content's size, as the top bar's does,
    // the content keeps its width whether rows have open buttons or not, and
    // every explanation shows whole.
    void szerokoscWOkienku_data()
    {
        QTest::addColumn<int>("sesja");
        QTest::newRow("all green, no open button") << int(Stan::ok);
        QTest::newRow("session orange, its open button") << int(Stan::ruch);
    }
    void szerokoscWOkienku()
    {
        QFETCH(int, sesja);
        Skorupa s;
        QWidget okienko(nullptr, Qt::Popup);
        auto* u = new QVBoxLayout(&okienko);
        u->setContentsMargins(0, 0, 0, 0);
        // The popup is forced to its content's size hint, so content without a width of its own
        // would make it narrower or wider as open buttons come and go.
        u->setSizeConstraint(QLayout::SetFixedSize);
        auto* w = new TenKomputerWidok(s, Stan(sesja), Stan::ok, Stan::ok, Stan::ok, DoKlikniecia::Lista{}, [] {},
                                       &okienko);
        u->addWidget(w);
        okienko.adjustSize();
        okienko.show();
        QVERIFY(QTest::qWaitForWindowExposed(&okienko));
        // The layout may settle only after the window is exposed, hence the retry; the popup's own
        // width is compared once that is done.
        QTRY_COMPARE(w->width(), TenKomputerWidok::szerokosc);
        QCOMPARE(okienko.width(), TenKomputerWidok::szerokosc);
        // A wrapping label lower than heightForWidth() at its real width would cut off its last
        // lines. The failure message gives the text of the label concerned.
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisible() && l->wordWrap())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
    }

    // The open button closes the popover first, then the sheet shows the
    // row's panel, whatever panel it showed before.
    void otworz_data()
    {
        // The index of the clicked row from the top, 0 for session to 3 for update. The panel in
        // "przed" differs from the one in "po" in each data row, so a click must bring a change of
        // panel.
        QTest::addColumn<int>("rzad");
        QTest::addColumn<int>("swiatlo");
        QTest::addColumn<std::optional<Panel>>("przed");
        QTest::addColumn<Panel>("po");

        QTest::newRow("session, sheet closed") << 0 << int(Stan::ruch) << std::optional<Panel>() << Panel::doinstaluj;
        QTest::newRow("tools, sheet on settings")
            << 1 << int(Stan::ruch) << std::optional<Panel>(Panel::ustawienia) << Panel::doKlikniecia;
        QTest::newRow("old sessions unknown, sheet on how it works")
            << 2 << int(Stan::nieWiem) << std::optional<Panel>(Panel::jakToDziala) << Panel::ustawienia;
        QTest::newRow("update, sheet on to-click")
            << 3 << int(Stan::ruch) << std::optional<Panel>(Panel::doKlikniecia) << Panel::ustawienia;
    }

    void otworz()
    {
        QFETCH(int, rzad);
        QFETCH(int, swiatlo);
        QFETCH(std::optional<Panel>, przed);
        QFETCH(Panel, po);

        Skorupa s;
        // Set before the signal is connected, so the starting panel does not get into the recorded
        // events.
        s.ustawPanel(przed);
        // One light is not green, so one row may offer a button. The list still holds a tool item
        // and an old-session item, which shows that the buttons follow the lights and not the
        // list.
        QList<Stan> swiatla(4, Stan::ok);
        swiatla[rzad] = Stan(swiatlo);
        QStringList zdarzenia;
        connect(&s, &Skorupa::panelChanged, this, [&] {
            zdarzenia << QStringLiteral("panel ") + (s.panel() ? Panele::id(*s.panel()) : QStringLiteral("-"));
        });
        // Closing takes the popover's content with it, as the popup does.
        QPointer<TenKomputerWidok> v;
        // The close callback captures v by reference and reads it only when the click comes, so v
        // has to exist before the widget is built and can be filled in here.
        v = new TenKomputerWidok(s, swiatla[0], swiatla[1], swiatla[2], swiatla[3],
                                 lista({pozycja("xcode"), pozycja("stare_sesje", "stare")}), [&] {
                                     zdarzenia << QStringLiteral("zamknij");
                                     // Deletion is deferred because this runs inside the click of
                                     // a button that belongs to the widget; deleting at once would
                                     // destroy the button while it is still handling its click.
                                     v->deleteLater();
                                 });
        const QList<TenKomputerWidok::WierszWidok> rzedy = v->wiersze();
        // Also makes sure that the button clicked below exists: a mismatch ends the test before a
        // null pointer could be used.
        for (int i = 0; i < rzedy.size(); ++i)
            QCOMPARE(rzedy[i].otworz != nullptr, i == rzad);
        QTest::mouseClick(rzedy[rzad].otworz, Qt::LeftButton);
        // For the session row this reads "zamknij", then "panel doinstaluj". A second panel
        // change, or one before the closing, would make the lists differ.
        QCOMPARE(zdarzenia, (QStringList{"zamknij", "panel " + Panele::id(po)}));
        QCOMPARE(s.panel(), std::optional<Panel>(po));
        // The deferred deletion happens only when events are processed, so the pointer is waited
        // for. The rows copied into rzedy hold dangling pointers from then on.
        QTRY_VERIFY(v.isNull());
    }

    // ---- The dot

    void kropka_data()
    {
        QTest::addColumn<int>("stan");
        QTest::addColumn<QColor>("kolor");
        QTest::addColumn<QString>("klucz");
        QTest::addColumn<bool>("lore");

        QTest::newRow("ok, canonical brand") << int(Stan::ok) << Wyglad::zielony() << "powloka.state_ok" << false;
        QTest::newRow("action, canonical brand")
            << int(Stan::ruch) << Wyglad::pomaranczowy() << "powloka.state_action" << false;
        QTest::newRow("unknown, canonical brand")
            << int(Stan::nieWiem) << QColor(142, 142, 147) << "powloka.state_unknown" << false;
        // The same light colour as in the canonical row: a lore's accent may recolour the ring but
        // not the disc.
        QTest::newRow("action, a lore's accent") << int(Stan::ruch) << Wyglad::pomaranczowy() << "powloka.state_action"
                                                 << true;
    }

    void kropka()
    {
        QFETCH(int, stan);
        QFETCH(QColor, kolor);
        QFETCH(QString, klucz);
        QFETCH(bool, lore);

        // The dot starts on another light and follows the change.
        Kropka k(Stan(stan) == Stan::ok ? Stan::nieWiem : Stan::ok);
        k.ustawStan(Stan(stan));
        if (lore)
            MarkaStan::wspolny().ustaw(
                Marka::Stan::zLore(QStringLiteral("x"), Marka::Barwa{0, 0, 1}, Marka::Barwa{1, 1, 1}, std::nullopt));
        // The brand gives its channels from 0 to 1 and QColor from 0 to 255, so Barwa{0, 0, 1}
        // becomes QColor(0, 0, 255).
        const QColor akcent = lore ? QColor(0, 0, 255) : Kolor::marka();
        // Checks the accent before any pixel is read, so a brand that was not applied fails here
        // and not as a wrong ring colour.
        QCOMPARE(Kolor::akcent(), akcent);

        QCOMPARE(k.stan(), Stan(stan));
        QCOMPARE(k.accessibleName(), L(klucz));
        QCOMPARE(k.size(), QSize(11, 11));
        QCOMPARE(Kropka::kolor(Stan(stan)), kolor);

        // grab() paints the dot without showing it. ARGB32 stores colours not multiplied by alpha,
        // so a half-transparent ring pixel can still be compared with the accent.
        const QImage obraz = k.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The points below are fixed for an 11 by 11 image. With a device pixel ratio of 2 the
        // grab would be 22 by 22 and they would hit other parts of the dot.
        QCOMPARE(obraz.size(), QSize(11, 11));
        // The disc's middle is the light's colour, opaque.
        QCOMPARE(obraz.pixelColor(5, 5), kolor);
        // Outside the ring, in the frame's corners, nothing is drawn.
        for (const QPoint p : {QPoint(0, 0), QPoint(10, 0), QPoint(0, 10), QPoint(10, 10)})
            QCOMPARE(obraz.pixelColor(p).alpha(), 0);
        // The ring along the frame's edge is the accent in force.
        for (const QPoint p : {QPoint(5, 0), QPoint(0, 5), QPoint(10, 5), QPoint(5, 10)}) {
            const QColor c = obraz.pixelColor(p);
            // The ring may cover an edge pixel only in part, so the alpha has to be clearly above
            // nothing, not full.
            QVERIFY2(c.alpha() > 120, qPrintable(QStringLiteral("alpha %1 at %2,%3").arg(c.alpha()).arg(p.x()).arg(p.y())));
            // Undoing the alpha multiplication of a partly covered pixel costs precision: at alpha
            // 128 one stored step is worth about 255 / 128, or 2, in a channel. Hence the
            // tolerance of 3.
            QVERIFY2(qAbs(c.red() - akcent.red()) <= 3 && qAbs(c.green() - akcent.green()) <= 3
                         && qAbs(c.blue() - akcent.blue()) <= 3,
                     qPrintable(c.name() + QStringLiteral(" against ") + akcent.name()));
        }
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTenKomputer)
#include "test_ten_komputer.moc"
