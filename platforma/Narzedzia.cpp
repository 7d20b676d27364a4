#include "Narzedzia.h"
#include "Pakiet.h"

#include <QHash>
#include <QMutex>

namespace platforma::Narzedzia {
namespace {

QMutex zamek;
QHash<int, QString> zastepcze;   // guarded by zamek

enum class Miejsce { system, zasoby, wykonywalne };

struct Wpis {
    const char* nazwa;
    Miejsce miejsce;
    const char* sciezka;   // for system tools
};

Wpis wpis(Narzedzie n)
{
    switch (n) {
    case Narzedzie::python3: return {"python3", Miejsce::system, "/usr/bin/python3"};
    case Narzedzie::bash: return {"bash", Miejsce::system, "/bin/bash"};
    case Narzedzie::sh: return {"sh", Miejsce::system, "/bin/sh"};
    case Narzedzie::git: return {"git", Miejsce::system, "/usr/bin/git"};
    // Sets and reads the desktop's default handler of a link scheme.
    case Narzedzie::xdgMime: return {"xdg-mime", Miejsce::system, "/usr/bin/xdg-mime"};
    // Ours: the developer-tools selector is a script among the resources; the
    // others are programs next to the executable.
    case Narzedzie::xcodeSelect: return {"xcode-select", Miejsce::zasoby, nullptr};
    case Narzedzie::open: return {"open", Miejsce::wykonywalne, nullptr};
    case Narzedzie::ditto: return {"ditto", Miejsce::wykonywalne, nullptr};
    case Narzedzie::codesign: return {"codesign", Miejsce::wykonywalne, nullptr};
    case Narzedzie::spctl: return {"spctl", Miejsce::wykonywalne, nullptr};
    case Narzedzie::screencapture: return {"screencapture", Miejsce::wykonywalne, nullptr};
    }
    return {"", Miejsce::system, ""};
}

} // namespace

QString nazwa(Narzedzie narzedzie)
{
    return QString::fromLatin1(wpis(narzedzie).nazwa);
}

QString domyslna(Narzedzie narzedzie)
{
    const Wpis w = wpis(narzedzie);
    if (w.miejsce == Miejsce::system)
        return QString::fromLatin1(w.sciezka);
    const QString pakiet = Pakiet::sciezka();
    if (pakiet.isEmpty())
        return {};
    const QString folder = w.miejsce == Miejsce::zasoby ? QStringLiteral("/Contents/Resources/")
                                                        : QStringLiteral("/Contents/MacOS/");
    return pakiet + folder + QString::fromLatin1(w.nazwa);
}

QString sciezka(Narzedzie narzedzie)
{
    {
        QMutexLocker l(&zamek);
        const auto it = zastepcze.constFind(int(narzedzie));
        if (it != zastepcze.cend())
            return *it;
    }
    return domyslna(narzedzie);
}

void ustaw(Narzedzie narzedzie, QString sciezka)
{
    QMutexLocker l(&zamek);
    if (sciezka.isEmpty())
        zastepcze.remove(int(narzedzie));
    else
        zastepcze.insert(int(narzedzie), std::move(sciezka));
}

void przywroc()
{
    QMutexLocker l(&zamek);
    zastepcze.clear();
}

} // namespace platforma::Narzedzia
