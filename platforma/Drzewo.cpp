#include "Drzewo.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace platforma::Drzewo {
namespace {

QMutex zamekAwarii;
Awaria awariaTestu;

// The error number the test form answers for the operation, 0 for none.
int awaria(const QString& z, const QString& do_)
{
    QMutexLocker l(&zamekAwarii);
    return awariaTestu ? awariaTestu(z, do_) : 0;
}

void ustawBlad(QString* blad, const QString& sciezka, int e)
{
    if (blad)
        *blad = sciezka + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e));
}

QList<QByteArray> nazwyW(int fd)
{
    QList<QByteArray> wynik;
    const int kopia = ::dup(fd);
    if (kopia < 0)
        return wynik;
    DIR* d = ::fdopendir(kopia);
    if (!d) {
        ::close(kopia);
        return wynik;
    }
    while (dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            wynik << n;
    }
    ::closedir(d);
    return wynik;
}

bool usunW(int katalog, const char* nazwa)
{
    struct stat st;
    if (::fstatat(katalog, nazwa, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(katalog, nazwa, 0) == 0 || errno == ENOENT;
    int fd = ::openat(katalog, nazwa, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && ::fchmodat(katalog, nazwa, 0700, 0) == 0)
        fd = ::openat(katalog, nazwa, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if ((st.st_mode & 0700) != 0700)
        ::fchmod(fd, (st.st_mode & 07777) | 0700);
    bool ok = true;
    for (const QByteArray& n : nazwyW(fd))
        ok = usunW(fd, n.constData()) && ok;
    ::close(fd);
    return ::unlinkat(katalog, nazwa, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool kopiujPlik(const QByteArray& z, const QByteArray& do_, mode_t tryb, QString* blad)
{
    const int we = ::open(z.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (we < 0) {
        ustawBlad(blad, QFile::decodeName(z), errno);
        return false;
    }
    const int wy = ::open(do_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (wy < 0) {
        ustawBlad(blad, QFile::decodeName(do_), errno);
        ::close(we);
        return false;
    }
    bool ok = true;
    for (;;) {
        const ssize_t n = ::copy_file_range(we, nullptr, wy, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // Fall back to plain reads and writes from where we are.
            char bufor[1 << 16];
            for (;;) {
                const ssize_t r = ::read(we, bufor, sizeof bufor);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0) {
                    ok = false;
                    ustawBlad(blad, QFile::decodeName(z), errno);
                }
                if (r <= 0)
                    break;
                for (ssize_t zapisane = 0; zapisane < r;) {
                    const ssize_t w = ::write(wy, bufor + zapisane, size_t(r - zapisane));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0) {
                        ok = false;
                        ustawBlad(blad, QFile::decodeName(do_), errno);
                        break;
                    }
                    zapisane += w;
                }
                if (!ok)
                    break;
            }
            break;
        }
        ok = false;
        ustawBlad(blad, QFile::decodeName(do_), errno);
        break;
    }
    if (ok && ::fchmod(wy, tryb & 07777) != 0) {
        ok = false;
        ustawBlad(blad, QFile::decodeName(do_), errno);
    }
    if (::close(wy) != 0 && ok) {
        ok = false;
        ustawBlad(blad, QFile::decodeName(do_), errno);
    }
    ::close(we);
    return ok;
}

bool kopiujW(const QByteArray& z, const QByteArray& do_, QString* blad)
{
    struct stat st;
    if (::lstat(z.constData(), &st) != 0) {
        ustawBlad(blad, QFile::decodeName(z), errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray cel(PATH_MAX + 1, '\0');
        const ssize_t n = ::readlink(z.constData(), cel.data(), size_t(cel.size()));
        if (n < 0 || n > PATH_MAX) {
            ustawBlad(blad, QFile::decodeName(z), n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        cel.truncate(n);
        if (::symlink(cel.constData(), do_.constData()) != 0) {
            ustawBlad(blad, QFile::decodeName(do_), errno);
            return false;
        }
        return true;
    }
    if (S_ISREG(st.st_mode))
        return kopiujPlik(z, do_, st.st_mode, blad);
    if (!S_ISDIR(st.st_mode)) {
        ustawBlad(blad, QFile::decodeName(z), ENOTSUP);
        return false;
    }
    if (::mkdir(do_.constData(), 0700) != 0) {
        ustawBlad(blad, QFile::decodeName(do_), errno);
        return false;
    }
    const int fd = ::open(z.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ustawBlad(blad, QFile::decodeName(z), errno);
        return false;
    }
    const QList<QByteArray> nazwy = nazwyW(fd);
    ::close(fd);
    for (const QByteArray& n : nazwy)
        if (!kopiujW(z + '/' + n, do_ + '/' + n, blad))
            return false;
    if (::chmod(do_.constData(), st.st_mode & 07777) != 0) {
        ustawBlad(blad, QFile::decodeName(do_), errno);
        return false;
    }
    return true;
}

} // namespace

bool usun(const QString& sciezka)
{
    if (sciezka.isEmpty())
        return false;
    return usunW(AT_FDCWD, QFile::encodeName(sciezka).constData());
}

bool kopiuj(const QString& z, const QString& do_, QString* blad)
{
    const QByteArray cel = QFile::encodeName(do_);
    struct stat st;
    if (::lstat(cel.constData(), &st) == 0) {
        ustawBlad(blad, do_, EEXIST);
        return false;
    }
    if (kopiujW(QFile::encodeName(z), cel, blad))
        return true;
    usun(do_);
    return false;
}

void ustawAwarie(Awaria a)
{
    QMutexLocker l(&zamekAwarii);
    awariaTestu = std::move(a);
}

bool zamien(const QString& a, const QString& b, QString* blad)
{
    if (const int e = awaria(a, b)) {
        ustawBlad(blad, b, e);
        return false;
    }
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                    RENAME_EXCHANGE)
        == 0)
        return true;
    ustawBlad(blad, b, errno);
    return false;
}

bool przenies(const QString& z, const QString& do_, QString* blad)
{
    if (const int e = awaria(z, do_)) {
        ustawBlad(blad, do_, e);
        return false;
    }
    if (::renameat2(AT_FDCWD, QFile::encodeName(z).constData(), AT_FDCWD, QFile::encodeName(do_).constData(),
                    RENAME_NOREPLACE)
        == 0)
        return true;
    ustawBlad(blad, do_, errno);
    return false;
}

bool tenSamSystem(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev;
}

} // namespace platforma::Drzewo
