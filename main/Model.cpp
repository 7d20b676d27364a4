#include "Model.h"

#include "ListaFenkow.h"
#include "Napisy.h"
#include "Silnik.h"
#include "Smak.h"
#include "XFenk.h"
#include "ZT.h"

#include <platforma/Pakiet.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroTimer>

// ---- Powiadomienia

Powiadomienia& Powiadomienia::wspolne()
{
    static Powiadomienia* p = new Powiadomienia();
    return *p;
}

// ---- Model: fields

Model::Model(QObject* rodzic)
    : QObject(rodzic), odstepOgloszen_(new QTimer(this)), zegar_(zegarSystemowy()), dom_(QDir::homePath())
{
    odstepOgloszen_->setSingleShot(true);
    odstepOgloszen_->setInterval(odstepLogu);
    connect(odstepOgloszen_, &QTimer::timeout, this, [this] {
        if (logCzeka_)
            oglosLog();
    });
}

Model::~Model() = default;

void Model::ustawEtap(const Etap& e)
{
    const auto k = Kroki::z(e);
    const bool zmianaKroku = k && *k != krok_;
    const bool zmianaEtapu = !(e == etap_);
    etap_ = e;
    if (k)
        krok_ = *k;
    // Both are in place before anyone hears of either.
    if (zmianaEtapu)
        emit etapZmieniony();
    if (zmianaKroku)
        emit krokZmieniony();
}

#define REDUZ_SETTER(nazwa, typ, pole, sygnal) \
    void Model::nazwa(const typ& v)            \
    {                                          \
        if (pole == v)                         \
            return;                            \
        pole = v;                              \
        emit sygnal();                         \
    }

REDUZ_SETTER(ustawReduz, QList<Fenk>, reduz_, reduzZmienione)
REDUZ_SETTER(ustawWybrany, std::optional<Fenk>, wybrany_, wybranyZmieniony)
REDUZ_SETTER(ustawEmail, QString, email_, emailZmieniony)
REDUZ_SETTER(ustawStatus, QString, status_, statusZmieniony)
REDUZ_SETTER(ustawNarzedziaPowod, QString, narzedziaPowod_, narzedziaPowodZmieniony)
REDUZ_SETTER(ustawNarzedziaKomunikat, QString, narzedziaKomunikat_, narzedziaKomunikatZmieniony)
REDUZ_SETTER(ustawIdeInstalatora, QString, ideInstalatora_, ideInstalatoraZmienione)
REDUZ_SETTER(ustawPytanyFenk, std::optional<Fenk>, pytanyFenk_, pytanyFenkZmieniony)
REDUZ_SETTER(ustawStanNa, std::optional<QString>, stanNa_, stanNaZmieniony)
REDUZ_SETTER(ustawBladOdswiezenia, std::optional<QString>, bladOdswiezenia_, bladOdswiezeniaZmieniony)
#undef REDUZ_SETTER

void Model::ustawNarzedziaLicencja(bool v)
{
    if (narzedziaLicencja_ == v)
        return;
    narzedziaLicencja_ = v;
    emit narzedziaLicencjaZmieniona();
}

void Model::ustawLog(const QString& v)
{
    if (log_ == v)
        return;
    log_ = v;
    ++wydanieLogu_;
    biezacaLinia_ = {};
    biezacaLinia_.dodaj(log_);
    logCzeka_ = false;   // this announcement covers what grew before
    emit logZmieniony();
}

void Model::dopiszLog(const QString& tekst)
{
    if (tekst.isEmpty())
        return;
    log_ += tekst;
    biezacaLinia_.dodaj(tekst);
    logCzeka_ = true;
    // The first piece after a quiet frame goes out at once; the pieces that
    // follow within the frame go out together when it ends.
    if (!odstepOgloszen_->isActive())
        oglosLog();
}

void Model::oglosLog()
{
    logCzeka_ = false;
    odstepOgloszen_->start();
    emit logZmieniony();
}

// ---- Statics

QString Model::identyfikator()
{
    return QStringLiteral("pl.reduz.Reduz");
}

QString Model::zalogowanoPowiadomienie()
{
    return identyfikator() + QStringLiteral(".zalogowano");
}

QString Model::wersjaZ(const std::optional<QVariantMap>& info)
{
    return platforma::Pakiet::tekst(info, "CFBundleShortVersionString").value_or(QString());
}

const QString& Model::wersja()
{
    static const QString w = wersjaZ(platforma::Pakiet::info());
    return w;
}

const QList<Model::Asystent>& Model::narzedzia()
{
    static const QList<Asystent> n{
        {QStringLiteral("claude"), QStringLiteral("Claude")},
        {QStringLiteral("codex"), QStringLiteral("Codex")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("custom"), QStringLiteral("AGENTS.md")},
    };
    return n;
}

