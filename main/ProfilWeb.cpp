#include "ProfilWeb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace ProfilWeb {
namespace {

Q_LOGGING_CATEGORY(dziennik, "reduz.profil")

// ---- The engine's cookie database, read through the system's SQLite library.

struct Sqlite {
    using Otworz = int (*)(const char*, void**, int, const char*);
    using Przygotuj = int (*)(void*, const char*, int, void**, const char**);
    using Krok = int (*)(void*);
    using Blob = const void* (*)(void*, int);
    using Bajty = int (*)(void*, int);
    using Liczba = qint64 (*)(void*, int);
    using Zamknij = int (*)(void*);
    using Czekaj = int (*)(void*, int);

    static constexpr int tylkoOdczyt = 0x00000001;   // SQLITE_OPEN_READONLY
    static constexpr int wiersz = 100;               // SQLITE_ROW

    QLibrary biblioteka{QStringLiteral("sqlite3"), 0};
    Otworz otworz = nullptr;
    Przygotuj przygotuj = nullptr;
    Krok krok = nullptr;
    Blob blob = nullptr;
    Bajty bajty = nullptr;
    Liczba liczba = nullptr;
    Zamknij zakoncz = nullptr;
    Zamknij zamknij = nullptr;
    Czekaj czekaj = nullptr;

    bool wczytaj()
    {
        if (!biblioteka.load())
            return false;
        otworz = reinterpret_cast<Otworz>(biblioteka.resolve("sqlite3_open_v2"));
        przygotuj = reinterpret_cast<Przygotuj>(biblioteka.resolve("sqlite3_prepare_v2"));
        krok = reinterpret_cast<Krok>(biblioteka.resolve("sqlite3_step"));
        blob = reinterpret_cast<Blob>(biblioteka.resolve("sqlite3_column_blob"));
        bajty = reinterpret_cast<Bajty>(biblioteka.resolve("sqlite3_column_bytes"));
        liczba = reinterpret_cast<Liczba>(biblioteka.resolve("sqlite3_column_int64"));
        zakoncz = reinterpret_cast<Zamknij>(biblioteka.resolve("sqlite3_finalize"));
        zamknij = reinterpret_cast<Zamknij>(biblioteka.resolve("sqlite3_close"));
        czekaj = reinterpret_cast<Czekaj>(biblioteka.resolve("sqlite3_busy_timeout"));
        return otworz && przygotuj && krok && blob && bajty && liczba && zakoncz && zamknij && czekaj;
    }

    QByteArray kolumna(void* zdanie, int i) const
    {
        const void* dane = blob(zdanie, i);
        const int n = bajty(zdanie, i);
        return dane && n > 0 ? QByteArray(static_cast<const char*>(dane), n) : QByteArray();
    }
};

// Microseconds from 1601-01-01 (the engine's epoch) to 1970-01-01.
constexpr qint64 przesuniecieEpoki = 11644473600LL * 1000000LL;

// The engine's cookie database in the profile's folder (worker thread: it
// looks at the disk).
QString plikBazy(const QString& folder)
{
    const QString wSieci = folder + QStringLiteral("/Network/Cookies");
    return QFileInfo::exists(wSieci) ? wSieci : folder + QStringLiteral("/Cookies");
}

void naWatkuGlownym()
{
    Q_ASSERT(QCoreApplication::instance());
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

bool utworzony = false;

QWebEngineProfile* utworz()
{
    naWatkuGlownym();
    utworzony = true;
    // Parented to the application object: released before the engine shuts
    // down, so that cookies set shortly before quitting are written out.
    auto* profil = new QWebEngineProfile(nazwa, QCoreApplication::instance());
    profil->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);

    Lustro& l = lustro();
    QWebEngineCookieStore* sklep = profil->cookieStore();
    QObject::connect(sklep, &QWebEngineCookieStore::cookieAdded, &l, &Lustro::przyjmijDodane);
    QObject::connect(sklep, &QWebEngineCookieStore::cookieRemoved, &l, &Lustro::przyjmijUsuniete);
    // The read waits up to its busy time-out while another copy holds the
    // database: off the main thread. Its result comes back to the mirror there.
    const QString folder = profil->persistentStoragePath();
    QPointer<QWebEngineProfile> p = profil;
    QtConcurrent::run([folder] { return zapisaneCiastka(plikBazy(folder), QDateTime::currentDateTimeUtc()); })
        .then(&l, [p](QList<QNetworkCookie> zapisane) {
            lustro().ustawPoczatek(std::move(zapisane));
            if (p)
                p->cookieStore()->loadAllCookies();
        });
    return profil;
}

} // namespace

QWebEngineProfile* wspolny()
{
    static QWebEngineProfile* const profil = utworz();
    return profil;
}

Lustro& lustro()
{
    static Lustro* const l = new Lustro;
    return *l;
}

QCoro::Task<void> gotowy()
{
    naWatkuGlownym();
    // A read asked for while the window is still being built does not start
    // the engine there and then: that would hold up the window's first
    // appearance, and the developer-tools check that starts with it, by the
    // engine's start. The profile comes from the event loop instead, or from
    // whatever makes it first.
    if (!utworzony)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    wspolny();
    Lustro& l = lustro();
    if (!l.gotowe())
        co_await qCoro(&l, &Lustro::wczytano);
}

bool Lustro::zawiera(const QNetworkCookie& ciastko) const
{
    for (const QNetworkCookie& c : ciastka_)
        if (c.hasSameIdentifier(ciastko))
            return true;
    return false;
}

