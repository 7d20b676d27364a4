// The code-signing tool of the bundle:
//   codesign --verify [--strict] [--deep] [-v…] <bundle>   check the signature and every item
//   codesign -d [-v…|--verbose=N] <bundle>                 describe the signature (on stderr)
//   codesign [-f|--force] -s|--sign <key.pem> <bundle>      sign with an Ed25519 private key
//   codesign --notarize <authority-key.pem> <bundle>        countersign as the release authority
// Exit status 0 on success, 1 when the check or the operation fails, 2 on a usage error.
// The description starts with the TeamIdentifier line and leaves out every
// field whose value would break its line; a bundle whose identifier or
// executable name holds such a character is neither signed nor valid.
#include "Podpis.h"

#include <platforma/Plist.h>

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

// One line of output: a character that would break it is shown as "?".
void wypisz(const QString& s)
{
    std::fputs(podpis::jednaLinia(s).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// A field of the description, left out when its value would break the line.
void pole(const QString& nazwa, const QString& wartosc)
{
    if (!podpis::lamieWiersz(wartosc))
        wypisz(nazwa + u'=' + wartosc);
}

int uzycie()
{
    std::fputs("usage: codesign --verify [--strict] [--deep] [-v] <bundle>\n"
               "       codesign -d [-v] [--verbose=N] <bundle>\n"
               "       codesign [-f] -s <key.pem> <bundle>\n"
               "       codesign --notarize <authority-key.pem> <bundle>\n",
               stderr);
    return 2;
}

int opisz(const QString& pakiet)
{
    const podpis::Stan s = podpis::sprawdz(pakiet, false);
    if (!s.podpisany || !s.podpisWazny) {
        wypisz(pakiet + QStringLiteral(": ") + s.bledy.value(0));
        return 1;
    }
    QVariantMap info;
    if (auto v = platforma::Plist::czytajPlik(pakiet + QStringLiteral("/Contents/Info.plist")))
        info = v->toMap();
    QString wykonywalny = info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (wykonywalny.isEmpty())
        wykonywalny = QFileInfo(pakiet).completeBaseName();
    // The team first, and no field whose value holds a line break: a name
    // from the bundle never reads as a line of its own.
    wypisz(QStringLiteral("TeamIdentifier=") + podpis::zespol(s.klucz));
    pole(QStringLiteral("Executable"), pakiet + QStringLiteral("/Contents/MacOS/") + wykonywalny);
    pole(QStringLiteral("Identifier"), s.identyfikator);
    wypisz(QStringLiteral("Format=app bundle"));
    wypisz(QStringLiteral("CodeDirectory v=1 size=%1 hashes=%2 location=embedded")
               .arg(s.manifest.size())
               .arg(s.liczbaPlikow));
    wypisz(QStringLiteral("Hash type=sha256 size=32"));
    wypisz(QStringLiteral("Signature size=%1").arg(s.podpis.size()));
    wypisz(QStringLiteral("Authority=Ed25519 key %1").arg(podpis::zespol(s.klucz)));
    if (s.notaryzacja)
        wypisz(QStringLiteral("Notarization=stapled"));
    wypisz(QStringLiteral("Info.plist entries=%1").arg(info.size()));
    wypisz(QStringLiteral("Sealed Resources version=1 files=%1").arg(s.liczbaPlikow));
    return 0;
}

int sprawdzPelnie(const QString& pakiet, int gadatliwosc)
{
    if (!QFileInfo(pakiet).isDir()) {
        wypisz(pakiet + QStringLiteral(": No such file or directory"));
        return 1;
    }
    const podpis::Stan s = podpis::sprawdz(pakiet, true);
    if (!s.zgodny) {
        if (s.podpisWazny)
            wypisz(pakiet + QStringLiteral(": a sealed resource is missing or invalid"));
        else
            wypisz(pakiet + QStringLiteral(": ") + s.bledy.value(0));
        for (const QString& b : s.bledy)
            if (s.podpisWazny)
                wypisz(b);
        return 1;
    }
    if (gadatliwosc > 0) {
        wypisz(pakiet + QStringLiteral(": valid on disk"));
        wypisz(pakiet + QStringLiteral(": satisfies its Designated Requirement"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList a;
    for (int i = 1; i < argc; ++i)
        a << QString::fromLocal8Bit(argv[i]);
    if (a.isEmpty())
        return uzycie();
    const QString pakiet = a.takeLast();

    bool weryfikuj = false, opis = false, wymus = false;
    int gadatliwosc = 0;
    QString kluczPodpisu, kluczNotaryzacji;
    for (int i = 0; i < a.size(); ++i) {
        const QString& x = a[i];
        if (x == u"--verify")
            weryfikuj = true;
        else if (x == u"--strict" || x == u"--deep")
            ;
        else if (x == u"-d" || x == u"--display")
            opis = true;
        else if (x == u"-dv" || x == u"-dvv") {
            opis = true;
            ++gadatliwosc;
        } else if (x == u"-v" || x == u"-vv" || x == u"--verbose" || x.startsWith(u"--verbose="))
            ++gadatliwosc;
        else if (x == u"-f" || x == u"--force")
            wymus = true;
        else if ((x == u"-s" || x == u"--sign") && i + 1 < a.size())
            kluczPodpisu = a[++i];
        else if (x == u"--notarize" && i + 1 < a.size())
            kluczNotaryzacji = a[++i];
        else
            return uzycie();
    }
    const int tryby = int(weryfikuj) + int(opis) + int(!kluczPodpisu.isEmpty()) + int(!kluczNotaryzacji.isEmpty());
    if (tryby != 1 || pakiet.startsWith(u'-'))
        return uzycie();

    if (weryfikuj)
        return sprawdzPelnie(pakiet, gadatliwosc);
    if (opis)
        return opisz(pakiet);
    QString blad;
    if (!kluczPodpisu.isEmpty()) {
        if (!podpis::podpisz(pakiet, kluczPodpisu, wymus, &blad)) {
            wypisz(blad);
            return 1;
        }
        wypisz(pakiet + QStringLiteral(": signed app bundle"));
        return 0;
    }
    if (!podpis::notaryzuj(pakiet, kluczNotaryzacji, &blad)) {
        wypisz(blad);
        return 1;
    }
    wypisz(pakiet + QStringLiteral(": The staple and validate action worked!"));
    return 0;
}
