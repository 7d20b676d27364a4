#include "Wydania.h"

#include "Pomoc.h"

#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace pomoc {
namespace {

QString xml(const QString& s)
{
    return s.toHtmlEscaped();
}

QString wartosc(const QVariant& v, int wciecie)
{
    const QString pad(wciecie, u'\t');
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return pad + QStringLiteral("<integer>%1</integer>\n").arg(v.toLongLong());
    case QMetaType::Bool:
        return pad + (v.toBool() ? QStringLiteral("<true/>\n") : QStringLiteral("<false/>\n"));
    case QMetaType::QVariantMap: {
        QString out = pad + QStringLiteral("<dict>\n");
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            out += pad + QStringLiteral("\t<key>") + xml(it.key()) + QStringLiteral("</key>\n")
                + wartosc(it.value(), wciecie + 1);
        return out + pad + QStringLiteral("</dict>\n");
    }
    default:
        return pad + QStringLiteral("<string>") + xml(v.toString()) + QStringLiteral("</string>\n");
    }
}

int uruchom(const QString& program, const QStringList& argumenty, QString* wyjscie)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, argumenty);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (wyjscie)
        *wyjscie = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Takes group and other write from the folder and everything in it (links aside).
bool bezZapisuInnych(const QString& folder)
{
    bool ok = ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray p = QFile::encodeName(it.next());
        struct stat st;
        if (::lstat(p.constData(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 022))
            ok = ::chmod(p.constData(), st.st_mode & 07755) == 0 && ok;
    }
    return ok;
}

using KluczPrywatny = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KluczPrywatny czytajKlucz(const QString& plik)
{
    QFile f(plik);
    if (!f.open(QIODevice::ReadOnly))
        return {nullptr, &EVP_PKEY_free};
    const QByteArray pem = f.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    KluczPrywatny k(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), &EVP_PKEY_free);
    BIO_free(bio);
    return k;
}

QByteArray surowyPubliczny(EVP_PKEY* k)
{
    unsigned char b[32];
    size_t n = sizeof b;
    if (!k || EVP_PKEY_get_raw_public_key(k, b, &n) != 1 || n != sizeof b)
        return {};
    return QByteArray(reinterpret_cast<const char*>(b), int(n));
}

QByteArray sha256Hex(const QByteArray& dane)
{
    return QCryptographicHash::hash(dane, QCryptographicHash::Sha256).toHex();
}

} // namespace

QByteArray plist(const QVariantMap& slownik)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n")
        + wartosc(slownik, 0).toUtf8() + QByteArrayLiteral("</plist>\n");
}

bool zrobPakiet(const QString& sciezka, const Pakiet& p)
{
    QVariantMap info{{"CFBundleExecutable", p.nazwaWykonywalnego},
                     {"CFBundleIdentifier", p.id},
                     {"CFBundleName", "Reduz"},
                     {"CFBundlePackageType", "APPL"},
                     {"CFBundleShortVersionString", p.wersja},
                     {"CFBundleVersion", p.numer}};
    if (p.id.isEmpty())
        info.remove("CFBundleIdentifier");
    if (!p.smakJson.isEmpty()) {
        info.insert("REDUZSmak", QJsonDocument::fromJson(p.smakJson).object().toVariantMap());
    }
    const QString wyk = sciezka + QStringLiteral("/Contents/MacOS/Reduz");
    if (!zapisz(sciezka + QStringLiteral("/Contents/Info.plist"), plist(info)) || !zapisz(wyk, p.wykonywalny)
        || !QFile::setPermissions(wyk, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther)
        || !zapisz(sciezka + QStringLiteral("/Contents/Resources/tresci/napis.txt"), "napis\n"))
        return false;
    if (!QFile::link(QStringLiteral("tresci"), sciezka + QStringLiteral("/Contents/Resources/obecna")))
        return false;
    for (auto it = p.pliki.cbegin(); it != p.pliki.cend(); ++it)
        if (!zapisz(sciezka + u'/' + it.key(), it.value()))
            return false;
    return bezZapisuInnych(sciezka);
}

