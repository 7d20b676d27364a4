// The action catalogue, the help topics, the help file reader, and the
// consistency of the shipped text tables and help file.
#include "Napisy.h"
#include "Opis.h"
#include "Temat.h"
#include "Tresci.h"

#include "pomoc/Pomoc.h"

#include <platforma/Pakiet.h>

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString folderTresci() { return pomoc::zrodla() + QStringLiteral("/main/tresci"); }

// Expected entries as "raw value" -> {title, body}.
using Oczekiwane = QMap<QString, QStringList>;

QVariantMap jakoMapa(const std::optional<Tresci::Mapa>& m)
{
    QVariantMap v;
    if (m)
        for (auto it = m->begin(); it != m->end(); ++it)
            v.insert(it.key().surowa(), QStringList{it->tytul, it->tresc});
    return v;
}

QVariantMap jakoMapa(const Oczekiwane& o)
{
    QVariantMap v;
    for (auto it = o.begin(); it != o.end(); ++it)
        v.insert(it.key(), *it);
    return v;
}

// The placeholders in braces that a text uses.
QSet<QString> wypelniacze(const QString& tekst)
{
    static const QRegularExpression re(QStringLiteral(R"(\{[^{}]*\})"));
    QSet<QString> s;
    for (auto it = re.globalMatch(tekst); it.hasNext();)
        s.insert(it.next().captured(0));
    return s;
}

const QStringList& kategorie()
{
    static const QStringList k{QStringLiteral("one"), QStringLiteral("few"), QStringLiteral("many"),
                               QStringLiteral("other")};
    return k;
}

// A key with its plural category taken off ("silniki.potrzeb.few" -> "silniki.potrzeb").
QString bezKategorii(const QString& klucz)
{
    const int kropka = klucz.lastIndexOf(u'.');
    if (kropka > 0 && klucz.count(u'.') >= 2 && kategorie().contains(klucz.mid(kropka + 1)))
        return klucz.left(kropka);
    return klucz;
}

} // namespace

class TestTresci : public QObject {
    Q_OBJECT

    Napisy::Tabela pl, en;

private slots:
    void initTestCase()
    {
        pl = Napisy::wczytaj(QStringLiteral("pl"), {folderTresci()});
        en = Napisy::wczytaj(QStringLiteral("en"), {folderTresci()});
        // An empty table here means the file is missing or not a flat object of strings.
        QVERIFY2(!pl.isEmpty(), "napisy.pl.json is not a valid text table");
        QVERIFY2(!en.isEmpty(), "napisy.en.json is not a valid text table");
    }

    void cleanup() { platforma::Pakiet::ustawGlowny({}); }

    // --- Opis ---------------------------------------------------------------

    void opisKolejnoscIKlucze()
    {
        const auto& w = Opis::wszystkie();
        QCOMPARE(w.size(), 22);
        QCOMPARE(w.first(), Opis(Opis::wyloguj));
        QCOMPARE(w.last(), Opis(Opis::podepnijGoogle));
        QSet<QString> tytuly, zdania;
        for (int i = 0; i < w.size(); ++i) {
            QCOMPARE(int(w[i].wartosc()), i);
            QVERIFY2(!tytuly.contains(w[i].kluczTytulu()), qPrintable(w[i].kluczTytulu()));
            QVERIFY2(!zdania.contains(w[i].kluczZdania()), qPrintable(w[i].kluczZdania()));
            tytuly.insert(w[i].kluczTytulu());
            zdania.insert(w[i].kluczZdania());
        }
        // A few pairs pinned, so a shifted row in the key table shows up.
        QCOMPARE(Opis(Opis::odswiezCele).kluczTytulu(), QStringLiteral("reduz.check_again"));
        QCOMPARE(Opis(Opis::przenies).kluczZdania(), QStringLiteral("opisy.copies_reduz_to_applications_and"));
        QCOMPARE(Opis(Opis::odswiezReduz).kluczTytulu(), QStringLiteral("opisy.reload_2"));
        QCOMPARE(Opis(Opis::podepnijGoogle).kluczZdania(), QStringLiteral("opisy.opens_gmail_forwarding_settings"));
    }

