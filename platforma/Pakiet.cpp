#include "Pakiet.h"
#include "Plist.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace platforma::Pakiet {
namespace {

QMutex zamek;
QString zastepczy; // guarded by zamek

} // namespace

QString wykonywalny()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString pakietDlaWykonywalnego(const QString& sciezkaWykonywalnego)
{
    QDir d = QFileInfo(sciezkaWykonywalnego).absoluteDir();   // …/Contents/MacOS
    if (d.dirName() != u"MacOS" || !d.cdUp() || d.dirName() != u"Contents" || !d.cdUp())
        return {};
    if (!d.dirName().endsWith(u".app"))
        return {};
    return d.absolutePath();
}

QString sciezka()
{
    {
        QMutexLocker l(&zamek);
        if (!zastepczy.isEmpty())
            return zastepczy;
    }
    return pakietDlaWykonywalnego(wykonywalny());
}

QString zasoby()
{
    const QString p = sciezka();
    if (p.isEmpty())
        return {};
    const QString z = p + QStringLiteral("/Contents/Resources");
    return QFileInfo(z).isDir() ? z : QString();
}

std::optional<QVariantMap> infoPakietu(const QString& sciezkaPakietu)
{
    if (sciezkaPakietu.isEmpty())
        return std::nullopt;
    auto v = Plist::czytajPlik(sciezkaPakietu + QStringLiteral("/Contents/Info.plist"));
    if (!v || v->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v->toMap();
}

std::optional<QVariantMap> info()
{
    return infoPakietu(sciezka());
}

std::optional<QString> tekst(const std::optional<QVariantMap>& info, const char* klucz)
{
    if (!info)
        return std::nullopt;
    const QVariant v = info->value(QString::fromLatin1(klucz));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

QString identyfikator()
{
    return tekst(info(), "CFBundleIdentifier").value_or(QString());
}

void ustawGlowny(const QString& sciezkaPakietu)
{
    QMutexLocker l(&zamek);
    zastepczy = sciezkaPakietu;
}

} // namespace platforma::Pakiet
