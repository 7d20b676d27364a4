#include "XFenk.h"

#include "Silnik.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace XFenk {

namespace {
const QString skryptLinkow = QStringLiteral("x_fenk.py");

QString napis(const QJsonObject& o, const char* klucz, const QString& inaczej = {})
{
    const QJsonValue v = o.value(QLatin1String(klucz));
    return v.isString() ? v.toString() : inaczej;
}

bool tak(const QJsonObject& o, const char* klucz)
{
    const QJsonValue v = o.value(QLatin1String(klucz));
    return v.isBool() && v.toBool();
}

// One JSON object from the text, or none.
std::optional<QJsonObject> obiekt(const QByteArray& tekst)
{
    QJsonParseError blad;
    const QJsonDocument d = QJsonDocument::fromJson(tekst, &blad);
    if (blad.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    return d.object();
}

Odpowiedz nieUmiem(const QString& powod)
{
    return {QStringLiteral("blad"), QStringLiteral("nie-umiem"), powod, QString()};
}
} // namespace

std::optional<QString> kanoniczny(const QUrl& url, const std::optional<Smak>& smak)
{
    if (!url.isValid() || url.scheme().isEmpty()
        || url.scheme().toLower() != Smak::schematLinku(smak).toLower())
        return std::nullopt;
    QUrl u = url;
    u.setScheme(QStringLiteral("x-fenk"));
    if (!u.isValid())
        return std::nullopt;
    const QString tekst = u.toString(QUrl::FullyEncoded);
    if (tekst.isEmpty())
        return std::nullopt;
    return tekst;
}

std::optional<Odpowiedz> parsujOdpowiedz(const QByteArray& wyjscie)
{
    const auto tekst = Silnik::utf8(wyjscie);
    if (!tekst)
        return std::nullopt;
    const QStringList linie = Silnik::linie(*tekst);
    if (linie.isEmpty())
        return std::nullopt;
    const auto o = obiekt(linie.last().toUtf8());
    if (!o || !o->value(QStringLiteral("wynik")).isString())
        return std::nullopt;
    return Odpowiedz{napis(*o, "wynik"), napis(*o, "kod"), napis(*o, "powod"), napis(*o, "fenk")};
}

std::optional<Postep> parsujPostep(const QString& linia)
{
    const auto o = obiekt(linia.toUtf8());
    if (!o)
        return std::nullopt;
    const QJsonValue rodzaj = o->value(QStringLiteral("postep"));
    if (!rodzaj.isString())
        return std::nullopt;
    const QString r = rodzaj.toString();
    if (r == u"kwit")
        return Postep::kwit(napis(*o, "kwit"));
    if (r == u"tura")
        return Postep::tura();
    if (r == u"tekst")
        return Postep::tekst(napis(*o, "tekst"));
    if (r == u"otwieram") {
        const QJsonValue rada = o->value(QStringLiteral("rada"));
        if (napis(*o, "powod") == u"cli_wylogowane" && rada.isString())
            return Postep::otwieram(rada.toString());
        return Postep::otwieram();
    }
    return std::nullopt;
}

QString opisBledu(const Silnik::Blad& blad)
{
    QString nazwa;
    switch (blad.rodzaj()) {
    case Silnik::Blad::Rodzaj::brakSkryptu:
        nazwa = QStringLiteral("brakSkryptu");
        break;
    case Silnik::Blad::Rodzaj::start:
        nazwa = QStringLiteral("start");
        break;
    case Silnik::Blad::Rodzaj::json:
        nazwa = QStringLiteral("json");
        break;
    }
    return nazwa + QStringLiteral("(\"") + blad.tekst() + QStringLiteral("\")");
}

std::optional<QList<Cel>> parsujCele(const QByteArray& wyjscie)
{
    QJsonParseError blad;
    const QJsonDocument d = QJsonDocument::fromJson(wyjscie, &blad);
    if (blad.error != QJsonParseError::NoError || !d.isArray())
        return std::nullopt;
    const QJsonArray a = d.array();
    QList<Cel> wynik;
    for (const QJsonValue& v : a) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject o = v.toObject();
        const QJsonValue id = o.value(QStringLiteral("cel"));
        if (!id.isString())
            continue;
        Cel c;
        c.cel = id.toString();
        c.opis = napis(o, "opis", c.cel);
        c.dostepny = tak(o, "dostepny");
        c.powod = napis(o, "powod");
        c.dowiedziony = tak(o, "dowiedziony");
        c.wybrany = tak(o, "wybrany");
        c.ide = napis(o, "ide");
        wynik.append(std::move(c));
    }
    return wynik;
}

