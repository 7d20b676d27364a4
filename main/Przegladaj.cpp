/*
 * Runs one web view whose navigations, load reports and new-window requests all go to its
 * Koordynator. An allowed main-frame navigation resets the page's state in poczatek; the load then
 * ends in koniec, in odmowa for an HTTP error, or in an error text. A finished page of the web
 * host starts the brand read, which injects a script and polls for its outcome. Work that resumes
 * later checks that the view still exists, and the brand read also compares its ticket and
 * address, so a stale answer is dropped.
 */
#include "Przegladaj.h"

#include "Allowlista.h"
#include "Delegat.h"
#include "Napisy.h"
#include "OknoWeb.h"
#include "ProfilWeb.h"
#include "Smak.h"
#include "ZT.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <QCoro/QCoroTask>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// How long real input counts as the user's click.
constexpr auto swiezoscKliku = 1000;
// The brand read: how often the page script's outcome is polled, and for how long.
constexpr auto odstepMarki = 100ms;
constexpr int probyMarki = 200;   // 20 s

// Lower-cased here because registration and the handler lookup on the profile must both use the
// same spelling.
QByteArray schematLinku()
{
    return Smak::schematLinku().toLower().toUtf8();
}

// Fails every request of the own scheme: such links are only ever decided.
class Odmawiacz : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* zadanie) override
    {
        zadanie->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

// Does nothing when the scheme is empty, was not registered with the engine, or already has a
// handler. The last case is the normal one for a second view on the shared profile. The handler
// belongs to the profile, so it outlives the view that installed it.
void obsluzSchemat(QWebEngineProfile* profil)
{
    const QByteArray s = schematLinku();
    if (s.isEmpty() || QWebEngineUrlScheme::schemeByName(s).name().isEmpty() || profil->urlSchemeHandler(s))
        return;
    profil->installUrlSchemeHandler(s, new Odmawiacz(profil));
}

class Strona : public QWebEnginePage {
public:
    Strona(QWebEngineProfile* profil, Przegladaj::Koordynator& k, QObject* rodzic)
        : QWebEnginePage(profil, rodzic), k_(k)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& adres, NavigationType typ, bool ramkaGlowna) override
    {
        return k_.decyzjaNawigacji(adres, typ, ramkaGlowna);
    }

private:
    Przegladaj::Koordynator& k_;
};

// The script that looks for the page's brand contract and leaves its outcome
// (the document's text, or null) under `klucz`.
QString skryptMarki(const QString& klucz)
{
    // The unfinished marker is stored before any fetch, so an early poll finds "not yet" and not a
    // missing key. Links are tried in document order and the first same-origin JSON document with
    // the expected schema wins; a failed fetch or parse only moves on to the next link. The raw
    // text is returned, not the parsed object, and both endings of the promise set gotowe, so
    // polling stops either way.
    return QStringLiteral(R"JS((function (klucz) {
  window[klucz] = { gotowe: false, wynik: null };
  (async function () {
    const linki = document.querySelectorAll('link');
    for (const l of linki) {
      try {
        const rel = (l.getAttribute('rel') || '').split(/\s+/);
        if (!rel.includes('alternate') || l.getAttribute('type') !== 'application/json') continue;
        const u = new URL(l.getAttribute('href') || '', location.href);
        if (u.origin !== location.origin) continue;
        const r = await fetch(u.href, { credentials: 'same-origin', headers: { 'Accept': 'application/json' } });
        if (!r.ok) continue;
        const t = await r.text();
        const j = JSON.parse(t);
        if (j && j.schema === 'okno.nav/v1') return t;
      } catch (e) {}
    }
    return null;
  })().then(function (w) { window[klucz] = { gotowe: true, wynik: typeof w === 'string' ? w : null }; },
            function () { window[klucz] = { gotowe: true, wynik: null }; });
})(%1);)JS")
        .arg(QLatin1Char('"') + klucz + QLatin1Char('"'));
}

// The outcome is wrapped in a one-element array to keep two nulls apart: a plain null means the
// script is still running, while [null] means it finished and found no document.
QString pytanieMarki(const QString& klucz)
{
    return QStringLiteral("(function(){var s=window[\"%1\"];return s&&s.gotowe===true?[s.wynik]:null;})();")
        .arg(klucz);
}

// An outside address: in the user's browser when `wolno`, else the page
// stays and the foreign-address card names where it wanted to go.
void naZewnatrz(PrzegladajStan& stan, const QUrl& adres, bool wolno)
{
    if (wolno) {
        QDesktopServices::openUrl(adres);
        return;
    }
    stan.ustawLaduje(false);
    stan.ustawObcyAdres(adres);
}

