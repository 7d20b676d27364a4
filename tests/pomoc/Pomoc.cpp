#include "Pomoc.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace pomoc {

bool zapisz(const QString& sciezka, const QByteArray& tresc)
{
    QDir().mkpath(QFileInfo(sciezka).absolutePath());
    QFile f(sciezka);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(tresc) == tresc.size();
}

namespace {
bool kopiuj(const QString& z, const QString& do_)
{
    QFileInfo fi(z);
    if (fi.isDir()) {
        QDir().mkpath(do_);
        for (const auto& e : QDir(z).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (!kopiuj(e.absoluteFilePath(), do_ + u'/' + e.fileName()))
                return false;
        return true;
    }
    return QFile::copy(z, do_);
}
} // namespace

QString pakietZeSmakiem(const QString& folder, const QByteArray& smakJson, const QString& webHost)
{
    const QString cel = folder + QStringLiteral("/Reduz.app");
    if (!kopiuj(pakiet(), cel))
        return {};
    QStringList args{QStringLiteral("-B"), zrodla() + QStringLiteral("/scripts/plist.py"),
                     QStringLiteral("--id"), QStringLiteral("pl.reduz.Reduz"),
                     QStringLiteral("--wersja"), QStringLiteral("1.0"),
                     QStringLiteral("--build"), QStringLiteral("1"),
                     QStringLiteral("--wyjscie"), cel + QStringLiteral("/Contents/Info.plist")};
    if (!smakJson.isEmpty()) {
        const QString plik = folder + QStringLiteral("/smak.json");
        if (!zapisz(plik, smakJson))
            return {};
        args << QStringLiteral("--smak") << plik;
    }
    if (!webHost.isEmpty())
        args << QStringLiteral("--web-host") << webHost;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return cel;
}

QByteArray smakStandin()
{
    return R"({"id":"test","lore":"reduz","host_wjazdu":"brama.reduz.test",
  "host_pobierania":"pobieranie.reduz.test","katalog_domowy":"Reduz","katalog_stanu":".fenk",
  "schemat_linku":"x-fenk"})";
}

void ustawDomTestu(const QString& dom)
{
    qputenv("HOME", QFile::encodeName(dom));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dom + QStringLiteral("/.config")));
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QStringList liniePliku(const QString& plik)
{
    QFile f(plik);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QList<QStringList> zapisaneWywolania(const QString& plik)
{
    QList<QStringList> wynik;
    QFile f(plik);
    if (!f.open(QIODevice::ReadOnly))
        return wynik;
    for (const QByteArray& l : f.readAll().split('\n')) {
        if (l.isEmpty())
            continue;
        QStringList a;
        for (const auto& v : QJsonDocument::fromJson(l).array())
            a << v.toString();
        wynik << a;
    }
    return wynik;
}

} // namespace pomoc
