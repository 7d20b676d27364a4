#include "Silnik.h"

#include <platforma/Pakiet.h>

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QJsonParseError>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>

namespace Silnik {

namespace {

// Every run blocks one thread for its whole length.
QThreadPool* pula()
{
    static QThreadPool* const p = pulaWlasna(256);
    return p;
}

bool ciagla(unsigned char c) { return (c & 0xC0) == 0x80; }

bool poprawneUtf8(QByteArrayView b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        qsizetype dl;
        char32_t kod, min;
        if (c >= 0xC2 && c <= 0xDF) {
            dl = 2; kod = c & 0x1F; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            dl = 3; kod = c & 0x0F; min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            dl = 4; kod = c & 0x07; min = 0x10000;
        } else {
            return false;
        }
        if (n - i < dl)
            return false;
        for (qsizetype k = 1; k < dl; ++k) {
            if (!ciagla(p[i + k]))
                return false;
            kod = (kod << 6) | (p[i + k] & 0x3F);
        }
        if (kod < min || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF))
            return false;
        i += dl;
    }
    return true;
}

struct Licznik {
    QMutex zamek;
    int n = 0;
};

Licznik& licznik()
{
    static Licznik* const l = new Licznik;   // kept for the life of the process
    return *l;
}

} // namespace

