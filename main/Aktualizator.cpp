#include "Aktualizator.h"

#include "Aktualizacje.h"
#include "Napisy.h"
#include "Siec.h"
#include "Silnik.h"

#include <platforma/Drzewo.h>
#include <platforma/Foldery.h>
#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>
#include <platforma/Proces.h>
#include <platforma/Skrot.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <QNetworkReply>
#include <QProcess>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Aktualizator {
namespace {

using platforma::Narzedzie;
namespace Narzedzia = platforma::Narzedzia;

QString uuidTekst()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool istnieje(const QString& sciezka)
{
    struct stat st;
    return ::lstat(QFile::encodeName(sciezka).constData(), &st) == 0;
}

bool jestFolderem(const QString& sciezka)
{
    struct stat st;
    return ::lstat(QFile::encodeName(sciezka).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the work folder (without following links) should the update be
// dropped before it removed the folder itself.
struct Sprzatacz {
    QString folder;
    ~Sprzatacz()
    {
        if (!folder.isEmpty())
            platforma::Drzewo::usun(folder);
    }
};

// The threads of the update's file work and tool runs. A tool may block its
// thread for minutes, so the update takes none of the shared pool's few
// threads; never destroyed, so leaving the application waits for none of them.
QThreadPool* pulaAktualizacji()
{
    static QThreadPool* const p = Silnik::pulaWlasna(4);
    return p;
}

// Creates the work folder, mode 0700 whatever the umask, with its missing
// parents; never takes a folder that is already there.
bool utworzFolderRoboczy(const QString& folder)
{
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    const QByteArray f = QFile::encodeName(folder);
    return ::mkdir(f.constData(), 0700) == 0 && ::chmod(f.constData(), 0700) == 0;
}

// A download's body on its way to the file: the GUI thread hands the chunks
// over as the answer gives them, a thread of the update's pool writes them in
// order. At most `limitKolejki` bytes wait at once; above it the GUI thread
// stops reading the answer (whose own buffer then fills and holds the
// connection) until the writer has made room.
struct Zapis {
    static constexpr qint64 limitKolejki = qint64(4) << 20;
    QMutex zamek;
    QWaitCondition jest;              // a chunk or the end arrived
    QList<QByteArray> kolejka;
    qint64 wKolejce = 0;
    bool koniec = false;
    bool wstrzymany = false;          // the reader waits for room
    std::function<void()> wznow;      // the reader's: touched on the GUI thread only
};

// The writer: opens the file and writes every chunk until the end; true when
// all of them reached the file.
bool zapisuj(std::shared_ptr<Zapis> z, QString cel)
{
    QFile plik(cel);
    bool dobrze = plik.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (;;) {
        QByteArray kawalek;
        {
            QMutexLocker l(&z->zamek);
            while (z->kolejka.isEmpty() && !z->koniec)
                z->jest.wait(&z->zamek);
            if (z->kolejka.isEmpty())
                break;
            kawalek = z->kolejka.takeFirst();
        }
        if (dobrze && plik.write(kawalek) != kawalek.size())
            dobrze = false;
        bool obudz = false;
        {
            QMutexLocker l(&z->zamek);
            z->wKolejce -= kawalek.size();
            if (z->wstrzymany && z->wKolejce <= Zapis::limitKolejki / 2) {
                z->wstrzymany = false;
                obudz = true;
            }
        }
        if (obudz) {
            // Back to the reader on the GUI thread, unless it is gone by then.
            std::weak_ptr<Zapis> slaby = z;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [slaby] {
                    if (const auto s = slaby.lock(); s && s->wznow)
                        s->wznow();
                },
                Qt::QueuedConnection);
        }
    }
    if (!plik.isOpen())
        return false;
    dobrze = plik.flush() && dobrze;
    plik.close();
    return dobrze && plik.error() == QFileDevice::NoError;
}

// Ends the writer's input when the reader is done (or dropped).
struct KoniecZapisu {
    explicit KoniecZapisu(std::shared_ptr<Zapis> zapis) : z(std::move(zapis)) {}
    KoniecZapisu(const KoniecZapisu&) = delete;
    KoniecZapisu& operator=(const KoniecZapisu&) = delete;
    std::shared_ptr<Zapis> z;
    ~KoniecZapisu()
    {
        z->wznow = nullptr;
        QMutexLocker l(&z->zamek);
        z->koniec = true;
        z->jest.wakeAll();
    }
};

std::atomic<double> limitZadany{0};

} // namespace

double limitNarzedzia()
{
    const double l = limitZadany.load();
    return l > 0 ? l : domyslnyLimitNarzedzia;
}

void ustawLimitNarzedzia(double sekundy)
{
    limitZadany.store(sekundy);
}

QCoro::Task<Pobranie> pobierzPlik(QUrl adres, std::optional<QString> token, QString cel)
{
    Pobranie wynik;
    auto z = std::make_shared<Zapis>();
    QFuture<bool> zapis = QtConcurrent::run(pulaAktualizacji(), &zapisuj, z, cel);
    std::optional<KoniecZapisu> koniecZapisu;
    koniecZapisu.emplace(z);

    QNetworkRequest zadanie(adres);
    zadanie.setTransferTimeout(limitPobierania * 1000);
    if (token)
        zadanie.setRawHeader(QByteArrayLiteral("cf-access-token"), token->toUtf8());
    BezPrzekierowan::zastosuj(zadanie);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> odp(Siec::wspolna().get(zadanie),
                                                                  [](QNetworkReply* r) { r->deleteLater(); });
    // Keep only a little of the body in memory: hand it to the writer as it comes.
    odp->setReadBufferSize(1 << 20);
    QNetworkReply* r = odp.get();
    auto oddaj = [z](QByteArray kawalek) {
        QMutexLocker l(&z->zamek);
        z->wKolejce += kawalek.size();
        z->kolejka << std::move(kawalek);
        z->jest.wakeOne();
    };
    auto przepisz = [r, z, oddaj] {
        for (;;) {
            {
                QMutexLocker l(&z->zamek);
                if (z->wKolejce >= Zapis::limitKolejki) {
                    z->wstrzymany = true;
                    return;
                }
            }
            QByteArray kawalek = r->read(1 << 16);
            if (kawalek.isEmpty())
                return;
            oddaj(std::move(kawalek));
        }
    };
    z->wznow = przepisz;
    QObject::connect(r, &QIODevice::readyRead, r, przepisz);
    co_await qCoro(r).waitForFinished();
    QObject::disconnect(r, &QIODevice::readyRead, r, nullptr);
    z->wznow = nullptr;
    // The rest, whatever the limit: the answer holds at most its read buffer.
    for (QByteArray kawalek = r->readAll(); !kawalek.isEmpty(); kawalek = r->readAll())
        oddaj(std::move(kawalek));
    koniecZapisu.reset();
    const bool zapisano = co_await zapis;

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int blad = int(r->error());
    const bool transport = blad != QNetworkReply::NoError && (blad < 200 || (blad >= 300 && blad < 400));
    if (!status.isValid() || transport || !zapisano) {
        wynik.nieudane = true;
        co_return wynik;
    }
    wynik.status = status.toInt();
    const QString host = r->url().host();
    if (!host.isEmpty())
        wynik.host = host;
    co_return wynik;
}

namespace {

// Steps 7 to 14: the archive under its name and its digest, then unpack,
// check, replace. Runs on a thread of the update's pool.
Wynik sprawdzIPodmien(const OpisWersji& opis, const QString& biezaca, const QString& folder,
                      const QString& robocze, const QString& pobrany, const QString& zamkniecie)
{
    auto odmow = [&](const QString& m) { return Wynik::odmowa(m + u' ' + zamkniecie); };

    // 7. The archive under its own name.
    const QString archiwum = robocze + u'/' + plikArchiwum;
    if (!QFile::rename(pobrany, archiwum))
        return odmow(L(QStringLiteral("sesjazt.i_cannot_save_the_download")));

    // 8. Its digest, before anything looks inside.
    const auto skrot = sha256(archiwum);
    if (!skrot || !skrotZgodny(opis.sha256, *skrot))
        return odmow(L(QStringLiteral("sesjazt.the_downloaded_file_does_not")));

    const QString wypak = robocze + u'/' + folderWypakowania;
    if (uruchom(Narzedzia::sciezka(Narzedzie::ditto), {QStringLiteral("-x"), QStringLiteral("-k"), archiwum, wypak})
            .kod
        != 0)
        return odmow(L(QStringLiteral("sesjazt.i_cannot_unpack_the_download")));

    // The new bundle bears the running bundle's folder name, and is a folder
    // of its own (a link in its place would put the link where the
    // application was).
    const QString nowy = wypak + u'/' + QFileInfo(biezaca).fileName();
    if (!jestFolderem(nowy))
        return odmow(L(QStringLiteral("sesjazt.the_archive_does_not_contain")));

    DowodAplikacji d;
    d.codesignKod = uruchom(Narzedzia::sciezka(Narzedzie::codesign),
                            {QStringLiteral("--verify"), QStringLiteral("--strict"), QStringLiteral("--deep"), nowy})
                        .kod;
    const WynikNarzedzia ocena =
        uruchom(Narzedzia::sciezka(Narzedzie::spctl),
                {QStringLiteral("-a"), QStringLiteral("-t"), QStringLiteral("exec"), QStringLiteral("-vv"), nowy});
    d.spctlKod = ocena.kod;
    d.spctlWyjscie = ocena.wyjscie;
    d.teamNowy = teamPakietu(nowy);
    d.teamBiezacy = teamPakietu(biezaca);
    const auto infoNowego = platforma::Pakiet::infoPakietu(nowy);
    d.idNowy = platforma::Pakiet::tekst(infoNowego, "CFBundleIdentifier");
    d.idBiezacy = platforma::Pakiet::tekst(platforma::Pakiet::info(), "CFBundleIdentifier");
    d.numerNowy = platforma::Pakiet::tekst(infoNowego, "CFBundleVersion");
    d.numerOczekiwany = QString::number(opis.numer);
    if (const auto m = odmowa(d))
        return odmow(*m);

    // Put the new bundle beside the running one, then exchange the two in one
    // step, so that a bundle is at the running bundle's place at every moment.
    const QString obok = folder + QStringLiteral("/.Reduz-nowa-") + uuidTekst() + QStringLiteral(".app");
    const QString zapas = folder + u'/' + prefiksKopiiZapasowej + uuidTekst() + QStringLiteral(".app");
    const bool naMiejscu = platforma::Drzewo::tenSamSystem(nowy, folder)
        ? platforma::Drzewo::przenies(nowy, obok)
        : platforma::Drzewo::kopiuj(nowy, obok);
    if (!naMiejscu) {
        platforma::Drzewo::usun(obok);
        return odmow(L(QStringLiteral("sesjazt.i_cannot_put_the_new")));
    }
    if (platforma::Drzewo::zamien(obok, biezaca)) {
        // `obok` now holds the old bundle. It is the one copy of the previous
        // build: when it cannot take the backup name it stays under its
        // passing name, and the update has still put the new one in place.
        if (!platforma::Drzewo::przenies(obok, zapas))
            return Wynik::gotowe(biezaca);
    } else {
        // A file system without the exchange: two renames, undone on failure.
        if (!platforma::Drzewo::przenies(biezaca, zapas)) {
            platforma::Drzewo::usun(obok);
            return odmow(L(QStringLiteral("sesjazt.i_cannot_put_the_new")));
        }
        if (!platforma::Drzewo::przenies(obok, biezaca)) {
            platforma::Drzewo::przenies(zapas, biezaca);
            platforma::Drzewo::usun(obok);
            return odmow(L(QStringLiteral("sesjazt.i_cannot_put_the_new")));
        }
    }
    if (istnieje(zapas))
        platforma::Foldery::doKosza(zapas);
    return Wynik::gotowe(biezaca);
}

} // namespace

bool bezpiecznaNazwa(const QString& plik)
{
    return !plik.isEmpty() && plik.endsWith(QLatin1String(".zip")) && !plik.contains(u'/') && !plik.contains(u'\\')
        && !plik.startsWith(u'.');
}

std::optional<QString> sha256(const QString& plik)
{
    const auto h = platforma::Skrot::sha256Pliku(plik);
    if (!h)
        return std::nullopt;
    return QString::fromLatin1(*h);
}

bool skrotZgodny(const QString& oczekiwany, const QString& rzeczywisty)
{
    return !oczekiwany.isEmpty() && oczekiwany == rzeczywisty.toLower();
}

std::optional<QString> odmowa(const DowodAplikacji& d)
{
    if (d.codesignKod != 0)
        return L(QStringLiteral("sesjazt.the_signature_of_the_downloaded"));
    if (d.spctlKod != 0 || !d.spctlWyjscie.contains(zrodloNotaryzacji))
        return L(QStringLiteral("sesjazt.the_downloaded_app_is_not"));
    if (!d.teamBiezacy)
        return L(QStringLiteral("sesjazt.i_cannot_read_the_team"));
    if (!d.teamNowy || *d.teamNowy != *d.teamBiezacy)
        return L(QStringLiteral("sesjazt.the_downloaded_app_comes_from"));
    if (!d.idNowy || !d.idBiezacy || *d.idNowy != *d.idBiezacy)
        return L(QStringLiteral("sesjazt.the_downloaded_app_has_a"));
    if (!d.numerNowy || *d.numerNowy != d.numerOczekiwany)
        return L(QStringLiteral("sesjazt.the_downloaded_app_is_not_2"));
    return std::nullopt;
}

std::optional<QString> team(const QString& zCodesign)
{
    static const QString prefiks = QStringLiteral("TeamIdentifier=");
    qsizetype poczatek = 0;
    const qsizetype n = zCodesign.size();
    for (qsizetype i = 0; i <= n; ++i) {
        const bool koniec = i == n;
        const char16_t c = koniec ? 0 : zCodesign[i].unicode();
        if (!koniec && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f' && c != 0x85 && c != 0x2028
            && c != 0x2029)
            continue;
        const QStringView linia = QStringView(zCodesign).mid(poczatek, i - poczatek);
        poczatek = i + 1;
        if (linia.isEmpty() || !linia.startsWith(prefiks))
            continue;
        QStringView wartosc = linia.mid(prefiks.size());
        while (!wartosc.isEmpty() && (wartosc.front() == u' ' || wartosc.front() == u'\t'))
            wartosc = wartosc.mid(1);
        while (!wartosc.isEmpty() && (wartosc.back() == u' ' || wartosc.back() == u'\t'))
            wartosc.chop(1);
        if (wartosc.isEmpty() || wartosc == QLatin1String("not set"))
            return std::nullopt;
        return wartosc.toString();
    }
    return std::nullopt;
}

WynikNarzedzia uruchom(const QString& narzedzie, const QStringList& argumenty)
{
    return Silnik::Trwajace::wokol([&] {
        platforma::Proces::Ustawienia u;
        u.program = narzedzie;
        u.argumenty = argumenty;
        u.polacz = true;
        u.limit = limitNarzedzia();
        QString blad;
        const auto w = platforma::Proces::wykonaj(std::move(u), &blad);
        if (!w)
            return WynikNarzedzia{-1, blad};
        return WynikNarzedzia{w->kod, Silnik::utf8(w->wyjscie).value_or(QString())};
    });
}

std::optional<QString> teamPakietu(const QString& pakiet)
{
    const WynikNarzedzia w = uruchom(Narzedzia::sciezka(Narzedzie::codesign),
                                     {QStringLiteral("-dv"), QStringLiteral("--verbose=4"), pakiet});
    return team(w.wyjscie);
}

QStringList argumentyRestartu(const QString& pakiet, bool wTle)
{
    // The open tool of the bundle being opened when ours lives in a bundle
    // (the running copy may be gone by then); else its path, quoted.
    const QString open = Narzedzia::sciezka(Narzedzie::open);
    const QString glowny = platforma::Pakiet::sciezka();
    QString polecenie;
    if (!glowny.isEmpty() && open.startsWith(glowny + u'/')) {
        const QString wSrodku = open.mid(glowny.size());
        const bool zwykla = std::all_of(wSrodku.cbegin(), wSrodku.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'/'
                || c == u'.' || c == u'_' || c == u'-';
        });
        if (zwykla)
            polecenie = QStringLiteral("\"$0") + wSrodku + u'"';
    }
    if (polecenie.isEmpty()) {
        QString c = open;
        c.replace(u'\'', QStringLiteral("'\\''"));
        polecenie = u'\'' + c + u'\'';
    }
    const QString reszta = wTle ? QStringLiteral(" -n -g \"$0\" --args ") + flagaStartuWTle
                                : QStringLiteral(" -n \"$0\"");
    return {QStringLiteral("-c"), QStringLiteral("sleep 1; exec ") + polecenie + reszta, pakiet};
}

