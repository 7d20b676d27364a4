// Launch to "sign-in page loaded": the application beside a minimal
// QWebEngineView that loads the same gate address through the same proxy,
// against the local stand-ins, in interleaved runs, each process with a fresh
// HOME of its own. Prints the minimum and the median of each and their ratios
// (goal: at most 1.05). Prints; never fails on timing: exit status 0 when the
// goal is met, 1 when not, 2 when something failed.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_logowanie_bench [runs]
//
// The application's moment is its sign-in log's first finished page on the
// access service's host; the bare view's is its first finished load there.
#include <pomoc/Pomoc.h>
#include <pomoc/Standin.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <unistd.h>

namespace {

const QString hostLogowania = QStringLiteral("access.reduz.test");
const QString adresBramy = QStringLiteral("https://brama.reduz.test/moje-fenki");
const QByteArray znacznik = "didFinish host=access.reduz.test";

// The bare view: the smallest program that shows the same page.
int golyWidok(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView widok;
    QObject::connect(&widok, &QWebEngineView::loadFinished, &widok, [&](bool ok) {
        if (ok && widok.url().host() == hostLogowania) {
            std::printf("%s\n", znacznik.constData());
            std::fflush(stdout);
        }
    });
    widok.resize(760, 620);
    widok.show();
    widok.load(QUrl(QString::fromLocal8Bit(argv[2])));
    return app.exec();
}

bool uruchomNarzedzie(const QString& program, const QStringList& argumenty)
{
    QProcess p;
    p.start(program, argumenty);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool kopiuj(const QString& z, const QString& do_)
{
    QDir().mkpath(do_);
    for (const QFileInfo& e : QDir(z).entryInfoList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(e.absoluteFilePath(), do_ + u'/' + e.fileName()))
            return false;
    return true;
}

class Pomiar {
public:
    Pomiar(QString folder, QString nss) : folder_(std::move(folder)), nss_(std::move(nss)) {}

    // Milliseconds from the launch to the marker line; negative on failure.
    double zmierz(const QString& program, const QStringList& argumenty)
    {
        const QString dom = folder_ + QStringLiteral("/dom-%1").arg(++numer_);
        const QString run = dom + QStringLiteral("/run");
        if (!kopiuj(nss_, dom + QStringLiteral("/.pki/nssdb")) || !QDir().mkpath(run))
            return -1;
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dom);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        for (const char* z : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "QT_LOGGING_RULES"})
            env.remove(QString::fromLatin1(z));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pl.reduz.Reduz.logowanie.info=true"));
        if (geteuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray wyjscie;
        QElapsedTimer t;
        t.start();
        p.start(program, argumenty);
        double wynik = -1;
        while (t.elapsed() < 60000) {
            if (!p.waitForReadyRead(1000)) {
                if (p.state() == QProcess::NotRunning)
                    break;
                continue;
            }
            wyjscie += p.readAll();
            if (wyjscie.contains(znacznik)) {
                wynik = double(t.nsecsElapsed()) / 1e6;
                break;
            }
        }
        p.kill();
        p.waitForFinished(10000);
        if (wynik < 0)
            std::fprintf(stderr, "%s: no sign-in page within the limit\n%s\n", qPrintable(program),
                         (wyjscie + p.readAll()).right(4000).constData());
        // Let the engine's helper processes of this run go before the next.
        QThread::msleep(500);
        return wynik;
    }

private:
    QString folder_;
    QString nss_;
    int numer_ = 0;
};

struct Wynik {
    double min = 0, mediana = 0;
};

Wynik podsumuj(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--goly") == 0)
        return golyWidok(argc, argv);

    QCoreApplication app(argc, argv);
    const int razy = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs a display: run under xvfb-run\n");
        return 2;
    }
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    pomoc::Standin standin(tmp.path() + QStringLiteral("/standin"));
    if (!standin.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(standin.blad()));
        return 2;
    }
    const QString pakiet = pomoc::pakietZeSmakiem(tmp.path() + QStringLiteral("/app"), pomoc::smakStandin());
    if (pakiet.isEmpty()) {
        std::fprintf(stderr, "the bundle with the stand-in flavour was not made\n");
        return 2;
    }
    const QString reduz = pakiet + QStringLiteral("/Contents/MacOS/Reduz");
    const QString nss = tmp.path() + QStringLiteral("/nss");
    QDir().mkpath(nss);
    if (!uruchomNarzedzie(QStringLiteral("certutil"), {QStringLiteral("-d"), QStringLiteral("sql:") + nss,
                                                       QStringLiteral("-N"), QStringLiteral("--empty-password")})
        || !uruchomNarzedzie(QStringLiteral("certutil"),
                             {QStringLiteral("-d"), QStringLiteral("sql:") + nss, QStringLiteral("-A"),
                              QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-n"),
                              QStringLiteral("standin"), QStringLiteral("-i"), standin.ca()})) {
        std::fprintf(stderr, "certutil failed\n");
        return 2;
    }

    Pomiar pomiar(tmp.path(), nss);
    const QString ja = QCoreApplication::applicationFilePath();
    const auto aplikacja = [&] { return pomiar.zmierz(reduz, {}); };
    const auto goly = [&] { return pomiar.zmierz(ja, {QStringLiteral("--goly"), adresBramy}); };

    // One round of each first, not counted: the files are in the page cache after it.
    if (aplikacja() < 0 || goly() < 0)
        return 2;
    std::vector<double> a, g;
    for (int i = 0; i < razy; ++i) {
        double x, y;
        if (i % 2 == 0) {
            x = aplikacja();
            y = goly();
        } else {
            y = goly();
            x = aplikacja();
        }
        if (x < 0 || y < 0)
            return 2;
        a.push_back(x);
        g.push_back(y);
    }
    const Wynik wa = podsumuj(a), wg = podsumuj(g);
    const double rMin = wa.min / wg.min, rMed = wa.mediana / wg.mediana;
    std::printf("sign-in page, launch to loaded, %d interleaved runs:\n", razy);
    std::printf("  Reduz           min %7.1f ms  median %7.1f ms\n", wa.min, wa.mediana);
    std::printf("  QWebEngineView  min %7.1f ms  median %7.1f ms\n", wg.min, wg.mediana);
    std::printf("  ratio           min %.3f  median %.3f  (goal: at most 1.05)\n", rMin, rMed);
    return rMin <= 1.05 && rMed <= 1.05 ? 0 : 1;
}