// A link of the own scheme: to the delegate's link intake.
void doPrzyjecia(const QUrl& adres)
{
    if (Delegat* d = Delegat::wspolny())
        d->obsluzLink(adres);
}

// The view's address, none while it has none.
std::optional<QUrl> adresWidoku(const QWebEngineView& w)
{
    return w.url().isEmpty() ? std::nullopt : std::optional<QUrl>(w.url());
}

// HttpErrorDomain covers protocol failures. Answers with an HTTP status arrive under
// HttpStatusCodeDomain, which ladowanie handles before it asks here.
bool bledySieci(QWebEngineLoadingInfo::ErrorDomain d)
{
    return d == QWebEngineLoadingInfo::ConnectionErrorDomain || d == QWebEngineLoadingInfo::DnsErrorDomain
        || d == QWebEngineLoadingInfo::HttpErrorDomain || d == QWebEngineLoadingInfo::CertificateErrorDomain;
}

} // namespace

void Przegladaj::zarejestrujSchemat()
{
    zarejestrujSchemat(schematLinku());
}

void Przegladaj::zarejestrujSchemat(const QByteArray& nazwa)
{
    // schemeByName gives a scheme with an empty name for one it does not know, so a non-empty name
    // means it is already registered and a repeated call has no effect.
    const QByteArray s = nazwa.toLower();
    if (s.isEmpty() || !QWebEngineUrlScheme::schemeByName(s).name().isEmpty())
        return;
    QWebEngineUrlScheme schemat(s);
    schemat.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(schemat);
}

Przegladaj::Przegladaj(PrzegladajStan& stan, bool ponizejMinimalnej, QWidget* rodzic)
    : QWebEngineView(rodzic), stan_(stan), ponizejMinimalnej_(ponizejMinimalnej), koordynator_(stan)
{
    QWebEngineProfile* profil = ProfilWeb::wspolny();
    obsluzSchemat(profil);
    auto* strona = new Strona(profil, koordynator_, this);
    setPage(strona);
    // Set before the first zaladuj below: without a view the coordinator ignores input, cannot
    // read the brand and treats a finished page as having no host.
    koordynator_.widok = this;
    connect(strona, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& i) {
        koordynator_.ladowanie(i);
    });
    connect(strona, &QWebEnginePage::loadStarted, this, [this] { trwa_ = true; });
    connect(strona, &QWebEnginePage::loadFinished, this, [this] { trwa_ = false; });
    connect(strona, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& p) { koordynator_.noweOkno(p); });

    // The function is stored in the state, not in the view, so it holds a guarded pointer. A view
    // with no address has nothing to reload; it starts the entry page instead, if there is one.
    QPointer<Przegladaj> w = this;
    stan_.przeladuj = [w] {
        if (!w)
            return;
        if (w->url().isEmpty() && OknoWeb::adres())
            w->zaladuj();
        else
            w->reload();
    };
    if (!ponizejMinimalnej_)
        zaladuj();
}

Przegladaj::~Przegladaj()
{
    // Writes to the state, so the state must outlive the view.
    stan_.przeladuj = nullptr;
}

void Przegladaj::ustawPonizejMinimalnej(bool ponizej)
{
    ponizejMinimalnej_ = ponizej;
    // The address may still be empty while a load is under way. czeka_ covers the wait for the
    // profile and trwa_ the load itself, so clearing the flag then does not start a second one.
    if (!ponizej && url().isEmpty() && !czeka_ && !trwa_)
        zaladuj();
}

void Przegladaj::zaladuj()
{
    const auto adres = OknoWeb::adres();
    if (!adres) {
        stan_.ustawBlad(L(QStringLiteral("powloka.this_build_of_reduz_does")));
        stan_.ustawLaduje(false);
        return;
    }
    // No page of the shared profile loads before its cookie mirror is ready.
    czeka_ = true;
    // The lambda captures nothing: its arguments are copied into the coroutine, which goes on
    // after the lambda object is gone. The task starts at once and dropping it does not cancel it,
    // so the view may be deleted during the wait and is checked afterwards.
    auto start = [](QPointer<Przegladaj> w, QUrl u) -> QCoro::Task<void> {
        co_await ProfilWeb::gotowy();
        if (!w)
            co_return;
        w->czeka_ = false;
        w->load(u);
    };
    start(this, *adres);
}

// ---- Koordynator

Przegladaj::Koordynator::Koordynator(PrzegladajStan& stan) : stan(stan), marka(&MarkaStan::wspolny())
{
    // Input may be delivered to a child widget of the view, so the filter sits on the application
    // and eventFilter keeps only events for the view or its descendants.
    qApp->installEventFilter(this);
}

