#include "PowiadomieniaPulpitu.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace platforma {
namespace {

std::shared_ptr<PowiadomieniaPulpitu>& zastepcze()
{
    static std::shared_ptr<PowiadomieniaPulpitu> p;
    return p;
}

QString idAplikacji()
{
    QString id = QGuiApplication::desktopFileName();
    if (id.endsWith(QStringLiteral(".desktop")))
        id.chop(8);
    return id.isEmpty() ? QCoreApplication::applicationName() : id;
}

} // namespace

struct PowiadomieniaPulpituLinux::Stan {
    QString nazwaApki;
    QString idPulpitu;
    QString ikona;
    QDBusConnection polaczenie;
    enum class Mozliwosci { nieznane, pytam, znane } mozliwosci = Mozliwosci::nieznane;
    bool znaczniki = false;
    QList<QPair<QString, QString>> czekajace;   // posted while the capabilities are asked
};

PowiadomieniaPulpitu::~PowiadomieniaPulpitu() = default;

PowiadomieniaPulpitu& PowiadomieniaPulpitu::wspolne()
{
    if (const auto& z = zastepcze())
        return *z;
    static auto* const prawdziwe =   // never released
        new PowiadomieniaPulpituLinux(QGuiApplication::applicationDisplayName(), idAplikacji());
    return *prawdziwe;
}

void PowiadomieniaPulpitu::ustawDlaTestow(std::shared_ptr<PowiadomieniaPulpitu> p)
{
    zastepcze() = std::move(p);
}

PowiadomieniaPulpituLinux::PowiadomieniaPulpituLinux(QString nazwaApki, QString idPulpitu, QString ikona,
                                                     QDBusConnection polaczenie)
    : stan_(std::make_shared<Stan>(Stan{std::move(nazwaApki), std::move(idPulpitu), std::move(ikona),
                                        std::move(polaczenie), Stan::Mozliwosci::nieznane, false, {}}))
{
}

PowiadomieniaPulpituLinux::~PowiadomieniaPulpituLinux() = default;

QVariantMap PowiadomieniaPulpituLinux::wskazowki(const QString& idPulpitu)
{
    QVariantMap w;
    w.insert(QStringLiteral("desktop-entry"), idPulpitu);
    w.insert(QStringLiteral("suppress-sound"), true);
    return w;
}

QString PowiadomieniaPulpituLinux::tresc(const QString& tekst, bool znaczniki)
{
    return znaczniki ? tekst.toHtmlEscaped() : tekst;
}

void PowiadomieniaPulpituLinux::pokaz(const QString& tytul, const QString& tresc)
{
    if (!stan_->polaczenie.isConnected())
        return;
    switch (stan_->mozliwosci) {
    case Stan::Mozliwosci::znane:
        wyslij(*stan_, tytul, tresc);
        return;
    case Stan::Mozliwosci::pytam:
        stan_->czekajace.append({tytul, tresc});
        return;
    case Stan::Mozliwosci::nieznane:
        break;
    }
    stan_->mozliwosci = Stan::Mozliwosci::pytam;
    stan_->czekajace.append({tytul, tresc});
    const QDBusMessage m = QDBusMessage::createMethodCall(usluga, sciezka, usluga, QStringLiteral("GetCapabilities"));
    auto* w = new QDBusPendingCallWatcher(stan_->polaczenie.asyncCall(m));
    std::weak_ptr<Stan> slaby = stan_;
    QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [slaby](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const auto s = slaby.lock();
        if (!s)
            return;
        const QDBusPendingReply<QStringList> odp = *w;
        if (odp.isError()) {
            // No server: these notices go nowhere; the next one asks again.
            s->mozliwosci = Stan::Mozliwosci::nieznane;
            s->czekajace.clear();
            return;
        }
        s->mozliwosci = Stan::Mozliwosci::znane;
        s->znaczniki = odp.value().contains(QStringLiteral("body-markup"));
        const auto czekajace = std::exchange(s->czekajace, {});
        for (const auto& [t, b] : czekajace)
            wyslij(*s, t, b);
    });
}

void PowiadomieniaPulpituLinux::wyslij(Stan& s, const QString& tytul, const QString& tekst)
{
    QDBusMessage m = QDBusMessage::createMethodCall(usluga, sciezka, usluga, QStringLiteral("Notify"));
    m << s.nazwaApki << quint32(0) << s.ikona << tytul << tresc(tekst, s.znaczniki) << QStringList()
      << wskazowki(s.idPulpitu) << qint32(-1);
    // Not waited for; a failure is not observed.
    s.polaczenie.asyncCall(m);
}

} // namespace platforma
