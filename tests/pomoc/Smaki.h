#pragma once
// Flavour records as the link tests give them from a table column.
#include <Smak.h>

#include <QString>

#include <optional>

namespace pomoc {

// No flavour for an empty `schemat`; otherwise a flavour whose link scheme is
// `schemat` and whose other fields keep their defaults.
inline std::optional<Smak> smakZeSchematem(const QString& schemat)
{
    std::optional<Smak> smak;
    if (!schemat.isEmpty()) {
        smak.emplace();
        smak->schemat = schemat;
    }
    return smak;
}

} // namespace pomoc
