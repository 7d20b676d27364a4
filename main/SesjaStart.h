#pragma once
// Session links and the session start: the built-in parser of the
// application's own session links (used only when the link script is not in
// the bundle), the three prompts, the "claude://code/new?" link that opens a
// coding session in the Claude desktop application, and the start itself
// through the tool table's `open`.
//
// The session-link form: "<scheme>://sesja?fenk=<id>&kwit=<owner>/<repo>%23<n>"
// with the flavour's link scheme ("x-fenk" by default), no path, no user, no
// fragment, exactly the two query items. The "#" of the ticket is written %23:
// an unencoded "#" starts a fragment, which is refused.
#include "Sesja.h"
#include "Smak.h"

#include <QException>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

namespace Sesja {

// A parsed session order: an installed fenk and a ticket.
struct Zlecenie {
    QString fenk;
    QString kwit;
    bool operator==(const Zlecenie&) const = default;
};

// Why a session link is refused; the cases in the order of the checks' kinds.
struct Odmowa {
    enum class Rodzaj {
        parametr,          // a query item of another name, or a repeated one (`nazwa`)
        schemat,           // not the application's scheme
        akcja,             // not the session action
        brakFenka,         // no fenk given
        zlyFenk,           // not a fenk id
        niezainstalowany,  // the fenk is not installed
        brakKwitu,         // no ticket given
        zlyKwit,           // not a ticket
    };
    Rodzaj rodzaj = Rodzaj::akcja;
    QString nazwa;  // parametr: the item's name

    bool operator==(const Odmowa&) const = default;
};

// Why a session was not started.
class BladStartu : public QException {
public:
    enum class Rodzaj {
        otwarcie,          // the opener failed (`tekst`: its message)
        niezainstalowany,  // the fenk is not installed
        zapis,             // no session link was formed
    };
    static BladStartu otwarcie(const QString& t) { return BladStartu(Rodzaj::otwarcie, t); }
    static BladStartu niezainstalowany() { return BladStartu(Rodzaj::niezainstalowany, {}); }
    static BladStartu zapis() { return BladStartu(Rodzaj::zapis, {}); }

    Rodzaj rodzaj() const { return rodzaj_; }
    const QString& tekst() const { return tekst_; }
    // Written out for an alert: otwarcie("message"), or the bare case name.
    QString opis() const;

    const char* what() const noexcept override { return utf8.constData(); }
    void raise() const override { throw *this; }
    BladStartu* clone() const override { return new BladStartu(*this); }

private:
    BladStartu(Rodzaj r, const QString& t) : rodzaj_(r), tekst_(t), utf8(t.toUtf8()) {}
    Rodzaj rodzaj_;
    QString tekst_;
    QByteArray utf8;
};

// The form of a ticket: owner and repository, each a letter or digit and at
// most 99 letters, digits, dots, underscores or hyphens, a slash between them,
// then "#" and one to eight digits.
inline const QString wzorzecKwitu = QStringLiteral(
    "^[A-Za-z0-9][A-Za-z0-9._-]{0,99}/[A-Za-z0-9][A-Za-z0-9._-]{0,99}#[0-9]{1,8}$");

// Whether the pattern matches the whole text ("$" alone would also match
// before a final line feed).
bool pasuje(const QString& tekst, const QString& wzorzec);

// The built-in session-link parser: the first failing check gives the refusal,
// in this order: the scheme (lower-cased, against the flavour's scheme
// lower-cased), the action (host "sesja" in any case, path empty or "/", no
// user, password or fragment, not even empty ones), the query items (only
// "fenk" and "kwit", each once, names compared exactly), the fenk (given, of
// the id form, installed), the ticket (given, of the ticket form).
std::variant<Zlecenie, Odmowa> parsuj(const QUrl& url, const QStringList& zainstalowane,
                                      const std::optional<Smak>& smak = Smak::biezacy());

// The prompt of a session for a ticket: "sesja.prompt_kwitu" with the whole
// ticket, its number and its owner/repository part.
QString promptKwitu(const QString& kwit);
// The prompt of a session for clip files: "sesja.prompt_wycinka" with one line
// "- <path>" per file.
QString promptWycinka(const QStringList& pliki);
// The prompt of a session with no task, looked up once.
const QString& promptPusty();

// Percent-encoding of one query value: every UTF-8 byte but A-Z, a-z, 0-9 and
// "-._~" as %XX; empty when the text is not valid Unicode (a lone surrogate).
QString koduj(const QString& tekst);

// The session link "claude://code/new?q=<prompt>&folder=<folder>[&file=<file>]",
// none when it does not parse.
std::optional<QUrl> urlSesji(const QString& prompt, const QString& katalog,
                             const std::optional<QString>& plik = std::nullopt);

// The opener's arguments for a session link: the link, fully encoded, alone.
QStringList argvOtwarcia(const QUrl& url);

// How long the start waits for the opener. Without a desktop environment
// xdg-open waits for the handler it starts; an opener still running after this
// has handed the link over, and it is left running.
inline constexpr double czasOtwarcia = 10;

// Starts a session for an installed fenk: with the ticket's prompt, else the
// clips' prompt (only the first file goes into the link), else the empty
// prompt, in the fenk's workshop under `dom`; through the tool table's `open`,
// counted as a child process in flight while it is waited for. Blocks the
// calling thread up to `czekaj` seconds. Throws BladStartu.
void uruchom(const QString& fenk, const std::optional<QString>& kwit, const QStringList& pliki,
             const QString& dom = domFenkow(), double czekaj = czasOtwarcia);

} // namespace Sesja
