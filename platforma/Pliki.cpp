#include "Pliki.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platforma::Pliki {

bool zapiszAtomowo(const QString& sciezka, const QByteArray& dane)
{
    const QFileInfo fi(sciezka);
    QByteArray wzor = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(wzor.data());   // mode 0600
    if (fd < 0)
        return false;
    bool dobrze = ::fchmod(fd, 0600) == 0;
    qsizetype zapisano = 0;
    while (dobrze && zapisano < dane.size()) {
        const ssize_t n = ::write(fd, dane.constData() + zapisano, static_cast<size_t>(dane.size() - zapisano));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            dobrze = false;
        else
            zapisano += n;
    }
    dobrze = dobrze && ::fsync(fd) == 0;
    dobrze = ::close(fd) == 0 && dobrze;
    if (dobrze && ::rename(wzor.constData(), QFile::encodeName(sciezka).constData()) == 0)
        return true;
    ::unlink(wzor.constData());
    return false;
}

std::optional<QByteArray> czytajDoKonca(int fd, qint64 najwiecej)
{
    QByteArray wynik;
    char bufor[16384];
    for (;;) {
        const ssize_t n = ::read(fd, bufor, sizeof bufor);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return wynik;
        wynik.append(bufor, n);
        // A file may grow while it is read.
        if (wynik.size() > najwiecej)
            return std::nullopt;
    }
}

Zamek::Zamek(const QString& plik, qint64 ms, qint64 krokMs)
{
    fd_ = ::open(QFile::encodeName(plik).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    QDeadlineTimer termin(ms);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            trzyma_ = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || termin.hasExpired())
            return;
        QThread::msleep(static_cast<unsigned long>(std::min(krokMs, std::max<qint64>(1, termin.remainingTime()))));
    }
}

Zamek::~Zamek()
{
    if (fd_ >= 0)
        ::close(fd_);   // releases the lock
}

} // namespace platforma::Pliki
