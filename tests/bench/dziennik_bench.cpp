// Figures for the installer's log: GUI-thread CPU time of an installer log of
// 1,000, 8,000 and 32,000 lines streamed into the installer window (the state
// object and the window in the install stage with its log open, offscreen),
// beside a bare QPlainTextEdit that appends the same chunks, in the same run,
// with the ratio per size (goal: at most 1.5 at every size, not growing with
// the size). Prints; never fails on timing.
//
// The chunks reach the GUI thread as the installer run hands them over: from
// another thread, one queued call per chunk; once streamed on the fixed
// schedule of a chatty script (so the window's coalesced refreshes happen as
// they would), once all queued before the GUI thread looks. The time counted
// is the GUI thread's own CPU time from the first chunk until every chunk,
// every refresh and every repaint they caused has been processed.
#include <Model.h>
#include <Widok.h>
#include <Wyglad.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// What the script writes: a log of n lines, some long, some empty, some with
// trailing spaces, cut into chunks of one to six lines, a few of them ending
// inside a line, as a pipe hands them over.
std::vector<QString> kawalki(int n)
{
    QString log;
    quint32 x = 2463534242u;
    const auto los = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int i = 0; i < n; ++i) {
        switch (los() % 8) {
        case 0: log += u'\n'; break;
        case 1:
            log += QStringLiteral("  Kompiluję moduł %1 (%2 z %3) … %4\n")
                       .arg(i)
                       .arg(i % 97)
                       .arg(97)
                       .arg(QString(int(los() % 120), u'x'));
            break;
        case 2: log += QStringLiteral("Pobieram pakiet pakiet-%1.tar.gz  \n").arg(los() % 1000); break;
        default: log += QStringLiteral("[%1/%2] krok %3: gotowe\n").arg(i).arg(n).arg(los() % 50); break;
        }
    }
    std::vector<QString> wynik;
    qsizetype od = 0;
    while (od < log.size()) {
        qsizetype do_ = od;
        const int linii = 1 + int(los() % 6);
        for (int k = 0; k < linii && do_ < log.size(); ++k) {
            const qsizetype lf = log.indexOf(u'\n', do_);
            do_ = lf < 0 ? log.size() : lf + 1;
        }
        if (los() % 5 == 0 && do_ < log.size())
            do_ = std::min(log.size(), do_ + qsizetype(los() % 20));   // inside the next line
        wynik.push_back(log.mid(od, do_ - od));
        od = do_;
    }
    return wynik;
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// How the chunks arrive: streamed, one every 250 µs (a script writing about
// 16,000 lines a second), or all queued at once, as when the window was busy
// while the script wrote.
enum class Dostawa { strumien, naraz };
constexpr auto odstep = microseconds(250);

// Hands the chunks to `odbierz` on the GUI thread from a thread of its own
// and returns the GUI thread's CPU time in ms until everything they caused
// was processed.
double przesylaj(const std::vector<QString>& k, QObject* adresat, Dostawa dostawa,
                 const std::function<void(const QString&)>& odbierz)
{
    QEventLoop petla;
    const double t0 = cpuMs();
    std::thread nadawca([&] {
        const auto start = steady_clock::now();
        for (size_t i = 0; i < k.size(); ++i) {
            if (dostawa == Dostawa::strumien)
                std::this_thread::sleep_until(start + odstep * i);
            const QString kawalek = k[i];
            QMetaObject::invokeMethod(adresat, [&odbierz, kawalek] { odbierz(kawalek); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(adresat, [&petla] { petla.quit(); }, Qt::QueuedConnection);
    });
    if (dostawa == Dostawa::naraz)
        nadawca.join();   // everything is queued before the GUI thread looks
    petla.exec();
    if (nadawca.joinable())
        nadawca.join();
    // What the last chunks caused: refreshes due within a frame, repaints.
    QEventLoop reszta;
    QTimer::singleShot(100, &reszta, &QEventLoop::quit);
    reszta.exec();
    return cpuMs() - t0;
}

// Through the state object and the installer window.
double przezOkno(const std::vector<QString>& k, QString* log, QString* pokazany, Dostawa dostawa)
{
    Model m;
    m.wystartowal = true;   // showing the window starts no tools check
    m.ustawWybrany(Fenk{QStringLiteral("pralka"), QStringLiteral("Pralka"), {}, {}});
    m.ustawEtap(Etap::instalacja(QStringLiteral("Pralka")));
    Widok w(m);
    w.resize(900, 760);
    w.show();
    if (auto* szczegoly = w.findChild<QToolButton*>(QStringLiteral("widok.szczegoly")))
        szczegoly->setChecked(true);
    QApplication::processEvents();
    QObject adresat;
    const double ms = przesylaj(k, &adresat, dostawa, [&m](const QString& t) { m.dopiszLog(t); });
    *log = m.log();
    auto* d = w.findChild<Dziennik*>();
    *pokazany = d ? d->widok()->toPlainText() : QString();
    return ms;
}

// A bare text view that appends every chunk and keeps its end in view.
double gole(const std::vector<QString>& k, QString* pokazany, Dostawa dostawa)
{
    QPlainTextEdit e;
    e.setReadOnly(true);
    e.setFont(Wyglad::mono(11));
    e.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    e.resize(840, 220);
    e.show();
    QApplication::processEvents();
    QObject adresat;
    const double ms = przesylaj(k, &adresat, dostawa, [&e](const QString& t) {
        QTextCursor c(e.document());
        c.movePosition(QTextCursor::End);
        c.insertText(t);
        e.verticalScrollBar()->setValue(e.verticalScrollBar()->maximum());
    });
    *pokazany = e.toPlainText();
    return ms;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's note at every window shown is no figure.
    static const QtMessageHandler dalej = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType typ, const QMessageLogContext& k, const QString& tekst) {
        if (!tekst.contains(QLatin1String("propagateSizeHints")))
            dalej(typ, k, tekst);
    });
    QApplication app(argc, argv);

    for (const Dostawa dostawa : {Dostawa::strumien, Dostawa::naraz}) {
        const char* jak = dostawa == Dostawa::strumien ? "streamed" : "queued at once";
        for (const int n : {1000, 8000, 32000}) {
            const auto k = kawalki(n);
            QString calosc;
            for (const auto& c : k)
                calosc += c;
            const int razy = n >= 32000 ? 3 : 5;
            std::vector<double> okno, bare;
            bool zgodne = true;
            for (int i = 0; i < razy; ++i) {
                QString log, pokazany, pokazanyGoly;
                // Alternating which goes first, so neither always meets a warm cache.
                if (i % 2 == 0) {
                    okno.push_back(przezOkno(k, &log, &pokazany, dostawa));
                    bare.push_back(gole(k, &pokazanyGoly, dostawa));
                } else {
                    bare.push_back(gole(k, &pokazanyGoly, dostawa));
                    okno.push_back(przezOkno(k, &log, &pokazany, dostawa));
                }
                zgodne = zgodne && log == calosc && pokazany == pokazanyGoly;
            }
            const double o = mediana(okno), g = mediana(bare);
            std::printf("log %5d lines, %zu chunks %s: window %8.1f ms, bare QPlainTextEdit %8.1f ms GUI-thread "
                        "CPU (median of %d)%s\n",
                        n, k.size(), jak, o, g, razy, zgodne ? "" : "  MISMATCH: the window shows other text");
            std::printf("log %5d lines, %s: ratio window/bare %.2f (goal: at most 1.5)\n", n, jak, o / g);
        }
    }
    return 0;
}
