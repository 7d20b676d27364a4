#include "Podpis.h"

#include <platforma/Plist.h>
#include <platforma/Skrot.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QStringDecoder>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace podpis {
namespace {

const QByteArray formatManifestu = "reduz.codesign/1";
const QByteArray prefiksPodpisu = "reduz.podpis/1\n";
const QByteArray prefiksNotaryzacji = "reduz.notaryzacja/1\n";
const char* plikManifestu = "CodeResources";
const char* plikPodpisu = "CodeSignature";
const char* plikNotaryzacji = "CodeNotarization";

struct ZwolnijKlucz {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Klucz = std::unique_ptr<EVP_PKEY, ZwolnijKlucz>;

QString bladSystemu(const QByteArray& sciezka)
{
    return QString::fromLocal8Bit(sciezka) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool utf8(const QByteArray& b)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)d.decode(b);
    return !d.hasError();
}

bool spisz(const QByteArray& korzen, const QByteArray& wzgledna, QList<Wpis>& wynik, QString* blad)
{
    const QByteArray pelna = wzgledna.isEmpty() ? korzen : korzen + '/' + wzgledna;
    DIR* d = ::opendir(pelna.constData());
    if (!d) {
        *blad = bladSystemu(pelna);
        return false;
    }
    QList<QByteArray> nazwy;
    while (dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            nazwy << n;
    }
    ::closedir(d);
    for (const QByteArray& n : nazwy) {
        const QByteArray wz = wzgledna.isEmpty() ? n : wzgledna + '/' + n;
        if (wz == katalogPodpisu)
            continue;
        if (!utf8(wz)) {
            *blad = QStringLiteral("a name in the bundle is not UTF-8");
            return false;
        }
        const QByteArray p = korzen + '/' + wz;
        struct stat st;
        if (::lstat(p.constData(), &st) != 0) {
            *blad = bladSystemu(p);
            return false;
        }
        Wpis w;
        w.sciezka = wz;
        w.tryb = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            w.rodzaj = 'f';
            w.rozmiar = st.st_size;
            auto h = sha256Pliku(QFile::decodeName(p));
            if (!h) {
                *blad = bladSystemu(p);
                return false;
            }
            w.sha256 = *h;
            wynik << w;
        } else if (S_ISDIR(st.st_mode)) {
            w.rodzaj = 'd';
            wynik << w;
            if (!spisz(korzen, wz, wynik, blad))
                return false;
        } else if (S_ISLNK(st.st_mode)) {
            w.rodzaj = 'l';
            QByteArray cel(PATH_MAX + 1, '\0');
            const ssize_t n2 = ::readlink(p.constData(), cel.data(), cel.size());
            if (n2 < 0 || n2 > PATH_MAX) {
                *blad = bladSystemu(p);
                return false;
            }
            cel.truncate(n2);
            if (!utf8(cel)) {
                *blad = QStringLiteral("a link target in the bundle is not UTF-8");
                return false;
            }
            w.cel = cel;
            wynik << w;
        } else {
            *blad = QString::fromLocal8Bit(wz) + QStringLiteral(": not a file, folder or link");
            return false;
        }
    }
    return true;
}

QJsonObject doJson(const Wpis& w)
{
    QJsonObject o{{"sciezka", QString::fromUtf8(w.sciezka)},
                  {"rodzaj", QString(QChar::fromLatin1(w.rodzaj))},
                  {"tryb", qint64(w.tryb)}};
    if (w.rodzaj == 'f') {
        o.insert("rozmiar", w.rozmiar);
        o.insert("sha256", QString::fromLatin1(w.sha256));
    } else if (w.rodzaj == 'l') {
        o.insert("cel", QString::fromUtf8(w.cel));
    }
    return o;
}

