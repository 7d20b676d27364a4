// The SHA-256 of a file, like with like: Aktualizator::sha256 beside the same
// OpenSSL digest in this process reading the file the same way (the whole
// file mapped and hashed in one pass: one read of the file's whole size for
// both), on the same 256 MB file from the page cache, in interleaved runs; then
// `openssl dgst -sha256` on the same file as a second line, for scale (a
// process of its own, with its own read size, so no goal binds it).
// Prints one line per figure: best and median of each, and the ratios of
// speed (ours / baseline, goal: at least 0.95). Exit status 2 when a digest
// could not be taken or the digests differ, else 0.
#include <Aktualizator.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 rozmiar = qint64(256) << 20;
constexpr int przebiegi = 7;

// The baseline: OpenSSL's SHA-256 of the whole file mapped at once, one update.
QString evpCalosc(const QString& plik)
{
    const int fd = ::open(QFile::encodeName(plik).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return {};
    }
    void* m = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (m == MAP_FAILED)
        return {};
    ::madvise(m, size_t(st.st_size), MADV_SEQUENTIAL | MADV_WILLNEED);
    unsigned char skrot[EVP_MAX_MD_SIZE];
    unsigned int dl = 0;
    const bool ok = EVP_Digest(m, size_t(st.st_size), skrot, &dl, EVP_sha256(), nullptr) == 1;
    ::munmap(m, size_t(st.st_size));
    return ok ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(skrot), int(dl)).toHex()) : QString();
}

QString openssl(const QString& plik)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r"), plik});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0).trimmed();
}

double sekundy(const std::function<QString()>& f, QString* wynik)
{
    QElapsedTimer t;
    t.start();
    *wynik = f();
    return double(t.nsecsElapsed()) / 1e9;
}

struct Figury {
    double najlepszy = 0, mediana = 0;
};

Figury podsumuj(std::vector<double> czasy)
{
    std::sort(czasy.begin(), czasy.end());
    return {czasy.front(), czasy[czasy.size() / 2]};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString plik = tmp.path() + QStringLiteral("/dane.bin");
    {
        QFile f(plik);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        QByteArray kawalek(1 << 20, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (qsizetype i = 0; i < kawalek.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            kawalek[i] = char(x);
        }
        for (qint64 n = 0; n < rozmiar; n += kawalek.size())
            if (f.write(kawalek) != kawalek.size())
                return 2;
    }

    const std::function<QString()> nasz = [&] { return Aktualizator::sha256(plik).value_or(QString()); };
    const std::function<QString()> bazowy = [&] { return evpCalosc(plik); };
    const std::function<QString()> narzedzie = [&] { return openssl(plik); };

    // One untimed pass each, so that all of them read from the page cache.
    QString a = nasz(), b = bazowy(), c = narzedzie();
    if (a.isEmpty() || a != b || a != c) {
        std::fprintf(stderr, "failed: ours %s, baseline %s, openssl %s\n", qPrintable(a), qPrintable(b),
                     qPrintable(c));
        return 2;
    }
    std::vector<double> tNasz, tBazowy, tNarzedzie;
    for (int i = 0; i < przebiegi; ++i) {
        // Interleaved, the order turned every run, so that drift hits all alike.
        QString x, y, z;
        if (i % 2 == 0) {
            tNasz.push_back(sekundy(nasz, &x));
            tBazowy.push_back(sekundy(bazowy, &y));
        } else {
            tBazowy.push_back(sekundy(bazowy, &y));
            tNasz.push_back(sekundy(nasz, &x));
        }
        tNarzedzie.push_back(sekundy(narzedzie, &z));
        if (x != a || y != a || z != a) {
            std::fprintf(stderr, "failed: a digest changed between runs\n");
            return 2;
        }
    }
    const Figury n = podsumuj(tNasz), bz = podsumuj(tBazowy), o = podsumuj(tNarzedzie);
    const double mb = double(rozmiar) / double(1 << 20);
    std::printf("Aktualizator::sha256 (whole file mapped, one pass): best %.1f MB/s, median %.1f MB/s (%d runs)\n",
                mb / n.najlepszy, mb / n.mediana, przebiegi);
    std::printf("OpenSSL EVP in process (whole file mapped, one pass): best %.1f MB/s, median %.1f MB/s (%d runs)\n",
                mb / bz.najlepszy, mb / bz.mediana, przebiegi);
    std::printf("ratio ours/baseline: best %.3f, median %.3f (goal: at least 0.95)\n", bz.najlepszy / n.najlepszy,
                bz.mediana / n.mediana);
    std::printf("openssl dgst -sha256 (own process, own reads): best %.1f MB/s, median %.1f MB/s (%d runs)\n",
                mb / o.najlepszy, mb / o.mediana, przebiegi);
    std::printf("ratio ours/openssl dgst: best %.3f, median %.3f (for scale)\n", o.najlepszy / n.najlepszy,
                o.mediana / n.mediana);
    return 0;
}
