#include "KlawiszGlobalny.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platforma {
namespace {

Q_LOGGING_CATEGORY(dziennik, "reduz.klawisz")

constexpr uint32_t keysymZ = 0x007a;       // XK_z
constexpr uint32_t keysymDuzeZ = 0x005a;   // XK_Z
constexpr uint32_t superL = 0xffeb, superR = 0xffec, numLock = 0xff7f;

std::shared_ptr<KlawiszGlobalny>& testowy()
{
    static std::shared_ptr<KlawiszGlobalny> k;
    return k;
}

// One shortcut of a BindShortcuts call: its id and its options.
struct SkrotPortalu {
    QString id;
    QVariantMap opcje;
};

QDBusArgument& operator<<(QDBusArgument& a, const SkrotPortalu& s)
{
    a.beginStructure();
    a << s.id << s.opcje;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, SkrotPortalu& s)
{
    a.beginStructure();
    a >> s.id >> s.opcje;
    a.endStructure();
    return a;
}

QString token()
{
    return QStringLiteral("reduz%1").arg(QRandomGenerator::global()->generate());
}

} // namespace
} // namespace platforma

Q_DECLARE_METATYPE(platforma::SkrotPortalu)

namespace platforma {

KlawiszGlobalny::~KlawiszGlobalny() = default;

KlawiszGlobalny& KlawiszGlobalny::wspolny()
{
    if (testowy())
        return *testowy();
    // Never destroyed: at the process's end Qt's X11 connection and the bus
    // are gone before static objects are.
    static KlawiszGlobalny* const prawdziwy = []() -> KlawiszGlobalny* {
        if (auto x11 = KlawiszX11::naTymEkranie())
            return x11.release();
        if (KlawiszPortal::dostepny())
            return new KlawiszPortal();
        return new KlawiszBrak();
    }();
    return *prawdziwy;
}

void KlawiszGlobalny::ustawDlaTestow(std::shared_ptr<KlawiszGlobalny> klawisz)
{
    testowy() = std::move(klawisz);
}

// ---- X11: the decisions ----

namespace KlawiszX11Reguly {

QList<uint8_t> kodyKlawisza(const QList<uint32_t>& keysymy, int naKlawisz, uint8_t pierwszy, uint32_t keysym)
{
    QList<uint8_t> kody;
    if (naKlawisz <= 0)
        return kody;
    for (qsizetype i = 0; i < keysymy.size(); ++i) {
        const qsizetype kod = pierwszy + i / naKlawisz;
        if (keysymy[i] == keysym && kod <= 255 && !kody.contains(uint8_t(kod)))
            kody << uint8_t(kod);
    }
    return kody;
}

std::optional<uint16_t> bitModyfikatora(const QList<uint8_t>& mapa, int naModyfikator, const QList<uint8_t>& kody)
{
    if (naModyfikator <= 0)
        return std::nullopt;
    for (int m = 0; m < 8; ++m) {
        for (int k = 0; k < naModyfikator; ++k) {
            const qsizetype i = qsizetype(m) * naModyfikator + k;
            if (i < mapa.size() && mapa[i] != 0 && kody.contains(mapa[i]))
                return uint16_t(1u << m);
        }
    }
    return std::nullopt;
}

QList<uint16_t> wariantyBlokad(uint16_t numLock)
{
    if (numLock == 0 || numLock == lock)
        return {0, lock};
    return {0, lock, numLock, uint16_t(lock | numLock)};
}

bool Stan::nacisniecie(uint8_t kod, uint16_t stan, uint32_t czas)
{
    if (kodZ == 0 || kod != kodZ)
        return false;
    const bool powtorka = puszczony && *puszczony == czas;
    puszczony.reset();
    if (wcisniety || powtorka) {
        wcisniety = true;
        return false;
    }
    // Only the eight modifiers count; the pointer buttons' bits do not.
    if ((stan & 0xff & ~blokady) != kombinacja)
        return false;
    wcisniety = true;
    return true;
}

void Stan::puszczenie(uint8_t kod, uint32_t czas)
{
    if (kod != kodZ)
        return;
    wcisniety = false;
    puszczony = czas;
}

} // namespace KlawiszX11Reguly

// ---- X11: the grab ----

std::unique_ptr<KlawiszX11> KlawiszX11::naTymEkranie()
{
    auto* aplikacja = qGuiApp;
    if (!aplikacja)
        return nullptr;
    auto* x11 = aplikacja->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_iterator_t ekrany = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!ekrany.rem)
        return nullptr;
    return std::unique_ptr<KlawiszX11>(new KlawiszX11(c, ekrany.data->root));
}

