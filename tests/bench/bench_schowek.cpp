// Figures for saving a file clip: Sesja::zapiszPlik of a 25 MiB file into a
// clip folder beside `cp` of the same file into the same folder, in
// interleaved runs, with the minimum and the median of each and their ratio
// (goal: under 1.5; the save runs on the GUI thread). Prints; never fails on
// timing: exit status 0 once measured, 2 when something failed.
//
//   bench_bench_schowek [runs]
#include <SesjaSchowek.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int przebiegi = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const QString zrodlo = tmp.path() + QStringLiteral("/zrodlo.bin");
    {
        QFile f(zrodlo);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        QByteArray blok(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < 25; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(blok.data()), blok.size() / 4);
            f.write(blok);
        }
    }
    const QString katalog = tmp.path() + QStringLiteral("/schowek");
    const QString kopie = tmp.path() + QStringLiteral("/kopie");
    QDir().mkpath(kopie);

    std::vector<double> zapis, cp;
    for (int i = 0; i < przebiegi; ++i) {
        QElapsedTimer t;
        t.start();
        QString plik;
        try {
            plik = Sesja::zapiszPlik(zrodlo, 1, katalog, Sesja::znacznik(QDateTime::currentDateTime()));
        } catch (...) {
            std::fprintf(stderr, "zapiszPlik failed\n");
            return 2;
        }
        zapis.push_back(t.nsecsElapsed() / 1e6);
        QFile::remove(plik);

        const QString cel = kopie + QStringLiteral("/kopia.bin");
        t.restart();
        const int kod = QProcess::execute(QStringLiteral("cp"), {zrodlo, cel});
        cp.push_back(t.nsecsElapsed() / 1e6);
        if (kod != 0)
            return 2;
        QFile::remove(cel);
    }
    const double mz = *std::min_element(zapis.begin(), zapis.end()), mc = *std::min_element(cp.begin(), cp.end());
    const double dz = mediana(zapis), dc = mediana(cp);
    std::printf("zapiszPlik 25 MiB: min %.1f ms, median %.1f ms\n", mz, dz);
    std::printf("cp 25 MiB:         min %.1f ms, median %.1f ms\n", mc, dc);
    std::printf("ratio: min %.2f, median %.2f (goal: under 1.5, %s)\n", mz / mc, dz / dc,
                dz / dc < 1.5 ? "met" : "missed");
    return 0;
}