QString nowyKlucz(const QString& sciezka)
{
    QDir().mkpath(QFileInfo(sciezka).absolutePath());
    return uruchom(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", sciezka}, nullptr) == 0
        ? sciezka
        : QString();
}

QString kluczWydania()
{
    const QString k = QFileInfo(pakiet()).absolutePath() + QStringLiteral("/klucze/wydanie-testowe.key");
    return QFileInfo::exists(k) ? k : QString();
}

QString sciezkaNarzedzia(const QString& nazwa)
{
    return pakiet() + QStringLiteral("/Contents/MacOS/") + nazwa;
}

int narzedzie(const QString& nazwa, const QStringList& argumenty, QString* wyjscie)
{
    return uruchom(sciezkaNarzedzia(nazwa), argumenty, wyjscie);
}

void ustawNarzedzia()
{
    using platforma::Narzedzie;
    platforma::Narzedzia::ustaw(Narzedzie::ditto, sciezkaNarzedzia("ditto"));
    platforma::Narzedzia::ustaw(Narzedzie::codesign, sciezkaNarzedzia("codesign"));
    platforma::Narzedzia::ustaw(Narzedzie::spctl, sciezkaNarzedzia("spctl"));
    platforma::Narzedzia::ustaw(Narzedzie::open, sciezkaNarzedzia("open"));
}

bool podpisz(const QString& pakiet, const QString& klucz)
{
    return narzedzie("codesign", {"--force", "--sign", klucz, pakiet}) == 0;
}

bool podpiszWprost(const QString& pakiet, const QString& klucz)
{
    const KluczPrywatny k = czytajKlucz(klucz);
    const QByteArray publiczny = surowyPubliczny(k.get());
    if (publiczny.isEmpty())
        return false;
    const QVariantMap info = platforma::Pakiet::infoPakietu(pakiet).value_or(QVariantMap());
    // Every item but the signature folder, as the manifest lists it.
    QJsonArray wpisy;
    QString infoSha;
    QStringList sciezki;
    QDirIterator it(pakiet, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString w = it.next().mid(pakiet.size() + 1);
        if (w != QLatin1String("Contents/_CodeSignature") && !w.startsWith(QLatin1String("Contents/_CodeSignature/")))
            sciezki << w;
    }
    std::sort(sciezki.begin(), sciezki.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString& w : sciezki) {
        const QString p = pakiet + u'/' + w;
        struct stat st;
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0)
            return false;
        QJsonObject o{{"sciezka", w}, {"tryb", qint64(st.st_mode & 07777)}};
        if (S_ISREG(st.st_mode)) {
            QFile f(p);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            const QByteArray h = sha256Hex(f.readAll());
            o.insert("rodzaj", "f");
            o.insert("rozmiar", qint64(st.st_size));
            o.insert("sha256", QString::fromLatin1(h));
            if (w == u"Contents/Info.plist")
                infoSha = QString::fromLatin1(h);
        } else if (S_ISDIR(st.st_mode)) {
            o.insert("rodzaj", "d");
        } else if (S_ISLNK(st.st_mode)) {
            o.insert("rodzaj", "l");
            QByteArray cel(4096, '\0');
            const ssize_t dl = ::readlink(QFile::encodeName(p).constData(), cel.data(), size_t(cel.size()));
            if (dl < 0)
                return false;
            cel.truncate(dl);
            o.insert("cel", QString::fromUtf8(cel));
        } else {
            return false;
        }
        wpisy.append(o);
    }
    const QJsonObject manifest{{"format", "reduz.codesign/1"},
                               {"identyfikator", info.value("CFBundleIdentifier").toString()},
                               {"klucz", QString::fromLatin1(publiczny.toBase64())},
                               {"info", infoSha},
                               {"wpisy", wpisy}};
    const QByteArray tekst = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    const QByteArray doPodpisu = "reduz.podpis/1\n" + tekst;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sygnatura[64];
    size_t n = sizeof sygnatura;
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, k.get()) == 1
        && EVP_DigestSign(ctx, sygnatura, &n, reinterpret_cast<const unsigned char*>(doPodpisu.constData()),
                          size_t(doPodpisu.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok || n != sizeof sygnatura)
        return false;
    const QString folder = pakiet + QStringLiteral("/Contents/_CodeSignature");
    QDir(folder).removeRecursively();
    return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0
        && zapisz(folder + QStringLiteral("/CodeResources"), tekst)
        && zapisz(folder + QStringLiteral("/CodeSignature"),
                  QByteArray(reinterpret_cast<const char*>(sygnatura), int(n)).toBase64() + '\n')
        && bezZapisuInnych(folder);
}

QString zespol(const QString& klucz)
{
    const QByteArray publiczny = surowyPubliczny(czytajKlucz(klucz).get());
    return publiczny.isEmpty() ? QString()
                               : QString::fromLatin1(QCryptographicHash::hash(publiczny, QCryptographicHash::Sha256)
                                                         .toHex()
                                                         .toUpper());
}

bool notaryzuj(const QString& pakiet, const QString& kluczAutorytetu)
{
    return narzedzie("codesign", {"--notarize", kluczAutorytetu, pakiet}) == 0;
}

bool spakuj(const QString& pakiet, const QString& archiwum)
{
    QDir().mkpath(QFileInfo(archiwum).absolutePath());
    return narzedzie("ditto", {"-c", "-k", "--keepParent", pakiet, archiwum}) == 0;
}

bool python(const QString& kod, const QStringList& argumenty)
{
    QString w;
    const int k = uruchom(QStringLiteral("/usr/bin/python3"), QStringList{"-B", "-c", kod} + argumenty, &w);
    if (k != 0)
        qWarning("python: %s", qPrintable(w));
    return k == 0;
}

QMap<QString, QString> migawka(const QString& folder)
{
    QMap<QString, QString> wynik;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0)
            continue;
        QString opis = QStringLiteral("%1 %2").arg(st.st_mode & S_IFMT, 0, 8).arg(st.st_mode & 07777, 0, 8);
        if (S_ISREG(st.st_mode)) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            opis += QStringLiteral(" %1 ").arg(st.st_size)
                + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        } else if (S_ISLNK(st.st_mode)) {
            char cel[4096];
            const ssize_t n = ::readlink(QFile::encodeName(p).constData(), cel, sizeof cel);
            opis += u' ' + QString::fromLocal8Bit(cel, n > 0 ? int(n) : 0);
        }
        wynik.insert(p.mid(folder.size()), opis);
    }
    return wynik;
}

} // namespace pomoc
