#include "Potrzeby.h"

#include <platforma/Pliki.h>

#include "Czytnik.h"
#include "Napisy.h"
#include "Smak.h"

#include <platforma/Foldery.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Potrzeby {
namespace {

const QString kluczOdcisku = QStringLiteral("odcisk_potrzeb");

} // namespace

QString plikStanu(const QString& dom)
{
    const QString stan = Smak::katalogStanuW(dom.isEmpty() ? platforma::Foldery::dom() : dom, Smak::biezacy());
    const QString wBastionie = stan + QStringLiteral("/bastion/stan.json");
    const QString wprost = stan + QStringLiteral("/stan.json");
    if (QFileInfo::exists(wBastionie))
        return wBastionie;
    if (QFileInfo::exists(wprost))
        return wprost;
    return wBastionie;
}

QString plikZamka(const QString& plikStanu)
{
    return plikStanu + QStringLiteral(".lock");
}

QList<Pozycja> parsuj(const QJsonObject& stan)
{
    QList<Pozycja> wynik;
    const auto lista = Czytnik::obiekty(stan, u"potrzeby");
    if (!lista)
        return wynik;
    for (const QJsonObject& e : *lista) {
        const auto opis = Czytnik::tekst(e, u"opis");
        if (!opis || opis->isEmpty())
            continue;
        wynik << Pozycja{Czytnik::tekstLub(e, u"fenk"), *opis, Czytnik::logicznaLub(e, u"klik", false)};
    }
    return wynik;
}

quint64 fnv1a64(const QByteArray& bajty)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char c : bajty) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

QString odcisk(const QList<Pozycja>& lista)
{
    if (lista.isEmpty())
        return {};
    struct Linia {
        QByteArray klucz;   // canonically normalised: its UTF-8 bytes order as the code points do
        QByteArray bajty;   // as given
    };
    QList<Linia> linie;
    linie.reserve(lista.size());
    const QChar us(0x1F);
    for (const Pozycja& p : lista) {
        const QString l = p.fenk + us + p.opis + us + (p.klik ? u'1' : u'0');
        linie << Linia{l.normalized(QString::NormalizationForm_C).toUtf8(), l.toUtf8()};
    }
    // Canonically equal lines that differ in their bytes are ordered by the
    // bytes, so no order of the list changes the result.
    std::sort(linie.begin(), linie.end(), [](const Linia& a, const Linia& b) {
        return a.klucz != b.klucz ? a.klucz < b.klucz : a.bajty < b.bajty;
    });
    QByteArray calosc;
    for (qsizetype i = 0; i < linie.size(); ++i) {
        if (i)
            calosc += '\n';
        calosc += linie[i].bajty;
    }
    return QString::asprintf("%016llx", static_cast<unsigned long long>(fnv1a64(calosc)));
}

std::optional<Powiadomienie> tresc(const QList<Pozycja>& lista)
{
    if (lista.isEmpty())
        return std::nullopt;
    const Pozycja& pierwsza = lista.first();
    const qsizetype n = lista.size();
    Powiadomienie p;
    p.tytul = (pierwsza.fenk.isEmpty() ? Smak::nazwaApki(Smak::biezacy()) : pierwsza.fenk) + QStringLiteral(": ")
        + LN(QStringLiteral("silniki.potrzeb"), n);
    p.tresc = pierwsza.opis;
    if (n > 1)
        p.tresc += QStringLiteral(" (+") + QString::number(n - 1) + u')';
    const bool klik = std::any_of(lista.cbegin(), lista.cend(), [](const Pozycja& x) { return x.klik; });
    p.tresc += QStringLiteral(" \u2014 ")
        + L(klik ? QStringLiteral("silniki.you_need_to_click") : QStringLiteral("silniki.nothing_to_click"));
    return p;
}

Decyzja decyzja(const QList<Pozycja>& lista, const std::optional<QString>& zapisanyOdcisk)
{
    Decyzja d;
    d.odcisk = odcisk(lista);
    if (!(zapisanyOdcisk && *zapisanyOdcisk == d.odcisk))
        d.powiadom = tresc(lista);
    return d;
}

std::optional<QByteArray> czytajStan(const QString& plik)
{
    if (plik.isEmpty())
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(plik).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > najwiecejBajtowStanu) {
        ::close(fd);
        return std::nullopt;
    }
    auto wynik = platforma::Pliki::czytajDoKonca(fd, najwiecejBajtowStanu);
    ::close(fd);
    return wynik;
}

std::optional<Powiadomienie> sprawdz(const QString& plik, double limit)
{
    const QString sciezka = plik.isEmpty() ? plikStanu() : plik;
    if (!QFileInfo::exists(sciezka))
        return std::nullopt;
    // Read, decide and write under the lock the cycle script takes for its
    // own rewrite, so neither puts back a file the other has replaced.
    const platforma::Pliki::Zamek zamek(plikZamka(sciezka), static_cast<qint64>(std::max(0.0, limit) * 1000), 50);
    if (!zamek.trzymany())
        return std::nullopt;

    const auto bajty = czytajStan(sciezka);
    if (!bajty)
        return std::nullopt;
    auto obiekt = Czytnik::obiektZ(*bajty);
    if (!obiekt)
        return std::nullopt;

    const auto zapisany = Czytnik::tekst(*obiekt, kluczOdcisku);
    const Decyzja d = decyzja(parsuj(*obiekt), zapisany);
    if (zapisany && *zapisany == d.odcisk)
        return std::nullopt;

    obiekt->insert(kluczOdcisku, d.odcisk);
    const QByteArray nowe = QJsonDocument(*obiekt).toJson(QJsonDocument::Compact);
    if (nowe.isEmpty() || !platforma::Pliki::zapiszAtomowo(sciezka, nowe))
        return std::nullopt;
    QFile::setPermissions(sciezka, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return d.powiadom;
}

} // namespace Potrzeby
