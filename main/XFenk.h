#pragma once
// The client of the link script "x_fenk.py": it opens the application's own
// links through the script, lists the session targets and chooses one. It never
// fails: a missing script, a launch failure, a time limit or an unreadable
// output each end as an answer value (or as no target list).
//
// Command line of the script (run through Silnik::uruchom, so from the bundle's
// resources with the runner's environment):
//   --aplikacja-strumien <link>   open a link, one progress object per line
//   --aplikacja <link>            open a link, the answer only
//   --lista-cele                  the session targets as one JSON array
//   --ustaw-cel <id>              choose a target
// The answer is one JSON object on the last non-empty line of standard output.
#include "Smak.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace Silnik {
class Blad;
}

namespace XFenk {

// The script's answer to a link or to a target choice.
struct Odpowiedz {
    QString wynik;  // "odpalono", "odmowa", "blad", "ustawiono", …
    QString kod;    // machine-readable reason: "zly_url", "nie-umiem", "zle_argumenty", "nieznany_warsztat", …
    QString powod;  // human-readable reason, shown unchanged
    QString fenk;   // the fenk the answer is about, or empty

    // The session was opened.
    bool odpalono() const { return wynik == u"odpalono"; }
    // The fenk's workshop does not exist on this computer.
    bool brakWarsztatu() const { return kod == u"nieznany_warsztat"; }
    bool operator==(const Odpowiedz&) const = default;
};

// The answer for a link of a foreign scheme (nothing is run for it).
inline const Odpowiedz odmowaSchematu{QStringLiteral("odmowa"), QStringLiteral("zly_url"),
                                      QStringLiteral("schemat linku spoza tej aplikacji"), QString()};

// One progress event the script streams while it opens a link.
struct Postep {
    enum class Rodzaj { kwit, tekst, otwieram, tura };
    Rodzaj rodzaj = Rodzaj::tura;
    QString wartosc;              // kwit: the ticket; tekst: the text; else empty
    std::optional<QString> rada;  // otwieram: advice when the assistant's CLI is signed out

    static Postep kwit(const QString& k) { return {Rodzaj::kwit, k, std::nullopt}; }
    static Postep tekst(const QString& t) { return {Rodzaj::tekst, t, std::nullopt}; }
    static Postep otwieram(std::optional<QString> rada = std::nullopt) { return {Rodzaj::otwieram, {}, std::move(rada)}; }
    static Postep tura() { return {Rodzaj::tura, {}, std::nullopt}; }
    bool operator==(const Postep&) const = default;
};

using Odbiorca = std::function<void(const Postep&)>;

// The time limits of the runs, in seconds.
inline constexpr double limitLinku = 120;
inline constexpr double limitCelow = 30;

// One place where coding sessions can open.
struct Cel {
    QString cel;            // its id
    QString opis;           // its description
    bool dostepny = false;  // available on this computer
    QString powod;          // why it is not available (may be empty)
    bool dowiedziony = false;  // its availability has been proven
    bool wybrany = false;   // the chosen target
    QString ide;            // the coding assistant that belongs to it (may be empty)

    const QString& id() const { return cel; }
    // Only an available, proven target may be chosen.
    bool wybieralny() const { return dostepny && dowiedziony; }
    bool operator==(const Cel&) const = default;
};

// The targets from the script's whole standard output: a JSON array of
// objects (else none). An element without a string "cel" is skipped; "opis"
// falls back to the id; the booleans to false; the other strings to "".
std::optional<QList<Cel>> parsujCele(const QByteArray& wyjscie);

// Runs the script with "--lista-cele" (counted as a child process in flight)
// and reads its targets, whatever the exit status; none when the script is
// missing, cannot run, or gives no target list. Never fails.
QCoro::Task<std::optional<QList<Cel>>> listaCele(double limit = limitCelow);

// The link rewritten for the script: its scheme, lower-cased, must be the
// flavour's link scheme lower-cased (Qt lower-cases every incoming scheme, so a
// flavour scheme with capitals is compared the same way); the scheme becomes
// "x-fenk" and the link is written fully encoded. None for another scheme or a
// link that is not valid.
std::optional<QString> kanoniczny(const QUrl& url, const std::optional<Smak>& smak = Smak::biezacy());

// The answer on the last non-empty line of the output (split at every line
// break: LF, CR, CR LF, VT, FF, NEL, LS, PS). None when the output is not
// UTF-8, has no line, or its last line is not a JSON object with a string
// "wynik"; "kod", "powod" and "fenk" of another type read as empty.
std::optional<Odpowiedz> parsujOdpowiedz(const QByteArray& wyjscie);

// One progress line; none when it is not a JSON object with a known string
// "postep" (so the answer line is no event). "rada" counts only with "powod"
// "cli_wylogowane".
std::optional<Postep> parsujPostep(const QString& linia);

// The runner's error written out: its case name and its text in parentheses
// and quotation marks, as brakSkryptu("x_fenk.py").
QString opisBledu(const Silnik::Blad& blad);

// Opens the link in streaming mode: each progress event goes to `postep`, on
// the runner's reading thread, in the order of the lines. A foreign scheme
// answers odmowaSchematu at once (nothing runs, no event). The plain mode
// answers instead when the run cannot start, when the script answers
// "zle_argumenty", or when it gave no answer, a non-zero status and no output
// at all; any other run without an answer is "blad"/"nie-umiem" with the error
// output.
QCoro::Task<Odpowiedz> aplikacjaStrumien(QUrl url, Odbiorca postep, double limit = limitLinku);

// Opens the link in plain mode: the answer, or "blad"/"nie-umiem" with the
// error output (or the runner's error when it cannot start); the exit status is
// not looked at.
QCoro::Task<Odpowiedz> aplikacja(QUrl url, double limit = limitLinku);

// Chooses a target: the script's answer; without one, "ustawiono" for exit
// status 0, else "blad" with the error output.
QCoro::Task<Odpowiedz> ustawCel(QString cel, double limit = limitCelow);

} // namespace XFenk
