#pragma once
// Where an address may go from the embedded browser: inside it, out to the
// user's browser, to the application's own link intake, or nowhere. Pure
// policy: every decision takes its inputs as parameters; the defaults are the
// values of this build (web host, gate host, flavour).
#include "OknoWeb.h"
#include "Smak.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace Allowlista {

enum class Decyzja {
    wewnatrz,      // loads inside the embedded browser
    przegladarka,  // the outside world: the user's browser
    xFenk,         // a link of the own scheme: the link intake
    odmow,         // refused silently
};

// The built-in hosts that open inside besides the web and gate hosts: the
// access service's sign-in host (a build setting).
const QStringList& hostyDodatkowe();
// The hosts where only the access service's own pages ("/cdn-cgi/access/...")
// open inside: the flavour's download host. Made once.
const QStringList& hostyLogowaniaAccess();

// The gate's host, "" when the gate's address has none.
QString hostBramki();

// The hosts whose HTTPS pages open inside: okno, bramka, then every entry of
// hostyDodatkowe, empty ones dropped, as they stand.
QSet<QString> hosty(const QString& okno = OknoWeb::host(), const QString& bramka = hostBramki());

// Whether the address is a step of the access service's sign-in on one of the
// hosts given: its host, lower-cased, is one of them (lower-cased too), and its
// path begins with "/cdn-cgi/access/" (case-sensitive).
bool krokLogowaniaAccess(const QUrl& adres, const QStringList& hostyAccess = hostyLogowaniaAccess());

// The decision for one address. Hosts compare without case on both sides; the
// own scheme too.
Decyzja decyzja(const std::optional<QUrl>& adres, const QString& okno = OknoWeb::host(),
                const QString& bramka = hostBramki(), const QString& schemat = Smak::schematLinku(),
                const QStringList& hostyAccess = hostyLogowaniaAccess());

// A short text naming where an address leads: host and path (the host alone
// for "" or "/"), else the scheme, else "?". Never query or fragment.
QString dokad(const QUrl& adres);

// The error domains a failed navigation can carry. The last is the web
// engine's: a load that stopped (its code -3 is the net layer's "aborted").
inline const QString domenaUrl = QStringLiteral("NSURLErrorDomain");
inline const QString domenaWebKit = QStringLiteral("WebKitErrorDomain");
inline const QString domenaZatrzymania = QStringLiteral("LoadStoppedStatus");

// Whether a failed navigation is only the echo of our own refusal: a
// cancelled request (URL domain, -999), a frame load interrupted by a policy
// decision (WebKit domain, 102), a load stopped after a refusal (stopped, -3).
// Domain and code must both match.
bool wlasnaDecyzja(const QString& domena, int kod);

// Whether an outside address may open in the user's browser without asking:
// the user activated a link and it targets the main frame (or none).
bool otworzWPrzegladarce(bool klik, bool ramkaGlowna);

} // namespace Allowlista
