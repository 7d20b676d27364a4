#include "Kopie.h"
#include "Pliki.h"

#include "Pakiet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platforma::Kopie {
namespace {

constexpr qint64 najwiecejBajtow = 64 * 1024;   // a description or a message is never longer
const QString nazwaKatalogu = QStringLiteral("reduz-kopie");
const QString koncowkaOpisu = QStringLiteral(".json");
const QString koncowkaGniazda = QStringLiteral(".sock");

struct Rozmowca {
    uid_t uid;
    pid_t pid;
};

// The kernel's word on who holds the other end of a connected local socket.
std::optional<Rozmowca> rozmowca(qintptr fd)
{
    if (fd < 0)
        return std::nullopt;
    struct ucred c {};
    socklen_t dl = sizeof c;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &c, &dl) != 0 || dl != sizeof c)
        return std::nullopt;
    return Rozmowca{c.uid, c.pid};
}

// A regular file, or a socket, of this user (links are not followed).
bool wlasny(const QString& sciezka, mode_t rodzaj)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(sciezka).constData(), &st) != 0)
        return false;
    return (st.st_mode & S_IFMT) == rodzaj && st.st_uid == ::geteuid();
}

bool istnieje(const QString& sciezka)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(sciezka).constData(), &st) == 0;
}

std::optional<QByteArray> przeczytaj(const QString& sciezka)
{
    const int fd = ::open(QFile::encodeName(sciezka).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto wynik = Pliki::czytajDoKonca(fd, najwiecejBajtow);
    ::close(fd);
    return wynik;
}


QString bazaCzasu()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/'))
        return QFile::decodeName(xdg);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

std::optional<qint64> calkowita(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QVariant w = v.toVariant();
    if (w.typeId() == QMetaType::LongLong || w.typeId() == QMetaType::Int)
        return w.toLongLong();
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2e18 || d > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Connects to a copy's socket; the connection only when the socket is held by
// a process of this user (and, with `pid`, by that process).
enum class Polaczenie { gotowe, nieSlucha, zajete, obce };
Polaczenie polacz(QLocalSocket& s, const QString& gniazdo, qint64 pid, int ms)
{
    if (!wlasny(gniazdo, S_IFSOCK))
        return istnieje(gniazdo) ? Polaczenie::obce : Polaczenie::nieSlucha;
    s.connectToServer(gniazdo);
    if (!s.waitForConnected(ms)) {
        const auto b = s.error();
        s.abort();
        return b == QLocalSocket::ServerNotFoundError || b == QLocalSocket::ConnectionRefusedError
            ? Polaczenie::nieSlucha
            : Polaczenie::zajete;
    }
    const auto r = rozmowca(s.socketDescriptor());
    if (!r || r->uid != ::geteuid() || (pid != 0 && r->pid != pid)) {
        s.abort();
        return Polaczenie::obce;
    }
    return Polaczenie::gotowe;
}

} // namespace

QString katalog()
{
    const QString baza = bazaCzasu();
    if (baza.isEmpty() || !baza.startsWith(u'/'))
        return {};
    const QString k = QDir::cleanPath(baza + u'/' + nazwaKatalogu);
    const QByteArray kb = QFile::encodeName(k);
    if (::mkdir(kb.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(kb.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(kb.constData(), 0700) != 0)
        return {};
    return k;
}

QByteArray linia(const Wiadomosc& w)
{
    QJsonObject o;
    switch (w.rodzaj) {
    case Wiadomosc::Rodzaj::zakoncz:
        o.insert(QStringLiteral("typ"), QStringLiteral("zakoncz"));
        break;
    case Wiadomosc::Rodzaj::aktywuj:
        o.insert(QStringLiteral("typ"), QStringLiteral("aktywuj"));
        break;
    case Wiadomosc::Rodzaj::otworz:
        o.insert(QStringLiteral("typ"), QStringLiteral("otworz"));
        o.insert(QStringLiteral("linki"), QJsonArray::fromStringList(w.linki));
        break;
    case Wiadomosc::Rodzaj::zapytaj:
        o.insert(QStringLiteral("typ"), QStringLiteral("zapytaj"));
        o.insert(QStringLiteral("pliki"), QJsonArray::fromStringList(w.linki));
        break;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Wiadomosc> wiadomosc(const QByteArray& l)
{
    QJsonParseError e;
    const auto doc = QJsonDocument::fromJson(l, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue typ = o.value(QStringLiteral("typ"));
    if (!typ.isString())
        return std::nullopt;
    if (typ.toString() == QStringLiteral("zakoncz"))
        return Wiadomosc::zakoncz();
    if (typ.toString() == QStringLiteral("aktywuj"))
        return Wiadomosc::aktywuj();
    const bool pytanie = typ.toString() == QStringLiteral("zapytaj");
    if (typ.toString() == QStringLiteral("otworz") || pytanie) {
        const QJsonValue l = o.value(pytanie ? QStringLiteral("pliki") : QStringLiteral("linki"));
        if (!l.isArray())
            return std::nullopt;
        QStringList linki;
        for (const QJsonValue& x : l.toArray()) {
            if (!x.isString())
                return std::nullopt;
            linki << x.toString();
        }
        return pytanie ? Wiadomosc::zapytaj(linki) : Wiadomosc::otworz(linki);
    }
    return std::nullopt;
}

QByteArray zapisOpisu(const Kopia& k)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), k.id);
    o.insert(QStringLiteral("numer"), k.numer);
    o.insert(QStringLiteral("pid"), k.pid);
    o.insert(QStringLiteral("start"), k.start.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("pakiet"), k.pakiet);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Kopia> odczytOpisu(const QByteArray& bajty)
{
    QJsonParseError e;
    const auto doc = QJsonDocument::fromJson(bajty, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QStringLiteral("id")), numer = o.value(QStringLiteral("numer")),
                     start = o.value(QStringLiteral("start")), pakiet = o.value(QStringLiteral("pakiet"));
    const auto pid = calkowita(o.value(QStringLiteral("pid")));
    if (!id.isString() || !numer.isString() || !start.isString() || !pakiet.isString() || !pid || *pid <= 0)
        return std::nullopt;
    Kopia k;
    k.id = id.toString();
    k.numer = numer.toString();
    k.pid = *pid;
    k.start = QDateTime::fromString(start.toString(), Qt::ISODateWithMs);
    if (!k.start.isValid())
        return std::nullopt;
    k.start = k.start.toUTC();
    k.pakiet = pakiet.toString();
    return k;
}

QList<Kopia> lista(const QString& id, int msNaKopie)
{
    const QString k = katalog();
    if (k.isEmpty())
        return {};
    QList<Kopia> wynik;
    const QStringList nazwy =
        QDir(k).entryList({u'*' + koncowkaOpisu}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& n : nazwy) {
        const QString plik = k + u'/' + n;
        const QString gniazdo = plik.chopped(koncowkaOpisu.size()) + koncowkaGniazda;
        if (!wlasny(plik, S_IFREG))
            continue;
        const auto bajty = przeczytaj(plik);
        auto opis = bajty ? odczytOpisu(*bajty) : std::nullopt;
        if (!opis)
            continue;   // half written or foreign: left alone
        opis->gniazdo = gniazdo;
        if (!id.isEmpty() && opis->id != id)
            continue;
        QLocalSocket s;
        switch (polacz(s, gniazdo, opis->pid, msNaKopie)) {
        case Polaczenie::gotowe:
            s.abort();
            wynik << *opis;
            break;
        case Polaczenie::zajete:
            wynik << *opis;
            break;
        case Polaczenie::nieSlucha:
            // That copy has ended without removing its entry.
            if (wlasny(gniazdo, S_IFSOCK))
                ::unlink(QFile::encodeName(gniazdo).constData());
            ::unlink(QFile::encodeName(plik).constData());
            break;
        case Polaczenie::obce:
            break;
        }
    }
    std::stable_sort(wynik.begin(), wynik.end(), [](const Kopia& a, const Kopia& b) { return a.start < b.start; });
    return wynik;
}

namespace {

// Sends one message to a copy and waits for the one line of its answer: the
// answer's object when the copy took the message ("ok": true).
std::optional<QJsonObject> rozmowa(const Kopia& kopia, const Wiadomosc& w, int ms)
{
    QLocalSocket s;
    if (polacz(s, kopia.gniazdo, kopia.pid, ms) != Polaczenie::gotowe)
        return std::nullopt;
    const QByteArray l = linia(w);
    if (s.write(l) != l.size() || !s.waitForBytesWritten(ms)) {
        s.abort();
        return std::nullopt;
    }
    QByteArray odpowiedz;
    while (!odpowiedz.contains('\n')) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(ms))
            break;
        odpowiedz += s.read(najwiecejBajtow);
        if (odpowiedz.size() > najwiecejBajtow)
            break;
    }
    s.abort();
    const qsizetype nl = odpowiedz.indexOf('\n');
    if (nl < 0)
        return std::nullopt;
    const auto doc = QJsonDocument::fromJson(odpowiedz.left(nl));
    if (!doc.isObject() || doc.object().value(QStringLiteral("ok")) != QJsonValue(true))
        return std::nullopt;
    return doc.object();
}

} // namespace

bool wyslij(const Kopia& kopia, const Wiadomosc& w, int ms)
{
    return rozmowa(kopia, w, ms).has_value();
}

std::optional<QString> zapytaj(const Kopia& kopia, const QStringList& pliki, int ms)
{
    const auto odpowiedz = rozmowa(kopia, Wiadomosc::zapytaj(pliki), ms);
    if (!odpowiedz)
        return std::nullopt;
    const QJsonValue tekst = odpowiedz->value(QStringLiteral("tekst"));
    return tekst.isString() ? tekst.toString() : QString();
}

Kopia opisBiezacej()
{
    Kopia k;
    if (const auto info = Pakiet::info()) {
        const QVariant id = info->value(QStringLiteral("CFBundleIdentifier"));
        const QVariant numer = info->value(QStringLiteral("CFBundleVersion"));
        if (id.typeId() == QMetaType::QString)
            k.id = id.toString();
        if (numer.typeId() == QMetaType::QString)
            k.numer = numer.toString();
    }
    k.pakiet = Pakiet::sciezka();
    k.pid = ::getpid();
    k.start = QDateTime::currentDateTimeUtc();
    return k;
}

Rejestracja::Rejestracja(QObject* rodzic) : QObject(rodzic) {}

Rejestracja::~Rejestracja()
{
    usun();
}

bool Rejestracja::zarejestruj(const Kopia& opis)
{
    if (serwer)
        return false;
    const QString k = katalog();
    if (k.isEmpty())
        return false;
    auto* s = new QLocalServer(this);
    s->setSocketOptions(QLocalServer::UserAccessOption);
    QString baza;
    for (int proba = 0; proba < 8; ++proba) {
        baza = k + QStringLiteral("/k-%1-%2").arg(::getpid()).arg(QRandomGenerator::system()->generate(), 8, 16,
                                                                    QLatin1Char('0'));
        if (istnieje(baza + koncowkaGniazda) || istnieje(baza + koncowkaOpisu))
            continue;
        if (s->listen(baza + koncowkaGniazda))
            break;
        baza.clear();
    }
    if (baza.isEmpty()) {
        delete s;
        return false;
    }
    Kopia o = opis;
    o.pid = ::getpid();
    o.gniazdo = baza + koncowkaGniazda;
    if (!o.start.isValid())
        o.start = QDateTime::currentDateTimeUtc();
    o.start = o.start.toUTC();
    // Listening comes first, so a description never names a socket that is not there.
    if (!Pliki::zapiszAtomowo(baza + koncowkaOpisu, zapisOpisu(o))) {
        s->close();
        delete s;
        return false;
    }
    serwer = s;
    opis_ = o;
    plikOpisu = baza + koncowkaOpisu;
    connect(serwer, &QLocalServer::newConnection, this, &Rejestracja::polaczenie);
    return true;
}

void Rejestracja::polaczenie()
{
    while (serwer && serwer->hasPendingConnections()) {
        QLocalSocket* s = serwer->nextPendingConnection();
        const auto r = rozmowca(s->socketDescriptor());
        if (!r || r->uid != ::geteuid()) {
            s->abort();
            s->deleteLater();
            continue;
        }
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { odczyt(s); });
        if (s->bytesAvailable() > 0)
            odczyt(s);
    }
}

void Rejestracja::odczyt(QLocalSocket* s)
{
    QPointer<Rejestracja> ja(this);
    while (s->canReadLine()) {
        QByteArray l = s->readLine(najwiecejBajtow + 1);
        if (!l.endsWith('\n')) {
            s->abort();
            return;
        }
        l.chop(1);
        auto w = wiadomosc(l);
        if (w && w->rodzaj == Wiadomosc::Rodzaj::zapytaj) {
            // The question is answered with what became of it.
            QJsonObject o{{QStringLiteral("ok"), bool(pytanie)}};
            if (pytanie)
                o.insert(QStringLiteral("tekst"), pytanie(w->linki));
            s->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
            s->flush();
            if (!ja)
                return;
            continue;
        }
        s->write(w ? QByteArrayLiteral("{\"ok\":true}\n") : QByteArrayLiteral("{\"ok\":false}\n"));
        s->flush();
        if (!w)
            continue;
        // Answered first: a copy told to end may be gone before it could reply.
        emit odebrana(*w);
        if (!ja)
            return;
        switch (w->rodzaj) {
        case Wiadomosc::Rodzaj::zakoncz:
            emit zakoncz();
            break;
        case Wiadomosc::Rodzaj::aktywuj:
            emit aktywuj();
            break;
        case Wiadomosc::Rodzaj::otworz:
            emit otworz(w->linki);
            break;
        case Wiadomosc::Rodzaj::zapytaj:
            break;
        }
        if (!ja)
            return;
    }
    if (s->bytesAvailable() > najwiecejBajtow)
        s->abort();
}

void Rejestracja::usun()
{
    if (!serwer)
        return;
    // The description goes first, so no listing finds it without its socket.
    if (!plikOpisu.isEmpty())
        ::unlink(QFile::encodeName(plikOpisu).constData());
    serwer->close();
    delete serwer;
    serwer = nullptr;
    if (wlasny(opis_.gniazdo, S_IFSOCK))
        ::unlink(QFile::encodeName(opis_.gniazdo).constData());
    plikOpisu.clear();
}

} // namespace platforma::Kopie
