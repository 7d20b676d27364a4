// The installer state: the unit record, stages and steps, the hooks of the
// road, the list-read policy, the installer's environment and output
// handling, the assistant defaults and the link script's targets.
#include "pomoc/Czekaj.h"
#include "pomoc/Pomoc.h"

#include <Fenk.h>
#include <ListaFenkow.h>
#include <Model.h>
#include <Napisy.h>
#include <Wjazd.h>
#include <XFenk.h>
#include <ZT.h>
#include <platforma/Pakiet.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>

using R = Etap::Rodzaj;

namespace {

QSettings domyslne()
{
    return QSettings(QSettings::UserScope, Model::identyfikator());
}

Fenk fenk(const QString& id, const QString& nazwa = QStringLiteral("Pralka"))
{
    return Fenk{id, nazwa, std::nullopt, std::nullopt};
}

// No access-session cookie and no refresh: the gate client works from Model.token.
void bezSesji()
{
    ZT::ustawDlaTestow({[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        []() -> QCoro::Task<bool> { co_return false; }});
}

} // namespace

class TestModel : public QObject {
    Q_OBJECT

    QTemporaryDir dom;

private slots:
    void initTestCase()
    {
        QVERIFY(dom.isValid());
        // User defaults and everything else under a home of our own.
        qputenv("HOME", dom.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dom.path() + "/.config").toUtf8());
        bezSesji();
    }

    // ---- Fenk

    void fenkZJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("dobry");
        QTest::addColumn<QVariant>("sigil");  // invalid: none
        QTest::addColumn<QVariant>("lore");

