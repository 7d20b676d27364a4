#pragma once
// The access session: the access service's cookie in the shared web profile is
// the session, and its value is the token sent to the gate as "cf-access-token".
// Here: which cookie is the token, how long it lives, when the session must be
// refreshed, the silent refresh and the sign-out in a hidden page, and the step
// of the sign-in poll.
//
// The pure functions take every input as a parameter and may be called from
// any thread. The operations that touch the cookie store or a page run on the
// main thread only.
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QWebEnginePage;

// The maker's registrable domain, under which the default gate host and the
// default download host lie. A setting of the build, independent of the flavour.
#ifndef REDUZ_DOMENA_PRODUCENTA
#define REDUZ_DOMENA_PRODUCENTA "reduz.pl"
#endif

namespace ZT {

using namespace std::chrono_literals;

// The access service's session cookie.
inline const QString ciasteczko = QStringLiteral("CF_Authorization");
// A token that expires in less than this must be refreshed.
inline constexpr std::chrono::seconds progOdswiezenia{600};
// At most this many cookie reads on the gate page during sign-in.
inline constexpr int probyOdczytuCiastka = 20;
// Sign-in time limit, from the first time the sign-in page reaches the gate host.
inline constexpr std::chrono::seconds limitLogowania{12};
// Pause between two cookie reads on the gate page during sign-in.
inline constexpr std::chrono::milliseconds odstepOdczytuCiastka{500};

// The silent refresh loads this gate page, within this limit.
inline const QString sciezkaOdswiezenia = QStringLiteral("moje-fenki");
inline constexpr std::chrono::seconds limitOdswiezenia{20};
// The sign-out loads the access service's logout path on the gate host.
inline const QString sciezkaWylogowania = QStringLiteral("cdn-cgi/access/logout");
inline constexpr std::chrono::seconds limitWylogowania{10};
// How long the sign-out waits for the store to confirm one deletion.
inline constexpr std::chrono::seconds limitUsuwania{5};

// The cookies of this domain are deleted at sign-out.
inline const QString domenaProducenta = QStringLiteral(REDUZ_DOMENA_PRODUCENTA);

// ---- Pure functions

// Whether a cookie domain covers a host: the domain without its leading and
// trailing dots equals the host, or the host ends with "." and it. Exact.
bool pasuje(const QString& domena, const QString& host);
// Whether a cookie domain lies in a parent domain: the domain without its
// leading and trailing dots equals the parent or ends with "." and it. Exact.
bool wDomenie(const QString& domena, const QString& rodzic);
// The value of the session cookie for the host: among the cookies named
// "CF_Authorization" whose domain covers the host, the host's own host-only
// cookie (its domain the host itself, no leading dot) first, then the most
// specific domain; among equals the newest, the last in the list (the store's
// order, oldest first). So a cookie that a sibling host set for a parent
// domain never wins over the host's own. None when no cookie covers the host;
// an empty value counts.
std::optional<QString> tokenZCiastek(const QList<QNetworkCookie>& ciastka, const QString& host);
// The "exp" claim of a JSON web token as a date (UTC); none when the token is
// not three dot-separated pieces, the middle one not base64url of a JSON
// object, "exp" missing, not a number (true and false count as 1 and 0), or
// not a representable date. The token is never validated otherwise.
std::optional<QDateTime> exp(const QString& jwt);
// Whether a token expiring at `exp` must be refreshed at `teraz`: it expires
// less than 600 s later (a past expiry too; exactly 600 s is not).
bool potrzebujeOdswiezenia(const QDateTime& exp, const QDateTime& teraz);

// One sign-in poll step's outcome.
struct KrokLogowania {
    enum class Rodzaj { zalogowano, czekaj, blad };
    Rodzaj rodzaj = Rodzaj::czekaj;
    QString token;   // with zalogowano

    static KrokLogowania zalogowano(QString token) { return {Rodzaj::zalogowano, std::move(token)}; }
    static KrokLogowania czekaj() { return {Rodzaj::czekaj, {}}; }
    static KrokLogowania blad() { return {Rodzaj::blad, {}}; }
    bool operator==(const KrokLogowania&) const = default;
};

// One sign-in poll step: a token among the cookies signs in; otherwise reads
// made before the page reaches the gate host are not counted, and the
// twentieth read on the gate page without a token fails. Returns the outcome
// and the new count.
std::pair<KrokLogowania, int> krokLogowania(const QList<QNetworkCookie>& ciastka, const QString& host,
                                            bool naBramce, int proby);

// Whether a gate answer means that the access session lapsed: status 401 or
// 403; else, with the answer's final host known, a gate address without a host
// or an answer that ended on another host than the gate's.
bool wymagaOdswiezenia(int kod, const std::optional<QString>& host, const QString& hostBramki);
// The same for the gate of this build.
bool wymagaOdswiezenia(int kod, const std::optional<QString>& host);

// Whether the sign-out deletes a cookie: one of the maker's domain, or an
// access-service session cookie that covers the gate host (a gate host outside
// the maker's domain keeps its own cookie otherwise, and the user would stay
// signed in).
bool doUsuniecia(const QNetworkCookie& ciastko, const QString& domenaProducenta, const QString& hostBramki);

// The gate's host ("" when the gate address has none).
QString hostBramki();
// The gate's base address with a path appended unchanged ("a/b" stays "a/b").
QUrl adresBramki(const QString& sciezka);

// ---- Operations (main thread)

// The token of the shared store's cookies for the gate host; read anew at
// every call.
QCoro::Task<std::optional<QString>> token();
// Whether the token must be refreshed now; none when there is no token or its
// expiry cannot be read.
QCoro::Task<std::optional<bool>> trzebaOdswiezyc();
// The silent refresh: whether the gate page loaded in a hidden page within
// 20 s ended on the gate host.
QCoro::Task<bool> odswiez();
// The sign-out: loads the logout path (its outcome is ignored), then deletes
// the cookies that `doUsuniecia` names, one after another. Never fails.
QCoro::Task<void> wyloguj();

// Test hook: fakes for token() and odswiez() (an empty member: the real one).
struct Podmiany {
    std::function<QCoro::Task<std::optional<QString>>()> token;
    std::function<QCoro::Task<bool>()> odswiez;
};
void ustawDlaTestow(Podmiany podmiany);

// The hidden page loader: one per refresh or sign-out.
class Odswiezacz : public QObject {
    Q_OBJECT
public:
    explicit Odswiezacz(QObject* rodzic = nullptr);
    ~Odswiezacz() override;

    // Loads the gate address with `sciezka` appended and answers whether the
    // first page that finished loading was on the gate host; a failed load or
    // the time limit gives no. Call once.
    QCoro::Task<bool> uruchom(QString sciezka = sciezkaOdswiezenia,
                              std::chrono::milliseconds limit = limitOdswiezenia);

    // The hidden page (never shown).
    QWebEnginePage* widok() const { return widok_; }

signals:
    void zakonczono(bool wynik);

private:
    void zakoncz(bool wynik);

    QWebEnginePage* widok_;
    bool czeka_ = false;
    std::optional<bool> wynik_;
};

} // namespace ZT
