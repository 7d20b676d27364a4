#pragma once
// The web engine in a test: the process set-up it needs before the
// application object, a HOME whose NSS database trusts the stand-in's
// authority, a sign-in done the way a user does it in the shared profile,
// and for tests that want none of it, no session at all.
#include "pomoc/Standin.h"

#include <QApplication>
#include <QString>
#include <QTest>

#include <memory>

namespace pomoc {

// Before the application object: a real window under Xvfb (the web engine
// does not draw offscreen), the engine's sandbox off as root (it cannot run
// there) and one GL context shared by the engine and the widgets.
void przygotujSilnikWeb();

// The main of a test whose windows hold the web engine.
template <class Test>
int uruchomZPrzegladarka(int argc, char** argv)
{
    przygotujSilnikWeb();
    QApplication app(argc, argv);
    Test t;
    return QTest::qExec(&t, argc, argv);
}

// Points HOME at `dom` (made, with an empty folder for its NSS database),
// with no data, configuration or cache folder of the user's own. False when
// the folder cannot be made.
bool ustawDomPrzegladarki(const QString& dom);

// Makes the NSS database under `dom` (a HOME) and has it trust the authority
// in the PEM file `ca` for servers: the web engine reads it at its start.
// False (with a warning) when certutil fails.
bool zaufajWDomu(const QString& dom, const QString& ca);

// The stand-in, started in `folder`/standin, with HOME at `folder`/home
// whose NSS database trusts its authority (the two above), so that a web
// engine started after this reaches it over HTTPS. Null (with a warning
// saying which step failed) when any step fails.
std::unique_ptr<Standin> standinZaufany(const QString& folder);

// Signs in as a user does, in the shared web profile: the gate page leads to
// the access service's form, which is submitted; the page must end on the
// host `hostBramy`. With `wolnoJuzZalogowanemu` a gate page that opens at
// once (the session still holds) counts as signed in. False (with a warning
// saying where it stopped) otherwise.
bool zaloguj(const QString& hostBramy, bool wolnoJuzZalogowanemu = false);

// The access session faked away: no access-session cookie and no refresh,
// so nothing reaches a web engine.
void bezSesji();

} // namespace pomoc
