#pragma once
// The self-updater: replaces the running bundle by the build a version
// description offers (download, integrity and signature checks in a fixed
// order, replacement keeping a backup until the new bundle is in place) and
// restarts the application. Also the runner of the platform tools (unpacking,
// code signing, assessment) and the reader of the signing team.
//
// The tool runs block their thread; every operation that runs a tool may be
// called from any thread but the GUI thread should not wait for them.
#include "DowodAplikacji.h"
#include "OpisWersji.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <optional>
#include <variant>

namespace Aktualizator {

// The outcome of one self-update.
class Wynik {
public:
    // The new build is in place at this location (the same as before).
    static Wynik gotowe(QString pakiet) { return Wynik(Gotowe{std::move(pakiet)}); }
    // Nothing was replaced; the finished user message.
    static Wynik odmowa(QString komunikat) { return Wynik(Odmowa{std::move(komunikat)}); }

    bool jestGotowe() const { return std::holds_alternative<Gotowe>(w); }
    const QString* pakiet() const { return jestGotowe() ? &std::get<Gotowe>(w).pakiet : nullptr; }
    const QString* komunikat() const { return jestGotowe() ? nullptr : &std::get<Odmowa>(w).komunikat; }

    bool operator==(const Wynik&) const = default;

private:
    struct Gotowe {
        QString pakiet;
        bool operator==(const Gotowe&) const = default;
    };
    struct Odmowa {
        QString komunikat;
        bool operator==(const Odmowa&) const = default;
    };
    explicit Wynik(std::variant<Gotowe, Odmowa> x) : w(std::move(x)) {}
    std::variant<Gotowe, Odmowa> w;
};

// The result of one tool run.
struct WynikNarzedzia {
    qint32 kod = -1;   // exit status; -1 when the tool could not be started
    QString wyjscie;   // standard output and error output together, as UTF-8 (empty when not valid)
    bool operator==(const WynikNarzedzia&) const = default;
};

// Command-line flag: start with the windows hidden.
inline const QString flagaStartuWTle = QStringLiteral("--start-w-tle");

// Fixed names.
inline const QString plikArchiwum = QStringLiteral("Reduz.zip");
inline const QString folderWypakowania = QStringLiteral("wypak");
inline const QString prefiksFolderuRoboczego = QStringLiteral("reduz-akt-");
inline const QString prefiksKopiiZapasowej = QStringLiteral(".Reduz-przed-aktualizacja-");
inline constexpr int limitPobierania = 300;   // seconds of silence before the download gives up
// A tool run that takes longer is ended (its whole process group) and counts as
// failed, so a hung tool never holds the count of child processes in flight.
inline constexpr double domyslnyLimitNarzedzia = 300;
double limitNarzedzia();
// Test hook: another limit (0 or less: the default).
void ustawLimitNarzedzia(double sekundy);
inline const QString zrodloNotaryzacji = QStringLiteral("source=Notarized Developer ID");

// Replaces the bundle at `biezaca` (empty: the main bundle) by the build the
// description offers. Runs on the main thread (the one network manager),
// which only talks to the network: writing the download, its digest, the
// tools, the replacement and the removal of the work folder (mode 0700) run
// on worker threads meanwhile, in the order of the steps, and their results
// come back to the main thread. Never leaves the running bundle missing:
// either the new bundle is in place or nothing changed. When the old bundle
// cannot take its backup name it stays beside the new one under its passing
// hidden name; it is never deleted.
QCoro::Task<Wynik> zaktualizuj(OpisWersji opis, std::optional<QString> token, QString biezaca = {});
// The same with other addresses: `strona` is the download page (base of the
// archive address, named in every refusal), `adresOpisu` the address whose
// host every answer must come from.
QCoro::Task<Wynik> zaktualizujZ(OpisWersji opis, std::optional<QString> token, QString biezaca, QUrl strona,
                                QUrl adresOpisu);

// The download step alone: streams the answer's body into the file `cel`
// without following redirects. Runs on the main thread; the file is opened
// and written by a worker thread, with at most a few megabytes in between.
struct Pobranie {
    bool nieudane = false;            // no HTTP answer, or the body could not be written
    std::optional<int> status;        // HTTP status
    std::optional<QString> host;      // host of the answer's final address
};
QCoro::Task<Pobranie> pobierzPlik(QUrl adres, std::optional<QString> token, QString cel);

bool bezpiecznaNazwa(const QString& plik);
// The SHA-256 of the whole file as 64 lower-case hex digits; none when it cannot be read.
std::optional<QString> sha256(const QString& plik);
bool skrotZgodny(const QString& oczekiwany, const QString& rzeczywisty);
// The message of the first failed check, none when all pass.
std::optional<QString> odmowa(const DowodAplikacji& dowod);
// The signing team from the code-signing tool's description output.
std::optional<QString> team(const QString& zCodesign);

// Runs a tool with the arguments (no shell), output and error output in one
// pipe, counted as a child process in flight, with the time limit above.
// Blocks the calling thread.
WynikNarzedzia uruchom(const QString& narzedzie, const QStringList& argumenty);

// The shell arguments of the relaunch: "-c", the command, the bundle's path.
QStringList argumentyRestartu(const QString& pakiet, bool wTle);
// Starts the relaunch shell detached (not counted, not awaited); true when it
// started. `powloka` empty: the platform's shell.
bool uruchomPonownie(const QString& pakiet, bool wTle, const QString& powloka = {});

// The signing team of a bundle: its signature description read with `team`.
std::optional<QString> teamPakietu(const QString& pakiet);

} // namespace Aktualizator
