#include "pomoc/Przegladarka.h"

#include <ProfilWeb.h>
#include <ZT.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QUrl>
#include <QWebEnginePage>
#include <QCoro/QCoroTask>

#include <unistd.h>

namespace pomoc {

namespace {

bool certutil(const QStringList& argumenty)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("certutil"), argumenty);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qWarning() << "certutil failed:" << argumenty;
    return ok;
}

} // namespace

void przygotujSilnikWeb()
{
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool ustawDomPrzegladarki(const QString& dom)
{
    if (!QDir().mkpath(dom + QStringLiteral("/.pki/nssdb")))
        return false;
    qputenv("HOME", QFile::encodeName(dom));
    for (const char* z : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(z);
    return true;
}

bool zaufajWDomu(const QString& dom, const QString& ca)
{
    const QString nss = dom + QStringLiteral("/.pki/nssdb");
    if (!QDir().mkpath(nss))
        return false;
    const QString baza = QStringLiteral("sql:") + nss;
    return certutil({QStringLiteral("-d"), baza, QStringLiteral("-N"), QStringLiteral("--empty-password")})
        && certutil({QStringLiteral("-d"), baza, QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("C,,"),
                     QStringLiteral("-n"), QStringLiteral("standin"), QStringLiteral("-i"), ca});
}

std::unique_ptr<Standin> standinZaufany(const QString& folder)
{
    const QString dom = folder + QStringLiteral("/home");
    if (!ustawDomPrzegladarki(dom)) {
        qWarning() << "cannot make the home" << dom;
        return nullptr;
    }
    auto s = std::make_unique<Standin>(folder + QStringLiteral("/standin"));
    if (!s->start()) {
        qWarning() << "the stand-in did not start:" << s->blad();
        return nullptr;
    }
    if (!zaufajWDomu(dom, s->ca()))
        return nullptr;
    return s;
}

bool zaloguj(const QString& hostBramy, bool wolnoJuzZalogowanemu)
{
    QWebEnginePage strona(ProfilWeb::wspolny());
    QList<QUrl> skonczone;
    QObject::connect(&strona, &QWebEnginePage::loadFinished, &strona, [&](bool ok) {
        if (ok)
            skonczone << strona.url();
    });
    strona.load(ZT::adresBramki(QStringLiteral("moje-fenki")));
    if (!QTest::qWaitFor([&] { return !skonczone.isEmpty(); }, 20000)) {
        qWarning() << "the gate page did not load";
        return false;
    }
    if (wolnoJuzZalogowanemu && skonczone.last().host() == hostBramy)
        return true;
    if (skonczone.last().host() != u"access.reduz.test") {
        qWarning() << "not on the sign-in form:" << skonczone;
        return false;
    }
    skonczone.clear();
    strona.runJavaScript(QStringLiteral("document.getElementById('zaloguj').click();"));
    if (!QTest::qWaitFor([&] { return !skonczone.isEmpty() && skonczone.last().host() == hostBramy; }, 20000)) {
        qWarning() << "sign-in did not end on the gate:" << skonczone;
        return false;
    }
    return true;
}

void bezSesji()
{
    ZT::ustawDlaTestow({[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        []() -> QCoro::Task<bool> { co_return false; }});
}

} // namespace pomoc