bool przerwaLinii(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case u'\v': case u'\f':
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringView przytnijPoziomo(QStringView s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t'))
        ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t'))
        --b;
    return s.sliced(a, b - a);
}

QThreadPool* pulaWlasna(int watki)
{
    auto* q = new QThreadPool;
    q->setMaxThreadCount(watki);
    q->setExpiryTimeout(30000);
    return q;
}

std::optional<QString> utf8(QByteArrayView bajty)
{
    if (!poprawneUtf8(bajty))
        return std::nullopt;
    return QString::fromUtf8(bajty);
}

QStringList linie(QStringView tekst)
{
    QStringList wynik;
    qsizetype od = 0;
    for (qsizetype i = 0; i <= tekst.size(); ++i) {
        if (i == tekst.size() || przerwaLinii(tekst[i])) {
            if (i > od)
                wynik << tekst.mid(od, i - od).toString();
            od = i + 1;
        }
    }
    return wynik;
}

// ---- Zadanie

void Zadanie::ustaw(std::shared_ptr<platforma::Proces> p)
{
    bool juzAnulowano;
    {
        QMutexLocker l(&zamek);
        proces = p;
        juzAnulowano = anulowano_;
    }
    // A token cancelled before its process started: the user asked for the
    // run to stop, so it does not run to its end.
    if (juzAnulowano && p)
        p->zakoncz();
}

void Zadanie::anuluj()
{
    std::shared_ptr<platforma::Proces> p;
    {
        QMutexLocker l(&zamek);
        anulowano_ = true;
        p = proces;
    }
    if (p)
        p->zakoncz();   // does nothing once the process has ended
}

bool Zadanie::anulowano() const
{
    QMutexLocker l(&zamek);
    return anulowano_;
}

// ---- Bufor

void Bufor::dodaj(QByteArrayView bajty)
{
    QMutexLocker l(&zamek);
    dane_.append(bajty);
}

QString Bufor::tekst() const
{
    QMutexLocker l(&zamek);
    return utf8(dane_).value_or(QString());
}

QByteArray Bufor::dane() const
{
    QMutexLocker l(&zamek);
    return dane_;
}

// ---- Liniowiec

QStringList Liniowiec::dodaj(QByteArrayView bajty)
{
    QStringList wynik;
    QMutexLocker l(&zamek);
    dane.append(bajty);
    qsizetype od = 0;
    for (;;) {
        const qsizetype lf = dane.indexOf('\n', od);
        if (lf < 0)
            break;
        const QByteArrayView linia(dane.constData() + od, lf - od);
        if (!linia.isEmpty())
            if (auto t = utf8(linia); t && !t->isEmpty())
                wynik << *t;
        od = lf + 1;
    }
    if (od > 0)
        dane.remove(0, od);
    return wynik;
}

std::optional<QString> Liniowiec::reszta()
{
    QMutexLocker l(&zamek);
    const QByteArray b = std::exchange(dane, QByteArray());
    auto t = utf8(b);
    if (!t || t->isEmpty())
        return std::nullopt;
    return t;
}

// ---- Trwajace

namespace Trwajace {

void zmien(int zmiana)
{
    auto& l = licznik();
    QMutexLocker z(&l.zamek);
    const long long n = static_cast<long long>(l.n) + zmiana;
    l.n = static_cast<int>(std::clamp<long long>(n, 0, INT_MAX));
}

int ile()
{
    auto& l = licznik();
    QMutexLocker z(&l.zamek);
    return l.n;
}

} // namespace Trwajace

// ---- the runner

std::optional<QString> skrypt(const QString& nazwa)
{
    const QString zasoby = platforma::Pakiet::zasoby();
    if (zasoby.isEmpty())
        return std::nullopt;
    const qsizetype kropka = nazwa.lastIndexOf(u'.');
    const QString baza = kropka < 0 ? nazwa : nazwa.left(kropka);
    const QString rozszerzenie = kropka < 0 ? QString() : nazwa.mid(kropka + 1);
    if (baza.isEmpty())
        return std::nullopt;
    const QString plik = zasoby + u'/' + baza + (rozszerzenie.isEmpty() ? QString() : u'.' + rozszerzenie);
    const QFileInfo fi(plik);
    if (!fi.exists())
        return std::nullopt;
    return fi.absoluteFilePath();
}

QStringList srodowisko()
{
    auto s = QProcessEnvironment::systemEnvironment();
    s.insert(QStringLiteral("PATH"),
             QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin"));
    s.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    return s.toStringList();
}

Wynik wykonaj(const QString& sciezka, const QStringList& argumenty, double limit,
              std::shared_ptr<Zadanie> zadanie, Odbiorca postep, Odbiorca linia)
{
    Bufor bledy, wyjscie;
    Liniowiec liniowiec;
    const bool trybLinii = bool(linia);

    platforma::Proces::Ustawienia u;
    u.program = python;
    u.argumenty = QStringList{QStringLiteral("-B"), sciezka} + argumenty;
    u.srodowisko = srodowisko();
    u.limit = limit;
    u.zbieraj = false;
    // Each error-output chunk on its own: split into lines and handed on while
    // the script runs; what comes after its exit is only kept.
    u.bledy = [&](const QByteArray& kawalek, bool poWyjsciu) {
        bledy.dodaj(kawalek);
        if (!postep || poWyjsciu)
            return;
        if (const auto t = utf8(kawalek))
            for (const auto& l : linie(*t))
                postep(l);
    };
    u.wyjscie = [&](const QByteArray& kawalek, bool) {
        wyjscie.dodaj(kawalek);
        if (trybLinii)
            for (const auto& l : liniowiec.dodaj(kawalek))
                linia(l);
    };

    auto proces = std::make_shared<platforma::Proces>(std::move(u));
    if (const auto blad = proces->uruchom())
        throw Blad::start(*blad);
    if (zadanie)
        zadanie->ustaw(proces);
    const auto w = proces->czekaj();

    Wynik wynik;
    wynik.kod = w.kod;
    if (trybLinii) {
        if (const auto r = liniowiec.reszta())
            linia(*r);
        wynik.stdout = wyjscie.tekst().toUtf8();
    } else {
        wynik.stdout = wyjscie.dane();
    }
    wynik.stderr = bledy.tekst();
    return wynik;
}

QFuture<Wynik> praca(const QString& sciezka, const QStringList& argumenty, double limit,
                     std::shared_ptr<Zadanie> zadanie, Odbiorca postep, Odbiorca linia)
{
    return QtConcurrent::run(pula(), [=]() { return wykonaj(sciezka, argumenty, limit, zadanie, postep, linia); });
}

QCoro::Task<Wynik> uruchom(QString nazwa, QStringList argumenty, double limit,
                           std::shared_ptr<Zadanie> zadanie, Odbiorca postep, Odbiorca linia)
{
    const auto sciezka = skrypt(nazwa);
    if (!sciezka)
        throw Blad::brakSkryptu(nazwa);
    Trwajace::zmien(+1);
    struct Odlicz {
        ~Odlicz() { Trwajace::zmien(-1); }
    } odlicz;
    co_return co_await praca(*sciezka, argumenty, limit, std::move(zadanie), std::move(postep),
                             std::move(linia));
}

QJsonDocument json(const Wynik& wynik)
{
    QJsonParseError e;
    const auto doc = QJsonDocument::fromJson(wynik.stdout, &e);
    if (e.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray()))
        return doc;
    const QStringList l = linie(wynik.stderr);
    throw Blad::json(l.isEmpty() ? QStringLiteral("kod ") + QString::number(wynik.kod) : l.first());
}

} // namespace Silnik