bool uruchomPonownie(const QString& pakiet, bool wTle, const QString& powloka)
{
    const QString sh = powloka.isEmpty() ? Narzedzia::sciezka(Narzedzie::sh) : powloka;
    return QProcess::startDetached(sh, argumentyRestartu(pakiet, wTle));
}

namespace {

// Steps 5 to 14 inside the work folder. The GUI thread only talks to the
// network; writing, hashing, the tools and the replacement run on the
// update's pool, and the result comes back here.
QCoro::Task<Wynik> krokiWFolderze(OpisWersji opis, std::optional<QString> token, QString biezaca, QString folder,
                                  QString robocze, QUrl strona, QUrl adresOpisu, QString zamkniecie)
{
    auto odmow = [&](const QString& m) { return Wynik::odmowa(m + u' ' + zamkniecie); };

    // 5, 6. The download, without redirects, from the description's host.
    QUrl adresArchiwum = strona;
    adresArchiwum.setPath(strona.path() + opis.plik, QUrl::DecodedMode);
    const QString pobrany = robocze + QStringLiteral("/.pobieranie");
    QCoro::Task<Pobranie> pobieranie = pobierzPlik(adresArchiwum, token, pobrany);
    const Pobranie p = co_await std::move(pobieranie);
    if (p.nieudane)
        co_return odmow(L(QStringLiteral("sesjazt.the_download_failed")));
    if (p.status != 200 || !p.host || adresOpisu.host().isEmpty() || *p.host != adresOpisu.host())
        co_return odmow(L(QStringLiteral("sesjazt.the_download_needs_a_signin")));

    // 7 to 14 wait on the disk and the tools: off this thread. (The future is
    // a named local: a temporary in the awaited expression is destroyed twice
    // by g++ 12.)
    QFuture<Wynik> reszta =
        QtConcurrent::run(pulaAktualizacji(), &sprawdzIPodmien, opis, biezaca, folder, robocze, pobrany, zamkniecie);
    Wynik w = co_await reszta;
    co_return w;
}

} // namespace

