#include "Smak.h"

#include "Napisy.h"

#include <platforma/Jezyki.h>
#include <platforma/Pakiet.h>

#include <QDir>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {

// A required key: a non-empty string.
std::optional<QString> wymagany(const QVariantMap& d, const char* klucz)
{
    const auto it = d.constFind(QString::fromLatin1(klucz));
    if (it == d.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    QString s = it->toString();
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

bool sciezkaWzgledna(const QString& p)
{
    if (p.startsWith(u'/'))
        return false;
    const auto czesci = p.split(u'/', Qt::SkipEmptyParts);
    for (const auto& c : czesci)
        if (c == u"." || c == u"..")
            return false;
    return true;
}

// An optional colour key: absent, or a valid "#RRGGBB". Sets ok=false when malformed.
std::optional<Marka::Barwa> barwa(const QVariantMap& d, const char* klucz, bool& ok)
{
    const auto it = d.constFind(QString::fromLatin1(klucz));
    if (it == d.constEnd())
        return std::nullopt;
    if (it->typeId() == QMetaType::QString)
        if (auto b = Marka::Barwa::zHex(it->toString()))
            return b;
    ok = false;
    return std::nullopt;
}

QString dolacz(const QString& dom, const QString& wzgledna)
{
    QString wynik = QDir::cleanPath(dom);
    for (const auto& c : wzgledna.split(u'/', Qt::SkipEmptyParts))
        wynik += u'/' + c;
    return wynik;
}

const char* const komunikatNiekompletny =
    "REDUZSmak w Info.plist jest niekompletny albo ma zly typ pola — pakiet zbudowany bez walidacji manifestu";

} // namespace

std::optional<Smak> Smak::z(const QVariantMap& d)
{
    auto id = wymagany(d, "id");
    auto lore = wymagany(d, "lore");
    auto hw = wymagany(d, "host_wjazdu");
    auto hp = wymagany(d, "host_pobierania");
    auto kd = wymagany(d, "katalog_domowy");
    auto ks = wymagany(d, "katalog_stanu");
    auto sch = wymagany(d, "schemat_linku");
    if (!id || !lore || !hw || !hp || !kd || !ks || !sch)
        return std::nullopt;
    if (!sciezkaWzgledna(*kd))
        return std::nullopt;

    Smak s;
    s.id = *id;
    s.lore = *lore;
    s.hostWjazdu = *hw;
    s.hostPobierania = *hp;
    s.katalogDomowy = *kd;
    s.katalogStanu = *ks;
    s.schemat = *sch;

    if (const auto it = d.constFind(QStringLiteral("rod")); it != d.constEnd())
        s.rod = it->typeId() == QMetaType::QVariantMap ? Rod::formy(it->toMap()) : Rod::Formy{};

    if (const auto it = d.constFind(QStringLiteral("nazwa")); it != d.constEnd()) {
        if (it->typeId() != QMetaType::QString || it->toString().isEmpty())
            return std::nullopt;
        s.nazwa = it->toString();
    }

    bool ok = true;
    s.akcent = barwa(d, "akcent", ok);
    s.papier = barwa(d, "papier", ok);
    if (!ok)
        return std::nullopt;
    return s;
}

std::optional<Smak> Smak::zInfo(const std::optional<QVariantMap>& info)
{
    if (!info)
        return std::nullopt;
    const auto it = info->constFind(QStringLiteral("REDUZSmak"));
    if (it == info->constEnd() || it->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    auto s = z(it->toMap());
    if (!s) {
        // A build error, not something the running application can recover from.
        std::fprintf(stderr, "%s\n", komunikatNiekompletny);
        std::fflush(stderr);
        std::abort();
    }
    return s;
}

const std::optional<Smak>& Smak::biezacy()
{
    static const std::optional<Smak> s = zInfo(platforma::Pakiet::info());
    return s;
}

QUrl Smak::bramka(const std::optional<Smak>& s)
{
    return QUrl(QStringLiteral("https://") + (s ? s->hostWjazdu : domyslnyHostWjazdu) + u'/');
}

QString Smak::nazwaApki(const std::optional<Smak>& s)
{
    return s && s->nazwa ? *s->nazwa : QStringLiteral("Reduz");
}

QString Smak::katalogApki(const std::optional<Smak>& s)
{
    return s ? s->katalogDomowy : QStringLiteral("Reduz");
}

QString Smak::hostPobieraniaDla(const std::optional<Smak>& s)
{
    return s ? s->hostPobierania : domyslnyHostPobierania;
}

QString Smak::schematLinku(const std::optional<Smak>& s)
{
    return s ? s->schemat : QStringLiteral("x-fenk");
}

QString Smak::katalogInstalacji(const QString& dom, const std::optional<Smak>& s)
{
    return dolacz(dom, s ? s->katalogDomowy : QStringLiteral("Reduz"));
}

QString Smak::katalogStanuW(const QString& dom, const std::optional<Smak>& s)
{
    return dolacz(dom, s ? s->katalogStanu : QStringLiteral(".fenk"));
}

bool Smak::przepuszcza(const std::optional<QString>& lore, const std::optional<Smak>& s)
{
    if (!s)
        return true;
    return lore && *lore == s->lore;
}

std::optional<Marka::Barwa> Smak::akcentW(const Marka::Stan& stan, const std::optional<Smak>& s)
{
    if (stan.lore())
        return stan.akcent();
    if (auto b = stan.akcent())
        return b;
    return s ? s->akcent : std::nullopt;
}

std::optional<Marka::Barwa> Smak::papierW(const Marka::Stan& stan, const std::optional<Smak>& s)
{
    if (stan.lore())
        return stan.papier();
    if (auto b = stan.papier())
        return b;
    return s ? s->papier : std::nullopt;
}

const QUrl& BRAMKA()
{
    static const QUrl u = Smak::bramka(Smak::biezacy());
    return u;
}

bool polskiPierwszy(const QStringList& preferowane)
{
    const QString pierwszy = preferowane.isEmpty() ? QStringLiteral("en") : preferowane.first();
    return pierwszy.startsWith(QStringLiteral("pl"), Qt::CaseSensitive);
}

bool PL()
{
    static const bool pl = Napisy::jezyk() == u"pl";
    return pl;
}
