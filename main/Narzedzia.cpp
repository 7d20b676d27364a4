#include "Narzedzia.h"
#include "Model.h"
#include "Napisy.h"
#include "Silnik.h"

#include <platforma/Narzedzia.h>
#include <platforma/Proces.h>

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

namespace Narzedzia {
namespace {

using platforma::Narzedzie;

Uspij uspijTestowe;

QCoro::Task<void> uspij(std::chrono::milliseconds ile)
{
    if (uspijTestowe)
        co_await uspijTestowe(ile);
    else
        co_await QCoro::sleepFor(ile);
}

struct Proba {
    Narzedzie narzedzie;
    QStringList argumenty;
};

// The probes, in the order they run.
const QList<Proba>& proby()
{
    static const QList<Proba> p{
        {Narzedzie::xcodeSelect, {QStringLiteral("-p")}},
        {Narzedzie::git, {QStringLiteral("--version")}},
        {Narzedzie::python3, {QStringLiteral("-c"), QStringLiteral("import json")}},
    };
    return p;
}

QCoro::Task<void> petlaCzekania(QPointer<Model> model)
{
    for (int runda = 0;; ++runda) {
        co_await uspij(odstepCzekania);
        if (!model)
            co_return;
        // The user went on, started over, or another check found the tools.
        if (model->etap() != Etap::brakNarzedzi())
            break;
        const std::optional<Pomiar> pomiar = co_await QtConcurrent::run([] { return zmierzNarzedzia(); });
        if (!model)
            co_return;
        if (!pomiar) {
            przyjmijPomiarNarzedzi(*model, pomiar);
            break;
        }
        model->ustawNarzedziaPowod(pomiar->powod);
        model->ustawNarzedziaLicencja(pomiar->licencja);
        if (runda == rundyCzekania - 1)
            break;
    }
    model->czekamNaNarzedzia = false;
}

} // namespace

Wyjscie odpal(const QString& program, const QStringList& argumenty, std::chrono::milliseconds limit)
{
    return Silnik::Trwajace::wokol([&]() -> Wyjscie {
        platforma::Proces::Ustawienia u;
        u.program = program;
        u.argumenty = argumenty;
        u.polacz = true;
        u.limit = double(limit.count()) / 1000.0;
        QString blad;
        const std::optional<platforma::Proces::Wynik> w = platforma::Proces::wykonaj(std::move(u), &blad);
        if (!w) {
            qWarning("cannot start %s: %s", qPrintable(program), qPrintable(blad));
            return {-1, {}, false};
        }
        return {w->kod, Silnik::utf8(w->wyjscie).value_or(QString()), w->poLimicie};
    });
}

std::optional<Pomiar> zmierzNarzedzia(std::chrono::milliseconds limit)
{
    for (const Proba& p : proby()) {
        const Wyjscie w = odpal(platforma::Narzedzia::sciezka(p.narzedzie), p.argumenty, limit);
        if (w.kod == 0 && !w.poLimicie)
            continue;
        return Pomiar{platforma::Narzedzia::nazwa(p.narzedzie) + QStringLiteral(": ")
                          + Model::pierwszaLinia(w.wyjscie, w.kod),
                      w.wyjscie.toLower().contains(QStringLiteral("license"))};
    }
    return std::nullopt;
}

void sprawdzNarzedzia(Model& model)
{
    model.ustawEtap(Etap::narzedzia());
    QPointer<Model> m(&model);
    QtConcurrent::run([] { return zmierzNarzedzia(); }).then(&model, [m](const std::optional<Pomiar>& pomiar) {
        if (m)
            przyjmijPomiarNarzedzi(*m, pomiar);
    });
}

void przyjmijPomiarNarzedzi(Model& model, const std::optional<Pomiar>& pomiar)
{
    model.ustawNarzedziaPowod(pomiar ? pomiar->powod : QString());
    model.ustawNarzedziaLicencja(pomiar && pomiar->licencja);
    if (!pomiar)
        model.ustawNarzedziaKomunikat(QString());
    model.ustawEtap(pomiar ? Etap::brakNarzedzi() : Etap::logowanie());
}

void zainstalujNarzedzia(Model& model)
{
    model.ustawNarzedziaKomunikat(L(kluczProszeOInstalacje));
    QPointer<Model> m(&model);
    QtConcurrent::run([] {
        return odpal(platforma::Narzedzia::sciezka(Narzedzie::xcodeSelect), {QStringLiteral("--install")});
    }).then(&model, [m](const Wyjscie& w) {
        if (!m)
            return;
        if (w.kod == 0 && !w.poLimicie) {
            m->ustawNarzedziaKomunikat(L(kluczOknoOtwarte));
            czekajNaNarzedzia(*m);
        } else if (w.wyjscie.toLower().contains(QStringLiteral("already installed"))) {
            m->ustawNarzedziaKomunikat(L(kluczJuzZainstalowane));
        } else {
            m->ustawNarzedziaKomunikat(L(kluczInstalatorNieRuszyl) + Model::pierwszaLinia(w.wyjscie, w.kod));
        }
    });
}

void czekajNaNarzedzia(Model& model)
{
    if (model.czekamNaNarzedzia)
        return;
    model.czekamNaNarzedzia = true;
    petlaCzekania(QPointer<Model>(&model));
}

void ustawUspijDlaTestow(Uspij u)
{
    uspijTestowe = std::move(u);
}

} // namespace Narzedzia
