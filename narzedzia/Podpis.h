#pragma once
// The signature of an application bundle, shared by the code-signing and the
// assessment tools.
//
// A signed bundle carries, in Contents/_CodeSignature/:
//   CodeResources     the manifest: the bundle identifier, the signer's Ed25519
//                     public key and every item of the bundle (path, kind, mode,
//                     size, SHA-256 or link target), plus the digest of the
//                     property list; JSON, signed as the bytes stored
//   CodeSignature     the signer's Ed25519 signature over the manifest (base64)
//   CodeNotarization  optional: the release authority's countersignature over
//                     the manifest and the signer's signature (base64)
// Nothing else may live in that folder. The signing team is the fingerprint of
// the signer's public key.
//
// A bundle is valid only as a whole that nobody else may change: its root and
// its signature folder are real folders (never links), and no item in it is
// writable by group or others. Its identifier and executable name never hold
// a control character or a line or paragraph separator, so that no name can
// pose as another line of a description.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace podpis {

inline constexpr const char* katalogPodpisu = "Contents/_CodeSignature";

struct Wpis {
    QByteArray sciezka;   // relative to the bundle, "/"-separated
    char rodzaj = 'f';    // 'f' file, 'd' folder, 'l' link
    quint32 tryb = 0;     // permission bits (07777)
    qint64 rozmiar = 0;   // files only
    QByteArray sha256;    // files only, lower-case hex
    QByteArray cel;       // links only
    bool operator==(const Wpis&) const = default;
};

// Whether the text holds a character that breaks a line or controls a
// terminal: C0 and C1 controls (U+0085 among them), DEL, U+2028 and U+2029.
bool lamieWiersz(QStringView tekst);
// The text with each such character shown as "?", for one line of output.
QString jednaLinia(QString tekst);

// Why the bundle's identifier or executable name (its Info.plist) may not be
// signed, or nothing when both are plain.
std::optional<QString> bladNazw(const QString& pakiet);

// Why the bundle is open to others, or nothing: the root and, when
// `zPodpisem`, the signature folder must be real folders without group or
// other write, and no item of `wpisy` but a link may be writable by group or
// others.
std::optional<QString> bladPraw(const QString& pakiet, const QList<Wpis>& wpisy, bool zPodpisem);

// SHA-256 of a file as lower-case hex, or nothing when it cannot be read.
std::optional<QByteArray> sha256Pliku(const QString& sciezka);

// Every item of the bundle but the signature folder, sorted by path; nothing
// (and the reason in *blad) when an item cannot be read or is of a kind a
// bundle may not hold (fifo, socket, device).
std::optional<QList<Wpis>> spis(const QString& pakiet, QString* blad);

// The team of a signer: upper-case hex SHA-256 of the raw public key.
QString zespol(const QByteArray& kluczSurowy);

struct Stan {
    bool podpisany = false;      // a manifest and a signature are there and read
    bool podpisWazny = false;    // the signature verifies with the manifest's key
    bool zgodny = false;         // the bundle on disk matches the manifest
    QStringList bledy;           // what failed, one line each
    QByteArray manifest;         // stored bytes
    QByteArray podpis;           // raw signature
    QByteArray klucz;            // raw public key of the signer
    QString identyfikator;
    QString infoSha256;
    int liczbaPlikow = 0;
    std::optional<QByteArray> notaryzacja;   // raw countersignature, when present
};

// Reads and checks the signature; with `pelne` also compares the whole bundle
// with the manifest.
Stan sprawdz(const QString& pakiet, bool pelne);

// Signs the bundle with the Ed25519 private key in the PEM file; an existing
// signature is replaced only with `wymus`. Drops any countersignature.
bool podpisz(const QString& pakiet, const QString& kluczPem, bool wymus, QString* blad);

// Countersigns a validly signed bundle as the release authority.
bool notaryzuj(const QString& pakiet, const QString& kluczPem, QString* blad);

// Whether the countersignature verifies with the authority's public key (PEM).
bool notaryzacjaWazna(const Stan& stan, const QByteArray& kluczAutorytetuPem);

} // namespace podpis
