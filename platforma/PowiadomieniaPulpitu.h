#pragma once
// Desktop notifications (the user-notification center on the Mac). On Linux:
// org.freedesktop.Notifications "Notify" on the session bus, asynchronous,
// naming the application's desktop entry. The body is escaped only when the
// server lists "body-markup" among its capabilities (asked once, before the
// first notice). No bus or no server: nothing is posted and nothing waits.
// Tests put a recorder in.
#include <QDBusConnection>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace platforma {

class PowiadomieniaPulpitu {
public:
    virtual ~PowiadomieniaPulpitu();
    // Posts a notice at once; each call a new one.
    virtual void pokaz(const QString& tytul, const QString& tresc) = 0;

    // The application's notifier: the Linux form, unless a test put another in. Main thread.
    static PowiadomieniaPulpitu& wspolne();
    // Test form: makes `p` the shared notifier (empty: back to the real one).
    static void ustawDlaTestow(std::shared_ptr<PowiadomieniaPulpitu> p);
};

class PowiadomieniaPulpituLinux : public PowiadomieniaPulpitu {
public:
    inline static const QString usluga = QStringLiteral("org.freedesktop.Notifications");
    inline static const QString sciezka = QStringLiteral("/org/freedesktop/Notifications");

    // `nazwaApki`: the app name the server shows; `idPulpitu`: the desktop file's
    // name without ".desktop"; `ikona`: an icon name or path (may be empty).
    PowiadomieniaPulpituLinux(QString nazwaApki, QString idPulpitu, QString ikona = {},
                              QDBusConnection polaczenie = QDBusConnection::sessionBus());
    ~PowiadomieniaPulpituLinux() override;

    void pokaz(const QString& tytul, const QString& tresc) override;

    // The hints of every notice: the desktop entry and no sound.
    static QVariantMap wskazowki(const QString& idPulpitu);
    // The body as sent: escaped for markup only where the server reads markup.
    static QString tresc(const QString& tekst, bool znaczniki);

private:
    struct Stan;
    static void wyslij(Stan& stan, const QString& tytul, const QString& tresc);

    std::shared_ptr<Stan> stan_;
};

// The test form: records every notice.
class PowiadomieniaZapis : public PowiadomieniaPulpitu {
public:
    void pokaz(const QString& tytul, const QString& tresc) override { wywolania.append({tytul, tresc}); }
    QList<QPair<QString, QString>> wywolania;
};

} // namespace platforma