    void opisKluczeWTabelach_data()
    {
        QTest::addColumn<int>("opis");
        for (const Opis o : Opis::wszystkie())
            QTest::newRow(qPrintable(o.kluczTytulu())) << int(o.wartosc());
    }
    void opisKluczeWTabelach()
    {
        QFETCH(int, opis);
        const Opis o{Opis::Wartosc(opis)};
        for (const auto* t : {&pl, &en}) {
            QVERIFY2(!t->value(o.kluczTytulu()).isEmpty(), qPrintable(o.kluczTytulu()));
            const QString z = t->value(o.kluczZdania());
            QVERIFY2(!z.isEmpty(), qPrintable(o.kluczZdania()));
            // One sentence: a single line ending with a full stop.
            QVERIFY2(z.endsWith(u'.') && !z.contains(u'\n'), qPrintable(z));
        }
        // Looked up through L, the caption is a text, not its key.
        QVERIFY(tytul(o) != o.kluczTytulu());
        QVERIFY(zdanie(o) != o.kluczZdania());
    }

    // --- Temat --------------------------------------------------------------

    void tematSurowe()
    {
        const QStringList surowe{"sesja",        "pickup",    "link",       "ide",          "sprzatanie",
                                 "nie-mierzymy", "logowanie", "instalacja", "aktualizacje", "pomoc"};
        const auto& w = Temat::wszystkie();
        QCOMPARE(w.size(), surowe.size());
        for (int i = 0; i < w.size(); ++i) {
            QCOMPARE(w[i].surowa(), surowe[i]);
            QCOMPARE(id(w[i]), surowe[i]);
            QCOMPARE(Temat::zSurowej(surowe[i]), std::optional<Temat>(w[i]));
        }
        QCOMPARE(Temat(Temat::nieMierzymy).surowa(), QStringLiteral("nie-mierzymy"));
        for (const char* obcy : {"nieMierzymy", "Sesja", "", "sesja ", "jakToDziala"})
            QVERIFY2(!Temat::zSurowej(QString::fromUtf8(obcy)), obcy);
    }

    // --- Tresci.parsuj ------------------------------------------------------

