#include "TwojeReduz.h"

#include "Czytnik.h"
#include "Liczby.h"
#include "Napisy.h"
#include "Potrzeby.h"
#include "Smak.h"

#include <platforma/Foldery.h>

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace TwojeReduz {
namespace {

const QString kreska = QStringLiteral(" \u2014 ");

QString domLub(const QString& dom)
{
    return dom.isEmpty() ? platforma::Foldery::dom() : dom;
}

} // namespace

bool Fenk::maBraki() const
{
    return !potrzeby.isEmpty()
        || std::any_of(wiersze.cbegin(), wiersze.cend(), [](const Wiersz& w) { return w.pomiar == Pomiar::brak; });
}

bool Fenk::maNieUmiem() const
{
    return std::any_of(wiersze.cbegin(), wiersze.cend(),
                       [](const Wiersz& w) { return w.pomiar == Pomiar::nieUmiem; });
}

const QString& nieUmiemEtykieta()
{
    static const QString etykieta = L(QStringLiteral("twojefenkimodel.cant_measure"));
    return etykieta;
}

QString nie(const QString& powod)
{
    return nieUmiemEtykieta() + kreska + powod;
}

QString commity(qint64 n)
{
    return LN(QStringLiteral("twojefenkimodel.commitow"), n);
}

QString kb(qint64 bajty)
{
    return Liczby::staloprzecinkowo(static_cast<double>(bajty) / 1024.0, 1) + QStringLiteral(" kB");
}

QStringList pliki(const QString& dom)
{
    const QString stan = Smak::katalogStanuW(domLub(dom), Smak::biezacy());
    return {stan + QStringLiteral("/bastion/stan.json"), stan + QStringLiteral("/stan.json")};
}

Wynik wczytaj(const QString& dom)
{
    const QStringList kandydaci = pliki(dom);
    for (const QString& p : kandydaci) {
        if (!QFileInfo::exists(p))
            continue;
        // The page reads on the GUI thread: a FIFO, a device or an endless
        // file here must not hold it, so only a bounded regular file is read.
        const auto bajty = Potrzeby::czytajStan(p);
        if (!bajty)
            return Niedostepny{L(QStringLiteral("twojefenkimodel.the_file_cannot_be_read")), p};
        return parsuj(*bajty, p);
    }
    return BrakPliku{kandydaci};
}

Wynik parsuj(const QByteArray& bajty, const QString& sciezka)
{
    const auto obiekt = Czytnik::obiektZ(bajty);
    if (!obiekt)
        return Niedostepny{L(QStringLiteral("twojefenkimodel.the_file_is_not_valid")), sciezka};
    const auto reduz = Czytnik::obiekty(*obiekt, u"reduz");
    if (!reduz)
        return Niedostepny{L(QStringLiteral("twojefenkimodel.the_file_has_no_list")), sciezka};
    const QList<QJsonObject> potrzeby = Czytnik::obiekty(*obiekt, u"potrzeby").value_or(QList<QJsonObject>{});
    Raport r;
    for (const QJsonObject& e : *reduz) {
        if (auto f = fenk(e, potrzeby))
            r.reduz << std::move(*f);
    }
    QCollator porownanie;
    porownanie.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(r.reduz.begin(), r.reduz.end(),
                     [&](const Fenk& a, const Fenk& b) { return porownanie.compare(a.id, b.id) < 0; });
    r.zmierzono = Czytnik::tekst(*obiekt, u"zmierzono");
    r.sciezka = sciezka;
    return r;
}

std::optional<Fenk> fenk(const QJsonValue& element, const QList<QJsonObject>& potrzeby)
{
    const auto o = Czytnik::obiekt(element);
    if (!o)
        return std::nullopt;
    const auto id = Czytnik::tekst(*o, u"fenk");
    if (!id || id->isEmpty())
        return std::nullopt;

    const QJsonObject powody = Czytnik::obiekt(*o, u"nie_umiem").value_or(QJsonObject{});
    const QString domyslny = L(QStringLiteral("twojefenkimodel.the_cycle_did_not_report"));
    const auto powod = [&](QStringView klucz) {
        const auto t = Czytnik::tekst(powody, klucz);
        return t && !t->isEmpty() ? *t : domyslny;
    };

    Fenk f;
    f.id = *id;
    f.wiersze << harness(Czytnik::pole(*o, u"harness"), powod(u"harness"))
              << bramy(Czytnik::pole(*o, u"bramy_sesji"), powod(u"bramy_sesji"))
              << galaz(Czytnik::pole(*o, u"galaz"), Czytnik::pole(*o, u"za_main"), powod(u"galaz"))
              << persona(Czytnik::pole(*o, u"persona"), powod(u"persona"));
    for (const QJsonObject& p : potrzeby) {
        const auto czyj = Czytnik::tekst(p, u"fenk");
        const auto opis = Czytnik::tekst(p, u"opis");
        if (!czyj || *czyj != *id || !opis || opis->isEmpty())
            continue;
        f.potrzeby << Potrzeba{*opis, Czytnik::logicznaLub(p, u"klik", false)};
    }
    const auto nazwa = Czytnik::tekst(*o, u"nazwa");
    f.nazwa = nazwa && !nazwa->isEmpty() ? *nazwa : *id;
    return f;
}

Wiersz harness(const QJsonValue& v, const QString& powod)
{
    Wiersz w{L(QStringLiteral("twojefenkimodel.works_with")), {}, Pomiar::nieUmiem};
    const auto t = Czytnik::tekst(v);
    if (!t || t->isEmpty()) {
        w.tekst = nie(powod);
        return w;
    }
    const QString male = t->toLower();
    if (male == QStringLiteral("claude")) {
        w.tekst = QStringLiteral("Claude");
        w.pomiar = Pomiar::ok;
    } else if (male == QStringLiteral("codex")) {
        w.tekst = QStringLiteral("Codex");
        w.pomiar = Pomiar::ok;
    } else {
        w.tekst = nie(L(QStringLiteral("twojefenkimodel.unknown_tool"), male));
    }
    return w;
}

Wiersz bramy(const QJsonValue& v, const QString& powod)
{
    Wiersz w{L(QStringLiteral("twojefenkimodel.session_gates")), {}, Pomiar::nieUmiem};
    const auto lista = Czytnik::obiekty(v);
    if (!lista) {
        w.tekst = nie(powod);
        return w;
    }
    if (lista->isEmpty()) {
        w.tekst = L(QStringLiteral("twojefenkimodel.none_declared"));
        w.pomiar = Pomiar::ok;
        return w;
    }
    QStringList brakujace, nieznane;
    for (const QJsonObject& b : *lista) {
        const QString nazwa = Czytnik::tekstLub(b, u"nazwa", QStringLiteral("?"));
        QString stan;
        if (const auto s = Czytnik::tekst(b, u"stan"))
            stan = s->toLower();
        else if (const auto ok = Czytnik::logiczna(b, u"ok"))
            stan = *ok ? QStringLiteral("ok") : QStringLiteral("brak");
        if (stan == QStringLiteral("ok"))
            continue;
        (stan == QStringLiteral("brak") ? brakujace : nieznane) << nazwa;
    }
    const QString przecinek = QStringLiteral(", ");
    if (!brakujace.isEmpty()) {
        w.tekst = L(QStringLiteral("twojefenkimodel.missing")) + brakujace.join(przecinek);
        if (!nieznane.isEmpty())
            w.tekst += QStringLiteral("; ") + nie(nieznane.join(przecinek));
        w.pomiar = Pomiar::brak;
    } else if (!nieznane.isEmpty()) {
        w.tekst = nie(nieznane.join(przecinek));
    } else {
        w.tekst = L(QStringLiteral("twojefenkimodel.all_pass"), lista->size());
        w.pomiar = Pomiar::ok;
    }
    return w;
}

Wiersz galaz(const QJsonValue& v, const QJsonValue& zaMain, const QString& powod)
{
    Wiersz w{L(QStringLiteral("twojefenkimodel.working_branch")), {}, Pomiar::nieUmiem};
    const auto g = Czytnik::tekst(v);
    if (!g || g->isEmpty()) {
        w.tekst = nie(powod);
        return w;
    }
    const auto za = Czytnik::calkowita<qint64>(zaMain);
    if (za && *za > 0) {
        w.tekst = *g + kreska + L(QStringLiteral("twojefenkimodel.behind_main"), commity(*za));
        w.pomiar = Pomiar::brak;
    } else if (za && *za == 0) {
        w.tekst = *g + kreska + L(QStringLiteral("twojefenkimodel.up_to_date_with_main"));
        w.pomiar = Pomiar::ok;
    } else {
        w.tekst = *g + kreska + nie(L(QStringLiteral("twojefenkimodel.cannot_tell_how_far_behind")));
    }
    return w;
}

Wiersz persona(const QJsonValue& v, const QString& powod)
{
    Wiersz w{L(QStringLiteral("twojefenkimodel.persona_vs_codex_limit")), {}, Pomiar::nieUmiem};
    const auto o = Czytnik::obiekt(v);
    const auto bajty = o ? Czytnik::calkowita<qint64>(*o, u"bajty") : std::nullopt;
    if (!bajty) {
        w.tekst = nie(powod);
        return w;
    }
    const auto limit = Czytnik::calkowita<qint64>(*o, u"limit");
    if (!limit || *limit <= 0) {
        w.tekst = nie(L(QStringLiteral("twojefenkimodel.the_limit_is_not_known")));
    } else if (*limit < *bajty) {
        w.tekst = L(QStringLiteral("twojefenkimodel.of_over_by_codex_will"), kb(*bajty), kb(*limit),
                    kb(*bajty - *limit));
        w.pomiar = Pomiar::brak;
    } else {
        w.tekst = L(QStringLiteral("twojefenkimodel.of_fits"), kb(*bajty), kb(*limit));
        w.pomiar = Pomiar::ok;
    }
    return w;
}

QString podsumowanie(const Raport& raport)
{
    if (raport.reduz.isEmpty())
        return L(QStringLiteral("twojefenkimodel.the_file_lists_no_fenks"));
    const auto braki = std::count_if(raport.reduz.cbegin(), raport.reduz.cend(),
                                     [](const Fenk& f) { return f.maBraki(); });
    const auto nieUmiem = std::count_if(raport.reduz.cbegin(), raport.reduz.cend(),
                                        [](const Fenk& f) { return f.maNieUmiem(); });
    return L(QStringLiteral("twojefenkimodel.fenks_with_something_missing_not"), raport.reduz.size(),
             static_cast<qint64>(braki), static_cast<qint64>(nieUmiem));
}

} // namespace TwojeReduz