QString Model::biezacaLinia(const QString& log)
{
    const QStringList linie = Silnik::linie(log);
    for (auto it = linie.crbegin(); it != linie.crend(); ++it) {
        const QString t = Silnik::przytnijPoziomo(*it).toString();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

QString Model::pierwszaLinia(const QString& tekst, int kod)
{
    for (const QString& l : Silnik::linie(tekst)) {
        const QString t = Silnik::przytnijPoziomo(l).toString();
        if (!t.isEmpty())
            return t;
    }
    return QStringLiteral("kod ") + QString::number(kod);
}

QString Model::szczegoly(const QString& nazwaApki, const QString& wersja, const QString& tekst, const QString& log)
{
    return nazwaApki + u' ' + wersja + u'\n' + tekst + QStringLiteral("\n\n") + log;
}

// ---- Hooks

void Model::zalogowano(const QString& t)
{
    token = t;
    // The notification goes out at once, before the read it starts has finished.
    Powiadomienia::wspolne().wyslij(zalogowanoPowiadomienie());
    odczytajListe(false);
}

void Model::wylogowano()
{
    ++pokolenieListy_;  // a read still under way applies nothing now
    token.clear();
    ustawReduz({});
    ustawWybrany(std::nullopt);
    ustawEmail({});
    ustawStanNa(std::nullopt);
    ustawBladOdswiezenia(std::nullopt);
    ostatniOdczytListy.reset();
    if (etap_.rodzaj == Etap::Rodzaj::narzedzia || etap_.rodzaj == Etap::Rodzaj::brakNarzedzi)
        return;
    ustawEtap(Etap::logowanie());
}

void Model::wrocDoListy()
{
    ustawWybrany(std::nullopt);
    ustawEtap(Etap::lista());
}

void Model::kopiujDoSchowka(const QString& tekst)
{
    QClipboard* s = QGuiApplication::clipboard();
    s->clear();
    auto* dane = new QMimeData();
    dane->setText(tekst);
    s->setMimeData(dane);
}

void Model::kopiujSzczegoly(const QString& tekst)
{
    kopiujDoSchowka(szczegoly(Smak::nazwaApki(), wersja(), tekst, log_));
}

// ---- Clock

void Model::ustawZegar(Zegar z)
{
    const Zegar s = zegarSystemowy();
    if (!z.teraz)
        z.teraz = s.teraz;
    if (!z.spij)
        z.spij = s.spij;
    zegar_ = std::move(z);
}

namespace {
QCoro::Task<bool> spijNaprawde(std::chrono::milliseconds ile, std::shared_ptr<Anulowanie> koniec)
{
    if (koniec && koniec->anulowano())
        co_return false;
    QTimer budzik;
    budzik.setSingleShot(true);
    bool przerwano = false;
    if (koniec)
        QObject::connect(koniec.get(), &Anulowanie::anulowane, &budzik, [&] {
            przerwano = true;
            budzik.start(0);
        });
    budzik.start(ile);
    co_await qCoro(budzik).waitForTimeout();
    co_return !przerwano;
}
} // namespace

Model::Zegar Model::zegarSystemowy()
{
    return Zegar{[] { return QDateTime::currentDateTimeUtc(); }, spijNaprawde};
}

// ---- Gate client

QCoro::Task<Brama::Odpowiedz> Model::jednoZapytanie(QString sciezka, QString metoda, std::optional<Brama::Cialo> cialo)
{
    Brama::Zapytanie z{std::move(sciezka), std::move(metoda), std::move(cialo), {}};
    const std::optional<QString> zSesji = co_await ZT::token();
    z.token = zSesji ? *zSesji : token;
    if (transport_)
        co_return co_await transport_(std::move(z));
    co_return co_await Brama::wyslij(BRAMKA(), std::move(z));
}

QCoro::Task<Brama::Odpowiedz> Model::regulaWygasniecia(Brama::Odpowiedz odp,
                                                       std::function<QCoro::Task<Brama::Odpowiedz>()> ponow,
                                                       std::function<bool()> skutki)
{
    if (!ZT::wymagaOdswiezenia(odp.kod, odp.host))
        co_return odp;
    const bool odswiezono = co_await ZT::odswiez();
    if (odswiezono)
        odp = co_await ponow();
    if (ZT::wymagaOdswiezenia(odp.kod, odp.host)) {
        if (!skutki || skutki()) {
            token.clear();
            if (etap_.rodzaj == Etap::Rodzaj::lista)
                ustawEtap(Etap::logowanie());
        }
        if (odp.kod == 200)
            odp.kod = 401;
    }
    co_return odp;
}

QCoro::Task<Model::Wynik> Model::zapytajDla(QString sciezka, QString metoda, std::optional<Brama::Cialo> cialo,
                                            std::function<bool()> skutki)
{
    Brama::Odpowiedz odp = co_await jednoZapytanie(sciezka, metoda, cialo);
    // Named first: a lambda written inside a co_await expression has its
    // captures destroyed twice by this compiler.
    std::function<QCoro::Task<Brama::Odpowiedz>()> ponow = [this, sciezka, metoda, cialo] {
        return jednoZapytanie(sciezka, metoda, cialo);
    };
    odp = co_await regulaWygasniecia(std::move(odp), std::move(ponow), std::move(skutki));
    co_return Wynik{std::move(odp.dane), odp.kod};
}

QCoro::Task<Model::Wynik> Model::zapytaj(QString sciezka, QString metoda, std::optional<Brama::Cialo> cialo)
{
    std::function<bool()> zawsze;
    co_return co_await zapytajDla(std::move(sciezka), std::move(metoda), std::move(cialo), std::move(zawsze));
}

// ---- Unit list

QCoro::Task<> Model::odczytajListe(bool odswiezenie)
{
    if (odswiezenie && odczytujeListe)
        co_return;
    if (!odswiezenie)
        ++pokolenieListy_;
    const quint64 pokolenie = pokolenieListy_;
    // A read applies its outcome only while no sign-out and no newer first
    // read came after its start: the list of a previous sign-in never returns.
    std::function<bool()> aktualny = [this, pokolenie] { return pokolenieListy_ == pokolenie; };
    odczytujeListe = true;
    ostatniOdczytListy = zegar_.teraz();

    std::optional<QString> komunikat;
    std::optional<ListaFenkowOdczyt::Wynik> wynik;
    QList<Fenk> kept;
    try {
        const Wynik w = co_await zapytajDla(QStringLiteral("moje-fenki"), QStringLiteral("GET"), std::nullopt, aktualny);
        wynik = ListaFenkowOdczyt::klasyfikuj(w.kod, w.dane);
    } catch (const Brama::BladSieci& e) {
        komunikat = L("reduz.i_cannot_reach_the_gate", e.opis());
    } catch (const std::exception& e) {
        komunikat = L("reduz.i_cannot_reach_the_gate", QString::fromUtf8(e.what()));
    }
    if (wynik) {
        if (wynik->rodzaj == ListaFenkowOdczyt::Wynik::Rodzaj::nieUmiem) {
            komunikat = L("reduz.the_gate_answered_send_this", wynik->kod);
        } else {
            auto lista = Fenk::lista(wynik->reduz);
            if (auto* blad = std::get_if<QString>(&lista)) {
                komunikat = L("reduz.i_cannot_reach_the_gate", *blad);
            } else {
                for (const Fenk& f : std::get<QList<Fenk>>(lista))
                    if (Smak::przepuszcza(f.lore))
                        kept.append(f);
            }
        }
    }

    if (aktualny()) {
        if (!komunikat) {
            ustawReduz(kept);
            ustawEmail(wynik->email);
            ustawStanNa(wynik->stanNa);
            ustawBladOdswiezenia(std::nullopt);
            if (!odswiezenie)
                ustawEtap(Etap::lista());
        } else if (!odswiezenie) {
            ustawEtap(Etap::blad(*komunikat));
        } else if (etap_.rodzaj == Etap::Rodzaj::lista) {
            ustawBladOdswiezenia(komunikat);
        }
    }
    odczytujeListe = false;
}

QCoro::Task<> Model::odswiezReduzJesliPora(std::optional<QDateTime> teraz)
{
    const QDateTime t = teraz ? *teraz : zegar_.teraz();
    if (etap_.rodzaj == Etap::Rodzaj::lista && ListaFenkowOdczyt::pora(ostatniOdczytListy, t))
        co_await odczytajListe(true);
}

QCoro::Task<> Model::petlaOdswiezaniaFenkow(std::shared_ptr<Anulowanie> koniec)
{
    if (!koniec)
        koniec = std::make_shared<Anulowanie>();
    while (!koniec->anulowano()) {
        co_await zegar_.spij(std::chrono::seconds(ListaFenkowOdczyt::odstepCyklu), koniec);
        // A cancelled sleep still makes this one check before the loop ends.
        const QDateTime t = zegar_.teraz();
        if (etap_.rodzaj == Etap::Rodzaj::lista && ListaFenkowOdczyt::pora(ostatniOdczytListy, t))
            co_await odczytajListe(true);
    }
}

QCoro::Task<> Model::odswiezIde()
{
    const auto cele = co_await XFenk::listaCele();
    if (!cele)
        co_return;
    for (const XFenk::Cel& c : *cele) {
        if (c.wybrany) {
            if (!c.ide.isEmpty())
                ustawIdeInstalatora(c.ide);
            co_return;
        }
    }
}