QCoro::Task<std::optional<QList<Cel>>> listaCele(double limit)
{
    Silnik::Wynik w;
    const QStringList argumenty{QStringLiteral("--lista-cele")};
    try {
        w = co_await Silnik::uruchom(skryptLinkow, argumenty, limit);
    } catch (...) {
        co_return std::nullopt;  // missing script or a failed launch: no list
    }
    co_return parsujCele(w.stdout);
}

namespace {

// One run of the link script: a launch that fails as "cannot", else the answer
// it printed, else what `bezOdpowiedzi` makes of a run that printed none.
QCoro::Task<Odpowiedz> rozkaz(QStringList argumenty, double limit, Odpowiedz (*bezOdpowiedzi)(const Silnik::Wynik&))
{
    Silnik::Wynik w;
    try {
        w = co_await Silnik::uruchom(skryptLinkow, argumenty, limit);
    } catch (const Silnik::Blad& b) {
        co_return nieUmiem(opisBledu(b));
    } catch (...) {
        co_return nieUmiem(QString());
    }
    if (auto o = parsujOdpowiedz(w.stdout))
        co_return *o;
    co_return bezOdpowiedzi(w);
}

} // namespace

QCoro::Task<Odpowiedz> aplikacja(QUrl url, double limit)
{
    const auto link = kanoniczny(url);
    if (!link)
        co_return odmowaSchematu;
    const QStringList argumenty{QStringLiteral("--aplikacja"), *link};
    const Odpowiedz o = co_await rozkaz(argumenty, limit, [](const Silnik::Wynik& w) { return nieUmiem(w.stderr); });
    co_return o;
}

QCoro::Task<Odpowiedz> aplikacjaStrumien(QUrl url, Odbiorca postep, double limit)
{
    const auto link = kanoniczny(url);
    if (!link)
        co_return odmowaSchematu;
    const QStringList argumenty{QStringLiteral("--aplikacja-strumien"), *link};
    Silnik::Odbiorca linia = [postep](const QString& l) {
        if (!postep)
            return;
        if (const auto p = parsujPostep(l))
            postep(*p);
    };
    Silnik::Wynik w;
    bool uruchomiono = true;
    try {
        w = co_await Silnik::uruchom(skryptLinkow, argumenty, limit, {}, {}, linia);
    } catch (...) {
        uruchomiono = false;
    }
    if (uruchomiono) {
        const auto o = parsujOdpowiedz(w.stdout);
        if (o && o->kod != u"zle_argumenty")
            co_return *o;
        // Neither refused arguments nor a silent failure: nothing to retry.
        if (!o && !(w.kod != 0 && w.stdout.isEmpty()))
            co_return nieUmiem(w.stderr);
    }
    // Not launched, or a script without the streaming form: the plain run.
    const Odpowiedz zwykla = co_await aplikacja(url, limit);
    co_return zwykla;
}

QCoro::Task<Odpowiedz> ustawCel(QString cel, double limit)
{
    const QStringList argumenty{QStringLiteral("--ustaw-cel"), cel};
    const Odpowiedz o = co_await rozkaz(argumenty, limit, [](const Silnik::Wynik& w) {
        return Odpowiedz{w.kod == 0 ? QStringLiteral("ustawiono") : QStringLiteral("blad"), QString(), w.stderr,
                         QString()};
    });
    co_return o;
}

} // namespace XFenk