KlawiszX11::KlawiszX11(xcb_connection_t* polaczenie, uint32_t korzen) : polaczenie_(polaczenie), korzen_(korzen)
{
    static const char xkb[] = "XKEYBOARD";
    auto* r = xcb_query_extension_reply(polaczenie_, xcb_query_extension(polaczenie_, sizeof xkb - 1, xkb), nullptr);
    if (r) {
        if (r->present)
            zdarzenieXkb_ = r->first_event;
        std::free(r);
    }
}

KlawiszX11::~KlawiszX11()
{
    // Without the application its X11 connection is closed as well.
    QCoreApplication* a = QCoreApplication::instance();
    if (zarejestrowany_ && a) {
        a->removeNativeEventFilter(this);
        pusc();
    }
}

bool KlawiszX11::zarejestruj()
{
    if (zarejestrowany_)
        return true;
    zarejestrowany_ = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
    chwyc();
    return true;
}

void KlawiszX11::pusc()
{
    for (uint16_t m : std::as_const(chwycone_))
        xcb_ungrab_key(polaczenie_, chwyconyKod_, korzen_, uint16_t(stan_.kombinacja | m));
    chwycone_.clear();
    xcb_flush(polaczenie_);
}

void KlawiszX11::chwyc()
{
    using namespace KlawiszX11Reguly;
    pusc();
    const xcb_setup_t* ustawienia = xcb_get_setup(polaczenie_);
    const uint8_t pierwszy = ustawienia->min_keycode;
    const uint8_t ostatni = ustawienia->max_keycode;

    QList<uint32_t> keysymy;
    int naKlawisz = 0;
    auto* mapa = xcb_get_keyboard_mapping_reply(
        polaczenie_, xcb_get_keyboard_mapping(polaczenie_, pierwszy, uint8_t(ostatni - pierwszy + 1)), nullptr);
    if (mapa) {
        naKlawisz = mapa->keysyms_per_keycode;
        const xcb_keysym_t* k = xcb_get_keyboard_mapping_keysyms(mapa);
        const int n = xcb_get_keyboard_mapping_keysyms_length(mapa);
        keysymy.reserve(n);
        for (int i = 0; i < n; ++i)
            keysymy << k[i];
        std::free(mapa);
    }
    QList<uint8_t> kodyZ = kodyKlawisza(keysymy, naKlawisz, pierwszy, keysymZ);
    if (kodyZ.isEmpty())
        kodyZ = kodyKlawisza(keysymy, naKlawisz, pierwszy, keysymDuzeZ);

    QList<uint8_t> modyfikatory;
    int naModyfikator = 0;
    auto* mm = xcb_get_modifier_mapping_reply(polaczenie_, xcb_get_modifier_mapping(polaczenie_), nullptr);
    if (mm) {
        naModyfikator = mm->keycodes_per_modifier;
        const xcb_keycode_t* k = xcb_get_modifier_mapping_keycodes(mm);
        const int n = xcb_get_modifier_mapping_keycodes_length(mm);
        for (int i = 0; i < n; ++i)
            modyfikatory << k[i];
        std::free(mm);
    }
    const auto superBit = bitModyfikatora(modyfikatory, naModyfikator,
                                          kodyKlawisza(keysymy, naKlawisz, pierwszy, superL)
                                              + kodyKlawisza(keysymy, naKlawisz, pierwszy, superR));
    const uint16_t numBit = bitModyfikatora(modyfikatory, naModyfikator,
                                            kodyKlawisza(keysymy, naKlawisz, pierwszy, numLock))
                                .value_or(0);
    if (kodyZ.isEmpty() || !superBit) {
        qCWarning(dziennik) << "hot key not grabbed: no key code for Z or no modifier for Super";
        stan_.kodZ = 0;
        return;
    }

    stan_.kodZ = kodyZ.first();
    stan_.kombinacja = uint16_t(control | mod1 | *superBit);
    stan_.blokady = uint16_t(lock | numBit);
    stan_.wcisniety = false;
    stan_.puszczony.reset();
    chwyconyKod_ = stan_.kodZ;
    for (uint16_t wariant : wariantyBlokad(numBit)) {
        const uint16_t maska = uint16_t(stan_.kombinacja | wariant);
        const xcb_void_cookie_t c = xcb_grab_key_checked(polaczenie_, 1, korzen_, maska, stan_.kodZ,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* blad = xcb_request_check(polaczenie_, c)) {
            qCWarning(dziennik) << "hot key grab refused for modifiers" << Qt::hex << maska << "error"
                                << Qt::dec << int(blad->error_code);
            std::free(blad);
            continue;
        }
        chwycone_ << wariant;
    }
    xcb_flush(polaczenie_);
}

