// The operator e-mail address section: its rules (the code's length in
// graphemes, when each button is enabled, the gate's id) as tables, then the
// section against the stand-in gate over real HTTPS with a real sign-in in
// the shared web profile, whose silent refresh the web engine does: the whole
// road with the code read from the stand-in, one table of gate answers, the
// cost of a wrong code under the lapse rule, double presses, an id holding
// "/", Return in the fields, the picker and the mail-provider button.
#include "pomoc/Atrapy.h"
#include "pomoc/Pomoc.h"
#include "pomoc/Przegladarka.h"
#include "pomoc/Standin.h"

#include <AdresOperatoraWidok.h>
#include <Model.h>
#include <Napisy.h>
#include <ProfilWeb.h>
#include <PrzyciskZOpisem.h>
#include <ZT.h>
#include <platforma/Pakiet.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QCoro/QCoroTask>

namespace {

// In the default list this unit comes first, and calaDroga relies on that order: it expects
// "pralka" preselected and sent as the "fenk" of the request.
const Fenk pralka{QStringLiteral("pralka"), QStringLiteral("Pralka"), std::nullopt, std::nullopt};
const Fenk suszarka{QStringLiteral("suszarka"), QStringLiteral("Suszarka"), std::nullopt, std::nullopt};

} // namespace

class TestAdresOperatora : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Declared after tmp, whose folder it is given, so that even without cleanupTestCase it is
    // destroyed before the folder is removed.
    std::unique_ptr<pomoc::Standin> s;
    QList<QUrl> otwarte;

public slots:
    // Called by name through the meta-object, so it has to stay a slot. It sits outside the
    // private slots because QtTest would run it as a test there.
    void otworzUrl(const QUrl& u) { otwarte << u; }

private:
    // Signs in as a user does; a session that still holds counts.
    bool zaloguj() { return pomoc::zaloguj(ZT::hostBramki(), true); }

    // A section over a model showing the unit list, whose sleeps pass at once.
    struct Sekcja {
        // The order of these members matters, since they are destroyed in reverse: the sheet goes
        // with the section inside it, then the model the section was built over, then the clock.
        pomoc::Zegar zegar;
        Model model;
        std::unique_ptr<QDialog> arkusz = std::make_unique<QDialog>();
        // Owned by the sheet as its Qt parent, so it must not be deleted here.
        AdresOperatoraWidok* w = nullptr;
        // Every stage the model reports after construction. Tests look in it for logowanie to tell
        // whether the user was sent back to sign-in.
        QList<Etap::Rodzaj> etapy;

        explicit Sekcja(QList<Fenk> reduz = {pralka, suszarka})
        {
            // The clock and the units go in before the section is built and shown, because the
            // first unit is preselected at the moment of showing. Units that arrive later are not
            // chosen, as wyborJednostki checks.
            model.ustawZegar(zegar.zegar());
            model.ustawEtap(Etap::lista());
            model.ustawReduz(reduz);
            // Connected after the initial stage is set, so the list stage set above is not
            // recorded.
            QObject::connect(&model, &Model::etapZmieniony, &model, [this] { etapy << model.etap().rodzaj; });
            auto* u = new QVBoxLayout(arkusz.get());
            w = new AdresOperatoraWidok(model, arkusz.get());
            u->addWidget(w);
            // The sheet's own default button: Return must not reach it.
            auto* gotowe = new QPushButton(QStringLiteral("Done"), arkusz.get());
            // In a QDialog, Return goes to the default button unless the focused field keeps it.
            // Here that would accept and hide the sheet, which is what returnWPolach looks for.
            gotowe->setDefault(true);
            QObject::connect(gotowe, &QPushButton::clicked, arkusz.get(), &QDialog::accept);
            u->addWidget(gotowe);
            arkusz->show();
        }
        // The body of a destructor runs before any member is destroyed, so the model, the clock
        // and the section all still exist while this waits.
        ~Sekcja()
        {
            // Nothing of a request runs on past the test's row.
            const bool spokoj = QTest::qWaitFor([this] { return !w->stan()->wLocie; }, 30000);
            Q_UNUSED(spokoj);
        }
        AdresOperatoraStan& stan() const { return *w->stan(); }
        void adres(const QString& a)
        {
            // Typed key by key so that the field reports an edit by the user. QLineEdit does not
            // send textEdited for setText, so setting the text directly could pass by the code
            // under test.
            w->poleAdresu()->setFocus();
            w->poleAdresu()->clear();
            QTest::keyClicks(w->poleAdresu(), a);
        }
        void kod(const QString& k)
        {
            // Cleared first, so a second call replaces the code and does not add to it.
            w->poleKodu()->clear();
            QTest::keyClicks(w->poleKodu(), k);
        }
    };

    QString kodZeStandin(const QString& id)
    {
        for (const auto& v : s->pobierz(QStringLiteral("/adresy")).value("adresy").toArray())
            if (v.toObject().value("id").toString() == id)
                return v.toObject().value("kod").toString();
        return {};
    }
    int pozostalo(const QString& id)
    {
        // The result is -1 both for an unknown id and for a count that is not a number, so neither
        // can pass for 0 attempts left.
        for (const auto& v : s->pobierz(QStringLiteral("/adresy")).value("adresy").toArray())
            if (v.toObject().value("id").toString() == id)
                return v.toObject().value("pozostalo").toInt(-1);
        return -1;
    }
    // The gate requests of the log from `od` whose path starts with `poczatek`.
    QStringList zapytania(int od, const QString& poczatek = QStringLiteral("/adres-operatora"))
    {
        QStringList l;
        for (const auto& v : s->dziennik(od, QStringLiteral("brama.reduz.test"))) {
            const QJsonObject o = v.toObject();
            // The closing slash of the prefix matters. "/adres-operatora" takes in the submission
            // as well as the requests about an id, while "/adres-operatora/" leaves the submission
            // out and so counts polls and confirmations alone.
            if (o.value("sciezka").toString().startsWith(poczatek))
                l << o.value("metoda").toString() + u' ' + o.value("sciezka").toString();
        }
        return l;
    }
    // Differs from the good code in every case and still has six characters, so the confirm button
    // accepts it: "482913" gives "000000", and "000000" gives "111111".
    static QString zlyKod(const QString& dobry) { return dobry == "000000" ? "111111" : "000000"; }

