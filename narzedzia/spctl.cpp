// The assessment tool:
//   spctl -a -t exec [-v…] <bundle>
//   spctl --assess --type execute [-v…] <bundle>
// Accepts a bundle only when its signature is valid, every item matches it, and
// the release authority (whose public key is fixed when this tool is built)
// has countersigned it. Exit status 0 when accepted, 3 when rejected, 2 on a
// usage error. The verdict goes to stderr.
#include "KluczWydania.h"
#include "Podpis.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// One line of output: a character that would break it is shown as "?".
void wypisz(const QString& s)
{
    std::fputs(podpis::jednaLinia(s).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

int uzycie()
{
    std::fputs("usage: spctl --assess --type execute [-v] <bundle>\n"
               "       spctl -a -t exec [-v] <bundle>\n",
               stderr);
    return 2;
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
    bool ocena = false, typ = false;
    int gadatliwosc = 0;
    for (int i = 0; i < a.size(); ++i) {
        const QString& x = a[i];
        if (x == u"-a" || x == u"--assess")
            ocena = true;
        else if ((x == u"-t" || x == u"--type") && i + 1 < a.size()) {
            const QString t = a[++i];
            if (t != u"exec" && t != u"execute")
                return uzycie();
            typ = true;
        } else if (x == u"-v")
            gadatliwosc += 1;
        else if (x == u"-vv")
            gadatliwosc += 2;
        else if (x == u"--verbose")
            gadatliwosc += 1;
        else
            return uzycie();
    }
    if (!ocena || !typ || pakiet.startsWith(u'-'))
        return uzycie();
    if (!QFileInfo(pakiet).isDir()) {
        wypisz(pakiet + QStringLiteral(": No such file or directory"));
        return 3;
    }

    const podpis::Stan s = podpis::sprawdz(pakiet, true);
    QString zrodlo;
    bool przyjety = false;
    if (!s.zgodny)
        zrodlo = QStringLiteral("no usable signature");
    else if (!podpis::notaryzacjaWazna(s, QByteArray(kluczWydania)))
        zrodlo = QStringLiteral("Unnotarized Developer ID");
    else {
        zrodlo = QStringLiteral("Notarized Developer ID");
        przyjety = true;
    }
    wypisz(pakiet + (przyjety ? QStringLiteral(": accepted") : QStringLiteral(": rejected")));
    if (gadatliwosc > 0) {
        wypisz(QStringLiteral("source=") + zrodlo);
        if (s.podpisWazny)
            wypisz(QStringLiteral("origin=Developer ID Application: (") + podpis::zespol(s.klucz) + u')');
    }
    return przyjety ? 0 : 3;
}
