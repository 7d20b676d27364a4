#pragma once
// The global hot key Control + Alt + Super + Z: what it does and its
// registration. The key itself comes from the platform layer
// (platforma/KlawiszGlobalny.h: X11, the desktop portal, or none).
#include <functional>

class Skrot {
public:
    using Akcja = std::function<void()>;

    // What the hot key does; none at first. Main thread only.
    static Akcja akcja;

    // Stores the action (replacing any earlier one) and registers the hot
    // key; each press schedules one run of the action on the main thread.
    // The result of the registration is not examined: without a hot key
    // the status-bar entry still captures.
    static void zarejestruj(Akcja nowa);
};
