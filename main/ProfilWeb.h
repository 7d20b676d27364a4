#pragma once
// The one named, persistent web profile that every web view of the
// application shares (Qt's default profile keeps nothing), and the mirror of
// its cookie store: every cookie of the store, in the store's order, kept from
// the store's change notices.
//
// The web engine reports the cookies it loads from its database at start as
// no change, so the mirror begins with the cookies saved by earlier runs, read
// once from that database, and follows every change from then on. The read
// runs on a worker thread, started with the profile (another copy of the
// application may hold the database for a while); its result reaches the
// mirror on the main thread. Until then the mirror is not ready: the cookie
// reads below wait for it, and no page of the profile loads, so that the
// engine opens its database only after the reader has closed it (two SQLite
// libraries in one process must not hold the same file at once).
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>

class QWebEngineProfile;

namespace ProfilWeb {

// The storage name of the shared profile.
inline const QString nazwa = QStringLiteral("wspolny");

// The shared profile, created on first use (main thread, after the application
// object) and released with the application object, which writes out what the
// engine still holds in memory.
QWebEngineProfile* wspolny();

// Resumes once the mirror holds the cookies of earlier runs (at once when it
// does). When there is no shared profile yet, it is made from the event loop
// first. Main thread.
QCoro::Task<void> gotowy();

// The cookie mirror of the shared profile (created with it).
class Lustro : public QObject {
    Q_OBJECT
public:
    // Every cookie of the store, in order (none until the mirror is ready).
    const QList<QNetworkCookie>& ciastka() const { return ciastka_; }
    // Whether the cookies of earlier runs are in.
    bool gotowe() const { return gotowe_; }
    // Whether a cookie with the same name, domain and path is in the store.
    bool zawiera(const QNetworkCookie& ciastko) const;

    // The mirror's rules, applied to the store's notices: a cookie added
    // replaces one with the same name, domain and path in place, else goes at
    // the end; a cookie removed takes every such cookie out.
    static void dodaj(QList<QNetworkCookie>& lista, const QNetworkCookie& ciastko);
    static void usun(QList<QNetworkCookie>& lista, const QNetworkCookie& ciastko);

    // The store's notices. Before the mirror is ready they are kept, in
    // order, and applied on top of the cookies of earlier runs when those
    // come in.
    void przyjmijDodane(const QNetworkCookie& ciastko);
    void przyjmijUsuniete(const QNetworkCookie& ciastko);
    // The cookies of earlier runs: the mirror starts from them, applies the
    // notices kept meanwhile and is ready. Only the first call counts.
    void ustawPoczatek(QList<QNetworkCookie> ciastka);

signals:
    void dodano(const QNetworkCookie& ciastko);
    void usunieto(const QNetworkCookie& ciastko);
    // After every change of the mirror, and once when it becomes ready.
    void zmiana();
    // The mirror became ready.
    void wczytano();

private:
    struct Zawiadomienie {
        bool dodane;
        QNetworkCookie ciastko;
    };
    QList<QNetworkCookie> ciastka_;
    bool gotowe_ = false;
    QList<Zawiadomienie> zaleglosci_;
};

Lustro& lustro();

// All cookies of the shared store. Asynchronous: it answers once the mirror is
// ready and the store's notices already on their way have reached it.
QCoro::Task<QList<QNetworkCookie>> wszystkieCiastka();

// Deletes a cookie from the shared store and waits until the store reports it
// removed, at most `limit`; a cookie the store never confirms is taken out of
// the mirror when the limit passes. Answers whether the store confirmed it.
QCoro::Task<bool> usun(QNetworkCookie ciastko, std::chrono::milliseconds limit);

// The cookies that the web engine's cookie database at `plik` holds and will
// load: persistent ones not yet expired at `teraz`, with their values in
// clear, in the order they were created. Empty when the file is missing or
// does not read.
QList<QNetworkCookie> zapisaneCiastka(const QString& plik, const QDateTime& teraz);

} // namespace ProfilWeb
