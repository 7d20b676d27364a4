#pragma once
// Test bundles, throwaway keys and the bundle's own platform tools, for the
// tests of the self-updater and of placement.
//
//   const QString klucz = pomoc::nowyKlucz(tmp.path() + "/dev.key");
//   pomoc::zrobPakiet(tmp.path() + "/A/Reduz.app", {.numer = "57"});
//   pomoc::narzedzie("codesign", {"-f", "-s", klucz, pakiet});
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace pomoc {

struct Pakiet {
    QString id = QStringLiteral("pl.reduz.Reduz");
    QVariant numer = QStringLiteral("56");        // CFBundleVersion as given (a string or a number)
    QString wersja = QStringLiteral("1.0");
    QByteArray smakJson;                           // the flavour record's JSON, when not empty
    QByteArray wykonywalny = "#!/bin/sh\necho reduz\n";
    QString nazwaWykonywalnego = QStringLiteral("Reduz");   // CFBundleExecutable (the file stays Contents/MacOS/Reduz)
    QMap<QString, QByteArray> pliki;               // further files: path in the bundle -> content
};

// Writes a small bundle: Contents/Info.plist, Contents/MacOS/Reduz (0755), a
// resource file, a link Contents/Resources/obecna -> tresci, and `pliki`;
// nothing in it writable by group or others, whatever the umask.
bool zrobPakiet(const QString& sciezka, const Pakiet& p = {});
// An XML property list of a flat dictionary of strings, integers and dicts.
QByteArray plist(const QVariantMap& slownik);

// A fresh Ed25519 private key (openssl genpkey) at the path; the path, or
// empty on failure.
QString nowyKlucz(const QString& sciezka);
// The build's throwaway release authority key, or empty when the build was
// made with a release key of its own.
QString kluczWydania();

// The path of one of the bundle's own tools in the built bundle.
QString sciezkaNarzedzia(const QString& nazwa);
// Runs one of them; the exit status, and the output and error output together in *wyjscie.
int narzedzie(const QString& nazwa, const QStringList& argumenty, QString* wyjscie = nullptr);
// Points the platform tool table at the built bundle's tools.
void ustawNarzedzia();

bool podpisz(const QString& pakiet, const QString& klucz);
// Signs the bundle the way the code-signing tool does, but by this helper's
// own hand, without any of the tool's refusals: for bundles the tool would
// not sign (a name with a line break, an item writable by others), so that a
// test can show what the checks make of a signature that is otherwise valid.
bool podpiszWprost(const QString& pakiet, const QString& klucz);
// The signing team of the private key: what the tools print as TeamIdentifier.
QString zespol(const QString& klucz);
bool notaryzuj(const QString& pakiet, const QString& kluczAutorytetu);
// Zips the bundle with its folder at the top of the archive.
bool spakuj(const QString& pakiet, const QString& archiwum);
// Runs a Python snippet (for crafted archives); true when it exits 0.
bool python(const QString& kod, const QStringList& argumenty = {});

// Every item under the folder: relative path -> kind, mode, size and SHA-256 or
// link target. Equal snapshots mean the trees are byte for byte the same.
QMap<QString, QString> migawka(const QString& folder);

} // namespace pomoc
