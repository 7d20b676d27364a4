// Figures for the text lookup and the script runner. Prints; never fails on timing.
//   (a) L on a key with noun-form and argument placeholders, ns per call,
//       beside the plain way of doing the same in the same run: the table
//       look-up and a chain of QString::replace in the order L replaces
//       (the noun forms key by key, small before capitalised, the
//       application's name and folder, the arguments), with the ratio;
//   (b) a runner round trip of an empty script beside a bare
//       "/usr/bin/python3 -B <script>", alternating, with the ratio.
#include <Napisy.h>
#include <Silnik.h>
#include <Smak.h>
#include <platforma/Pakiet.h>
#include <pomoc/Czekaj.h>
#include <pomoc/Pomoc.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Zegar = std::chrono::steady_clock;

double ms(Zegar::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One round trip through the runner, from the call to the caller's
// resumption; the caller waits in an event loop that sleeps until then.
double przezSilnik()
{
    bool ok = false;
    const auto t0 = Zegar::now();
    try {
        ok = pomoc::czekaj(Silnik::uruchom(QStringLiteral("pusty.py"), {})).kod == 0;
    } catch (const Silnik::Blad&) {
    }
    const double wynik = ms(Zegar::now() - t0);
    if (!ok)
        std::fprintf(stderr, "runner: the run failed\n");
    return wynik;
}

// The plain way: the table's entry, then one QString::replace per placeholder.
struct Zamiana {
    QString wzor, na;
};

QList<Zamiana> zamianyRodu(const Rod::Formy& formy)
{
    QList<Zamiana> z;
    for (const QString& k : Rod::klucze()) {
        const auto it = formy.constFind(k);
        if (it == formy.constEnd())
            continue;
        QString duza = *it;
        duza[0] = duza[0].toUpper();
        z.append({u'{' + k + u'}', *it});
        z.append({QStringLiteral("{R") + k.mid(1) + u'}', duza});
    }
    z.append({QStringLiteral("{nazwa_apki}"), Smak::nazwaApki()});
    z.append({QStringLiteral("{katalog_apki}"), Smak::katalogApki()});
    return z;
}

QString wprost(const Napisy::Tabela& tabela, const QList<Zamiana>& zamiany, const QString& klucz, const QString& a0,
               int a1)
{
    const auto it = tabela.constFind(klucz);
    QString t = it == tabela.constEnd() ? klucz : *it;
    for (const Zamiana& z : zamiany)
        t.replace(z.wzor, z.na);
    t.replace(QStringLiteral("{0}"), a0);
    t.replace(QStringLiteral("{1}"), QString::number(a1));
    return t;
}

// The same interpreter and script started and waited for directly.
double bezposrednio(const QByteArray& skrypt)
{
    const QByteArray program = "/usr/bin/python3";
    QByteArray b = "-B", s = skrypt, p = program;
    char* argv[] = {p.data(), b.data(), s.data(), nullptr};
    const auto t0 = Zegar::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "bare: cannot start python3\n");
        return 0;
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return ms(Zegar::now() - t0);
}

struct Podsumowanie {
    double srednia, mediana;
};

Podsumowanie podsumuj(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()), v[v.size() / 2]};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("REDUZ_JEZYK", "pl");
    QCoreApplication app(argc, argv);

    QTemporaryDir tmp;
    const QString zasoby = tmp.path() + QStringLiteral("/B.app/Contents/Resources");
    const QByteArray tabela = R"({"bench.klucz": "{Rod_pl_lp_mian} {0} ma {1} {rod_pl_lm_dop} w {nazwa_apki}"})";
    if (!tmp.isValid() || !pomoc::zapisz(zasoby + QStringLiteral("/tresci/napisy.pl.json"), tabela)
        || !pomoc::zapisz(zasoby + QStringLiteral("/tresci/napisy.en.json"), tabela)
        || !QFile::copy(pomoc::dane() + QStringLiteral("/skrypty/pusty.py"), zasoby + QStringLiteral("/pusty.py"))) {
        std::fprintf(stderr, "cannot lay out the bundle\n");
        return 1;
    }
    platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/B.app"));

    // (a) L beside the table look-up with plain replacements
    {
        const QString klucz = QStringLiteral("bench.klucz");
        const QString ala = QStringLiteral("Ala");
        const QString przyklad = L(klucz, ala, 3);
        const Napisy::Tabela& tabela = Napisy::tabela();
        const QList<Zamiana> zamiany = zamianyRodu(Rod::formy(Rod::biezace()));
        if (wprost(tabela, zamiany, klucz, ala, 3) != przyklad) {
            std::fprintf(stderr, "the plain way gives \"%s\", L \"%s\"\n",
                         qPrintable(wprost(tabela, zamiany, klucz, ala, 3)), qPrintable(przyklad));
            return 1;
        }
        constexpr int n = 200000, rund = 7;
        qsizetype suma = 0;
        const auto przezL = [&] {
            const auto t0 = Zegar::now();
            for (int i = 0; i < n; ++i)
                suma += L(klucz, ala, i).size();
            return std::chrono::duration<double, std::nano>(Zegar::now() - t0).count() / n;
        };
        const auto plain = [&] {
            const auto t0 = Zegar::now();
            for (int i = 0; i < n; ++i)
                suma += wprost(tabela, zamiany, klucz, ala, i).size();
            return std::chrono::duration<double, std::nano>(Zegar::now() - t0).count() / n;
        };
        przezL();   // warm-up
        plain();
        std::vector<double> l, w;
        for (int r = 0; r < rund; ++r) {
            if (r % 2 == 0) {
                l.push_back(przezL());
                w.push_back(plain());
            } else {
                w.push_back(plain());
                l.push_back(przezL());
            }
        }
        const auto pl = podsumuj(l), pw = podsumuj(w);
        std::printf("L: \"%s\"\n", qPrintable(przyklad));
        std::printf("L: median %.0f ns per call (%d rounds of %d calls, checksum %lld)\n", pl.mediana, rund, n,
                    static_cast<long long>(suma));
        std::printf("table look-up and QString::replace chain: median %.0f ns per call\n", pw.mediana);
        std::printf("ratio L/plain: median %.3f (goal: at most 1.0)\n", pl.mediana / pw.mediana);
    }

    // (b) runner round trip beside the bare interpreter
    {
        const auto sciezka = Silnik::skrypt(QStringLiteral("pusty.py"));
        if (!sciezka) {
            std::fprintf(stderr, "pusty.py not found\n");
            return 1;
        }
        const QByteArray skrypt = QFile::encodeName(*sciezka);
        przezSilnik();   // warm-up: the pool's thread, the page cache
        bezposrednio(skrypt);
        constexpr int n = 30;
        std::vector<double> silnik, goly;
        for (int i = 0; i < n; ++i) {
            if (i % 2 == 0) {
                silnik.push_back(przezSilnik());
                goly.push_back(bezposrednio(skrypt));
            } else {
                goly.push_back(bezposrednio(skrypt));
                silnik.push_back(przezSilnik());
            }
        }
        const auto s = podsumuj(silnik), g = podsumuj(goly);
        std::printf("runner: mean %.2f ms, median %.2f ms (%d runs)\n", s.srednia, s.mediana, n);
        std::printf("bare python3 -B: mean %.2f ms, median %.2f ms (%d runs)\n", g.srednia, g.mediana, n);
        std::printf("ratio runner/bare: mean %.3f, median %.3f (goal: below 1.10)\n", s.srednia / g.srednia,
                    s.mediana / g.mediana);
    }
    return 0;
}
