#include "SesjaSchowek.h"

#include "Smak.h"

#include <platforma/Foldery.h>

#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>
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

// What fills a new clip file: nothing on success, else the error.
using Pisz = std::function<std::optional<BladSchowka>(int fd)>;

// The folder (made when missing, then checked), then a file that did not
// exist, filled by `pisz`; a failed fill removes it again.
QString utworzPlik(const QString& nazwa, const QString& katalog, const Pisz& pisz)
{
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
        std::optional<BladSchowka> blad;
        if (::fchmod(fd, 0600) != 0)
            blad = BladSchowka::zapis;
        else
            blad = pisz(fd);
        if (blad) {
            ::unlinkat(kat.fd(), n.constData(), 0);
            throw *blad;
        }
        return folder + QLatin1Char('/') + nazwaPliku;
    }
    throw BladSchowka::zapis;
}

// The common writer: the checks, then the file.
QString zapisz(const QByteArray& bajty, const QString& nazwa, const QString& katalog)
{
    if (bajty.isEmpty())
        throw BladSchowka::pusty;
    if (bajty.size() > maksRozmiarPliku)
        throw BladSchowka::zaDuzy;
    return utworzPlik(nazwa, katalog, [&bajty](int fd) -> std::optional<BladSchowka> {
        if (!zapiszWszystko(fd, bajty))
            return BladSchowka::zapis;
        return std::nullopt;
    });
}

// Copies at most `limit` bytes from one descriptor to the other, in the
// kernel where it can; the count copied, or -1 on a failure.
qint64 kopiuj(int z, int do_, qint64 limit)
{
    qint64 skopiowane = 0;
    bool wJadrze = true;
    std::vector<char> bufor;
    while (skopiowane < limit) {
        const size_t ile = size_t(std::min<qint64>(limit - skopiowane, 1 << 24));
        ssize_t n;
        if (wJadrze) {
            n = ::copy_file_range(z, nullptr, do_, nullptr, ile, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                wJadrze = false;
                continue;
            }
        } else {
            if (bufor.empty())
                bufor.resize(1 << 20);
            n = ::read(z, bufor.data(), std::min(ile, bufor.size()));
            if (n > 0 && !zapiszWszystko(do_, QByteArray::fromRawData(bufor.data(), n)))
                return -1;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        skopiowane += n;
    }
    return skopiowane;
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

    const QString nazwa = ts + QLatin1Char('-') + QString::number(numer) + QLatin1Char('.') + roz;
    // A file that says it has bytes is copied straight into the clip file, at
    // most one byte over the limit: one that grew since is refused too.
    if (st.st_size > 0) {
        return utworzPlik(nazwa, katalog, [&zrodlo](int fd) -> std::optional<BladSchowka> {
            const qint64 n = kopiuj(zrodlo.fd(), fd, maksRozmiarPliku + 1);
            if (n < 0)
                return BladSchowka::zapis;
            if (n == 0)
                return BladSchowka::pusty;
            if (n > maksRozmiarPliku)
                return BladSchowka::zaDuzy;
            return std::nullopt;
        });
    }
    // One that says it is empty may still have something to read (files of
    // the kernel's own): read it first, so that an empty one leaves nothing.
    QByteArray bajty;
    bajty.resize(1 << 16);
    qsizetype przeczytane = 0;
    for (;;) {
        if (przeczytane == bajty.size()) {
            if (przeczytane > maksRozmiarPliku)
                break;
            bajty.resize(std::min<qsizetype>(bajty.size() * 2, maksRozmiarPliku + 1));
        }
        const ssize_t n = ::read(zrodlo.fd(), bajty.data() + przeczytane, size_t(bajty.size() - przeczytane));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw BladSchowka::zapis;
        }
        if (n == 0)
            break;
        przeczytane += n;
    }
    if (przeczytane > maksRozmiarPliku)
        throw BladSchowka::zaDuzy;
    bajty.truncate(przeczytane);
    return zapisz(bajty, nazwa, katalog);
}

QString zapiszPlik(const QString& plik, int numer)
{
    return zapiszPlik(plik, numer, katalogSchowka(), znacznik(QDateTime::currentDateTime()));
}

} // namespace Sesja
