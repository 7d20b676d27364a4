#include "Wjazd.h"

#include "Silnik.h"

#include <QRegularExpression>

namespace Wjazd {

QProcessEnvironment srodowisko(QProcessEnvironment e, const QString& ide, bool pl, const std::optional<Smak>& smak,
                               const QString& dom, const QString& kupon, const QString& kuponUrl)
{
    e.insert(QStringLiteral("PATH"), sciezkaPath);
    e.insert(QStringLiteral("FENK_UI"), QStringLiteral("terminal"));
    e.insert(QStringLiteral("FENK_JEZYK"), pl ? QStringLiteral("pl") : QStringLiteral("en"));
    e.insert(QStringLiteral("FENK_IDE"), ide);
    if (smak)
        e.insert(QStringLiteral("FENK_DOM"), Smak::katalogInstalacji(dom, smak));
    e.insert(QStringLiteral("FENK_KUPON"), kupon);
    if (!kuponUrl.isEmpty())
        e.insert(QStringLiteral("FENK_KUPON_URL"), kuponUrl);
    else
        e.remove(QStringLiteral("FENK_KUPON_URL"));
    e.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    return e;
}

QString bezKolorow(const QString& tekst)
{
    static const QRegularExpression sgr(QStringLiteral("\\x1b\\[[0-9;]*m"));
    QString t = tekst;
    t.remove(sgr);
    return t;
}

qsizetype niepelnyOgon(QByteArrayView b)
{
    const qsizetype n = b.size();
    for (qsizetype k = 1; k <= 3 && k <= n; ++k) {
        const auto c = static_cast<unsigned char>(b[n - k]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const int dlugosc = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        if (c > 0xF4)
            return 0;
        return dlugosc > k ? k : 0;
    }
    return 0;
}

namespace {
// The text of `bajty` without an incomplete character at its end, which goes
// to `reszta`; none when the rest is not valid UTF-8.
std::optional<QString> bezOgona(QByteArray bajty, QByteArray& reszta)
{
    const qsizetype t = niepelnyOgon(bajty);
    reszta = bajty.right(t);
    bajty.chop(t);
    if (bajty.isEmpty())
        return QString();
    return Silnik::utf8(bajty);
}
} // namespace

QString Dekoder::dodaj(QByteArrayView kawalek)
{
    const QByteArray nowy = kawalek.toByteArray();
    QByteArray reszta;
    if (!ogon.isEmpty()) {
        if (auto tekst = bezOgona(ogon + nowy, reszta)) {
            ogon = reszta;
            return *tekst;
        }
        // The carried bytes began no character after all: only they are
        // lost, not the chunk that followed them.
    }
    const auto tekst = bezOgona(nowy, reszta);
    ogon = reszta;
    return tekst.value_or(QString());
}

QString Dekoder::koniec()
{
    ogon.clear();
    return {};
}

void BiezacaLinia::dodaj(QStringView k)
{
    qsizetype po = k.size();   // just after the piece's last line break
    while (po > 0 && !Silnik::przerwaLinii(k[po - 1]))
        --po;
    if (po == 0) {
        ogon += k;
        return;
    }
    // The lines this piece finishes, from the last one back; the first of
    // them began in an earlier piece.
    qsizetype koniec = po - 1;
    for (;;) {
        qsizetype poczatek = koniec;
        while (poczatek > 0 && !Silnik::przerwaLinii(k[poczatek - 1]))
            --poczatek;
        if (poczatek == 0) {
            QString cala = ogon;
            cala += k.first(koniec);
            if (const QStringView t = Silnik::przytnijPoziomo(cala); !t.isEmpty())
                pelna = t.toString();
            break;
        }
        if (const QStringView t = Silnik::przytnijPoziomo(k.sliced(poczatek, koniec - poczatek)); !t.isEmpty()) {
            pelna = t.toString();
            break;
        }
        koniec = poczatek - 1;
    }
    ogon = k.sliced(po).toString();
}

QString BiezacaLinia::tekst() const
{
    const QStringView t = Silnik::przytnijPoziomo(ogon);
    return t.isEmpty() ? pelna : t.toString();
}

} // namespace Wjazd