    void parsuj_data()
    {
        QTest::addColumn<QByteArray>("dane");
        QTest::addColumn<bool>("pl");
        QTest::addColumn<bool>("jest");
        QTest::addColumn<QVariantMap>("oczekiwane");

        const QByteArray ideTylkoPl =
            R"({"sesja": {"pl": {"tytul": "S", "tresc": "s"}, "en": {"tytul": "Se", "tresc": "se"}},
                "ide":   {"pl": {"tytul": "I", "tresc": "i"}}})";
        QTest::newRow("pl without en: Polish has it")
            << ideTylkoPl << true << true << jakoMapa(Oczekiwane{{"sesja", {"S", "s"}}, {"ide", {"I", "i"}}});
        QTest::newRow("pl without en: English lacks it")
            << ideTylkoPl << false << true << jakoMapa(Oczekiwane{{"sesja", {"Se", "se"}}});

        QTest::newRow("numeric extra key skips the topic in that language")
            << QByteArray(R"({"link": {"pl": {"tytul": "L", "tresc": "l", "wersja": 2}, "en": {"tytul": "Li", "tresc": "li"}},
                             "pomoc": {"pl": {"tytul": "P", "tresc": "p"}}})")
            << true << true << jakoMapa(Oczekiwane{{"pomoc", {"P", "p"}}});
        QTest::newRow("numeric extra key: the other language stays")
            << QByteArray(R"({"link": {"pl": {"tytul": "L", "tresc": "l", "wersja": 2}, "en": {"tytul": "Li", "tresc": "li"}}})")
            << false << true << jakoMapa(Oczekiwane{{"link", {"Li", "li"}}});
        QTest::newRow("extra string key is fine")
            << QByteArray(R"({"link": {"pl": {"tytul": "L", "tresc": "l", "uwaga": "x"}}})")
            << true << true << jakoMapa(Oczekiwane{{"link", {"L", "l"}}});

        QTest::newRow("array top level") << QByteArray(R"([{"sesja": {}}])") << true << false << QVariantMap{};
        QTest::newRow("string top level") << QByteArray(R"("sesja")") << true << false << QVariantMap{};
        QTest::newRow("not JSON") << QByteArray("{\"sesja\": ") << true << false << QVariantMap{};
        QTest::newRow("empty bytes") << QByteArray() << true << false << QVariantMap{};

        QTest::newRow("camel-case key ignored, raw value read")
            << QByteArray(R"({"nieMierzymy": {"pl": {"tytul": "Zle", "tresc": "zle"}},
                             "nie-mierzymy": {"pl": {"tytul": "N", "tresc": "n"}}})")
            << true << true << jakoMapa(Oczekiwane{{"nie-mierzymy", {"N", "n"}}});
        QTest::newRow("only the camel-case key: nothing")
            << QByteArray(R"({"nieMierzymy": {"pl": {"tytul": "Zle", "tresc": "zle"}}})")
            << true << true << QVariantMap{};

        QTest::newRow("empty strings kept")
            << QByteArray(R"({"pickup": {"en": {"tytul": "", "tresc": ""}}})")
            << false << true << jakoMapa(Oczekiwane{{"pickup", {"", ""}}});

        QTest::newRow("missing tresc, non-object topic and language, null title")
            << QByteArray(R"({"sesja": {"pl": {"tytul": "S"}}, "pickup": "x", "link": {"pl": ["L", "l"]},
                             "ide": {"pl": {"tytul": null, "tresc": "i"}}, "pomoc": {"pl": {"tytul": "P", "tresc": "p"}}})")
            << true << true << jakoMapa(Oczekiwane{{"pomoc", {"P", "p"}}});
        QTest::newRow("unknown topics only: empty map")
            << QByteArray(R"({"inne": {"pl": {"tytul": "X", "tresc": "x"}}})") << true << true << QVariantMap{};
    }
    void parsuj()
    {
        QFETCH(QByteArray, dane);
        QFETCH(bool, pl);
        QFETCH(bool, jest);
        QFETCH(QVariantMap, oczekiwane);
        const auto m = Tresci::parsuj(dane, pl);
        QCOMPARE(m.has_value(), jest);
        QCOMPARE(jakoMapa(m), oczekiwane);
    }

    void parsujKolejnoscStrony()
    {
        // The map walks topics in page order, whatever order the file uses.
        const auto m = Tresci::parsuj(R"({"pomoc": {"en": {"tytul": "P", "tresc": "p"}},
                                          "sesja": {"en": {"tytul": "S", "tresc": "s"}},
                                          "ide":   {"en": {"tytul": "I", "tresc": "i"}}})",
                                      false);
        QVERIFY(m);
        QCOMPARE(m->keys(), (QList<Temat>{Temat::sesja, Temat::ide, Temat::pomoc}));
        QCOMPARE(m->value(Temat::ide), (Tresci::Wpis{"I", "i"}));
    }

    // --- Tresci.wczytaj -----------------------------------------------------

    void wczytajZPakietu()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString app = tmp.path() + QStringLiteral("/Reduz.app");
        QVERIFY(pomoc::zapisz(Tresci::plik(app + QStringLiteral("/Contents/Resources")),
                              R"({"ide": {"pl": {"tytul": "I", "tresc": "i"}}})"));
        platforma::Pakiet::ustawGlowny(app);
        QCOMPARE(jakoMapa(Tresci::wczytaj(true)), jakoMapa(Oczekiwane{{"ide", {"I", "i"}}}));
        const auto en = Tresci::wczytaj(false);
        QVERIFY(en);
        QVERIFY(en->isEmpty());
    }

    void wczytajBezPliku()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString app = tmp.path() + QStringLiteral("/Reduz.app");
        QVERIFY(QDir().mkpath(app + QStringLiteral("/Contents/Resources/tresci")));
        platforma::Pakiet::ustawGlowny(app);
        QVERIFY(!Tresci::wczytaj(true));
        // Not an object: nothing either.
        QVERIFY(pomoc::zapisz(Tresci::plik(app + QStringLiteral("/Contents/Resources")), "[]"));
        QVERIFY(!Tresci::wczytaj(true));
    }

    void prawdziwyPlikPomocy_data()
    {
        QTest::addColumn<bool>("pl");
        QTest::newRow("pl") << true;
        QTest::newRow("en") << false;
    }
    void prawdziwyPlikPomocy()
    {
        QFETCH(bool, pl);
        // The help file as the build laid it into the bundle.
        platforma::Pakiet::ustawGlowny(pomoc::pakiet());
        const auto m = Tresci::wczytaj(pl);
        QVERIFY2(m, "the bundled help file is missing or not an object");
        for (const Temat t : Temat::wszystkie()) {
            QVERIFY2(m->contains(t), qPrintable(t.surowa()));
            QVERIFY2(!m->value(t).tytul.isEmpty() && !m->value(t).tresc.isEmpty(), qPrintable(t.surowa()));
        }
    }

    // --- The text tables ----------------------------------------------------

    void tabeleMajaTeSameKlucze()
    {
        // Plural variants differ by language; everything else must match.
        const auto zbior = [](const Napisy::Tabela& t) {
            QSet<QString> s;
            for (auto it = t.begin(); it != t.end(); ++it)
                s.insert(bezKategorii(it.key()));
            return s;
        };
        const QSet<QString> kpl = zbior(pl), ken = zbior(en);
        QStringList tylkoPl = QSet<QString>(kpl).subtract(ken).values();
        QStringList tylkoEn = QSet<QString>(ken).subtract(kpl).values();
        tylkoPl.sort();
        tylkoEn.sort();
        QVERIFY2(tylkoPl.isEmpty(), qPrintable(QStringLiteral("only in pl: ") + tylkoPl.join(u", ")));
        QVERIFY2(tylkoEn.isEmpty(), qPrintable(QStringLiteral("only in en: ") + tylkoEn.join(u", ")));
    }

    void odmianyLiczby()
    {
        // Each counted key holds the variants its language needs.
        QSet<QString> bazy;
        for (auto it = pl.begin(); it != pl.end(); ++it)
            if (bezKategorii(it.key()) != it.key())
                bazy.insert(bezKategorii(it.key()));
        for (auto it = en.begin(); it != en.end(); ++it)
            if (bezKategorii(it.key()) != it.key())
                bazy.insert(bezKategorii(it.key()));
        for (const auto& b : bazy) {
            for (const char* k : {"one", "few", "many"})
                QVERIFY2(pl.contains(b + u'.' + QLatin1String(k)), qPrintable(b + " pl " + k));
            for (const char* k : {"one", "other"})
                QVERIFY2(en.contains(b + u'.' + QLatin1String(k)), qPrintable(b + " en " + k));
        }
    }

    void polskieBezMianownikaMnogiego()
    {
        // The built-in Polish plural nominative is "reduz", which no adjective
        // or verb agrees with ("Twoje reduz", "reduz potrzebują"): Polish texts
        // word their sentences around the genitive plural instead.
        QStringList bledy;
        for (auto it = pl.begin(); it != pl.end(); ++it)
            if (it->contains(QStringLiteral("{rod_pl_lm_mian}")) || it->contains(QStringLiteral("{Rod_pl_lm_mian}")))
                bledy << it.key() + QStringLiteral(": ") + *it;
        bledy.sort();
        QVERIFY2(bledy.isEmpty(), qPrintable(bledy.join(u'\n')));
    }

    void tekstyNieNazywajaObcych_data()
    {
        QTest::addColumn<QString>("klucz");
        QTest::addColumn<QStringList>("zakazane");
        // The developer-tools stage names the tools of this system and its
        // package installer, not another vendor's.
        const QStringList mac{QStringLiteral("Apple"), QStringLiteral("Xcode"), QStringLiteral("Terminal")};
        for (const char* k : {"reduz.checking_apple_developer_tools", "reduz.apple_developer_tools_needed",
                              "reduz.reduz_need_git_from_apples", "reduz.install_apple_tools",
                              "reduz.apple_tools_are_waiting_for", "reduz.the_tools_are_installed_but",
                              "reduz.asking_apple_to_install_the", "reduz.apples_window_should_be_open",
                              "reduz.apple_says_the_tools_are", "reduz.apples_installer_did_not_start"})
            QTest::newRow(k) << QString::fromLatin1(k) << mac;
        // The done stage is the same whichever assistant the fenk was installed for.
        const QStringList asystenci{QStringLiteral("Claude"), QStringLiteral("Codex"), QStringLiteral("Cursor")};
        for (const char* k : {"reduz.done_is_waiting_in_claude", "reduz.claude_opens_the_workshop_if"})
            QTest::newRow(k) << QString::fromLatin1(k) << asystenci;
    }
    void tekstyNieNazywajaObcych()
    {
        QFETCH(QString, klucz);
        QFETCH(QStringList, zakazane);
        for (const auto* t : {&pl, &en}) {
            const QString tekst = t->value(klucz);
            QVERIFY2(!tekst.isEmpty(), qPrintable(klucz));
            for (const QString& z : zakazane)
                QVERIFY2(!tekst.contains(z), qPrintable(tekst));
        }
    }

    void narzedziaWymienioneZNazwy_data()
    {
        QTest::addColumn<QString>("jezyk");
        QTest::addColumn<QStringList>("slowa");
        QTest::newRow("pl") << "pl" << QStringList{"kompilator", "git", "python3"};
        QTest::newRow("en") << "en" << QStringList{"compiler", "git", "python3"};
    }
    void narzedziaWymienioneZNazwy()
    {
        QFETCH(QString, jezyk);
        QFETCH(QStringList, slowa);
        // What the check needs, named where the stage says that something is missing.
        const QString tekst = (jezyk == u"pl" ? pl : en).value(QStringLiteral("reduz.reduz_need_git_from_apples"));
        for (const QString& s : slowa)
            QVERIFY2(tekst.contains(s), qPrintable(tekst));
    }

    void wypelniaczeZgodne()
    {
        static const QRegularExpression numer(QStringLiteral(R"(^\{\d+\}$)"));
        QSet<QString> formyPl, formyEn;
        for (const auto& k : Rod::klucze()) {
            auto& s = k.startsWith(u"rod_pl_") ? formyPl : formyEn;
            s.insert(u'{' + k + u'}');
            s.insert(QStringLiteral("{R") + k.mid(1) + u'}');
        }
        const QSet<QString> apka{QStringLiteral("{nazwa_apki}"), QStringLiteral("{katalog_apki}")};
        QStringList bledy;
        for (auto it = pl.begin(); it != pl.end(); ++it) {
            const QString klucz = it.key();
            const QString kluczEn = en.contains(klucz) ? klucz : bezKategorii(klucz) + QStringLiteral(".other");
            if (!en.contains(kluczEn))
                continue; // reported by the key-set test
            const auto wpl = wypelniacze(*it), wen = wypelniacze(en.value(kluczEn));
            QSet<QString> argPl, argEn;
            for (const auto& w : wpl) {
                if (numer.match(w).hasMatch() || apka.contains(w))
                    argPl.insert(w);
                else if (!formyPl.contains(w))
                    bledy << klucz + QStringLiteral(" (pl): ") + w;
            }
            for (const auto& w : wen) {
                if (numer.match(w).hasMatch() || apka.contains(w))
                    argEn.insert(w);
                else if (!formyEn.contains(w))
                    bledy << kluczEn + QStringLiteral(" (en): ") + w;
            }
            if (argPl != argEn)
                bledy << klucz + QStringLiteral(": pl and en use different arguments");
        }
        bledy.sort();
        QVERIFY2(bledy.isEmpty(), qPrintable(bledy.join(u"\n")));
    }
};

QTEST_GUILESS_MAIN(TestTresci)
#include "test_tresci.moc"
