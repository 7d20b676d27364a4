#pragma once
// The application bundle this process runs from:
//   <name>.app/Contents/{Info.plist, MacOS/<executable>, Resources/}
#include <QString>
#include <QVariantMap>
#include <optional>

namespace platforma::Pakiet {

// The running executable's absolute path.
QString wykonywalny();
// The main bundle's folder (…/Reduz.app), or empty when the executable does not
// sit in a bundle.
QString sciezka();
// The main bundle's Contents/Resources folder, or empty when there is none.
QString zasoby();
// The main bundle's info dictionary, or nothing when it has none (or it does
// not read as a property list whose top level is a dict).
std::optional<QVariantMap> info();

// A string entry of an info dictionary: nothing when the dictionary is missing
// or the entry is absent or not a string.
std::optional<QString> tekst(const std::optional<QVariantMap>& info, const char* klucz);

// The main bundle's "CFBundleIdentifier"; "" when it has none that is text.
QString identyfikator();

// Reads the bundle at the given folder (for copies of the application found on disk).
std::optional<QVariantMap> infoPakietu(const QString& sciezkaPakietu);
// The bundle folder that holds an executable path, or empty.
QString pakietDlaWykonywalnego(const QString& sciezkaWykonywalnego);

// Test form: make another folder the main bundle (empty: back to the real one).
void ustawGlowny(const QString& sciezkaPakietu);

} // namespace platforma::Pakiet
