#include "Foldery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace platforma::Foldery {
namespace {

QMutex zamek;
QString zastepczeProgramy;   // guarded by zamek

QString bezKoncowegoUkosnika(QString s)
{
    while (s.size() > 1 && s.endsWith(u'/'))
        s.chop(1);
    return s;
}

} // namespace

QString dom()
{
    return QDir::homePath();
}

QString pobraneZ(const QByteArray& userDirs, const QString& dom)
{
    QString wynik;
    for (const QByteArray& surowa : userDirs.split('\n')) {
        const QString linia = QString::fromUtf8(surowa).trimmed();
        if (linia.startsWith(u'#') || !linia.startsWith(QLatin1String("XDG_DOWNLOAD_DIR")))
            continue;
        QStringView reszta = QStringView(linia).mid(16).trimmed();
        if (!reszta.startsWith(u'='))
            continue;
        reszta = reszta.mid(1).trimmed();
        if (reszta.size() < 2 || !reszta.startsWith(u'"') || !reszta.endsWith(u'"'))
            continue;
        reszta = reszta.mid(1, reszta.size() - 2);
        QString wartosc;
        for (qsizetype i = 0; i < reszta.size(); ++i) {
            if (reszta[i] == u'\\' && i + 1 < reszta.size())
                ++i;
            wartosc += reszta[i];
        }
        QString sciezka;
        if (wartosc == QLatin1String("$HOME"))
            sciezka = dom;
        else if (wartosc.startsWith(QLatin1String("$HOME/")))
            sciezka = dom + wartosc.mid(5);
        else if (wartosc.startsWith(u'/'))
            sciezka = wartosc;
        else
            continue;
        wynik = bezKoncowegoUkosnika(QDir::cleanPath(sciezka));   // the last entry wins
    }
    if (wynik == bezKoncowegoUkosnika(QDir::cleanPath(dom)))
        return {};
    return wynik;
}

QString pobrane(const QString& dom)
{
    QString konfiguracja = dom + QStringLiteral("/.config");
    if (QDir::cleanPath(dom) == QDir::cleanPath(QDir::homePath())) {
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (xdg.startsWith(u'/'))
            konfiguracja = xdg;
    }
    QFile f(konfiguracja + QStringLiteral("/user-dirs.dirs"));
    if (f.open(QIODevice::ReadOnly)) {
        const QString p = pobraneZ(f.read(1 << 16), dom);
        if (!p.isEmpty())
            return p;
    }
    return dom + QStringLiteral("/Downloads");
}

QString programySystemowe()
{
    QMutexLocker l(&zamek);
    return zastepczeProgramy.isEmpty() ? QStringLiteral("/Applications") : zastepczeProgramy;
}

void ustawProgramySystemowe(const QString& sciezka)
{
    QMutexLocker l(&zamek);
    zastepczeProgramy = sciezka;
}

bool doKosza(const QString& sciezka, QString* blad)
{
    // The Trash lives in the user's data folder, which a fresh home may not
    // have yet. Without it Qt would "trash" into the working folder instead.
    const QString dane = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dane.isEmpty() || !QDir().mkpath(dane)) {
        if (blad)
            *blad = dane + QStringLiteral(": cannot create the folder for the Trash");
        return false;
    }
    // A "Trash" there that is not a folder would make Qt 6.4 "trash" into the
    // working folder as well.
    const QFileInfo kosz(dane + QStringLiteral("/Trash"));
    if (kosz.exists() && !kosz.isDir()) {
        if (blad)
            *blad = kosz.filePath() + QStringLiteral(": not a folder");
        return false;
    }
    QFile f(sciezka);
    if (f.moveToTrash())
        return true;
    if (blad)
        *blad = f.errorString().isEmpty() ? sciezka : f.errorString();
    return false;
}

} // namespace platforma::Foldery
