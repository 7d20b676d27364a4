#pragma once
// Where the service's web application lives: its host, from the bundle's
// property list ("RURAVIveDuvo"), and its entry page.
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace OknoWeb {

// The string value of "RURAVIveDuvo" in the main bundle's info dictionary,
// read once and kept; "" when the dictionary is missing, the key absent or its
// value not a string. Used as written: neither trimmed nor lower-cased.
const QString& host();
// The same rule over a given dictionary.
QString hostZ(const std::optional<QVariantMap>& info);

// The entry page: "https://" + host + "/brosk/czlek"; none when the host is
// empty or that text does not parse as an address. Computed on every use.
std::optional<QUrl> adres();
// The same over a given host.
std::optional<QUrl> adresDla(const QString& host);

} // namespace OknoWeb
