#include "Pliki.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

} // namespace platforma::Pliki