bool KlawiszX11::nativeEventFilter(const QByteArray& typ, void* wiadomosc, qintptr*)
{
    if (typ != "xcb_generic_event_t" || !wiadomosc)
        return false;
    auto* z = static_cast<xcb_generic_event_t*>(wiadomosc);
    switch (z->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(z);
        if (k->event != korzen_)
            return false;
        if (stan_.nacisniecie(k->detail, k->state, k->time))
            emit wcisniety();
        // While the grab is active other keys reach the root too: none of
        // them is ours to pass on.
        return true;
    }
    case XCB_KEY_RELEASE: {
        auto* k = reinterpret_cast<xcb_key_release_event_t*>(z);
        stan_.puszczenie(k->detail, k->time);
        return k->event == korzen_;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(z);
        if (m->request == XCB_MAPPING_KEYBOARD || m->request == XCB_MAPPING_MODIFIER)
            chwyc();
        return false;
    }
    default:
        // XKB's new keyboard (0) and map (1) notifications.
        if (zdarzenieXkb_ != 0 && (z->response_type & 0x7f) == zdarzenieXkb_) {
            const uint8_t rodzaj = reinterpret_cast<const uint8_t*>(z)[1];
            if (rodzaj == 0 || rodzaj == 1)
                chwyc();
        }
        return false;
    }
}

// ---- The portal ----

KlawiszPortal::KlawiszPortal(QDBusConnection polaczenie) : polaczenie_(std::move(polaczenie))
{
    qDBusRegisterMetaType<SkrotPortalu>();
    qDBusRegisterMetaType<QList<SkrotPortalu>>();
}