QCoro::Task<Wynik> zaktualizujZ(OpisWersji opis, std::optional<QString> token, QString biezaca, QUrl strona,
                                QUrl adresOpisu)
{
    if (biezaca.isEmpty())
        biezaca = platforma::Pakiet::sciezka();
    biezaca = QDir::cleanPath(QFileInfo(biezaca).absoluteFilePath());
    const QString folder = QFileInfo(biezaca).absolutePath();
    const QString zamkniecie = L(QStringLiteral("sesjazt.download_the_new_version_by"), strona.toString());
    auto odmow = [&](const QString& m) { return Wynik::odmowa(m + u' ' + zamkniecie); };

    // 1. The archive's name.
    if (!bezpiecznaNazwa(opis.plik))
        co_return odmow(L(QStringLiteral("sesjazt.the_version_description_has_no")));
    // 2. The folder the application lives in must take the new bundle.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        co_return odmow(L(QStringLiteral("sesjazt.no_write_access_to"), folder));
    // 3, 4. The work folder, the user's alone, removed whenever the update ends.
    const QString robocze = QDir::tempPath() + u'/' + prefiksFolderuRoboczego + uuidTekst();
    if (!utworzFolderRoboczy(robocze))
        co_return odmow(L(QStringLiteral("sesjazt.i_cannot_create_a_work")));
    Sprzatacz sprzatacz{robocze};
    QCoro::Task<Wynik> kroki = krokiWFolderze(opis, token, biezaca, folder, robocze, strona, adresOpisu, zamkniecie);
    Wynik w = co_await std::move(kroki);
    // Removing an unpacked bundle is file work too: off this thread.
    QFuture<void> usuniecie =
        QtConcurrent::run(pulaAktualizacji(), [robocze] { platforma::Drzewo::usun(robocze); });
    co_await usuniecie;
    sprzatacz.folder.clear();
    co_return w;
}

QCoro::Task<Wynik> zaktualizuj(OpisWersji opis, std::optional<QString> token, QString biezaca)
{
    return zaktualizujZ(std::move(opis), std::move(token), std::move(biezaca), Aktualizacje::strona(),
                        Aktualizacje::adres());
}

} // namespace Aktualizator