std::optional<Wpis> zJson(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue s = o.value("sciezka"), r = o.value("rodzaj"), t = o.value("tryb");
    if (!s.isString() || !r.isString() || r.toString().size() != 1 || !t.isDouble())
        return std::nullopt;
    Wpis w;
    w.sciezka = s.toString().toUtf8();
    w.rodzaj = r.toString().at(0).toLatin1();
    w.tryb = quint32(t.toInteger());
    if (w.rodzaj == 'f') {
        if (!o.value("rozmiar").isDouble() || !o.value("sha256").isString())
            return std::nullopt;
        w.rozmiar = o.value("rozmiar").toInteger();
        w.sha256 = o.value("sha256").toString().toLatin1();
    } else if (w.rodzaj == 'l') {
        if (!o.value("cel").isString())
            return std::nullopt;
        w.cel = o.value("cel").toString().toUtf8();
    } else if (w.rodzaj != 'd') {
        return std::nullopt;
    }
    return w;
}

Klucz kluczPrywatny(const QString& plik, QString* blad)
{
    QFile f(plik);
    if (!f.open(QIODevice::ReadOnly)) {
        *blad = plik + QStringLiteral(": ") + f.errorString();
        return {};
    }
    const QByteArray pem = f.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    Klucz k(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!k || EVP_PKEY_get_id(k.get()) != EVP_PKEY_ED25519) {
        *blad = plik + QStringLiteral(": not an Ed25519 private key");
        return {};
    }
    return k;
}

QByteArray surowyPubliczny(EVP_PKEY* k)
{
    size_t n = 0;
    if (EVP_PKEY_get_raw_public_key(k, nullptr, &n) != 1)
        return {};
    QByteArray b(qsizetype(n), '\0');
    if (EVP_PKEY_get_raw_public_key(k, reinterpret_cast<unsigned char*>(b.data()), &n) != 1)
        return {};
    return b;
}

QByteArray podpiszDane(EVP_PKEY* k, const QByteArray& dane)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray wynik;
    size_t n = 0;
    if (ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, k) == 1
        && EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(dane.constData()),
                          size_t(dane.size())) == 1) {
        wynik.resize(qsizetype(n));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(wynik.data()), &n,
                           reinterpret_cast<const unsigned char*>(dane.constData()), size_t(dane.size())) != 1)
            wynik.clear();
    }
    EVP_MD_CTX_free(ctx);
    return wynik;
}

bool weryfikuj(EVP_PKEY* k, const QByteArray& dane, const QByteArray& sygnatura)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, k) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sygnatura.constData()),
                            size_t(sygnatura.size()),
                            reinterpret_cast<const unsigned char*>(dane.constData()), size_t(dane.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

Klucz publicznyZSurowego(const QByteArray& surowy)
{
    if (surowy.size() != 32)
        return {};
    return Klucz(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(surowy.constData()), 32));
}

// Writes the file atomically with mode 0644.
bool zapiszPlik(const QString& sciezka, const QByteArray& dane, QString* blad)
{
    QSaveFile f(sciezka);
    if (!f.open(QIODevice::WriteOnly) || f.write(dane) != dane.size() || !f.commit()) {
        *blad = sciezka + QStringLiteral(": ") + f.errorString();
        return false;
    }
    if (::chmod(QFile::encodeName(sciezka).constData(), 0644) != 0) {
        *blad = bladSystemu(QFile::encodeName(sciezka));
        return false;
    }
    return true;
}