Przegladaj::Koordynator::~Koordynator()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool Przegladaj::Koordynator::eventFilter(QObject* obiekt, QEvent* zdarzenie)
{
    const auto t = zdarzenie->type();
    if ((t == QEvent::MouseButtonRelease || t == QEvent::KeyPress) && widok && obiekt->isWidgetType()) {
        auto* w = static_cast<QWidget*>(obiekt);
        bool wejscie = t == QEvent::MouseButtonRelease;
        if (t == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(zdarzenie)->key();
            wejscie = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space;
        }
        if (wejscie && (w == widok || widok->isAncestorOf(w)))
            ostatniKlik_.start();
    }
    // The event is only observed; returning true would swallow input for the whole application.
    return false;
}

bool Przegladaj::Koordynator::swiezyKlik() const
{
    // The timer is invalid until the first input, which counts as no click. Input 1000 ms ago
    // still counts, 1001 ms ago does not.
    return ostatniKlik_.isValid() && ostatniKlik_.elapsed() <= swiezoscKliku;
}

bool Przegladaj::Koordynator::decyzjaNawigacji(const QUrl& adres, QWebEnginePage::NavigationType typ,
                                               bool ramkaGlowna)
{
    const auto d = Allowlista::decyzja(adres, OknoWeb::host(), Allowlista::hostBramki());
    // Kept for ladowanie, which recognises the stop caused by this refusal by comparing addresses.
    // Frames inside the page are left out, as they do not end the page's load.
    if (ramkaGlowna && d != Allowlista::Decyzja::wewnatrz)
        odmowionyAdres_ = adres;
    switch (d) {
    case Allowlista::Decyzja::wewnatrz:
        if (ramkaGlowna)
            poczatek();
        return true;
    case Allowlista::Decyzja::przegladarka: {
        // Both conditions are needed: a script's navigation may be reported as a link click, and
        // recent input alone may have had nothing to do with this navigation.
        const bool klik = typ == QWebEnginePage::NavigationTypeLinkClicked && swiezyKlik();
        naZewnatrz(stan, adres, Allowlista::otworzWPrzegladarce(klik, ramkaGlowna));
        return false;
    }
    case Allowlista::Decyzja::xFenk:
        doPrzyjecia(adres);
        return false;
    case Allowlista::Decyzja::odmow:
        return false;
    }
    return false;
}

void Przegladaj::Koordynator::noweOkno(QWebEngineNewWindowRequest& prosba)
{
    const QUrl adres = prosba.requestedUrl();
    switch (Allowlista::decyzja(adres, OknoWeb::host(), Allowlista::hostBramki())) {
    case Allowlista::Decyzja::wewnatrz:
        // A fresh request in this same view; nothing of the asked one is carried over.
        if (widok)
            widok->load(adres);
        return;
    case Allowlista::Decyzja::przegladarka:
        // A new window has no frame of its own yet, so it is judged as a main-frame navigation,
        // with the engine's own flag in place of the input timer.
        naZewnatrz(stan, adres, Allowlista::otworzWPrzegladarce(prosba.isUserInitiated(), true));
        return;
    case Allowlista::Decyzja::xFenk:
        doPrzyjecia(adres);
        return;
    case Allowlista::Decyzja::odmow:
        return;
    }
}

void Przegladaj::Koordynator::poczatek()
{
    // Stays true until the load ends, so that a stop caused by a refusal can be told from one that
    // arrives when no page is loading.
    trwaStrona_ = true;
    stan.ustawLaduje(true);
    marka.niezmierzona();
    Rod::ustawKontraktNav(std::nullopt);
}

void Przegladaj::Koordynator::ladowanie(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        koniec();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        if (Allowlista::wlasnaDecyzja(Allowlista::domenaZatrzymania, info.errorCode())) {
            // A refused navigation that a script of the loading page started
            // ends that page's load too: the page stands as it committed.
            if (trwaStrona_ && odmowionyAdres_ && info.url() == *odmowionyAdres_)
                koniec();
            return;
        }
        // A stop with another cause ends the loading display without an error text, and the brand
        // is not read from a page that may be incomplete.
        trwaStrona_ = false;
        marka.niezmierzona();
        stan.ustawLaduje(false);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    trwaStrona_ = false;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        const int status = info.errorCode();
        // A status outside 400 to 599 is no refusal: 404 goes to odmowa, while 304 would end like
        // an ordinary finished page.
        if (status >= 400 && status <= 599)
            odmowa(status);
        else
            koniec();
        return;
    }
    marka.niezmierzona();
    stan.ustawLaduje(false);
    const QString opis = info.errorString();
    stan.ustawBlad(bledySieci(info.errorDomain())
                       ? L(QStringLiteral("powloka.no_connection_to_the_server"), {opis})
                       : opis);
}

