#include "SesjaSchowek.h"

#include "Smak.h"

#include <platforma/Foldery.h>

#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sesja {
namespace {

// How many fresh tags a save tries when the name is taken.
constexpr int probyNazwy = 8;

class Deskryptor {
public:
    explicit Deskryptor(int fd) : fd_(fd) {}
    ~Deskryptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Deskryptor(const Deskryptor&) = delete;
    Deskryptor& operator=(const Deskryptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void bladSystemu(int kod)
{
    throw BladSystemu(std::strerror(kod));
}

// Creates the folder and its missing parents, each with mode 0700.
void utworzKatalog(const QString& katalog)
{
    const QByteArray sciezka = QFile::encodeName(QFileInfo(katalog).absoluteFilePath());
    for (qsizetype i = 1; i <= sciezka.size(); ++i) {
        if (i < sciezka.size() && sciezka[i] != '/')
            continue;
        const QByteArray czesc = sciezka.left(i);
        if (::mkdir(czesc.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        // Parents that exist but cannot be created again (read-only roots)
        // are fine when they are folders.
        struct stat st {};
        if (::stat(czesc.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        bladSystemu(errno);
    }
}

// The clip folder may only be a real folder of this user that nobody else
// can write into.
bool katalogBezpieczny(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

const QRegularExpression& wzorzecZnacznika()
{
    static const QRegularExpression w(QStringLiteral("^\\d{8}-\\d{6}-[0-9a-f]{4}"));
    return w;
}

// The name with a fresh random part of its tag; empty when the name does not
// begin with a tag.
QString innaNazwa(const QString& nazwa)
{
    if (!wzorzecZnacznika().match(nazwa).hasMatch())
        return {};
    const auto los = quint16(QRandomGenerator::global()->bounded(0x10000));
    return nazwa.left(16) + QStringLiteral("%1").arg(los, 4, 16, QLatin1Char('0')) + nazwa.mid(20);
}

bool zapiszWszystko(int fd, const QByteArray& bajty)
{
    const char* p = bajty.constData();
    qsizetype zostalo = bajty.size();
    while (zostalo > 0) {
        const ssize_t n = ::write(fd, p, size_t(zostalo));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        zostalo -= n;
    }
    return true;
}

// The common writer: the checks, the folder, then a file that did not exist.
QString zapisz(const QByteArray& bajty, const QString& nazwa, const QString& katalog)
{
    if (bajty.isEmpty())
        throw BladSchowka::pusty;
    if (bajty.size() > maksRozmiarPliku)
        throw BladSchowka::zaDuzy;
    utworzKatalog(katalog);

    const QString folder = QFileInfo(katalog).absoluteFilePath();
    Deskryptor kat(::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (kat.fd() < 0 || ::fstat(kat.fd(), &st) != 0 || !katalogBezpieczny(st))
        throw BladSchowka::zapis;

    QString nazwaPliku = nazwa;
    for (int proba = 0; proba < probyNazwy; ++proba) {
        const QByteArray n = QFile::encodeName(nazwaPliku);
        const int fd = ::openat(kat.fd(), n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                nazwaPliku = innaNazwa(nazwa);
                if (nazwaPliku.isEmpty())
                    break;
                continue;
            }
            break;
        }
        Deskryptor plik(fd);
        if (::fchmod(fd, 0600) != 0 || !zapiszWszystko(fd, bajty)) {
            ::unlinkat(kat.fd(), n.constData(), 0);
            break;
        }
        return folder + QLatin1Char('/') + nazwaPliku;
    }
    throw BladSchowka::zapis;
}

} // namespace

bool przygotujKatalog(const QString& katalog)
{
    try {
        utworzKatalog(katalog);
    } catch (const BladSystemu&) {
        return false;
    }
    struct stat st {};
    return ::lstat(QFile::encodeName(QFileInfo(katalog).absoluteFilePath()).constData(), &st) == 0
        && katalogBezpieczny(st);
}

QString katalogSchowka(const QString& dom)
{
    return Smak::katalogStanuW(dom) + QStringLiteral("/schowek");
}

QString katalogSchowka()
{
    return katalogSchowka(platforma::Foldery::dom());
}

QString znacznik(const QDateTime& kiedy, const QTimeZone& strefa, quint16 los)
{
    static const QLocale posix(QLocale::English, QLocale::UnitedStates);
    return posix.toString(kiedy.toTimeZone(strefa), QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-')
        + QStringLiteral("%1").arg(los, 4, 16, QLatin1Char('0'));
}

QString znacznik(const QDateTime& kiedy)
{
    return znacznik(kiedy, QTimeZone::systemTimeZone(), quint16(QRandomGenerator::global()->bounded(0x10000)));
}

QString rozszerzenie(const QString& plik)
{
    const QString nazwa = QFileInfo(plik).fileName();
    const qsizetype kropka = nazwa.lastIndexOf(QLatin1Char('.'));
    if (kropka < 0)
        return QStringLiteral("bin");
    static const QRegularExpression wzorzec(QStringLiteral("\\A[a-z0-9]{1,8}\\z"));
    const QString r = nazwa.mid(kropka + 1).toLower();
    return wzorzec.match(r).hasMatch() ? r : QStringLiteral("bin");
}

QString zapiszTekst(const QString& tekst, const QString& katalog, const QString& ts)
{
    return zapisz(tekst.toUtf8(), ts + QStringLiteral(".md"), katalog);
}

QString zapiszTekst(const QString& tekst)
{
    return zapiszTekst(tekst, katalogSchowka(), znacznik(QDateTime::currentDateTime()));
}

QString zapiszObraz(const QByteArray& png, const QString& katalog, const QString& ts)
{
    return zapisz(png, ts + QStringLiteral(".png"), katalog);
}

QString zapiszObraz(const QByteArray& png)
{
    return zapiszObraz(png, katalogSchowka(), znacznik(QDateTime::currentDateTime()));
}

QString zapiszPlik(const QString& plik, int numer, const QString& katalog, const QString& ts)
{
    const QString roz = rozszerzenie(plik);
    // Without blocking: a FIFO with no writer would otherwise hold the open.
    Deskryptor zrodlo(::open(QFile::encodeName(plik).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (zrodlo.fd() < 0 || ::fstat(zrodlo.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        throw BladSchowka::zapis;
    if (st.st_size > maksRozmiarPliku)
        throw BladSchowka::zaDuzy;

    // At most one byte over the limit: a file that grew since is refused too.
    QByteArray bajty;
    bajty.resize(qsizetype(std::min<qint64>(st.st_size, maksRozmiarPliku) + 1));
    qsizetype przeczytane = 0;
    while (przeczytane < bajty.size()) {
        const ssize_t n = ::read(zrodlo.fd(), bajty.data() + przeczytane, size_t(bajty.size() - przeczytane));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw BladSchowka::zapis;
        }
        if (n == 0)
            break;
        przeczytane += n;
        if (przeczytane == bajty.size() && przeczytane <= maksRozmiarPliku)
            bajty.resize(std::min<qsizetype>(bajty.size() * 2, maksRozmiarPliku + 1));
    }
    if (przeczytane > maksRozmiarPliku)
        throw BladSchowka::zaDuzy;
    bajty.truncate(przeczytane);
    return zapisz(bajty, ts + QLatin1Char('-') + QString::number(numer) + QLatin1Char('.') + roz, katalog);
}

QString zapiszPlik(const QString& plik, int numer)
{
    return zapiszPlik(plik, numer, katalogSchowka(), znacznik(QDateTime::currentDateTime()));
}

} // namespace Sesja
