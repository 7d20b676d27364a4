#pragma once
// The global hot key Control + Alt + Super + Z (control-option-command-Z on the
// Mac): one small interface with its forms.
// - X11, on Qt's own connection: a passive grab on the root window for the
//   combination with each lock variant, read in a native event filter. One
//   press gives one signal however long the keys are held; the grab is made
//   again when the keyboard mapping changes.
// - The desktop portal's GlobalShortcuts, where there is no X11 display and
//   the session bus offers it.
// - Neither: no hot key.
// Tests put a recorder in through one setter.
#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace platforma {

class KlawiszGlobalny : public QObject {
    Q_OBJECT
public:
    ~KlawiszGlobalny() override;
    // Registers the hot key (again: a no-op). False when this form cannot
    // deliver it at all; a refusal that comes later is only logged.
    virtual bool zarejestruj() = 0;

    // The form for this session: the X11 one on an X11 display, else the
    // portal's when the session bus offers it, else one that never fires;
    // unless a test put another in. Main thread.
    static KlawiszGlobalny& wspolny();
    // Test form: makes `klawisz` the shared one (empty: back to the real one).
    static void ustawDlaTestow(std::shared_ptr<KlawiszGlobalny> klawisz);

signals:
    // One press of the combination.
    void wcisniety();
};

// The decisions of the X11 form, over plain values.
namespace KlawiszX11Reguly {

// X11's modifier bits.
inline constexpr uint16_t shift = 1 << 0, lock = 1 << 1, control = 1 << 2, mod1 = 1 << 3;

// The key codes that carry a keysym in a keyboard mapping of `naKlawisz`
// keysyms per key code, starting at `pierwszy`.
QList<uint8_t> kodyKlawisza(const QList<uint32_t>& keysymy, int naKlawisz, uint8_t pierwszy, uint32_t keysym);
// The bit of the first of the eight modifiers whose key codes (the modifier
// mapping, `naModyfikator` per modifier) hold one of `kody`; none when none do.
std::optional<uint16_t> bitModyfikatora(const QList<uint8_t>& mapa, int naModyfikator, const QList<uint8_t>& kody);
// The lock variants grabbed besides the bare combination: none, Lock,
// NumLock's bit, both (without NumLock's bit: none and Lock).
QList<uint16_t> wariantyBlokad(uint16_t numLock);

// What one key event means for the action, across presses and releases.
struct Stan {
    uint8_t kodZ = 0;
    uint16_t kombinacja = 0;   // Control, Mod1 and Super's bit
    uint16_t blokady = lock;   // Lock and NumLock's bit
    bool wcisniety = false;    // Z went down and is not up again
    std::optional<uint32_t> puszczony;   // the time of Z's last release
    // A press: true (run the action) only for Z with exactly the combination
    // besides the locks, and not while Z is still held from the last one.
    // The server's key repeat sends a release and a press of the same time:
    // such a press only continues the hold.
    bool nacisniecie(uint8_t kod, uint16_t stan, uint32_t czas);
    // A release: Z up ends the hold (unless a repeat's press follows).
    void puszczenie(uint8_t kod, uint32_t czas);
};

} // namespace KlawiszX11Reguly

class KlawiszX11 : public KlawiszGlobalny, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // On Qt's own X11 connection; null when the application has none.
    static std::unique_ptr<KlawiszX11> naTymEkranie();
    ~KlawiszX11() override;

    bool zarejestruj() override;
    bool nativeEventFilter(const QByteArray& typ, void* wiadomosc, qintptr* wynik) override;
    // The key code grabbed now (0: none).
    uint8_t kod() const { return stan_.kodZ; }

private:
    KlawiszX11(xcb_connection_t* polaczenie, uint32_t korzen);
    // Reads the mappings and grabs each variant; logs a refused grab.
    void chwyc();
    void pusc();

    xcb_connection_t* polaczenie_;
    uint32_t korzen_;
    // The first event code of the XKB extension (0: none): a client that
    // uses XKB, as Qt does, hears of mapping changes through it instead of
    // the core MappingNotify.
    uint8_t zdarzenieXkb_ = 0;
    bool zarejestrowany_ = false;
    QList<uint16_t> chwycone_;
    uint8_t chwyconyKod_ = 0;
    KlawiszX11Reguly::Stan stan_;
};

class KlawiszPortal : public KlawiszGlobalny {
    Q_OBJECT
public:
    inline static const QString usluga = QStringLiteral("org.freedesktop.portal.Desktop");
    inline static const QString sciezka = QStringLiteral("/org/freedesktop/portal/desktop");
    inline static const QString interfejs = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    // The shortcut's id and its preferred trigger in the shortcuts notation.
    inline static const QString idSkrotu = QStringLiteral("zrzut-ekranu");
    inline static const QString wyzwalacz = QStringLiteral("CTRL+ALT+LOGO+z");

    explicit KlawiszPortal(QDBusConnection polaczenie = QDBusConnection::sessionBus());
    // Whether a running portal on the bus offers GlobalShortcuts (a blocking
    // call; it does not start the portal).
    static bool dostepny(QDBusConnection polaczenie = QDBusConnection::sessionBus());

    // Starts CreateSession, then BindShortcuts; true once started.
    bool zarejestruj() override;
    // The session once bound (empty before).
    QString sesja() const { return sesja_; }

signals:
    // The shortcut was bound (or the binding was refused).
    void zwiazany(bool udany);

private slots:
    void poSesji(const QDBusMessage& m);
    void poPowiazaniu(const QDBusMessage& m);
    void aktywowany(const QDBusMessage& m);

private:
    // BindShortcuts on the session.
    void powiaz();
    // The request object a call with this token answers on.
    QString sciezkaZadania(const QString& token) const;

    QDBusConnection polaczenie_;
    bool zarejestrowany_ = false;
    QString sesja_;
};

// The form with no hot key.
class KlawiszBrak : public KlawiszGlobalny {
    Q_OBJECT
public:
    bool zarejestruj() override { return false; }
};

// The test form: counts registrations; `nacisnij` fires the signal.
class KlawiszZapis : public KlawiszGlobalny {
    Q_OBJECT
public:
    bool zarejestruj() override
    {
        ++rejestracje;
        return true;
    }
    void nacisnij() { emit wcisniety(); }
    int rejestracje = 0;
};

} // namespace platforma
