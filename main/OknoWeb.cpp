#include "OknoWeb.h"

#include <platforma/Pakiet.h>

namespace OknoWeb {

QString hostZ(const std::optional<QVariantMap>& info)
{
    return platforma::Pakiet::tekst(info, "RURAVIveDuvo").value_or(QString());
}

const QString& host()
{
    static const QString h = hostZ(platforma::Pakiet::info());
    return h;
}

std::optional<QUrl> adresDla(const QString& host)
{
    if (host.isEmpty())
        return std::nullopt;
    const QUrl u(QStringLiteral("https://") + host + QStringLiteral("/brosk/czlek"), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return std::nullopt;
    return u;
}

std::optional<QUrl> adres()
{
    return adresDla(host());
}

} // namespace OknoWeb
