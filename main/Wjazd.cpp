// The access request to the gate and the run of the installer script.
#include "Model.h"
#include "Napisy.h"
#include "Silnik.h"
#include "Smak.h"
#include "Wjazd.h"

#include <platforma/Narzedzia.h>
#include <platforma/Proces.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>

namespace {

// The user defaults of the application.
QSettings domyslne()
{
    return QSettings(QSettings::UserScope, Model::identyfikator());
}

QString kluczFenka(const Fenk& f)
{
    return QStringLiteral("ide.fenk.") + f.fenk;
}

const QString kluczOstatni = QStringLiteral("ide.ostatni");

// The threads that wait for installer runs. A run blocks its thread for
// minutes, so it takes none of the shared pool's few threads (work queued
// there would wait for the script, and the application's end waits for that
// pool); never destroyed, so leaving the application does not wait either.
QThreadPool* pulaInstalacji()
{
    static QThreadPool* const p = Silnik::pulaWlasna(8);
    return p;
}

// A user default holding a string.
QString napisZ(const QSettings& s, const QString& klucz)
{
    const QVariant v = s.value(klucz);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

void Model::wjazd(const Fenk& f)
{
    ustawPytanyFenk(f);
}

QString Model::podpowiedzIde(const Fenk& f) const
{
    const QSettings s = domyslne();
    if (s.contains(kluczFenka(f)) && s.value(kluczFenka(f)).typeId() == QMetaType::QString)
        return napisZ(s, kluczFenka(f));
    if (s.contains(kluczOstatni) && s.value(kluczOstatni).typeId() == QMetaType::QString)
        return napisZ(s, kluczOstatni);
    return {};
}

void Model::potwierdzIde(const Fenk& f, const QString& ide)
{
    const auto& lista = narzedzia();
    if (std::none_of(lista.cbegin(), lista.cend(), [&](const Asystent& a) { return a.ide == ide; }))
        return;
    {
        QSettings s = domyslne();
        s.setValue(kluczFenka(f), ide);
        s.setValue(kluczOstatni, ide);
        s.sync();
    }
    ustawIdeInstalatora(ide);
    ustawPytanyFenk(std::nullopt);
    startWjazdu(f);
}

void Model::startWjazdu(const Fenk& f)
{
    // One road at a time: two runs would write into the same folder.
    if (wjazdTrwa_ || instalacjaTrwa_)
        return;
    // A new road: the previous installation's log is not this request's.
    ustawLog({});
    ustawWybrany(f);
    ustawEtap(Etap::wjazd(f.nazwa));
    ustawStatus(L("reduz.asking_the_server_for", f.nazwa));
    // The id becomes the installer's argument, a folder and a user-default
    // key: a unit whose id is not of that form is never installed.
    if (!Fenk::poprawneId(f.fenk)) {
        ustawEtap(Etap::blad(L("reduz.this_fenk_has_an_invalid", f.fenk)));
        return;
    }
    wjazdTrwa_ = true;
    przebiegWjazdu(f);
}

QCoro::Task<> Model::przebiegWjazdu(Fenk f)
{
    struct Koniec {
        bool& flaga;
        ~Koniec() { flaga = false; }
    } koniec{wjazdTrwa_};
    auto nieOsiagalna = [this](const QString& opis) {
        ustawEtap(Etap::blad(L("reduz.i_cannot_reach_the_gate", opis)));
    };

    Wynik w;
    Brama::Cialo cialo;
    cialo.insert(QStringLiteral("fenk"), f.fenk);
    const QString sciezkaWjazdu = QStringLiteral("wjazd");
    const QString post = QStringLiteral("POST");
    try {
        w = co_await zapytaj(sciezkaWjazdu, post, cialo);
    } catch (const Brama::BladSieci& e) {
        nieOsiagalna(e.opis());
        co_return;
    } catch (const std::exception& e) {
        nieOsiagalna(QString::fromUtf8(e.what()));
        co_return;
    }
    if (w.kod != 202) {
        ustawEtap(Etap::blad(L("reduz.the_gate_refused_send_this", w.kod)));
        co_return;
    }
    QJsonParseError bladJson;
    const QJsonDocument d = QJsonDocument::fromJson(w.dane, &bladJson);
    if (bladJson.error != QJsonParseError::NoError) {
        nieOsiagalna(bladJson.errorString());
        co_return;
    }
    const QJsonValue idWartosc = d.isObject() ? d.object().value(QStringLiteral("id")) : QJsonValue();
    // The id goes into the pick-up path as one encoded segment; one that
    // could not stand as a segment at all is no usable id.
    if (!idWartosc.isString() || !Brama::uzytecznySegment(idWartosc.toString())) {
        ustawEtap(Etap::blad(L("reduz.the_gate_refused_send_this", 202)));
        co_return;
    }
    const QString id = idWartosc.toString();
    ustawStatus(L("reduz.preparing_your_access_this_takes"));
    const QString sciezka = QStringLiteral("wjazd/") + Brama::segment(id) + QStringLiteral("/odbior");

    for (int n = 0;; ++n) {
        Brama::Odpowiedz odp;
        try {
            odp = co_await jednoZapytanie(sciezka, post);
            // Named first: see zapytajDla.
            std::function<QCoro::Task<Brama::Odpowiedz>()> ponow = [this, sciezka, post] {
                return jednoZapytanie(sciezka, post);
            };
            std::function<bool()> zawsze;
            odp = co_await regulaWygasniecia(std::move(odp), std::move(ponow), std::move(zawsze));
        } catch (const Brama::BladSieci& e) {
            nieOsiagalna(e.opis());
            co_return;
        } catch (const std::exception& e) {
            nieOsiagalna(QString::fromUtf8(e.what()));
            co_return;
        }
        if (odp.kod == 202) {
            const bool spano = co_await zegar_.spij(std::chrono::seconds(4), nullptr);
            if (!spano) {
                nieOsiagalna(L("reduz.the_wait_was_cancelled"));
                co_return;
            }
            if (n == 59) {
                ustawEtap(Etap::blad(L("reduz.the_server_did_not_answer")));
                co_return;
            }
            continue;
        }
        QJsonObject obiekt;
        if (odp.kod == 200) {
            QJsonParseError b;
            const QJsonDocument dd = QJsonDocument::fromJson(odp.dane, &b);
            if (b.error != QJsonParseError::NoError) {
                nieOsiagalna(b.errorString());
                co_return;
            }
            obiekt = dd.object();
            const QJsonValue kupon = obiekt.value(QStringLiteral("kupon"));
            if (dd.isObject() && kupon.isString() && !kupon.toString().isEmpty()) {
                const QJsonValue url = obiekt.value(QStringLiteral("kupon_url"));
                zainstaluj(f, kupon.toString(), url.isString() ? url.toString() : QString());
                co_return;
            }
        } else {
            obiekt = QJsonDocument::fromJson(odp.dane).object();
        }
        const QJsonValue powod = obiekt.value(QStringLiteral("powod"));
        const QString przyczyna = powod.isString() ? powod.toString() : QString();
        const QString dopisek = przyczyna.isEmpty() ? QString() : u'\n' + przyczyna;
        ustawEtap(Etap::blad(L("reduz.the_server_could_not_prepare", odp.kod, id, dopisek)));
        co_return;
    }
}

void Model::zainstaluj(const Fenk& f, const QString& kupon, const QString& kuponUrl)
{
    if (instalacjaTrwa_)
        return;
    ustawEtap(Etap::instalacja(f.nazwa));
    ustawLog({});
    const auto skrypt = Silnik::skrypt(QStringLiteral("fenk-mac.command"));
    if (!skrypt) {
        ustawEtap(Etap::blad(L("reduz.the_installer_is_missing_from")));
        return;
    }
    const QProcessEnvironment env = Wjazd::srodowisko(QProcessEnvironment::systemEnvironment(), ideInstalatora_, PL(),
                                                      Smak::biezacy(), dom_, kupon, kuponUrl);

    // The output is decoded on the thread that reads it; each piece goes to
    // the log on the main thread, in order, and the end is reported after
    // the last piece: the pipe is read to its end before that.
    auto dekoder = std::make_shared<Wjazd::Dekoder>();
    QPointer<Model> ja(this);
    // What the reading thread posts to: an object of the main thread that
    // outlives every post (it is deleted there, after them).
    std::shared_ptr<QObject> przekaznik(new QObject(), [](QObject* o) { o->deleteLater(); });
    auto dopisz = [ja, przekaznik](const QString& t) {
        const QString czysty = Wjazd::bezKolorow(t);
        if (czysty.isEmpty())
            return;
        QMetaObject::invokeMethod(
            przekaznik.get(), [ja, czysty] { if (ja) ja->dopiszLog(czysty); }, Qt::QueuedConnection);
    };
    platforma::Proces::Ustawienia u;
    u.program = platforma::Narzedzia::sciezka(platforma::Narzedzie::bash);
    u.argumenty = {*skrypt, f.fenk};
    u.srodowisko = env.toStringList();
    u.polacz = true;
    u.drenaz = 5.0;
    u.zbieraj = false;
    u.wyjscie = [dekoder, dopisz](const QByteArray& kawalek, bool) { dopisz(dekoder->dodaj(kawalek)); };
    auto proces = std::make_shared<platforma::Proces>(std::move(u));

    Silnik::Trwajace::zmien(+1);
    if (auto blad = proces->uruchom()) {
        Silnik::Trwajace::zmien(-1);
        ustawEtap(Etap::blad(L("reduz.i_could_not_start_the", *blad)));
        return;
    }
    instalacjaTrwa_ = true;
    pulaInstalacji()->start([proces, dekoder, dopisz, przekaznik, ja, f] {
        const platforma::Proces::Wynik w = proces->czekaj();
        Silnik::Trwajace::zmien(-1);
        dopisz(dekoder->koniec());
        // A script ended by a signal reports the signal's number.
        const int kod = w.sygnal ? w.sygnal : w.kod;
        QMetaObject::invokeMethod(
            przekaznik.get(), [ja, f, kod] { if (ja) ja->zakonczInstalacje(f, kod); }, Qt::QueuedConnection);
    });
}

void Model::zakonczInstalacje(const Fenk& f, int kod)
{
    instalacjaTrwa_ = false;
    // The last output is announced before the end.
    if (logCzeka_)
        oglosLog();
    if (kod != 0)
        ustawEtap(Etap::blad(L("reduz.the_installer_stopped_code_send", kod)));
    else
        ustawEtap(Etap::gotowe(f.nazwa));
}