        QTest::newRow("pełny") << QByteArray(R"({"fenk":"pralka","nazwa":"Pralka","sigil":"P","lore":"reduz"})") << true
                               << QVariant("P") << QVariant("reduz");
        QTest::newRow("bez opcjonalnych") << QByteArray(R"({"fenk":"pralka","nazwa":"Pralka"})") << true << QVariant()
                                          << QVariant();
        QTest::newRow("null w opcjonalnych") << QByteArray(R"({"fenk":"pralka","nazwa":"Pralka","sigil":null,"lore":null})")
                                             << true << QVariant() << QVariant();
        QTest::newRow("obce klucze") << QByteArray(R"({"fenk":"pralka","nazwa":"Pralka","x":[1],"y":{}})") << true
                                     << QVariant() << QVariant();
        QTest::newRow("pusty napis to napis") << QByteArray(R"({"fenk":"","nazwa":"","sigil":""})") << true
                                              << QVariant(QString("")) << QVariant();
        // Every wrong type of every key fails the record.
        const char* zle[] = {"5", "true", "null", "[]", "{}"};
        for (const char* klucz : {"fenk", "nazwa"}) {
            for (const char* z : zle) {
                QJsonObject o{{"fenk", "pralka"}, {"nazwa", "Pralka"}};
                QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
                json.replace(QByteArray("\"") + klucz + "\":\"" + o.value(klucz).toString().toUtf8() + "\"",
                             QByteArray("\"") + klucz + "\":" + z);
                QTest::addRow("%s: %s", klucz, z) << json << false << QVariant() << QVariant();
            }
            QJsonObject o{{"fenk", "pralka"}, {"nazwa", "Pralka"}};
            o.remove(klucz);
            QTest::addRow("%s brak", klucz) << QJsonDocument(o).toJson(QJsonDocument::Compact) << false << QVariant()
                                            << QVariant();
        }
        for (const char* klucz : {"sigil", "lore"})
            for (const char* z : {"5", "false", "[]", "{}"})
                QTest::addRow("%s: %s", klucz, z)
                    << (QByteArray(R"({"fenk":"pralka","nazwa":"Pralka",")") + klucz + "\":" + z + "}") << false
                    << QVariant() << QVariant();
        QTest::newRow("nie obiekt") << QByteArray(R"("pralka")") << false << QVariant() << QVariant();
    }

    void fenkZJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, dobry);
        QFETCH(QVariant, sigil);
        QFETCH(QVariant, lore);
        // The record inside a one-element list: how the gate's answer decodes.
        const auto lista = Fenk::lista("[" + json + "]");
        QCOMPARE(std::holds_alternative<QList<Fenk>>(lista), dobry);
        if (!dobry) {
            QVERIFY(!std::get<QString>(lista).isEmpty());
            return;
        }
        const Fenk f = std::get<QList<Fenk>>(lista).at(0);
        QCOMPARE(f.sigil.has_value(), sigil.isValid());
        if (sigil.isValid())
            QCOMPARE(*f.sigil, sigil.toString());
        QCOMPARE(f.lore.has_value(), lore.isValid());
        if (lore.isValid())
            QCOMPARE(*f.lore, lore.toString());
    }

    void listaFenkow()
    {
        auto l = Fenk::lista(R"([{"fenk":"b","nazwa":"B"},{"fenk":"a","nazwa":"A","lore":"x"}])");
        QVERIFY(std::holds_alternative<QList<Fenk>>(l));
        const auto fenki = std::get<QList<Fenk>>(l);
        QCOMPARE(fenki.size(), 2);
        QCOMPARE(fenki[0].id(), "b");   // the gate's order
        QCOMPARE(fenki[1].lore, std::optional<QString>("x"));
        // One bad element fails the whole list.
        QVERIFY(std::holds_alternative<QString>(Fenk::lista(R"([{"fenk":"a","nazwa":"A"},{"fenk":"b","nazwa":"B","sigil":5}])")));
        QVERIFY(std::holds_alternative<QString>(Fenk::lista(R"([{"fenk":"a","nazwa":"A"},7])")));
        QVERIFY(std::holds_alternative<QString>(Fenk::lista(R"({"fenk":"a","nazwa":"A"})")));
        QVERIFY(std::holds_alternative<QList<Fenk>>(Fenk::lista("[]")));
        // Equality and hash cover all four fields, so a sigil alone tells two apart.
        Fenk a = fenki[0], b = fenki[0];
        b.sigil = QString();
        QVERIFY(!(a == b));
        QVERIFY(qHash(a) != qHash(b));
        b.sigil.reset();
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
    }

    void bladDekodowaniaListy_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("opis");
        const auto element = [](int i, const QString& powod) {
            return L(QStringLiteral("reduz.unit_does_not_decode"), i, powod);
        };
        QTest::newRow("sigil a number")
            << QByteArray(R"([{"fenk":"a","nazwa":"A"},{"fenk":"b","nazwa":"B","sigil":5}])")
            << element(1, L(QStringLiteral("reduz.key_is_neither_a_string_nor_null"), "sigil"));
        QTest::newRow("nazwa missing") << QByteArray(R"([{"fenk":"a"}])")
                                       << element(0, L(QStringLiteral("reduz.key_is_missing"), "nazwa"));
        QTest::newRow("fenk a number") << QByteArray(R"([{"fenk":1,"nazwa":"A"}])")
                                       << element(0, L(QStringLiteral("reduz.key_is_not_a_string"), "fenk"));
        QTest::newRow("an element not an object")
            << QByteArray(R"([{"fenk":"a","nazwa":"A"},7])") << element(1, L(QStringLiteral("reduz.unit_is_not_an_object")));
        QTest::newRow("an object, not a list") << QByteArray(R"({"fenk":"a","nazwa":"A"})")
                                               << L(QStringLiteral("reduz.the_list_is_not_an_array"));
        // Where the parser stopped: the third character, the "]".
        QTest::newRow("not JSON") << QByteArray("[{]") << L(QStringLiteral("reduz.the_list_is_not_valid_json"), 3);
    }

    void bladDekodowaniaListy()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, opis);
        // The description is made of the text table's entries in the user's
        // language, so it reads in the language of the message around it.
        const auto lista = Fenk::lista(json);
        QVERIFY(std::holds_alternative<QString>(lista));
        QCOMPARE(std::get<QString>(lista), opis);
        QVERIFY2(!opis.contains(QStringLiteral("reduz.")) && !opis.contains(u'{'), qPrintable(opis));
    }

    void poprawneId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("dobre");
        QTest::newRow("zwykłe") << "pralka" << true;
        QTest::newRow("jedna litera") << "a" << true;
        QTest::newRow("cyfry i łącznik") << "a-1-b2" << true;
        QTest::newRow("64 znaki") << ("a" + QString(63, 'b')) << true;
        QTest::newRow("65 znaków") << ("a" + QString(64, 'b')) << false;
        QTest::newRow("pusty") << "" << false;
        QTest::newRow("wielka litera") << "Pralka" << false;
        QTest::newRow("cyfra na początku") << "1pralka" << false;
        QTest::newRow("łącznik na początku") << "-pralka" << false;
        QTest::newRow("ukośnik") << "a/b" << false;
        QTest::newRow("dwie kropki") << ".." << false;
        QTest::newRow("wstecz") << "a/../b" << false;
        QTest::newRow("znak nowej linii na końcu") << "pralka\n" << false;
        QTest::newRow("spacja") << "pra lka" << false;
        QTest::newRow("polska litera") << "żuraw" << false;
        QTest::newRow("podkreślnik") << "a_b" << false;
    }

    void poprawneId()
    {
        QFETCH(QString, id);
        QFETCH(bool, dobre);
        QCOMPARE(Fenk::poprawneId(id), dobre);
    }

    // ---- Etap and Krok

    void krokZEtapu_data()
    {
        QTest::addColumn<Etap>("etap");
        QTest::addColumn<int>("krok");  // -1: none
        QTest::newRow("narzedzia") << Etap::narzedzia() << 0;
        QTest::newRow("brakNarzedzi") << Etap::brakNarzedzi() << 0;
        QTest::newRow("logowanie") << Etap::logowanie() << 1;
        QTest::newRow("lista") << Etap::lista() << 2;
        QTest::newRow("wjazd") << Etap::wjazd("P") << 3;
        QTest::newRow("instalacja") << Etap::instalacja("P") << 3;
        QTest::newRow("gotowe") << Etap::gotowe("P") << 4;
        QTest::newRow("blad") << Etap::blad("x") << -1;
    }

    void krokZEtapu()
    {
        QFETCH(Etap, etap);
        QFETCH(int, krok);
        const auto k = Kroki::z(etap);
        QCOMPARE(k.has_value(), krok >= 0);
        if (k)
            QCOMPARE(int(*k), krok);
    }

    void krokOpis_data()
    {
        QTest::addColumn<int>("surowa");
        QTest::addColumn<QString>("klucz");
        QTest::addColumn<QString>("ikona");
        QTest::newRow("0") << 0 << "reduz.tools" << "wrench.and.screwdriver";
        QTest::newRow("1") << 1 << "reduz.sign_in" << "person.badge.key";
        QTest::newRow("2") << 2 << "reduz.choose" << "square.grid.2x2";
        QTest::newRow("3") << 3 << "reduz.install" << "arrow.down";
        QTest::newRow("4") << 4 << "reduz.ready" << "flag.checkered";
    }

    void krokOpis()
    {
        QFETCH(int, surowa);
        QFETCH(QString, klucz);
        QFETCH(QString, ikona);
        const auto k = Kroki::zSurowej(surowa);
        QVERIFY(k);
        QCOMPARE(Kroki::wszystkie().at(surowa), *k);
        QCOMPARE(Kroki::kluczTytulu(*k), klucz);
        QCOMPARE(Kroki::tytul(*k), L(klucz));
        QCOMPARE(Kroki::ikona(*k), ikona);
    }

    void krokSurowyPozaZakresem()
    {
        QCOMPARE(Kroki::wszystkie().size(), 5);
        for (int v : {-1, 5, 100})
            QVERIFY(!Kroki::zSurowej(v));
    }

    void etapNiesieKrok()
    {
        Model m;
        QCOMPARE(m.etap(), Etap::narzedzia());
        QCOMPARE(m.krok(), Krok::narzedzia);
        // Whoever hears of the stage sees its step already.
        QList<Krok> widziane;
        connect(&m, &Model::etapZmieniony, this, [&] { widziane << m.krok(); });
        m.ustawEtap(Etap::lista());
        m.ustawEtap(Etap::wjazd("P"));
        QCOMPARE(widziane, (QList<Krok>{Krok::wybor, Krok::instalacja}));
        // A failure keeps the step at which the road stopped.
        m.ustawEtap(Etap::blad("nie"));
        QCOMPARE(m.krok(), Krok::instalacja);
        m.ustawEtap(Etap::logowanie());
        m.ustawEtap(Etap::blad("nie"));
        QCOMPARE(m.krok(), Krok::logowanie);
        // Equal stages need the same payload.
        QVERIFY(!(Etap::wjazd("A") == Etap::wjazd("B")));
        QVERIFY(!(Etap::wjazd("A") == Etap::instalacja("A")));
    }

    // ---- Hooks

    void wylogowano_data()
    {
        QTest::addColumn<Etap>("przed");
        QTest::addColumn<Etap>("po");
        QTest::newRow("narzedzia zostaje") << Etap::narzedzia() << Etap::narzedzia();
        QTest::newRow("brakNarzedzi zostaje") << Etap::brakNarzedzi() << Etap::brakNarzedzi();
        QTest::newRow("lista") << Etap::lista() << Etap::logowanie();
        QTest::newRow("instalacja") << Etap::instalacja("P") << Etap::logowanie();
        QTest::newRow("blad") << Etap::blad("x") << Etap::logowanie();
    }

    void wylogowano()
    {
        QFETCH(Etap, przed);
        QFETCH(Etap, po);
        Model m;
        m.token = "t";
        m.ustawReduz({fenk("pralka")});
        m.ustawWybrany(fenk("pralka"));
        m.ustawEmail("ala@x");
        m.ustawStanNa(QString("2026-01-02T10:05:00Z"));
        m.ustawBladOdswiezenia(QString("x"));
        m.ostatniOdczytListy = QDateTime::currentDateTimeUtc();
        m.ustawPytanyFenk(fenk("suszarka"));
        m.ustawLog("log");
        m.ustawStatus("status");
        m.ustawIdeInstalatora("codex");
        m.ustawNarzedziaPowod("git: brak");
        m.ustawEtap(przed);
        m.wylogowano();
        QCOMPARE(m.etap(), po);
        QCOMPARE(m.token, QString());
        QVERIFY(m.reduz().isEmpty());
        QVERIFY(!m.wybrany());
        QCOMPARE(m.email(), QString());
        QVERIFY(!m.stanNa());
        QVERIFY(!m.bladOdswiezenia());
        QVERIFY(!m.ostatniOdczytListy);
        // What the sign-out does not touch.
        QCOMPARE(m.pytanyFenk(), std::optional<Fenk>(fenk("suszarka")));
        QCOMPARE(m.log(), "log");
        QCOMPARE(m.status(), "status");
        QCOMPARE(m.ideInstalatora(), "codex");
        QCOMPARE(m.narzedziaPowod(), "git: brak");
    }

    void wrocDoListy()
    {
        Model m;
        const QList<Fenk> lista{fenk("pralka"), fenk("suszarka", "Suszarka")};
        m.ustawReduz(lista);
        m.ustawWybrany(lista[0]);
        m.ustawEtap(Etap::gotowe("Pralka"));
        m.wrocDoListy();
        QCOMPARE(m.etap(), Etap::lista());
        QCOMPARE(m.krok(), Krok::wybor);
        QVERIFY(!m.wybrany());
        QCOMPARE(m.reduz(), lista);
    }

    void zalogowanoPowiadamiaOdRazu()
    {
        Model m;
        // The read fails at once: the notification still goes out, before the read's end.
        m.ustawTransport([](Brama::Zapytanie) -> QCoro::Task<Brama::Odpowiedz> {
            throw Brama::BladSieci("brak sieci");
            co_return {};
        });
        QStringList nazwy;
        bool czytaJeszcze = false;
        auto polaczenie = connect(&Powiadomienia::wspolne(), &Powiadomienia::powiadomienie, this,
                                  [&](const QString& n) {
                                      nazwy << n;
                                      czytaJeszcze = m.etap() == Etap::narzedzia();
                                  });
        m.zalogowano("tok");
        disconnect(polaczenie);
        QCOMPARE(nazwy, QStringList{"pl.reduz.Reduz.zalogowano"});
        QCOMPARE(Model::zalogowanoPowiadomienie(), "pl.reduz.Reduz.zalogowano");
        QVERIFY(czytaJeszcze);
        QCOMPARE(m.token, "tok");
        QTRY_COMPARE(m.etap().rodzaj, R::blad);
        QCOMPARE(m.etap().tekst, L("reduz.i_cannot_reach_the_gate", "brak sieci"));
        QCOMPARE(m.krok(), Krok::narzedzia);
    }

    void biezacaLinia_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("linia");
        QTest::newRow("pusty") << "" << "";
        QTest::newRow("a b pusta spacje") << "a\nb\n\n  \n" << "b";
        QTest::newRow("same przerwy i spacje") << "\n \n\t\n" << "";
        QTest::newRow("bez końca linii") << "a\nostatnia" << "ostatnia";
        QTest::newRow("przycięta") << "a\n\t  b c \t\n" << "b c";
        QTest::newRow("CR") << "a\rb\r" << "b";
        QTest::newRow("CRLF") << "a\r\nb\r\n" << "b";
        QTest::newRow("VT FF") << QString("a\vb\f") << "b";
        QTest::newRow("NEL LS PS") << QString("a") + QChar(0x85) + "b" + QChar(0x2028) + "c" + QChar(0x2029) << "c";
        // Only spaces and tabs are trimmed.
        QTest::newRow("twarda spacja zostaje") << QString("x\n") + QChar(0xA0) + "y" << QString(QChar(0xA0)) + "y";
        QTest::newRow("niedokończona z samych spacji") << "a\nb\n \t " << "b";
        QTest::newRow("pusta po niedokończonej") << "a\n  b" << "b";
        QTest::newRow("spacje między przerwami") << "a\n \r\n\t\r" << "a";
        QTest::newRow("wszystko w jednej linii") << "  jedna linia bez końca  " << "jedna linia bez końca";
    }

    void biezacaLinia()
    {
        QFETCH(QString, log);
        QFETCH(QString, linia);
        QCOMPARE(Model::biezacaLinia(log), linia);
        Model m;
        m.ustawLog(log);
        QCOMPARE(m.biezacaLinia(), linia);
        QCOMPARE(m.property("biezacaLinia").toString(), linia);
    }

    // The line kept while the log grows piece by piece is the line of the
    // whole log at every step, wherever the pieces are cut (inside a line,
    // between a CR and its LF, after a run of spaces).
    void biezacaLiniaKawalkami_data() { biezacaLinia_data(); }

    void biezacaLiniaKawalkami()
    {
        QFETCH(QString, log);
        QFETCH(QString, linia);
        for (qsizetype dlugosc = 1; dlugosc <= std::max<qsizetype>(1, log.size()); ++dlugosc) {
            for (const QString& poczatek : {QString(), QStringLiteral("wcześniej\n  ")}) {
                Model m;
                m.ustawLog(poczatek);
                for (qsizetype od = 0; od < log.size(); od += dlugosc) {
                    m.dopiszLog(log.mid(od, dlugosc));
                    QCOMPARE(m.biezacaLinia(), Model::biezacaLinia(m.log()));
                }
                QCOMPARE(m.log(), poczatek + log);
            }
        }
        Model m;
        m.ustawLog("stara linia\n");
        m.dopiszLog(log);
        QCOMPARE(m.biezacaLinia(), linia.isEmpty() ? QString("stara linia") : linia);
        // Set as a whole, the log forgets the lines it grew by.
        m.ustawLog(log);
        QCOMPARE(m.biezacaLinia(), linia);
    }

    // A growing log is announced at once for its first piece, then at most
    // once a frame; set as a whole it is announced at once in a new edition.
    void logOgloszenia()
    {
        Model m;
        QSignalSpy ogloszenia(&m, &Model::logZmieniony);
        const quint64 wydanie = m.wydanieLogu();
        m.dopiszLog("a\n");
        QCOMPARE(ogloszenia.count(), 1);
        m.dopiszLog("");   // nothing written: nothing to announce
        m.dopiszLog("b\n");
        m.dopiszLog("c");
        // No event has been handled in between, so no frame has ended.
        QCOMPARE(ogloszenia.count(), 1);
        QCOMPARE(m.log(), "a\nb\nc");
        QCOMPARE(m.biezacaLinia(), "c");
        QTRY_COMPARE(ogloszenia.count(), 2);
        QCOMPARE(m.wydanieLogu(), wydanie);   // it only grew
        // Quiet: no announcement without growth.
        QTest::qWait(3 * Model::odstepLogu);
        QCOMPARE(ogloszenia.count(), 2);

        m.dopiszLog("d\n");
        QCOMPARE(ogloszenia.count(), 3);
        m.dopiszLog("e\n");
        m.ustawLog("nowy\n");   // announced at once, and covers what grew before
        QCOMPARE(ogloszenia.count(), 4);
        QVERIFY(m.wydanieLogu() != wydanie);
        QCOMPARE(m.biezacaLinia(), "nowy");
        QTest::qWait(3 * Model::odstepLogu);
        QCOMPARE(ogloszenia.count(), 4);
        m.ustawLog("nowy\n");   // unchanged
        QCOMPARE(ogloszenia.count(), 4);
    }

    void pierwszaLinia_data()
    {
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("linia");
        QTest::newRow("pierwsza") << "\n  xcrun: error \n druga" << 1 << "xcrun: error";
        QTest::newRow("same spacje i przerwy") << " \n\r\n\t" << 1 << "kod 1";
        QTest::newRow("pusty, kod ujemny") << "" << -1 << "kod -1";
        QTest::newRow("CR") << "\rjeden\rdwa" << 0 << "jeden";
    }

    void pierwszaLinia()
    {
        QFETCH(QString, tekst);
        QFETCH(int, kod);
        QFETCH(QString, linia);
        QCOMPARE(Model::pierwszaLinia(tekst, kod), linia);
    }

    void szczegoly()
    {
        QCOMPARE(Model::szczegoly("Reduz", "1.2", "Nie wyszło", ""), "Reduz 1.2\nNie wyszło\n\n");
        QCOMPARE(Model::szczegoly("Reduz", "", "x", "log\n"), "Reduz \nx\n\nlog\n");
        Model m;
        m.ustawLog("linia 1\n");
        m.kopiujSzczegoly("Błąd");
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 Smak::nazwaApki() + " " + Model::wersja() + "\nBłąd\n\nlinia 1\n");
        m.kopiujDoSchowka("xcode-select --install");
        QCOMPARE(QGuiApplication::clipboard()->text(), "xcode-select --install");
    }

    void wersja_data()
    {
        QTest::addColumn<QVariant>("wartosc");  // invalid: no dictionary; null: no key
        QTest::addColumn<QString>("wersja");
        QTest::newRow("brak słownika") << QVariant() << "";
        QTest::newRow("brak klucza") << QVariant::fromValue(nullptr) << "";
        QTest::newRow("liczba") << QVariant(12) << "";
        QTest::newRow("napis") << QVariant("2.3.1") << "2.3.1";
    }

    void wersja()
    {
        QFETCH(QVariant, wartosc);
        QFETCH(QString, wersja);
        std::optional<QVariantMap> info;
        if (wartosc.isValid()) {
            info = QVariantMap{{"CFBundleVersion", "7"}};
            if (!wartosc.isNull())
                info->insert("CFBundleShortVersionString", wartosc);
        }
        QCOMPARE(Model::wersjaZ(info), wersja);
    }

    // ---- The list-read policy

    void pora_data()
    {
        QTest::addColumn<qint64>("temuMs");  // -1: never read
        QTest::addColumn<bool>("pora");
        QTest::newRow("nigdy") << qint64(-1) << true;
        QTest::newRow("59,9 s") << qint64(59900) << false;
        QTest::newRow("60 s") << qint64(60000) << true;
        QTest::newRow("godzina") << qint64(3600000) << true;
        QTest::newRow("teraz") << qint64(0) << false;
        QTest::newRow("w przyszłości") << qint64(-5000) << false;
    }

    void pora()
    {
        QFETCH(qint64, temuMs);
        QFETCH(bool, pora);
        const QDateTime teraz(QDate(2026, 1, 2), QTime(10, 0), QTimeZone::utc());
        std::optional<QDateTime> ostatnie;
        if (temuMs != -1)
            ostatnie = teraz.addMSecs(-temuMs);
        QCOMPARE(ListaFenkowOdczyt::pora(ostatnie, teraz), pora);
    }

    void klasyfikuj_data()
    {
        using W = ListaFenkowOdczyt::Wynik;
        QTest::addColumn<int>("kod");
        QTest::addColumn<QByteArray>("dane");
        QTest::addColumn<W>("wynik");
        QTest::newRow("pełny") << 200
                               << QByteArray(R"({"reduz":[{"fenk":"a","nazwa":"A"}],"email":"ala@x","stan_na":"2026-01-02T10:05:00Z","inne":1})")
                               << W::ok("ala@x", R"([{"fenk":"a","nazwa":"A"}])", QString("2026-01-02T10:05:00Z"));
        QTest::newRow("sama pusta lista") << 200 << QByteArray(R"({"reduz":[]})") << W::ok("", "[]", std::nullopt);
        QTest::newRow("email liczbą, stan_na null") << 200 << QByteArray(R"({"reduz":[],"email":5,"stan_na":null})")
                                                  << W::ok("", "[]", std::nullopt);
        QTest::newRow("stan_na liczbą") << 200 << QByteArray(R"({"reduz":[],"stan_na":17})") << W::ok("", "[]", std::nullopt);
        // The elements are not checked here: the decoding does that.
        QTest::newRow("złe elementy przechodzą") << 200 << QByteArray(R"({"reduz":[1,"x"]})") << W::ok("", "[1,\"x\"]", std::nullopt);
        QTest::newRow("pusty obiekt") << 200 << QByteArray("{}") << W::nieUmiem(200);
        QTest::newRow("tablica na wierzchu") << 200 << QByteArray("[]") << W::nieUmiem(200);
        QTest::newRow("nie JSON") << 200 << QByteArray("<html>") << W::nieUmiem(200);
        QTest::newRow("pusto") << 200 << QByteArray() << W::nieUmiem(200);
        QTest::newRow("reduz obiektem") << 200 << QByteArray(R"({"reduz":{}})") << W::nieUmiem(200);
        QTest::newRow("reduz null") << 200 << QByteArray(R"({"reduz":null})") << W::nieUmiem(200);
        QTest::newRow("500") << 500 << QByteArray(R"({"reduz":[]})") << W::nieUmiem(500);
        QTest::newRow("401") << 401 << QByteArray() << W::nieUmiem(401);
    }

    void klasyfikuj()
    {
        using W = ListaFenkowOdczyt::Wynik;
        QFETCH(int, kod);
        QFETCH(QByteArray, dane);
        QFETCH(W, wynik);
        QCOMPARE(ListaFenkowOdczyt::klasyfikuj(kod, dane), wynik);
    }

    void godzina_data()
    {
        QTest::addColumn<QVariant>("iso");   // invalid: none
        QTest::addColumn<QDateTime>("teraz");
        QTest::addColumn<QVariant>("tekst");  // invalid: none
        const QTimeZone plusJeden(3600);
        const QDateTime drugiego(QDate(2026, 1, 2), QTime(20, 0), plusJeden);
        const QDateTime trzeciego(QDate(2026, 1, 3), QTime(0, 30), plusJeden);
        QTest::newRow("ten sam dzień") << QVariant("2026-01-02T10:05:00Z") << drugiego << QVariant("11:05");
        QTest::newRow("inny dzień") << QVariant("2026-01-02T10:05:00Z") << trzeciego << QVariant("2.01 11:05");
        // The day is the zone's: 23:30 UTC is already the next day an hour ahead.
        QTest::newRow("północ strefy") << QVariant("2026-01-02T23:30:00Z") << trzeciego << QVariant("00:30");
        QTest::newRow("przesunięcie") << QVariant("2026-01-02T12:05:00+02:00") << drugiego << QVariant("11:05");
        QTest::newRow("ujemne przesunięcie") << QVariant("2026-01-02T05:05:00-05:00") << drugiego << QVariant("11:05");
        QTest::newRow("miesiąc dwucyfrowy") << QVariant("2026-11-09T10:05:00Z") << drugiego << QVariant("9.11 11:05");
        QTest::newRow("brak") << QVariant() << drugiego << QVariant();
        QTest::newRow("ułamek sekund") << QVariant("2026-01-02T10:05:00.250Z") << drugiego << QVariant();
        QTest::newRow("bez strefy") << QVariant("2026-01-02T10:05:00") << drugiego << QVariant();
        QTest::newRow("bez sekund") << QVariant("2026-01-02T10:05Z") << drugiego << QVariant();
        QTest::newRow("przesunięcie bez dwukropka") << QVariant("2026-01-02T10:05:00+0100") << drugiego << QVariant();
        QTest::newRow("spacja zamiast T") << QVariant("2026-01-02 10:05:00Z") << drugiego << QVariant();
        QTest::newRow("małe z") << QVariant("2026-01-02T10:05:00z") << drugiego << QVariant();
        QTest::newRow("zły miesiąc") << QVariant("2026-13-02T10:05:00Z") << drugiego << QVariant();
        QTest::newRow("nowa linia na końcu") << QVariant("2026-01-02T10:05:00Z\n") << drugiego << QVariant();
        QTest::newRow("pusty") << QVariant("") << drugiego << QVariant();
    }

    void godzina()
    {
        QFETCH(QVariant, iso);
        QFETCH(QDateTime, teraz);
        QFETCH(QVariant, tekst);
        const std::optional<QString> wejscie = iso.isValid() ? std::optional<QString>(iso.toString()) : std::nullopt;
        const auto wynik = ListaFenkowOdczyt::godzina(wejscie, teraz, QTimeZone(3600));
        QCOMPARE(wynik.has_value(), tekst.isValid());
        if (wynik)
            QCOMPARE(*wynik, tekst.toString());
    }

    // ---- The coding assistant

    void podpowiedzIde()
    {
        domyslne().clear();
        Model m;
        const Fenk p = fenk("pralka"), s = fenk("suszarka");
        QCOMPARE(m.podpowiedzIde(p), "");
        domyslne().setValue("ide.ostatni", "codex");
        QCOMPARE(m.podpowiedzIde(p), "codex");
        domyslne().setValue("ide.fenk.pralka", "cursor");
        QCOMPARE(m.podpowiedzIde(p), "cursor");
        QCOMPARE(m.podpowiedzIde(s), "codex");
        // A stored value is handed back unchecked.
        domyslne().setValue("ide.fenk.suszarka", "vim");
        QCOMPARE(m.podpowiedzIde(s), "vim");
    }

    void potwierdzIdeSpozaListy()
    {
        domyslne().clear();
        Model m;
        int zapytania = 0;
        m.ustawTransport([&](Brama::Zapytanie) -> QCoro::Task<Brama::Odpowiedz> {
            ++zapytania;
            co_return Brama::Odpowiedz{{}, 500, ZT::hostBramki()};
        });
        const Fenk p = fenk("pralka");
        m.ustawEtap(Etap::lista());
        m.wjazd(p);
        QCOMPARE(m.pytanyFenk(), std::optional<Fenk>(p));
        for (const QString& ide : {QString("vim"), QString("Claude"), QString("")})
            m.potwierdzIde(p, ide);
        QVERIFY(domyslne().allKeys().isEmpty());
        QCOMPARE(m.pytanyFenk(), std::optional<Fenk>(p));
        QCOMPARE(m.ideInstalatora(), "");
        QCOMPARE(m.etap(), Etap::lista());
        QCOMPARE(zapytania, 0);
    }

    void potwierdzIde()
    {
        domyslne().clear();
        Model m;
        QList<Brama::Zapytanie> wyslane;
        m.ustawTransport([&](Brama::Zapytanie z) -> QCoro::Task<Brama::Odpowiedz> {
            wyslane << z;
            co_return Brama::Odpowiedz{{}, 500, ZT::hostBramki()};
        });
        const Fenk p = fenk("pralka");
        m.wjazd(p);
        m.potwierdzIde(p, "custom");
        QCOMPARE(domyslne().value("ide.fenk.pralka").toString(), "custom");
        QCOMPARE(domyslne().value("ide.ostatni").toString(), "custom");
        QCOMPARE(m.ideInstalatora(), "custom");
        QVERIFY(!m.pytanyFenk());
        QCOMPARE(m.wybrany(), std::optional<Fenk>(p));
        QTRY_COMPARE(m.etap().rodzaj, R::blad);
        QCOMPARE(wyslane.size(), 1);
        QCOMPARE(wyslane[0].sciezka, "wjazd");
        QCOMPARE(m.podpowiedzIde(fenk("inny")), "custom");
        QCOMPARE(Model::narzedzia().size(), 4);
        QCOMPARE(Model::narzedzia().at(3), (Model::Asystent{"custom", "AGENTS.md"}));
    }

    // ---- The installer's environment and output

    void srodowisko_data()
    {
        QTest::addColumn<bool>("zeSmakiem");
        QTest::addColumn<bool>("pl");
        QTest::addColumn<QString>("kuponUrl");
        QTest::addColumn<QVariant>("dom");      // FENK_DOM expected (invalid: absent)
        QTest::addColumn<QVariant>("url");      // FENK_KUPON_URL expected
        QTest::newRow("bez smaku, adres kuponu") << false << true << "https://b/k/1" << QVariant("/stary/dom")
                                                 << QVariant("https://b/k/1");
        QTest::newRow("bez smaku, bez adresu") << false << false << "" << QVariant("/stary/dom") << QVariant();
        QTest::newRow("ze smakiem") << true << false << "https://b/k/2" << QVariant("/home/u/Sowy/Warsztaty")
                                    << QVariant("https://b/k/2");
    }

    void srodowisko()
    {
        QFETCH(bool, zeSmakiem);
        QFETCH(bool, pl);
        QFETCH(QString, kuponUrl);
        QFETCH(QVariant, dom);
        QFETCH(QVariant, url);
        QProcessEnvironment e;
        e.insert("PATH", "/zly/path");
        e.insert("HOME", "/home/u");
        e.insert("TERM", "xterm-256color");
        e.insert("FENK_DOM", "/stary/dom");
        e.insert("FENK_KUPON_URL", "https://stary/kupon");
        e.insert("FENK_KUPON", "stary");
        std::optional<Smak> smak;
        if (zeSmakiem) {
            smak = Smak{};
            smak->katalogDomowy = "Sowy/Warsztaty";
        }
        const auto w = Wjazd::srodowisko(e, "codex", pl, smak, "/home/u", "KUPON", kuponUrl);
        QCOMPARE(w.value("PATH"), "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin");
        QCOMPARE(w.value("FENK_UI"), "terminal");
        QCOMPARE(w.value("FENK_JEZYK"), pl ? "pl" : "en");
        QCOMPARE(w.value("FENK_IDE"), "codex");
        QCOMPARE(w.value("FENK_KUPON"), "KUPON");
        QCOMPARE(w.value("TERM"), "dumb");
        QCOMPARE(w.value("HOME"), "/home/u");
        QCOMPARE(w.contains("FENK_DOM"), dom.isValid());
        if (dom.isValid())
            QCOMPARE(w.value("FENK_DOM"), dom.toString());
        // A stale coupon address never goes with a new coupon.
        QCOMPARE(w.contains("FENK_KUPON_URL"), url.isValid());
        if (url.isValid())
            QCOMPARE(w.value("FENK_KUPON_URL"), url.toString());
    }

    void bezKolorow_data()
    {
        QTest::addColumn<QString>("wejscie");
        QTest::addColumn<QString>("wyjscie");
        QTest::newRow("zielone OK") << "\x1b[1;32mOK\x1b[0m" << "OK";
        QTest::newRow("reset bez liczb") << "a\x1b[mb" << "ab";
        QTest::newRow("kilka") << "\x1b[31mx\x1b[0m \x1b[38;5;208my\x1b[39m" << "x y";
        QTest::newRow("inne sekwencje zostają") << "\x1b[2Kpostęp\x1b[1A" << "\x1b[2Kpostęp\x1b[1A";
        QTest::newRow("bez nawiasu zostaje") << "\x1b" "32m" << "\x1b" "32m";
        QTest::newRow("litera w środku zostaje") << "\x1b[3x2m" << "\x1b[3x2m";
        QTest::newRow("zwykły tekst") << "Zażółć gęślą jaźń" << "Zażółć gęślą jaźń";
    }

    void bezKolorow()
    {
        QFETCH(QString, wejscie);
        QFETCH(QString, wyjscie);
        QCOMPARE(Wjazd::bezKolorow(wejscie), wyjscie);
    }

    void niepelnyOgon_data()
    {
        QTest::addColumn<QByteArray>("bajty");
        QTest::addColumn<int>("ogon");
        QTest::newRow("pusto") << QByteArray() << 0;
        QTest::newRow("ASCII") << QByteArray("abc") << 0;
        QTest::newRow("ł cała") << QByteArray("a\xc5\x82") << 0;
        QTest::newRow("ł urwana") << QByteArray("a\xc5") << 1;
        QTest::newRow("€ 1 z 3") << QByteArray("a\xe2") << 1;
        QTest::newRow("€ 2 z 3") << QByteArray("a\xe2\x82") << 2;
        QTest::newRow("€ cała") << QByteArray("\xe2\x82\xac") << 0;
        QTest::newRow("emoji 3 z 4") << QByteArray("\xf0\x9f\xa7") << 3;
        QTest::newRow("emoji cała") << QByteArray("\xf0\x9f\xa7\xba") << 0;
        QTest::newRow("sama kontynuacja") << QByteArray("a\x82") << 0;
        QTest::newRow("zły bajt") << QByteArray("a\xff") << 0;
    }

    void niepelnyOgon()
    {
        QFETCH(QByteArray, bajty);
        QFETCH(int, ogon);
        QCOMPARE(int(Wjazd::niepelnyOgon(bajty)), ogon);
    }

    void dekoder_data()
    {
        QTest::addColumn<QList<QByteArray>>("kawalki");
        QTest::addColumn<QString>("tekst");
        const QByteArray zdanie = QString("Łączę się… 🧺 gotowe\n").toUtf8();
        QList<QByteArray> poBajcie;
        for (char c : zdanie)
            poBajcie << QByteArray(1, c);
        QTest::newRow("po jednym bajcie") << poBajcie << QString::fromUtf8(zdanie);
        QTest::newRow("ł na granicy") << QList<QByteArray>{"za\xc5", "\x82ka\n"} << "załka\n";
        QTest::newRow("emoji w trzech") << QList<QByteArray>{"\xf0\x9f", "\xa7", "\xbaok"} << "🧺ok";
        // A chunk that is wrong for another reason is dropped, the next one stays.
        QTest::newRow("zły kawałek") << QList<QByteArray>{"a\xff" "b", "c"} << "c";
        QTest::newRow("urwany na końcu") << QList<QByteArray>{"ok", "\xc5"} << "ok";
        // A byte that only looked like the start of a character costs itself,
        // not the line that comes after it.
        QTest::newRow("fałszywy początek") << QList<QByteArray>{"a\xe6", "bc\n"} << "abc\n";
        QTest::newRow("fałszywy początek, potem urwany") << QList<QByteArray>{"a\xc5", "b\xc5", "\x82\n"}
                                                       << "abł\n";
    }

    void dekoder()
    {
        QFETCH(QList<QByteArray>, kawalki);
        QFETCH(QString, tekst);
        Wjazd::Dekoder d;
        QString wynik;
        for (const QByteArray& k : kawalki)
            wynik += d.dodaj(k);
        wynik += d.koniec();
        QCOMPARE(wynik, tekst);
    }

    // ---- The link script's targets

    void parsujCele_data()
    {
        QTest::addColumn<QByteArray>("wyjscie");
        QTest::addColumn<int>("ile");   // -1: no list
        QTest::newRow("pusta") << QByteArray("[]") << 0;
        QTest::newRow("dwa") << QByteArray(R"([{"cel":"a","wybrany":true,"ide":"codex"},{"cel":"b"}])") << 2;
        QTest::newRow("bez cel pominięty") << QByteArray(R"([{"opis":"x"},{"cel":5},{"cel":"b"}])") << 1;
        QTest::newRow("element nie obiekt") << QByteArray(R"([{"cel":"a"},3])") << -1;
        QTest::newRow("obiekt") << QByteArray(R"({"cel":"a"})") << -1;
        QTest::newRow("nie JSON") << QByteArray("Traceback") << -1;
    }

    void parsujCele()
    {
        QFETCH(QByteArray, wyjscie);
        QFETCH(int, ile);
        const auto c = XFenk::parsujCele(wyjscie);
        QCOMPARE(c.has_value(), ile >= 0);
        if (c)
            QCOMPARE(c->size(), ile);
    }

    void celDomyslne()
    {
        const auto c = XFenk::parsujCele(
            R"([{"cel":"a","dostepny":1,"dowiedziony":"tak","wybrany":null,"opis":7,"powod":false,"ide":3},
                {"cel":"b","opis":"B","dostepny":true,"dowiedziony":true,"wybrany":true,"powod":"p","ide":"claude"}])");
        QVERIFY(c);
        QCOMPARE(c->at(0), (XFenk::Cel{"a", "a", false, "", false, false, ""}));
        QVERIFY(!c->at(0).wybieralny());
        QCOMPARE(c->at(1), (XFenk::Cel{"b", "B", true, "p", true, true, "claude"}));
        QVERIFY(c->at(1).wybieralny());
    }

    void odswiezIde_data()
    {
        QTest::addColumn<QByteArray>("skrypt");  // empty: no script at all
        QTest::addColumn<QString>("ide");
        QTest::newRow("brak skryptu") << QByteArray() << "claude";
        QTest::newRow("skrypt pada") << QByteArray("import sys\nprint('Traceback')\nsys.exit(1)\n") << "claude";
        QTest::newRow("brak wybranego")
            << QByteArray("print('[{\"cel\":\"a\",\"ide\":\"codex\"}]')\n") << "claude";
        QTest::newRow("wybrany bez ide")
            << QByteArray("print('[{\"cel\":\"a\",\"wybrany\":true},{\"cel\":\"b\",\"wybrany\":true,\"ide\":\"codex\"}]')\n")
            << "claude";
        QTest::newRow("wybrany z ide")
            << QByteArray("import sys\nassert sys.argv[1:] == ['--lista-cele']\n"
                          "print('[{\"cel\":\"a\",\"ide\":\"cursor\"},{\"cel\":\"b\",\"wybrany\":true,\"ide\":\"codex\"}]')\n")
            << "codex";
    }

    void odswiezIde()
    {
        QFETCH(QByteArray, skrypt);
        QFETCH(QString, ide);
        QTemporaryDir tmp;
        const QString pakiet = tmp.path() + "/Reduz.app";
        QVERIFY(QDir().mkpath(pakiet + "/Contents/MacOS"));
        QVERIFY(QDir().mkpath(pakiet + "/Contents/Resources"));
        if (!skrypt.isEmpty())
            QVERIFY(pomoc::zapisz(pakiet + "/Contents/Resources/x_fenk.py", skrypt));
        platforma::Pakiet::ustawGlowny(pakiet);
        Model m;
        m.ustawIdeInstalatora("claude");
        pomoc::czekaj(m.odswiezIde());
        platforma::Pakiet::ustawGlowny({});
        QCOMPARE(m.ideInstalatora(), ide);
    }
};

QTEST_MAIN(TestModel)
#include "test_model.moc"