void Lustro::dodaj(QList<QNetworkCookie>& lista, const QNetworkCookie& ciastko)
{
    for (QNetworkCookie& c : lista) {
        if (c.hasSameIdentifier(ciastko)) {
            c = ciastko;
            return;
        }
    }
    lista.append(ciastko);
}

void Lustro::usun(QList<QNetworkCookie>& lista, const QNetworkCookie& ciastko)
{
    lista.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(ciastko); });
}

void Lustro::przyjmijDodane(const QNetworkCookie& ciastko)
{
    if (!gotowe_) {
        zaleglosci_.append({true, ciastko});
        return;
    }
    dodaj(ciastka_, ciastko);
    emit dodano(ciastko);
    emit zmiana();
}

void Lustro::przyjmijUsuniete(const QNetworkCookie& ciastko)
{
    if (!gotowe_) {
        zaleglosci_.append({false, ciastko});
        return;
    }
    usun(ciastka_, ciastko);
    emit usunieto(ciastko);
    emit zmiana();
}

void Lustro::ustawPoczatek(QList<QNetworkCookie> ciastka)
{
    if (gotowe_)
        return;
    ciastka_ = std::move(ciastka);
    const QList<Zawiadomienie> zalegle = std::exchange(zaleglosci_, {});
    for (const Zawiadomienie& z : zalegle) {
        if (z.dodane)
            dodaj(ciastka_, z.ciastko);
        else
            usun(ciastka_, z.ciastko);
    }
    gotowe_ = true;
    for (const Zawiadomienie& z : zalegle) {
        if (z.dodane)
            emit dodano(z.ciastko);
        else
            emit usunieto(z.ciastko);
    }
    emit wczytano();
    emit zmiana();
}

QCoro::Task<QList<QNetworkCookie>> wszystkieCiastka()
{
    co_await gotowy();
    // Notices already posted to this thread reach the mirror first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return lustro().ciastka();
}

QCoro::Task<bool> usun(QNetworkCookie ciastko, std::chrono::milliseconds limit)
{
    co_await gotowy();
    QWebEngineProfile* profil = wspolny();
    Lustro& l = lustro();
    if (!l.zawiera(ciastko))
        co_return true;
    profil->cookieStore()->deleteCookie(ciastko);
    QDeadlineTimer termin(limit);
    while (l.zawiera(ciastko)) {
        const qint64 zostalo = termin.remainingTime();
        if (zostalo <= 0)
            break;
        co_await qCoro(&l, &Lustro::zmiana, std::chrono::milliseconds(zostalo));
    }
    if (!l.zawiera(ciastko))
        co_return true;
    qCWarning(dziennik) << "the store did not confirm deleting" << ciastko.name() << "@" << ciastko.domain();
    l.przyjmijUsuniete(ciastko);
    co_return false;
}

QList<QNetworkCookie> zapisaneCiastka(const QString& plik, const QDateTime& teraz)
{
    QList<QNetworkCookie> wynik;
    if (!QFileInfo(plik).isFile())
        return wynik;
    Sqlite s;
    if (!s.wczytaj()) {
        qCWarning(dziennik) << "no SQLite library: the cookies of earlier runs stay unknown";
        return wynik;
    }
    void* baza = nullptr;
    if (s.otworz(QFile::encodeName(plik).constData(), &baza, Sqlite::tylkoOdczyt, nullptr) != 0) {
        qCWarning(dziennik) << "the cookie database does not open";
        if (baza)
            s.zamknij(baza);
        return wynik;
    }
    s.czekaj(baza, 2000);
    void* zdanie = nullptr;
    const char* zapytanie =
        "SELECT host_key, name, value, path, expires_utc, is_secure, is_httponly, has_expires, "
        "length(encrypted_value) FROM cookies ORDER BY creation_utc";
    if (s.przygotuj(baza, zapytanie, -1, &zdanie, nullptr) != 0 || !zdanie) {
        qCWarning(dziennik) << "the cookie database does not read";
        s.zamknij(baza);
        return wynik;
    }
    const qint64 terazUs = teraz.toMSecsSinceEpoch() * 1000;
    while (s.krok(zdanie) == Sqlite::wiersz) {
        const qint64 wygasa = s.liczba(zdanie, 4);
        const bool maTermin = s.liczba(zdanie, 7) != 0;
        const QByteArray wartosc = s.kolumna(zdanie, 2);
        // Session cookies are not restored; an encrypted value cannot be read.
        if (!maTermin || (wartosc.isEmpty() && s.liczba(zdanie, 8) > 0))
            continue;
        if (wygasa <= przesuniecieEpoki || wygasa - przesuniecieEpoki <= terazUs)
            continue;
        QNetworkCookie c(s.kolumna(zdanie, 1), wartosc);
        c.setDomain(QString::fromUtf8(s.kolumna(zdanie, 0)));
        c.setPath(QString::fromUtf8(s.kolumna(zdanie, 3)));
        c.setExpirationDate(QDateTime::fromMSecsSinceEpoch((wygasa - przesuniecieEpoki) / 1000, Qt::UTC));
        c.setSecure(s.liczba(zdanie, 5) != 0);
        c.setHttpOnly(s.liczba(zdanie, 6) != 0);
        wynik.append(c);
    }
    s.zakoncz(zdanie);
    s.zamknij(baza);
    return wynik;
}

} // namespace ProfilWeb
