#include "ZT.h"
#include "ProfilWeb.h"
#include "Smak.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QCoro/QCoroSignal>
#include <cmath>

namespace ZT {
namespace {

Q_LOGGING_CATEGORY(dziennik, "reduz.sesja")

Podmiany podmiany;

QStringView bezKropek(const QString& domena)
{
    QStringView d(domena);
    while (d.startsWith(u'.'))
        d = d.sliced(1);
    while (d.endsWith(u'.'))
        d.chop(1);
    return d;
}

bool konczySieNa(QStringView tekst, QStringView rodzic)
{
    return tekst.size() > rodzic.size() && tekst.endsWith(rodzic)
           && tekst[tekst.size() - rodzic.size() - 1] == u'.';
}

// A JSON number as the platform's reader gives it; true and false count as 1 and 0.
std::optional<double> liczba(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isBool())
        return v.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

void naWatkuGlownym()
{
    Q_ASSERT(QCoreApplication::instance());
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

bool pasuje(const QString& domena, const QString& host)
{
    const QStringView d = bezKropek(domena);
    return d == host || konczySieNa(host, d);
}

bool wDomenie(const QString& domena, const QString& rodzic)
{
    const QStringView d = bezKropek(domena);
    return d == rodzic || konczySieNa(d, rodzic);
}

std::optional<QString> tokenZCiastek(const QList<QNetworkCookie>& ciastka, const QString& host)
{
    const QByteArray nazwa = ciasteczko.toLatin1();
    const QNetworkCookie* najlepsze = nullptr;
    qsizetype najlepszaRanga = -1;
    for (const QNetworkCookie& c : ciastka) {
        if (c.name() != nazwa || !pasuje(c.domain(), host))
            continue;
        // A covering domain is the host or a parent of it: the longer, the
        // more specific; the host-only cookie above them all.
        const qsizetype ranga = c.domain() == host ? host.size() + 1 : bezKropek(c.domain()).size();
        if (ranga >= najlepszaRanga) {
            najlepsze = &c;
            najlepszaRanga = ranga;
        }
    }
    if (!najlepsze)
        return std::nullopt;
    return QString::fromUtf8(najlepsze->value());
}

std::optional<QDateTime> exp(const QString& jwt)
{
    const QStringList czesci = jwt.split(u'.', Qt::KeepEmptyParts);
    if (czesci.size() != 3)
        return std::nullopt;
    QString tresc = czesci[1];
    tresc.replace(u'-', u'+').replace(u'_', u'/');
    while (tresc.size() % 4 != 0)
        tresc.append(u'=');
    // Anything outside the base64 alphabet (whitespace included) fails; so
    // does text that is not ASCII at all.
    for (QChar c : std::as_const(tresc))
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const auto dekod = QByteArray::fromBase64Encoding(tresc.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!dekod)
        return std::nullopt;
    QJsonParseError blad;
    const QJsonDocument dok = QJsonDocument::fromJson(*dekod, &blad);
    if (blad.error != QJsonParseError::NoError || !dok.isObject())
        return std::nullopt;
    const QJsonObject obiekt = dok.object();
    const auto it = obiekt.constFind(QStringLiteral("exp"));
    if (it == obiekt.constEnd())
        return std::nullopt;
    const std::optional<double> sekundy = liczba(*it);
    if (!sekundy || !std::isfinite(*sekundy))
        return std::nullopt;
    // Beyond this the milliseconds do not fit the date type.
    const double ms = std::round(*sekundy * 1000.0);
    if (!(std::fabs(ms) < 8.0e18))
        return std::nullopt;
    const QDateTime d = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

bool potrzebujeOdswiezenia(const QDateTime& exp, const QDateTime& teraz)
{
    return teraz.msecsTo(exp) < std::chrono::milliseconds(progOdswiezenia).count();
}

std::pair<KrokLogowania, int> krokLogowania(const QList<QNetworkCookie>& ciastka, const QString& host,
                                            bool naBramce, int proby)
{
    if (const auto t = tokenZCiastek(ciastka, host))
        return {KrokLogowania::zalogowano(*t), proby};
    if (!naBramce)
        return {KrokLogowania::czekaj(), proby};
    const int nowe = proby + 1;
    return {nowe >= probyOdczytuCiastka ? KrokLogowania::blad() : KrokLogowania::czekaj(), nowe};
}

bool wymagaOdswiezenia(int kod, const std::optional<QString>& host, const QString& hostBramki)
{
    if (kod == 401 || kod == 403)
        return true;
    if (!host)
        return false;
    if (hostBramki.isEmpty())
        return true;
    return *host != hostBramki;
}

bool wymagaOdswiezenia(int kod, const std::optional<QString>& host)
{
    return wymagaOdswiezenia(kod, host, hostBramki());
}

bool doUsuniecia(const QNetworkCookie& ciastko, const QString& domenaProducenta, const QString& hostBramki)
{
    if (wDomenie(ciastko.domain(), domenaProducenta))
        return true;
    return ciastko.name() == ciasteczko.toLatin1() && !hostBramki.isEmpty() && pasuje(ciastko.domain(), hostBramki);
}

QString hostBramki()
{
    return BRAMKA().host();
}

QUrl adresBramki(const QString& sciezka)
{
    QUrl adres = BRAMKA();
    QString p = adres.path();
    if (!p.endsWith(u'/'))
        p.append(u'/');
    adres.setPath(p + sciezka);
    return adres;
}

// ---- Operations

void ustawDlaTestow(Podmiany p)
{
    podmiany = std::move(p);
}

QCoro::Task<std::optional<QString>> token()
{
    naWatkuGlownym();
    if (podmiany.token)
        co_return co_await podmiany.token();
    const QList<QNetworkCookie> ciastka = co_await ProfilWeb::wszystkieCiastka();
    co_return tokenZCiastek(ciastka, hostBramki());
}

QCoro::Task<std::optional<bool>> trzebaOdswiezyc()
{
    const std::optional<QString> t = co_await token();
    if (!t)
        co_return std::nullopt;
    const std::optional<QDateTime> e = exp(*t);
    if (!e)
        co_return std::nullopt;
    co_return potrzebujeOdswiezenia(*e, QDateTime::currentDateTimeUtc());
}

QCoro::Task<bool> odswiez()
{
    naWatkuGlownym();
    if (podmiany.odswiez)
        co_return co_await podmiany.odswiez();
    Odswiezacz o;
    const bool wynik = co_await o.uruchom(sciezkaOdswiezenia, limitOdswiezenia);
    qCInfo(dziennik) << "silent refresh:" << wynik;
    co_return wynik;
}

QCoro::Task<void> wyloguj()
{
    naWatkuGlownym();
    {
        Odswiezacz o;
        const bool zaladowano = co_await o.uruchom(sciezkaWylogowania, limitWylogowania);
        qCInfo(dziennik) << "logout page on the gate host:" << zaladowano;
    }
    const QString host = hostBramki();
    const QList<QNetworkCookie> ciastka = co_await ProfilWeb::wszystkieCiastka();
    for (const QNetworkCookie& c : ciastka) {
        if (doUsuniecia(c, domenaProducenta, host))
            co_await ProfilWeb::usun(c, limitUsuwania);
    }
}

// ---- Odswiezacz

Odswiezacz::Odswiezacz(QObject* rodzic)
    : QObject(rodzic)
    , widok_(new QWebEnginePage(ProfilWeb::wspolny()))
{
    connect(widok_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok) {
            zakoncz(false);
            return;
        }
        zakoncz(widok_->url().host() == hostBramki());
    });
}

Odswiezacz::~Odswiezacz()
{
    // The page may be in the middle of one of its own signals.
    widok_->disconnect(this);
    widok_->deleteLater();
}

QCoro::Task<bool> Odswiezacz::uruchom(QString sciezka, std::chrono::milliseconds limit)
{
    naWatkuGlownym();
    // No page of the shared profile loads before its cookie mirror is ready.
    co_await ProfilWeb::gotowy();
    czeka_ = true;
    wynik_.reset();
    widok_->load(QWebEngineHttpRequest(adresBramki(sciezka)));
    // Holds the loader weakly: a released loader is never touched.
    QTimer::singleShot(limit, this, [this] { zakoncz(false); });
    if (!wynik_)
        co_await qCoro(this, &Odswiezacz::zakonczono);
    co_return wynik_.value_or(false);
}

void Odswiezacz::zakoncz(bool wynik)
{
    if (!czeka_)
        return;
    czeka_ = false;
    wynik_ = wynik;
    widok_->triggerAction(QWebEnginePage::Stop);
    // The waiting caller resumes from the event loop, not inside the page's
    // own signal.
    QTimer::singleShot(0, this, [this, wynik] { emit zakonczono(wynik); });
}

} // namespace ZT
