#include "Fenk.h"

#include "Napisy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

bool Fenk::poprawneId(const QString& id)
{
    static const QRegularExpression wzor(wzorzecId);
    // "$" also matches before a final line feed: the match must cover the whole id.
    const auto m = wzor.match(id);
    return m.hasMatch() && m.capturedStart(0) == 0 && m.capturedLength(0) == id.size();
}

namespace {

// A required string: present and a JSON string.
bool wymagany(const QJsonObject& o, const QString& klucz, QString& cel, QString* powod)
{
    const auto it = o.constFind(klucz);
    if (it == o.constEnd()) {
        if (powod)
            *powod = L(QStringLiteral("reduz.key_is_missing"), klucz);
        return false;
    }
    if (!it->isString()) {
        if (powod)
            *powod = L(QStringLiteral("reduz.key_is_not_a_string"), klucz);
        return false;
    }
    cel = it->toString();
    return true;
}

// An optional string: absent or null gives none; any other non-string fails.
bool opcjonalny(const QJsonObject& o, const QString& klucz, std::optional<QString>& cel, QString* powod)
{
    const auto it = o.constFind(klucz);
    if (it == o.constEnd() || it->isNull()) {
        cel.reset();
        return true;
    }
    if (!it->isString()) {
        if (powod)
            *powod = L(QStringLiteral("reduz.key_is_neither_a_string_nor_null"), klucz);
        return false;
    }
    cel = it->toString();
    return true;
}

} // namespace

std::optional<Fenk> Fenk::zJson(const QJsonValue& v, QString* powod)
{
    if (!v.isObject()) {
        if (powod)
            *powod = L(QStringLiteral("reduz.unit_is_not_an_object"));
        return std::nullopt;
    }
    const QJsonObject o = v.toObject();
    Fenk f;
    if (!wymagany(o, QStringLiteral("fenk"), f.fenk, powod) || !wymagany(o, QStringLiteral("nazwa"), f.nazwa, powod)
        || !opcjonalny(o, QStringLiteral("sigil"), f.sigil, powod)
        || !opcjonalny(o, QStringLiteral("lore"), f.lore, powod))
        return std::nullopt;
    return f;
}

std::variant<QList<Fenk>, QString> Fenk::lista(const QByteArray& json)
{
    QJsonParseError blad;
    const QJsonDocument d = QJsonDocument::fromJson(json, &blad);
    // Qt's own parse error text is English only: the offset says where.
    if (blad.error != QJsonParseError::NoError)
        return L(QStringLiteral("reduz.the_list_is_not_valid_json"), qint64(blad.offset));
    if (!d.isArray())
        return L(QStringLiteral("reduz.the_list_is_not_an_array"));
    const QJsonArray a = d.array();
    QList<Fenk> wynik;
    wynik.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        QString powod;
        auto f = zJson(a.at(i), &powod);
        if (!f)
            return L(QStringLiteral("reduz.unit_does_not_decode"), qint64(i), powod);
        wynik.append(std::move(*f));
    }
    return wynik;
}

size_t qHash(const Fenk& f, size_t seed)
{
    QtPrivate::QHashCombine c;
    seed = c(seed, f.fenk);
    seed = c(seed, f.nazwa);
    seed = c(seed, f.sigil.has_value());
    seed = c(seed, f.sigil.value_or(QString()));
    seed = c(seed, f.lore.has_value());
    seed = c(seed, f.lore.value_or(QString()));
    return seed;
}

namespace Kroki {

const QList<Krok>& wszystkie()
{
    static const QList<Krok> k{Krok::narzedzia, Krok::logowanie, Krok::wybor, Krok::instalacja, Krok::gotowe};
    return k;
}

std::optional<Krok> zSurowej(int wartosc)
{
    if (wartosc < 0 || wartosc > 4)
        return std::nullopt;
    return static_cast<Krok>(wartosc);
}

std::optional<Krok> z(const Etap& etap)
{
    using R = Etap::Rodzaj;
    switch (etap.rodzaj) {
    case R::narzedzia:
    case R::brakNarzedzi:
        return Krok::narzedzia;
    case R::logowanie:
        return Krok::logowanie;
    case R::lista:
        return Krok::wybor;
    case R::wjazd:
    case R::instalacja:
        return Krok::instalacja;
    case R::gotowe:
        return Krok::gotowe;
    case R::blad:
        return std::nullopt;
    }
    return std::nullopt;
}

QString kluczTytulu(Krok k)
{
    switch (k) {
    case Krok::narzedzia:
        return QStringLiteral("reduz.tools");
    case Krok::logowanie:
        return QStringLiteral("reduz.sign_in");
    case Krok::wybor:
        return QStringLiteral("reduz.choose");
    case Krok::instalacja:
        return QStringLiteral("reduz.install");
    case Krok::gotowe:
        return QStringLiteral("reduz.ready");
    }
    return {};
}

QString tytul(Krok k)
{
    return L(kluczTytulu(k));
}

QString ikona(Krok k)
{
    switch (k) {
    case Krok::narzedzia:
        return QStringLiteral("wrench.and.screwdriver");
    case Krok::logowanie:
        return QStringLiteral("person.badge.key");
    case Krok::wybor:
        return QStringLiteral("square.grid.2x2");
    case Krok::instalacja:
        return QStringLiteral("arrow.down");
    case Krok::gotowe:
        return QStringLiteral("flag.checkered");
    }
    return {};
}

} // namespace Kroki
