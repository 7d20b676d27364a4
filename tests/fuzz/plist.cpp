// Property lists: the Info.plist of a bundle that came in a downloaded archive,
// or of a copy of the application found on disk.
#include "Fuzz.h"

#include <platforma/Pakiet.h>
#include <platforma/Plist.h>

#include <QDateTime>
#include <QVariant>

namespace {

// Every value is one of the kinds the reader documents, nested no deeper than
// the reader allows.
bool znanyRodzaj(const QVariant& v, int glebokosc)
{
    if (glebokosc > 66)
        return false;
    switch (v.typeId()) {
    case QMetaType::QVariantMap:
        for (const QVariant& w : v.toMap())
            if (!znanyRodzaj(w, glebokosc + 1))
                return false;
        return true;
    case QMetaType::QVariantList:
        for (const QVariant& w : v.toList())
            if (!znanyRodzaj(w, glebokosc + 1))
                return false;
        return true;
    case QMetaType::QDateTime:
        return v.toDateTime().isValid();
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    const auto v = platforma::Plist::czytaj(fuzz::bajty(dane, rozmiar));
    if (!v)
        return 0;
    WYMAGAJ(znanyRodzaj(*v, 0));
    if (v->typeId() == QMetaType::QVariantMap) {
        const std::optional<QVariantMap> info = v->toMap();
        for (const char* klucz : {"CFBundleIdentifier", "CFBundleExecutable", "CFBundleVersion",
                                  "CFBundleShortVersionString"}) {
            const auto t = platforma::Pakiet::tekst(info, klucz);
            WYMAGAJ(!t || info->value(QString::fromLatin1(klucz)).typeId() == QMetaType::QString);
        }
    }
    return 0;
}
