#pragma once
// The registry of the application's running copies, in place of the system's
// list of running applications.
//
// Every running copy that registers itself listens on a local socket in the
// registry folder "<runtime folder>/reduz-kopie" (the runtime folder is
// $XDG_RUNTIME_DIR; the registry folder is the user's own, mode 0700) and
// leaves beside it a description: bundle identifier, build number, process id,
// start time and bundle path. The listing reads the descriptions and keeps
// those whose socket still answers for the same user and the same process; a
// description whose socket no longer listens is removed.
//
// Messages (terminate, activate, open links, ask about files or the
// clipboard) go over that socket. A peer of
// another user is refused on both sides: a copy accepts a connection only from
// a process of its own user, and a sender talks only to a socket held by one.
// No process id taken from a description is ever signalled; the process ids
// compared are the kernel's (SO_PEERCRED).
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace platforma::Kopie {

// One running copy.
struct Kopia {
    QString id;        // bundle identifier ("CFBundleIdentifier")
    QString numer;     // build number as the bundle gives it ("CFBundleVersion"; may be empty)
    qint64 pid = 0;    // its process id, as the kernel reports the socket's owner
    QDateTime start;   // when it registered (UTC)
    QString pakiet;    // its bundle path
    QString gniazdo;   // its socket
    bool operator==(const Kopia&) const = default;
};

// A message to a running copy.
struct Wiadomosc {
    enum class Rodzaj { zakoncz, aktywuj, otworz, zapytaj };
    Rodzaj rodzaj = Rodzaj::aktywuj;
    QStringList linki;   // for otworz; for zapytaj its absolute files (none: the clipboard)
    bool operator==(const Wiadomosc&) const = default;

    static Wiadomosc zakoncz() { return {Rodzaj::zakoncz, {}}; }
    static Wiadomosc aktywuj() { return {Rodzaj::aktywuj, {}}; }
    static Wiadomosc otworz(QStringList linki) { return {Rodzaj::otworz, std::move(linki)}; }
    static Wiadomosc zapytaj(QStringList pliki) { return {Rodzaj::zapytaj, std::move(pliki)}; }
};

// The registry folder, made (mode 0700) when missing; empty when there is no
// usable runtime folder, or the registry folder is not a folder of this user
// with no access for others.
QString katalog();

// The running copies, optionally only those of one bundle identifier, in the
// order of their start. Blocks for at most `msNaKopie` per copy. A copy whose
// socket accepts connections but does not complete one in time is listed (it
// runs, only busy); one that refuses them has ended and is removed.
QList<Kopia> lista(const QString& id = {}, int msNaKopie = 1000);

// Sends a message to a copy and waits for its answer; true when it took it.
// Blocking; any thread.
bool wyslij(const Kopia& kopia, const Wiadomosc& wiadomosc, int ms = 2000);
// Sends a question (zapytaj) and waits for its answer: none when the copy did
// not take it; else the text it answered with (empty: it took a clip).
std::optional<QString> zapytaj(const Kopia& kopia, const QStringList& pliki, int ms = 10000);

// The description of this process as a copy: its bundle's identifier, build
// number and path (platforma::Pakiet), its process id and the time now.
Kopia opisBiezacej();

// This copy's entry in the registry, for as long as the object lives.
class Rejestracja : public QObject {
    Q_OBJECT
public:
    explicit Rejestracja(QObject* rodzic = nullptr);
    ~Rejestracja() override;

    // Listens and writes the description (its pid is this process's; the
    // socket is chosen here). False when the registry cannot be used. Once.
    bool zarejestruj(const Kopia& opis);
    // The entry as written; empty before registering.
    const Kopia& opis() const { return opis_; }
    // Answers a question before the reply goes out: the text to answer with
    // (empty: a clip was taken). Unset: the question is refused.
    std::function<QString(const QStringList& pliki)> pytanie;

signals:
    // Every message taken, after it was answered; the kinds also have signals of their own.
    void odebrana(const platforma::Kopie::Wiadomosc& wiadomosc);
    void zakoncz();
    void aktywuj();
    void otworz(const QStringList& linki);

private:
    void polaczenie();
    void odczyt(QLocalSocket* s);
    void usun();

    QLocalServer* serwer = nullptr;
    Kopia opis_;
    QString plikOpisu;
};

// The rules of the protocol, apart from the sockets.
// One message as one line of JSON.
QByteArray linia(const Wiadomosc& w);
// A message from one line (without its line feed); nothing when it is not one.
std::optional<Wiadomosc> wiadomosc(const QByteArray& linia);
// The description as the registry stores it, and back (nothing when malformed).
QByteArray zapisOpisu(const Kopia& k);
std::optional<Kopia> odczytOpisu(const QByteArray& bajty);

} // namespace platforma::Kopie