void Przegladaj::Koordynator::odmowa(int status)
{
    // The flag allows one refresh until a page of the web host finishes. A first 401 refreshes the
    // session and reloads; if the reload answers 401 too, the flag is still set and the error text
    // appears. During the refresh the loading state is left on.
    if ((status == 401 || status == 403) && !odswiezono) {
        odswiezono = true;
        // The coordinator is a member of the view, so the raw pointer k is valid only while w is;
        // w is checked before k is touched.
        auto odswiez = [](Koordynator* k, QPointer<QWebEngineView> w) -> QCoro::Task<void> {
            const bool ok = co_await ZT::odswiez();
            if (!w)
                co_return;
            if (!ok) {
                k->stan.ustawLaduje(false);
                k->stan.ustawBlad(L(QStringLiteral("powloka.your_session_ended_sign_in")));
                co_return;
            }
            // The refused page has committed: this is its own reload (the
            // entry page when nothing committed).
            if (w->url().isEmpty()) {
                if (const auto a = OknoWeb::adres())
                    w->load(*a);
            } else {
                w->reload();
            }
        };
        odswiez(this, widok);
        return;
    }
    stan.ustawLaduje(false);
    if (status == 401 || status == 403)
        stan.ustawBlad(L(QStringLiteral("powloka.the_server_refused_access"), {status}));
    else if (status == 503)
        stan.ustawBlad(L(QStringLiteral("powloka.the_server_cannot_measure_this")));
    else
        stan.ustawBlad(L(QStringLiteral("powloka.the_server_answered"), {status}));
}

void Przegladaj::Koordynator::koniec()
{
    trwaStrona_ = false;
    stan.ustawLaduje(false);
    const QString host = widok ? widok->url().host() : QString();
    // Only a finished page of the web host clears the error and the foreign address and allows
    // another session refresh. Any other page leaves them as they are and its brand is not read.
    if (!host.isEmpty() && host.compare(OknoWeb::host(), Qt::CaseInsensitive) == 0) {
        stan.ustawBlad(std::nullopt);
        stan.ustawObcyAdres(std::nullopt);
        odswiezono = false;
        odczytajMarke();
    } else {
        marka.niezmierzona();
    }
}

void Przegladaj::Koordynator::odczytajMarke()
{
    if (!widok)
        return;
    const long long bilet = marka.poczatekOdczytu();
    const std::optional<QUrl> adres = adresWidoku(*widok);
    // The ticket makes the key unique: ticket 7 writes to __reduz_nav_7, so a slow script from an
    // earlier read cannot overwrite the outcome of a later one.
    const QString klucz = QStringLiteral("__reduz_nav_%1").arg(bilet);
    widok->page()->runJavaScript(skryptMarki(klucz));
    sprawdzMarke(bilet, klucz, adres, 0);
}

// Each call asks the page once after 100 ms and, without an outcome, schedules the next with proby
// + 1. Calls 0 to 199 ask; call 200 gives up. The page's own answering time comes on top of the 20
// s.
void Przegladaj::Koordynator::sprawdzMarke(long long bilet, QString klucz, std::optional<QUrl> adres, int proby)
{
    QPointer<QWebEngineView> w = widok;
    QTimer::singleShot(odstepMarki, this, [this, w, bilet, klucz, adres, proby] {
        if (!w)
            return;
        const std::optional<QUrl> teraz = adresWidoku(*w);
        // A newer navigation or read, or another address: this read is over.
        if (bilet != marka.pokolenie || teraz != adres)
            return;
        // No outcome in time: no document.
        if (proby >= probyMarki) {
            wynikMarki(std::nullopt, bilet, adres);
            return;
        }
        w->page()->runJavaScript(pytanieMarki(klucz), [this, w, bilet, klucz, adres, proby](const QVariant& v) {
            if (!w)
                return;
            const QVariantList l = v.toList();
            // A null, or anything else that is not a one-element list, means there is no outcome
            // yet, so the question is repeated.
            if (v.typeId() != QMetaType::QVariantList || l.size() != 1) {
                sprawdzMarke(bilet, klucz, adres, proby + 1);
                return;
            }
            std::optional<QByteArray> dokument;
            if (l.first().typeId() == QMetaType::QString)
                dokument = l.first().toString().toUtf8();
            wynikMarki(dokument, bilet, adres);
        });
    });
}

void Przegladaj::Koordynator::wynikMarki(const std::optional<QByteArray>& dokument, long long bilet,
                                         const std::optional<QUrl>& adres)
{
    if (!widok)
        return;
    // The address is compared once more because the view may have moved on while the page was
    // answering. The noun forms take the contract only on a match; the brand is told of the
    // mismatch through the flag.
    const bool zgodny = adresWidoku(*widok) == adres;
    if (zgodny)
        Rod::ustawKontraktNav(Rod::kontrakt(dokument));
    marka.wynik(dokument, bilet, zgodny);
}