std::optional<QByteArray> czytajPlik(const QString& sciezka)
{
    struct stat st;
    if (::lstat(QFile::encodeName(sciezka).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QFile f(sciezka);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QString folderPodpisu(const QString& pakiet)
{
    return pakiet + u'/' + QString::fromLatin1(katalogPodpisu);
}

std::optional<QString> identyfikatorZInfo(const QString& pakiet)
{
    auto v = platforma::Plist::czytajPlik(pakiet + QStringLiteral("/Contents/Info.plist"));
    if (!v || v->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant id = v->toMap().value(QStringLiteral("CFBundleIdentifier"));
    if (id.typeId() != QMetaType::QString || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

// Mode bits that let group or others change an item.
constexpr mode_t zapisInnych = S_IWGRP | S_IWOTH;

// Why the path is not a real folder closed to others, or nothing.
std::optional<QString> bladFolderu(const QString& sciezka, const QString& nazwa)
{
    QByteArray p = QFile::encodeName(sciezka);
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0)
        return bladSystemu(p);
    if (!S_ISDIR(st.st_mode))
        return nazwa + QStringLiteral(" is not a folder: ") + sciezka;
    if (st.st_mode & zapisInnych)
        return nazwa + QStringLiteral(" is writable by group or others: ") + sciezka;
    return std::nullopt;
}

} // namespace

bool lamieWiersz(QStringView tekst)
{
    for (const QChar c : tekst) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

QString jednaLinia(QString tekst)
{
    for (QChar& c : tekst)
        if (lamieWiersz(QStringView(&c, 1)))
            c = u'?';
    return tekst;
}

std::optional<QString> bladNazw(const QString& pakiet)
{
    const auto v = platforma::Plist::czytajPlik(pakiet + QStringLiteral("/Contents/Info.plist"));
    const QVariantMap info = v && v->typeId() == QMetaType::QVariantMap ? v->toMap() : QVariantMap();
    for (const QString& klucz : {QStringLiteral("CFBundleIdentifier"), QStringLiteral("CFBundleExecutable")}) {
        const QVariant w = info.value(klucz);
        if (w.typeId() == QMetaType::QString && lamieWiersz(w.toString()))
            return klucz + QStringLiteral(" holds a control character or a line break");
    }
    return std::nullopt;
}

std::optional<QString> bladPraw(const QString& pakiet, const QList<Wpis>& wpisy, bool zPodpisem)
{
    if (auto b = bladFolderu(pakiet, QStringLiteral("the bundle")))
        return b;
    if (zPodpisem) {
        if (auto b = bladFolderu(folderPodpisu(pakiet), QStringLiteral("the signature folder")))
            return b;
    }
    for (const Wpis& w : wpisy)
        if (w.rodzaj != 'l' && (w.tryb & zapisInnych))
            return QStringLiteral("writable by group or others: ") + pakiet + u'/' + QString::fromUtf8(w.sciezka);
    return std::nullopt;
}

std::optional<QByteArray> sha256Pliku(const QString& sciezka)
{
    return platforma::Skrot::sha256Pliku(sciezka);
}

std::optional<QList<Wpis>> spis(const QString& pakiet, QString* blad)
{
    QList<Wpis> wynik;
    if (!spisz(QFile::encodeName(pakiet), {}, wynik, blad))
        return std::nullopt;
    std::sort(wynik.begin(), wynik.end(), [](const Wpis& a, const Wpis& b) { return a.sciezka < b.sciezka; });
    return wynik;
}

QString zespol(const QByteArray& kluczSurowy)
{
    return QString::fromLatin1(QCryptographicHash::hash(kluczSurowy, QCryptographicHash::Sha256).toHex().toUpper());
}

Stan sprawdz(const QString& pakiet, bool pelne)
{
    Stan s;
    const QString folder = folderPodpisu(pakiet);
    const auto manifest = czytajPlik(folder + u'/' + QLatin1String(plikManifestu));
    const auto sygnatura = czytajPlik(folder + u'/' + QLatin1String(plikPodpisu));
    if (!manifest || !sygnatura) {
        s.bledy << QStringLiteral("code object is not signed at all");
        return s;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(*manifest);
    const QJsonObject o = doc.object();
    const QByteArray klucz = QByteArray::fromBase64(o.value("klucz").toString().toLatin1());
    const QByteArray podpis = QByteArray::fromBase64(sygnatura->trimmed());
    if (!doc.isObject() || o.value("format").toString().toLatin1() != formatManifestu
        || !o.value("identyfikator").isString() || !o.value("info").isString()
        || !o.value("wpisy").isArray() || klucz.size() != 32 || podpis.size() != 64) {
        s.bledy << QStringLiteral("the signature is malformed");
        return s;
    }
    s.podpisany = true;
    s.manifest = *manifest;
    s.podpis = podpis;
    s.klucz = klucz;
    s.identyfikator = o.value("identyfikator").toString();
    s.infoSha256 = o.value("info").toString();
    const Klucz k = publicznyZSurowego(klucz);
    s.podpisWazny = k && weryfikuj(k.get(), prefiksPodpisu + *manifest, podpis);
    if (!s.podpisWazny) {
        s.bledy << QStringLiteral("invalid signature (code or signature have been modified)");
        return s;
    }
    if (const auto n = czytajPlik(folder + u'/' + QLatin1String(plikNotaryzacji)))
        s.notaryzacja = QByteArray::fromBase64(n->trimmed());

    QMap<QByteArray, Wpis> oczekiwane;
    bool poprawne = true;
    for (const QJsonValue& v : o.value("wpisy").toArray()) {
        auto w = zJson(v);
        if (!w) {
            poprawne = false;
            break;
        }
        oczekiwane.insert(w->sciezka, *w);
    }
    s.liczbaPlikow = int(oczekiwane.size());
    if (!poprawne) {
        s.bledy << QStringLiteral("the signature is malformed");
        return s;
    }
    if (!pelne) {
        s.zgodny = true;
        return s;
    }

    // No name that could pose as another line of a description.
    if (lamieWiersz(s.identyfikator))
        s.bledy << QStringLiteral("the signed identifier holds a control character or a line break");
    if (const auto b = bladNazw(pakiet))
        s.bledy << *b;

    // Only the signature's own files may sit in its folder, none of them
    // writable by others.
    QDir dir(folder);
    for (const QString& n : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st;
        const bool plik = ::lstat(QFile::encodeName(folder + u'/' + n).constData(), &st) == 0 && S_ISREG(st.st_mode);
        if (!plik || (n != QLatin1String(plikManifestu) && n != QLatin1String(plikPodpisu)
                      && n != QLatin1String(plikNotaryzacji)))
            s.bledy << QStringLiteral("file added: ") + folder + u'/' + n;
        else if (st.st_mode & zapisInnych)
            s.bledy << QStringLiteral("writable by group or others: ") + folder + u'/' + n;
    }

    QString blad;
    const auto naDysku = spis(pakiet, &blad);
    if (!naDysku) {
        s.bledy << blad;
        return s;
    }
    if (const auto b = bladPraw(pakiet, *naDysku, true))
        s.bledy << *b;
    QMap<QByteArray, Wpis> obecne;
    for (const Wpis& w : *naDysku)
        obecne.insert(w.sciezka, w);
    for (auto it = oczekiwane.cbegin(); it != oczekiwane.cend(); ++it) {
        const auto jest = obecne.constFind(it.key());
        const QString sciezka = pakiet + u'/' + QString::fromUtf8(it.key());
        if (jest == obecne.cend())
            s.bledy << QStringLiteral("file missing: ") + sciezka;
        else if (!(*jest == *it))
            s.bledy << QStringLiteral("file modified: ") + sciezka;
    }
    for (auto it = obecne.cbegin(); it != obecne.cend(); ++it)
        if (!oczekiwane.contains(it.key()))
            s.bledy << QStringLiteral("file added: ") + pakiet + u'/' + QString::fromUtf8(it.key());

    const auto info = oczekiwane.constFind("Contents/Info.plist");
    if (info == oczekiwane.cend() || info->rodzaj != 'f' || QString::fromLatin1(info->sha256) != s.infoSha256)
        s.bledy << QStringLiteral("Info.plist does not match the signature");
    s.zgodny = s.bledy.isEmpty();
    return s;
}

bool podpisz(const QString& pakiet, const QString& kluczPem, bool wymus, QString* blad)
{
    const Klucz k = kluczPrywatny(kluczPem, blad);
    if (!k)
        return false;
    const auto id = identyfikatorZInfo(pakiet);
    if (!id) {
        *blad = pakiet + QStringLiteral(": no bundle identifier in Contents/Info.plist");
        return false;
    }
    if (const auto b = bladNazw(pakiet)) {
        *blad = pakiet + QStringLiteral(": ") + *b;
        return false;
    }
    const QString folder = folderPodpisu(pakiet);
    struct stat st;
    const bool jestFolder = ::lstat(QFile::encodeName(folder).constData(), &st) == 0;
    if (jestFolder && !S_ISDIR(st.st_mode)) {
        *blad = folder + QStringLiteral(": not a folder");
        return false;
    }
    if (!wymus && QFileInfo::exists(folder + u'/' + QLatin1String(plikPodpisu))) {
        *blad = pakiet + QStringLiteral(": is already signed");
        return false;
    }
    const auto wpisy = spis(pakiet, blad);
    if (!wpisy)
        return false;
    // A signature that could never verify is not made.
    if (const auto b = bladPraw(pakiet, *wpisy, false)) {
        *blad = *b;
        return false;
    }
    QString infoSha;
    QJsonArray lista;
    for (const Wpis& w : *wpisy) {
        if (w.sciezka == "Contents/Info.plist" && w.rodzaj == 'f')
            infoSha = QString::fromLatin1(w.sha256);
        lista.append(doJson(w));
    }
    if (infoSha.isEmpty()) {
        *blad = pakiet + QStringLiteral(": Contents/Info.plist is not a file");
        return false;
    }
    const QByteArray klucz = surowyPubliczny(k.get());
    const QJsonObject o{{"format", QString::fromLatin1(formatManifestu)},
                        {"identyfikator", *id},
                        {"klucz", QString::fromLatin1(klucz.toBase64())},
                        {"info", infoSha},
                        {"wpisy", lista}};
    const QByteArray manifest = QJsonDocument(o).toJson(QJsonDocument::Indented);
    const QByteArray sygnatura = podpiszDane(k.get(), prefiksPodpisu + manifest);
    if (klucz.size() != 32 || sygnatura.size() != 64) {
        *blad = QStringLiteral("signing failed");
        return false;
    }
    // The signature folder and its files are the signer's alone, whatever the umask.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0) {
        *blad = folder + QStringLiteral(": cannot create");
        return false;
    }
    QFile::remove(folder + u'/' + QLatin1String(plikNotaryzacji));
    return zapiszPlik(folder + u'/' + QLatin1String(plikManifestu), manifest, blad)
        && zapiszPlik(folder + u'/' + QLatin1String(plikPodpisu), sygnatura.toBase64() + '\n', blad);
}

bool notaryzuj(const QString& pakiet, const QString& kluczPem, QString* blad)
{
    const Klucz k = kluczPrywatny(kluczPem, blad);
    if (!k)
        return false;
    const Stan s = sprawdz(pakiet, true);
    if (!s.zgodny) {
        *blad = pakiet + QStringLiteral(": ") + s.bledy.value(0, QStringLiteral("not validly signed"));
        return false;
    }
    const QByteArray sygnatura = podpiszDane(k.get(), prefiksNotaryzacji + s.podpis + s.manifest);
    if (sygnatura.size() != 64) {
        *blad = QStringLiteral("countersigning failed");
        return false;
    }
    return zapiszPlik(folderPodpisu(pakiet) + u'/' + QLatin1String(plikNotaryzacji), sygnatura.toBase64() + '\n',
                      blad);
}

bool notaryzacjaWazna(const Stan& stan, const QByteArray& kluczAutorytetuPem)
{
    if (!stan.podpisWazny || !stan.notaryzacja || stan.notaryzacja->size() != 64)
        return false;
    BIO* bio = BIO_new_mem_buf(kluczAutorytetuPem.constData(), int(kluczAutorytetuPem.size()));
    Klucz k(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!k || EVP_PKEY_get_id(k.get()) != EVP_PKEY_ED25519)
        return false;
    return weryfikuj(k.get(), prefiksNotaryzacji + stan.podpis + stan.manifest, *stan.notaryzacja);
}

} // namespace podpis
