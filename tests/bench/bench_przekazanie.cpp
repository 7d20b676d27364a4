// A link handed to a running copy by a new process: the bundle's executable
// started with one link while this process is registered as the running copy,
// from its start to its exit (the copy hands the link over and ends), beside a
// bare Qt Widgets program (this executable with "--goly") that creates its
// QApplication on the same display and quits. Interleaved runs; prints best
// and median of each and the ratio of the medians (goal: under 1.5). Exit
// status 2 when a hand-over did not arrive or a run failed, else 0.
#include <pomoc/Pomoc.h>

#include <platforma/Kopie.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int przebiegi = 9;

// One run of a program to its exit, in ms; negative when it failed.
double przebieg(const QString& program, const QStringList& argumenty, const QProcessEnvironment& s)
{
    QProcess p;
    p.setProcessEnvironment(s);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop petla;
    QObject::connect(&p, &QProcess::finished, &petla, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &petla, &QEventLoop::quit);
    QTimer::singleShot(60000, &petla, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    p.start(program, argumenty);
    petla.exec();   // the registered copy answers from this loop
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

void wypisz(const char* nazwa, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%s: best %.1f ms, median %.1f ms\n", nazwa, v.front(), v[v.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--goly") == 0) {
        QApplication a(argc, argv);
        QTimer::singleShot(0, &a, &QCoreApplication::quit);
        return a.exec();
    }
    QApplication a(argc, argv);
    QTemporaryDir tmp;
    const QString dom = tmp.path() + QStringLiteral("/dom");
    const QString run = tmp.path() + QStringLiteral("/run");
    QDir().mkpath(dom);
    QDir().mkpath(run);
    ::chmod(QFile::encodeName(run).constData(), 0700);
    qputenv("HOME", QFile::encodeName(dom));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dom + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dom + QStringLiteral("/.local/share")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    const QString pakiet = pomoc::pakietZeSmakiem(tmp.path() + QStringLiteral("/Aplikacje"), {});
    if (pakiet.isEmpty()) {
        std::fprintf(stderr, "no bundle\n");
        return 2;
    }
    namespace K = platforma::Kopie;
    K::Kopia opis = K::opisBiezacej();
    opis.id = QStringLiteral("pl.reduz.Reduz");
    opis.numer = QStringLiteral("1");
    opis.pakiet = pakiet;
    opis.start = QDateTime::currentDateTimeUtc().addSecs(-60);
    K::Rejestracja r;
    if (!r.zarejestruj(opis)) {
        std::fprintf(stderr, "could not register\n");
        return 2;
    }
    int linki = 0;
    QObject::connect(&r, &K::Rejestracja::otworz, &r, [&linki](const QStringList& l) { linki += int(l.size()); });

    const QProcessEnvironment s = QProcessEnvironment::systemEnvironment();
    const QString reduz = pakiet + QStringLiteral("/Contents/MacOS/Reduz");
    const QString goly = QCoreApplication::applicationFilePath();
    std::vector<double> nasze, gole;
    // One of each first, uncounted: the page cache holds both programs.
    przebieg(reduz, {QStringLiteral("x-fenk://sesja?fenk=rozgrzewka")}, s);
    przebieg(goly, {QStringLiteral("--goly")}, s);
    linki = 0;
    for (int i = 0; i < przebiegi; ++i) {
        const double n = przebieg(reduz, {QStringLiteral("x-fenk://sesja?fenk=alfa&n=%1").arg(i)}, s);
        const double g = przebieg(goly, {QStringLiteral("--goly")}, s);
        if (n < 0 || g < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 2;
        }
        nasze.push_back(n);
        gole.push_back(g);
    }
    if (linki != przebiegi) {
        std::fprintf(stderr, "%d of %d links arrived\n", linki, przebiegi);
        return 2;
    }
    wypisz("hand-over of a link (new process, start to exit)", nasze);
    wypisz("bare Qt Widgets program (start to exit)", gole);
    std::sort(nasze.begin(), nasze.end());
    std::sort(gole.begin(), gole.end());
    std::printf("ratio of medians: %.2f (goal: under 1.5)\n", nasze[nasze.size() / 2] / gole[gole.size() / 2]);
    return 0;
}