private slots:
    void initTestCase()
    {
        qputenv("REDUZ_JEZYK", "en");
        QVERIFY(tmp.isValid());
        s = pomoc::standinZaufany(tmp.path());
        QVERIFY(s);
        const QString pakiet = pomoc::pakietZeSmakiem(tmp.path() + "/app", pomoc::smakStandin());
        QVERIFY(!pakiet.isEmpty());
        // The gate's host comes from the flavour in this bundle, so it has to be in place before
        // the host is read and before the first sign-in. The comparison below also guards
        // zapytania(), which filters the log by that same host name.
        platforma::Pakiet::ustawGlowny(pakiet);
        QCOMPARE(ZT::hostBramki(), QStringLiteral("brama.reduz.test"));
        // Blocks until the shared profile is ready, since the sign-in of the gate tests takes
        // place in it.
        QCoro::waitFor(ProfilWeb::gotowy());
        // From here on https links land in `otwarte` and no real browser opens. The handler is
        // registered for the whole application, so cleanupTestCase has to remove it before this
        // object goes.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "otworzUrl");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        s.reset();
        platforma::Pakiet::ustawGlowny({});
    }

    void init()
    {
        QVERIFY(s->reset());
    }

    // ---- rules

    void kodGotowy_data()
    {
        // A code is ready at exactly six graphemes, whatever they are; letters and spaces pass
        // too. The rows tell this apart from other ways of counting: six decomposed letters are 12
        // UTF-16 units yet ready, and three of them are 6 units yet not ready.
        QTest::addColumn<QString>("kod");
        QTest::addColumn<bool>("gotowy");
        QTest::newRow("6 cyfr") << "123456" << true;
        QTest::newRow("5 cyfr") << "12345" << false;
        QTest::newRow("7 cyfr") << "1234567" << false;
        QTest::newRow("litery") << "abcdef" << true;
        QTest::newRow("spacje") << "      " << true;
        QTest::newRow("pusty") << "" << false;
        QTest::newRow("e z kreska zlozone") << QString::fromUtf8("éééééé") << true;
        QTest::newRow("e z kreska rozlozone") << QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301") << true;
        QTest::newRow("rozlozone, 5 znakow") << QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301") << false;
        QTest::newRow("3 rozlozone to 6 jednostek") << QString::fromUtf8("e\u0301e\u0301e\u0301") << false;
        QTest::newRow("emoji z odcieniem") << QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽") << true;
        // Each flag is a pair of regional indicators, so three flags are 6 code points but only 3
        // graphemes. Counting code points would wrongly accept them.
        QTest::newRow("flagi") << QString::fromUtf8("🇵🇱🇵🇱🇵🇱") << false;
        // Two emoji of two UTF-16 units each and four digits make 8 units but 6 graphemes.
        QTest::newRow("2 emoji i 4 cyfry") << QString::fromUtf8("🙂🙂1234") << true;
    }
    void kodGotowy()
    {
        QFETCH(QString, kod);
        QFETCH(bool, gotowy);
        QCOMPARE(AdresOperatora::kodGotowy(kod), gotowy);
    }

    void przyciski_data()
    {
        // Submitting needs an "@" in the address, nothing in flight, and a state other than
        // "nowe". A state the section does not know, such as "zawieszony", must not block a new
        // request.
        QTest::addColumn<QString>("adres");
        QTest::addColumn<QString>("stan");
        QTest::addColumn<bool>("wLocie");
        QTest::addColumn<bool>("zloz");
        QTest::newRow("litera i malpa") << "a@" << "" << false << true;
        QTest::newRow("bez malpy") << "ala.firma.test" << "" << false << false;
        QTest::newRow("pusty") << "" << "" << false << false;
        QTest::newRow("nowe") << "a@b" << "nowe" << false << false;
        QTest::newRow("nie-umiem") << "a@b" << "nie-umiem" << false << true;
        QTest::newRow("potwierdzony") << "a@b" << "potwierdzony" << false << true;
        QTest::newRow("inny stan") << "a@b" << "zawieszony" << false << true;
        QTest::newRow("w locie") << "a@b" << "" << true << false;
    }
    void przyciski()
    {
        QFETCH(QString, adres);
        QFETCH(QString, stan);
        QFETCH(bool, wLocie);
        QFETCH(bool, zloz);
        QCOMPARE(AdresOperatora::zlozMozna(adres, stan, wLocie), zloz);
        // The code is complete here, so being in flight is the one thing that can hold the button
        // back.
        QVERIFY(!AdresOperatora::potwierdzMozna(QStringLiteral("123456"), true));
    }

    void idZlecenia_data()
    {
        QTest::addColumn<QByteArray>("cialo");
        // An empty optional means the id is refused. A number is not turned into text: 5 does not
        // become "5".
        QTest::addColumn<std::optional<QString>>("id");
        QTest::newRow("napis") << QByteArray(R"({"id":"a1"})") << std::optional<QString>("a1");
        QTest::newRow("z ukosnikiem") << QByteArray(R"({"id":"a/b"})") << std::optional<QString>("a/b");
        QTest::newRow("liczba") << QByteArray(R"({"id":5})") << std::optional<QString>();
        // The id becomes a path segment, and percent-encoding leaves dots as they are. With ".."
        // the path adres-operatora/../potwierdz would resolve to potwierdz, so dot segments are
        // refused, while "a/b" is fine because its slash can be encoded.
        QTest::newRow("dwie kropki") << QByteArray(R"({"id":".."})") << std::optional<QString>();
        QTest::newRow("kropka") << QByteArray(R"({"id":"."})") << std::optional<QString>();
        QTest::newRow("pusty") << QByteArray(R"({"id":""})") << std::optional<QString>();
        QTest::newRow("bez id") << QByteArray(R"({"blad":"x"})") << std::optional<QString>();
        QTest::newRow("tablica") << QByteArray(R"([{"id":"a1"}])") << std::optional<QString>();
        QTest::newRow("nie JSON") << QByteArray("a1") << std::optional<QString>();
    }
    void idZlecenia()
    {
        QFETCH(QByteArray, cialo);
        QFETCH(std::optional<QString>, id);
        QCOMPARE(AdresOperatora::idZlecenia(AdresOperatora::cialo(cialo)), id);
        // Unencoded, the "/" would split the id into two segments and the "?" would start a query,
        // cutting off "/potwierdz".
        QCOMPARE(AdresOperatora::sciezkaPotwierdzenia(QStringLiteral("a/b?c")),
                 QStringLiteral("adres-operatora/a%2Fb%3Fc/potwierdz"));
    }

    // ---- against the stand-in gate

    void calaDroga()
    {
        QVERIFY(zaloguj());
        // The first two polls answer "nowe" and the third asks for the code. That gives the three
        // GETs in the log below and the three sleeps counted by the clock, one for each poll.
        s->steruj("/scenariusz", {{"adres_operatora", QJsonObject{{"oczekiwania", 2}}}});
        // Taken after the sign-in, so that its traffic stays out of the log slice compared below.
        const int od = s->nastepnyWpis();
        Sekcja k;
        QCOMPARE(k.stan().fenk, QStringLiteral("pralka"));  // the first unit, preselected on showing
        QCOMPARE(k.w->wybor()->currentIndex(), 0);
        QVERIFY(k.w->zloz()->isVisible());
        QVERIFY(!k.w->zloz()->przycisk()->isEnabled());
        QVERIFY(!k.w->poleKodu()->isVisible());
        k.adres(QStringLiteral("ola@firma.test"));
        QVERIFY(k.w->zloz()->przycisk()->isEnabled());
        k.w->zloz()->przycisk()->click();
        QTRY_COMPARE_WITH_TIMEOUT(k.stan().stan, QStringLiteral("czeka-na-kod"), 30000);
        QCOMPARE(k.stan().komunikat, L(QStringLiteral("ustawienia.code_sent_to_type_it"), QStringLiteral("ola@firma.test")));
        QCOMPARE(k.zegar.sny, 3);
        QVERIFY(k.w->poleKodu()->isVisible());
        QVERIFY(!k.w->zloz()->isVisible());
        QVERIFY(!k.w->potwierdz()->przycisk()->isEnabled());
        const QString id = k.stan().zlecenie;
        const QString kod = kodZeStandin(id);
        QCOMPARE(kod.size(), 6);
        k.kod(kod);
        QVERIFY(k.w->potwierdz()->przycisk()->isEnabled());
        k.w->potwierdz()->przycisk()->click();
        QTRY_COMPARE_WITH_TIMEOUT(k.stan().stan, QStringLiteral("potwierdzony"), 30000);
        QCOMPARE(k.stan().komunikat, L(QStringLiteral("ustawienia.confirmed_the_box_now_saves")));
        // Confirming empties the code in both the state and the field, so that a later request
        // does not start with a used one.
        QCOMPARE(k.stan().kod, QString());
        QCOMPARE(k.w->poleKodu()->text(), QString());
        QVERIFY(!k.w->poleKodu()->isVisible());
        QVERIFY(k.w->zloz()->isVisible());
        QVERIFY(k.w->zloz()->przycisk()->isEnabled());
        QCOMPARE(zapytania(od), (QStringList{"POST /adres-operatora", "GET /adres-operatora/" + id,
                                             "GET /adres-operatora/" + id, "GET /adres-operatora/" + id,
                                             "POST /adres-operatora/" + id + "/potwierdz"}));
        const QJsonArray log = s->dziennik(od, QStringLiteral("brama.reduz.test"));
        // Only the submission has this exact path. The whole object is compared, so an extra or
        // missing field fails as well.
        bool cialo = false;
        for (const auto& v : log)
            if (v.toObject().value("sciezka").toString() == "/adres-operatora")
                cialo = QJsonDocument::fromJson(v.toObject().value("cialo").toString().toUtf8()).object()
                        == QJsonObject{{"fenk", "pralka"}, {"adres", "ola@firma.test"}};
        QVERIFY(cialo);
        QVERIFY(!k.etapy.contains(Etap::Rodzaj::logowanie));
    }

    void odpowiedziBramy_data()
    {
        QTest::addColumn<QJsonObject>("scenariusz");
        QTest::addColumn<bool>("potwierdz");      // go on to confirm a code
        QTest::addColumn<QString>("stan");
        QTest::addColumn<QString>("komunikat");
        const auto regula = [](const char* metoda, const char* sciezka, int status, QJsonValue cialo) {
            QJsonObject r{{"host", "brama.reduz.test"}, {"metoda", metoda}, {"sciezka", sciezka}, {"status", status}};
            // A string is sent as the raw body, which lets a row answer with broken JSON; any
            // other value is sent as JSON.
            if (cialo.isString())
                r["cialo"] = cialo;
            else if (!cialo.isUndefined())
                r["cialo_json"] = cialo;
            return QJsonObject{{"reguly", QJsonArray{r}}};
        };
        // Stands in the message where the answer carries no readable "blad" text.
        const QString pytajnik = QStringLiteral("?");
        QTest::newRow("403 przy zlozeniu") << QJsonObject{{"adres_operatora", QJsonObject{{"operatorzy", QJsonObject{}}}}}
                                          << false << QString() << L("ustawienia.you_are_not_an_operator");
        // A 202 alone is not enough: without a usable id there is nothing to poll, so the section
        // reports it as not accepted and the state stays empty.
        QTest::newRow("202 bez id") << regula("POST", "/adres-operatora", 202, QJsonObject{}) << false << QString()
                                    << L("ustawienia.not_accepted", 202, pytajnik);
        QTest::newRow("202 z liczba") << regula("POST", "/adres-operatora", 202, QJsonObject{{"id", 7}}) << false
                                      << QString() << L("ustawienia.not_accepted", 202, pytajnik);
        QTest::newRow("202 z dwiema kropkami")
            << regula("POST", "/adres-operatora", 202, QJsonObject{{"id", ".."}, {"blad", "x"}}) << false << QString()
            << L("ustawienia.not_accepted", 202, "x");
        QTest::newRow("400 z bledem") << regula("POST", "/adres-operatora", 400, QJsonObject{{"blad", "<i>zły</i>"}})
                                      << false << QString() << L("ustawienia.not_accepted", 400, "<i>zły</i>");
        QTest::newRow("500 nie JSON") << regula("POST", "/adres-operatora", 500, QStringLiteral("{oops")) << false
                                      << QString() << L("ustawienia.not_accepted", 500, pytajnik);
        QJsonObject niejson = regula("GET", "/adres-operatora/*", 200, QStringLiteral("nie json"));
        QJsonObject r0 = niejson["reguly"].toArray().first().toObject();
        r0["ile"] = 1;
        niejson["reguly"] = QJsonArray{r0};
        QTest::newRow("odpytanie nie JSON, potem kod") << niejson << false << QStringLiteral("czeka-na-kod")
                                                        << L("ustawienia.code_sent_to_type_it", "ola@firma.test");
        // Here "potwierdzony" comes from a poll and not from confirming a code, so the section
        // shows the stopped text, not the success text.
        QTest::newRow("nowe, potem potwierdzony")
            << QJsonObject{{"adres_operatora", QJsonObject{{"oczekiwania", 1}, {"koniec", "potwierdzony"}}}} << false
            << QStringLiteral("potwierdzony") << L("ustawienia.stopped", "potwierdzony");
        QTest::newRow("nie-umiem z powodem")
            << QJsonObject{{"adres_operatora", QJsonObject{{"koniec", "nie-umiem"}, {"powod", "brak skrzynki"}}}} << false
            << QStringLiteral("nie-umiem") << L("ustawienia.i_cannot_do_this_yet") + "brak skrzynki";
        // The reason is appended as it is, with no separator, so this one brings its own leading
        // space.
        QTest::newRow("inny stan z powodem")
            << QJsonObject{{"adres_operatora", QJsonObject{{"koniec", "zawieszony"}, {"powod", " (ręcznie)"}}}} << false
            << QStringLiteral("zawieszony") << L("ustawienia.stopped", "zawieszony") + " (ręcznie)";
        // 100 waits are more than the section's limit of rounds, so it gives up before a code is
        // asked for, and the state goes back to empty so that a new request can start.
        QTest::newRow("40 odpytan nowe") << QJsonObject{{"adres_operatora", QJsonObject{{"oczekiwania", 100}}}} << false
                                        << QString() << L("ustawienia.no_answer_from_the_box");
        QTest::newRow("403 bez pozostalo")
            << regula("POST", "/adres-operatora/a*", 403, QJsonObject{{"blad", "x"}}) << true
            << QStringLiteral("czeka-na-kod") << L("ustawienia.wrong_code_left", 0);
        // The code typed is the right one but has no lifetime, so the refusal is about its age.
        // The state stays at waiting for a code.
        QTest::newRow("kod wygasl") << QJsonObject{{"adres_operatora", QJsonObject{{"zycie_kodu", 0}}}} << true
                                    << QStringLiteral("czeka-na-kod") << L("ustawienia.not_confirmed", 410, "kod wygasł");
        QTest::newRow("409 z bledem")
            << regula("POST", "/adres-operatora/a*", 409, QJsonObject{{"blad", "nie czekam"}}) << true
            << QStringLiteral("czeka-na-kod") << L("ustawienia.not_confirmed", 409, "nie czekam");
    }
    void odpowiedziBramy()
    {
        QFETCH(QJsonObject, scenariusz);
        QFETCH(bool, potwierdz);
        QFETCH(QString, stan);
        QFETCH(QString, komunikat);
        QVERIFY(zaloguj());
        s->steruj("/scenariusz", scenariusz);
        Sekcja k;
        k.adres(QStringLiteral("ola@firma.test"));
        k.w->zloz()->przycisk()->click();
        // The longer limit leaves room for the row that polls until the rounds run out, each over
        // real HTTPS.
        QTRY_VERIFY_WITH_TIMEOUT(!k.stan().wLocie && k.stan().stan != QStringLiteral("nowe"), 60000);
        if (potwierdz) {
            QCOMPARE(k.stan().stan, QStringLiteral("czeka-na-kod"));
            // The right code is typed, so any refusal comes from the row's scenario.
            k.kod(kodZeStandin(k.stan().zlecenie));
            k.w->potwierdz()->przycisk()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!k.stan().wLocie, 30000);
        }
        QCOMPARE(k.stan().stan, stan);
        QCOMPARE(k.stan().komunikat, komunikat);
        QCOMPARE(k.w->komunikat()->text(), komunikat);
        // As plain text, a gate message such as "<i>zły</i>" shows its tags and is not rendered as
        // markup.
        QCOMPARE(k.w->komunikat()->textFormat(), Qt::PlainText);
        if (stan != QStringLiteral("czeka-na-kod"))
            QVERIFY(k.w->zloz()->przycisk()->isEnabled());  // a new request can start
        else if (potwierdz)
            QCOMPARE(k.w->poleKodu()->text().size(), 6);   // the code stays to be corrected
        if (QByteArray(QTest::currentDataTag()) == "40 odpytan nowe")
            QCOMPARE(zapytania(0, QStringLiteral("/adres-operatora/")).size(), AdresOperatora::rundy);
        if (QByteArray(QTest::currentDataTag()) == "odpytanie nie JSON, potem kod")
            QCOMPARE(zapytania(0, QStringLiteral("/adres-operatora/")).size(), 2);
    }

    void zlyKodKosztujeDwieProby()
    {
        // The gate's refusal is a 403, which the gate client takes for a lapsed
        // session: it refreshes silently, asks again, and sends the installer
        // back to sign-in. One wrong code costs two attempts.
        QVERIFY(zaloguj());
        Sekcja k;
        k.adres(QStringLiteral("ola@firma.test"));
        k.w->zloz()->przycisk()->click();
        QTRY_COMPARE_WITH_TIMEOUT(k.stan().stan, QStringLiteral("czeka-na-kod"), 30000);
        const QString id = k.stan().zlecenie;
        QCOMPARE(pozostalo(id), 3);
        const int od = s->nastepnyWpis();
        k.kod(zlyKod(kodZeStandin(id)));
        // A double press starts one confirmation.
        k.w->potwierdz()->przycisk()->click();
        k.w->potwierdz()->przycisk()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!k.stan().wLocie, 30000);
        // These two are the first try and its repeat after the silent refresh. Had the second
        // press started a confirmation of its own, there would be more.
        QCOMPARE(zapytania(od), (QStringList{"POST /adres-operatora/" + id + "/potwierdz",
                                             "POST /adres-operatora/" + id + "/potwierdz"}));
        QCOMPARE(pozostalo(id), 1);
        // The message takes the count from the repeated request: 3 attempts, less two, leaves 1.
        QCOMPARE(k.stan().komunikat, L("ustawienia.wrong_code_left", 1));
        QCOMPARE(k.stan().stan, QStringLiteral("czeka-na-kod"));
        QVERIFY(k.etapy.contains(Etap::Rodzaj::logowanie));
        QVERIFY(!zapytania(od, QStringLiteral("/moje-fenki")).isEmpty());  // the silent refresh's page
    }

    void podwojneZlozenie()
    {
        QVERIFY(zaloguj());
        const int od = s->nastepnyWpis();
        Sekcja k;
        k.adres(QStringLiteral("ola@firma.test"));
        k.w->zloz()->przycisk()->click();
        // Checked straight after the click, with no wait: the button has to be disabled before any
        // answer arrives.
        QVERIFY(!k.w->zloz()->przycisk()->isEnabled());
        k.w->zloz()->przycisk()->click();
        // The static call goes round the disabled button, so it shows that the submission itself
        // refuses to start twice.
        AdresOperatoraWidok::zloz(k.w->stan(), &k.model);  // also straight in: nothing starts
        QTRY_COMPARE_WITH_TIMEOUT(k.stan().stan, QStringLiteral("czeka-na-kod"), 30000);
        QCOMPARE(zapytania(od, QStringLiteral("/adres-operatora")).filter(QStringLiteral("POST")).size(), 1);
        QCOMPARE(s->pobierz(QStringLiteral("/adresy")).value("adresy").toArray().size(), 1);
    }

    void idZUkosnikiem()
    {
        QVERIFY(zaloguj());
        // Sent unencoded, the id "a/../b" would resolve to /adres-operatora/b. The GET rule
        // matches only the encoded single segment, and its "nie-umiem" ends the polling after one
        // request.
        s->steruj("/scenariusz",
                  {{"reguly", QJsonArray{QJsonObject{{"metoda", "POST"}, {"sciezka", "/adres-operatora"}, {"status", 202},
                                                     {"cialo_json", QJsonObject{{"id", "a/../b"}}}},
                                         QJsonObject{{"metoda", "GET"}, {"sciezka", "/adres-operatora/a%2F..%2Fb"},
                                                     {"cialo_json", QJsonObject{{"stan", "nie-umiem"}}}}}}});
        const int od = s->nastepnyWpis();
        Sekcja k;
        k.adres(QStringLiteral("ola@firma.test"));
        k.w->zloz()->przycisk()->click();
        QTRY_COMPARE_WITH_TIMEOUT(k.stan().stan, QStringLiteral("nie-umiem"), 30000);
        QCOMPARE(zapytania(od), (QStringList{"POST /adres-operatora", "GET /adres-operatora/a%2F..%2Fb"}));
    }

    void returnWPolach()
    {
        Sekcja k;
        // The "@" is enough to enable the submit button, so Return is pressed while a submission
        // would be possible.
        k.adres(QStringLiteral("ola@firma"));
        QTest::keyClick(k.w->poleAdresu(), Qt::Key_Return);
        QTest::keyClick(k.w->poleAdresu(), Qt::Key_Enter);
        QVERIFY(k.arkusz->isVisible());
        QCOMPARE(k.w->poleAdresu()->text(), QStringLiteral("ola@firma"));
        // Set by hand to bring up the code field without a gate, which is why this test does not
        // sign in.
        k.stan().ustaw(&AdresOperatoraStan::stan, AdresOperatora::czekaNaKod);
        QVERIFY(k.w->poleKodu()->isVisible());
        k.w->poleKodu()->setFocus();
        k.kod(QStringLiteral("12"));
        QTest::keyClick(k.w->poleKodu(), Qt::Key_Return);
        QVERIFY(k.arkusz->isVisible());
        QCOMPARE(k.w->poleKodu()->text(), QStringLiteral("12"));
        QCOMPARE(k.stan().kod, QStringLiteral("12"));
        QCOMPARE(k.stan().adres, QStringLiteral("ola@firma"));
    }

    void wyborJednostki()
    {
        {
            Sekcja k;
            QCOMPARE(k.w->wybor()->count(), 2);
            QCOMPARE(k.w->wybor()->itemText(1), QStringLiteral("Suszarka"));
            k.w->wybor()->setCurrentIndex(1);
            QCOMPARE(k.stan().fenk, QStringLiteral("suszarka"));
            // A new list keeps the choice, also one no longer listed.
            k.model.ustawReduz({pralka});
            QCOMPARE(k.stan().fenk, QStringLiteral("suszarka"));
            // The choice lives in the state and the picker only mirrors it: with suszarka gone
            // from the list nothing is selected, and once it is back at index 1 it is selected
            // again.
            QCOMPARE(k.w->wybor()->currentIndex(), -1);
            k.model.ustawReduz({pralka, suszarka});
            QCOMPARE(k.w->wybor()->currentIndex(), 1);
            // The mail-provider button, in every state with units.
            otwarte.clear();
            k.w->google()->przycisk()->click();
            QCOMPARE(otwarte, QList<QUrl>{QUrl("https://mail.google.com/mail/u/0/#settings/fwdandpop")});
            k.stan().ustaw(&AdresOperatoraStan::stan, AdresOperatora::czekaNaKod);
            QVERIFY(k.w->google()->isVisible());
        }
        {
            // Shown without units: no picker, only the no-units text; units
            // arriving later are not chosen for the user, the submit takes the first.
            Sekcja k(QList<Fenk>{});
            // Asked relative to the sheet, so the answer depends on what the section itself hides
            // and not on whether the sheet is on screen.
            QVERIFY(!k.w->wybor()->isVisibleTo(k.arkusz.get()));
            QVERIFY(!k.w->google()->isVisibleTo(k.arkusz.get()));
            bool brak = false;
            for (QLabel* l : k.w->findChildren<QLabel*>())
                brak = brak || (l->isVisibleTo(k.arkusz.get()) && l->text() == L("ustawienia.you_have_no_fenks_to"));
            QVERIFY(brak);
            // The reverse of the usual order, so the "suszarka" expected at the end proves that
            // the first listed unit is taken and not a fixed one.
            k.model.ustawReduz({suszarka, pralka});
            QCOMPARE(k.stan().fenk, QString());
            QCOMPARE(k.w->wybor()->currentIndex(), -1);
            QVERIFY(zaloguj());
            const int od = s->nastepnyWpis();
            k.adres(QStringLiteral("ola@firma.test"));
            k.w->zloz()->przycisk()->click();
            QTRY_COMPARE_WITH_TIMEOUT(k.stan().stan, QStringLiteral("czeka-na-kod"), 30000);
            QString fenk;
            for (const auto& v : s->dziennik(od, QStringLiteral("brama.reduz.test")))
                if (v.toObject().value("sciezka").toString() == "/adres-operatora")
                    fenk = QJsonDocument::fromJson(v.toObject().value("cialo").toString().toUtf8())
                               .object().value("fenk").toString();
            QCOMPARE(fenk, QStringLiteral("suszarka"));
        }
    }
};

// Written out in place of QTEST_MAIN because the tests need the runner that prepares the browser.
// The moc output is included below it because the Q_OBJECT class is defined in this .cpp file.
int main(int argc, char** argv)
{
    return pomoc::uruchomZPrzegladarka<TestAdresOperatora>(argc, argv);
}
#include "test_adres_operatora.moc"
