// Figures for the progress panel. Prints; never fails on timing.
//   A fixture in the link script's place prints 20 000 "tekst" progress lines
//   and then its answer. (a) the streaming run with every event queued to a
//   shown progress panel, as the link intake does, measured to the answer and
//   to the last event shown; (b) the same output read by the plain run, with no
//   line callback. Alternating, five rounds each, medians and their ratio
//   (goal: under 1.5, so the panel does no re-layout per event).
#include <PanelPostepu.h>
#include <XFenk.h>
#include <platforma/Pakiet.h>
#include <pomoc/Czekaj.h>
#include <pomoc/Pomoc.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Zegar = std::chrono::steady_clock;

double ms(Zegar::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const int liczbaLinii = 20000;

const char* const skrypt = R"PY(import json, sys
w = sys.stdout
for i in range(20000):
    w.write(json.dumps({"postep": "tekst", "tekst": "linia %d tekstu, ktory pisze asystent\n" % i}) + "\n")
w.write(json.dumps({"wynik": "odpalono", "fenk": "a"}) + "\n")
)PY";

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString zasoby = tmp.path() + QStringLiteral("/X.app/Contents/Resources");
    QDir().mkpath(zasoby);
    if (!pomoc::zapisz(zasoby + QStringLiteral("/x_fenk.py"), skrypt)) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    platforma::Pakiet::ustawGlowny(tmp.path() + QStringLiteral("/X.app"));
    const QUrl link(QStringLiteral("x-fenk://sesja?fenk=a&kwit=o/r%231"));

    std::vector<double> zPanelem, doKonca, bezOdbiorcy, bezPanelu;
    for (int runda = 0; runda < 5; ++runda) {
        {
            PanelPostepu panel(QStringLiteral("o/r#1"));
            panel.pokaz();
            std::atomic<int> pokazane = 0;
            const auto t0 = Zegar::now();
            const XFenk::Odpowiedz o = pomoc::czekaj(XFenk::aplikacjaStrumien(link, [&panel, &pokazane](const XFenk::Postep& p) {
                QMetaObject::invokeMethod(
                    &panel,
                    [&panel, &pokazane, p] {
                        panel.przyjmij(p);
                        ++pokazane;
                    },
                    Qt::QueuedConnection);
            }));
            zPanelem.push_back(ms(Zegar::now() - t0));
            while (pokazane < liczbaLinii)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            doKonca.push_back(ms(Zegar::now() - t0));
            if (!o.odpalono() || panel.tekst()->blockCount() < liczbaLinii)
                std::fprintf(stderr, "streaming run: unexpected answer or text\n");
            panel.koniec(false);
        }
        {
            std::atomic<int> zdarzenia = 0;
            const auto t0 = Zegar::now();
            const XFenk::Odpowiedz o =
                pomoc::czekaj(XFenk::aplikacjaStrumien(link, [&zdarzenia](const XFenk::Postep&) { ++zdarzenia; }));
            bezPanelu.push_back(ms(Zegar::now() - t0));
            if (!o.odpalono() || zdarzenia != liczbaLinii)
                std::fprintf(stderr, "streaming run without the panel: unexpected answer or events\n");
        }
        {
            const auto t0 = Zegar::now();
            const XFenk::Odpowiedz o = pomoc::czekaj(XFenk::aplikacja(link));
            bezOdbiorcy.push_back(ms(Zegar::now() - t0));
            if (!o.odpalono())
                std::fprintf(stderr, "plain run: unexpected answer\n");
        }
    }
    const double a = mediana(zPanelem), b = mediana(bezOdbiorcy), c = mediana(doKonca), d = mediana(bezPanelu);
    std::printf("%d progress lines into the panel\n", liczbaLinii);
    std::printf("  streaming with the panel, to the answer:     %8.1f ms\n", a);
    std::printf("  streaming with the panel, to the last event: %8.1f ms\n", c);
    std::printf("  streaming, events counted only:              %8.1f ms\n", d);
    std::printf("  plain run without a line callback:           %8.1f ms\n", b);
    std::printf("  ratio (answer):      %.2f (goal: under 1.5)\n", a / b);
    std::printf("  ratio (last event):  %.2f\n", c / b);
    return 0;
}