bool KlawiszPortal::dostepny(QDBusConnection polaczenie)
{
    if (!polaczenie.isConnected())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(usluga, sciezka, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << interfejs << QStringLiteral("version");
    // Only a portal that runs: asking must not start one.
    m.setAutoStartService(false);
    const QDBusMessage odp = polaczenie.call(m, QDBus::Block, 5000);
    return odp.type() == QDBusMessage::ReplyMessage;
}

QString KlawiszPortal::sciezkaZadania(const QString& t) const
{
    QString nadawca = polaczenie_.baseService();
    nadawca.remove(0, nadawca.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return sciezka + QStringLiteral("/request/") + nadawca + QLatin1Char('/') + t;
}

bool KlawiszPortal::zarejestruj()
{
    if (zarejestrowany_)
        return true;
    if (!polaczenie_.isConnected())
        return false;
    zarejestrowany_ = true;
    // The whole message: the bus checks a slot's argument types against
    // D-Bus types registered so far, and may refuse a typed slot this early.
    polaczenie_.connect(usluga, sciezka, interfejs, QStringLiteral("Activated"), this,
                        SLOT(aktywowany(QDBusMessage)));
    const QString t = token();
    polaczenie_.connect(usluga, sciezkaZadania(t), QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(poSesji(QDBusMessage)));
    QDBusMessage m = QDBusMessage::createMethodCall(usluga, sciezka, interfejs, QStringLiteral("CreateSession"));
    m << QVariantMap{{QStringLiteral("handle_token"), t}, {QStringLiteral("session_handle_token"), token()}};
    auto* w = new QDBusPendingCallWatcher(polaczenie_.asyncCall(m), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w] {
        w->deleteLater();
        if (w->isError()) {
            qCWarning(dziennik) << "portal CreateSession failed:" << w->error().message();
            emit zwiazany(false);
        }
    });
    return true;
}

namespace {
// A Response signal's code and results; code 2 (other) when malformed.
std::pair<uint, QVariantMap> odpowiedzZadania(const QDBusMessage& m)
{
    const QVariantList a = m.arguments();
    if (a.size() != 2 || a[0].metaType() != QMetaType::fromType<uint>())
        return {2, {}};
    QVariantMap wyniki;
    if (a[1].canConvert<QDBusArgument>())
        a[1].value<QDBusArgument>() >> wyniki;
    else
        wyniki = a[1].toMap();
    return {a[0].toUInt(), wyniki};
}
} // namespace

void KlawiszPortal::poSesji(const QDBusMessage& m)
{
    const auto [odpowiedz, wyniki] = odpowiedzZadania(m);
    if (!sesja_.isEmpty())
        return;
    const QString s = wyniki.value(QStringLiteral("session_handle")).toString();
    if (odpowiedz != 0 || s.isEmpty()) {
        qCWarning(dziennik) << "portal refused the shortcuts session:" << odpowiedz;
        emit zwiazany(false);
        return;
    }
    sesja_ = s;
    // Not inside the bus's delivery of the answer: a new match rule made
    // from there waits on the delivery itself.
    QMetaObject::invokeMethod(this, &KlawiszPortal::powiaz, Qt::QueuedConnection);
}

void KlawiszPortal::powiaz()
{
    const QString t = token();
    polaczenie_.connect(usluga, sciezkaZadania(t), QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(poPowiazaniu(QDBusMessage)));
    const QList<SkrotPortalu> skroty{
        {idSkrotu,
         {{QStringLiteral("description"), QStringLiteral("Screen clip")},
          {QStringLiteral("preferred_trigger"), wyzwalacz}}}};
    QDBusMessage m = QDBusMessage::createMethodCall(usluga, sciezka, interfejs, QStringLiteral("BindShortcuts"));
    m << QVariant::fromValue(QDBusObjectPath(sesja_)) << QVariant::fromValue(skroty) << QString()
      << QVariantMap{{QStringLiteral("handle_token"), t}};
    auto* w = new QDBusPendingCallWatcher(polaczenie_.asyncCall(m), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w] {
        w->deleteLater();
        if (w->isError()) {
            qCWarning(dziennik) << "portal BindShortcuts failed:" << w->error().message();
            emit zwiazany(false);
        }
    });
}

void KlawiszPortal::poPowiazaniu(const QDBusMessage& m)
{
    const uint odpowiedz = odpowiedzZadania(m).first;
    if (odpowiedz != 0)
        qCWarning(dziennik) << "portal refused the shortcut:" << odpowiedz;
    emit zwiazany(odpowiedz == 0);
}

void KlawiszPortal::aktywowany(const QDBusMessage& m)
{
    const QVariantList a = m.arguments();
    if (a.size() < 2 || sesja_.isEmpty())
        return;
    const QString sesja = a[0].value<QDBusObjectPath>().path();
    if (sesja == sesja_ && a[1].toString() == idSkrotu)
        emit wcisniety();
}

} // namespace platforma
