#include "Handler.h"
#include "Napisy.h"

#include "Smak.h"

#include <platforma/Foldery.h>
#include <platforma/Narzedzia.h>
#include <platforma/Pakiet.h>
#include <platforma/Pliki.h>
#include <platforma/Proces.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Handler {
namespace {

// A run of xdg-mime never holds the launch for longer.
constexpr double limitNarzedzia = 15.0;

bool cale(const QRegularExpression& w, const QString& t)
{
    const auto m = w.match(t);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == t.size();
}

std::optional<platforma::Proces::Wynik> xdgMime(const QStringList& argumenty)
{
    platforma::Proces::Ustawienia u;
    u.program = platforma::Narzedzia::sciezka(platforma::Narzedzie::xdgMime);
    u.argumenty = argumenty;
    u.limit = limitNarzedzia;
    return platforma::Proces::wykonaj(u);
}

// The executable of the main bundle.
QString wykonywalny()
{
    const QString pakiet = platforma::Pakiet::sciezka();
    if (pakiet.isEmpty())
        return {};
    const QString nazwa = platforma::Pakiet::tekst(platforma::Pakiet::info(), "CFBundleExecutable").value_or(QStringLiteral("Reduz"));
    if (nazwa.isEmpty() || nazwa.contains(u'/'))
        return {};
    return pakiet + QStringLiteral("/Contents/MacOS/") + nazwa;
}

// What Exec names for this executable: the path itself, or the link to it
// (made or corrected here) when the path needs quoting. Empty when neither works.
QString doExec(const QString& id, const QString& program)
{
    if (program.isEmpty())
        return {};
    if (bezCytowania(program))
        return program;
    const QString katalog = dane() + u'/' + id;
    const QString link = katalog + QStringLiteral("/Reduz");
    if (!bezCytowania(link) || !QDir().mkpath(katalog))
        return {};
    const QFileInfo f(link);
    if (f.isSymLink() && f.symLinkTarget() == program)
        return link;
    if (f.exists() || f.isSymLink())
        QFile::remove(link);
    return QFile::link(program, link) ? link : QString();
}

bool zapiszPlik(const QString& id, const QString& exec)
{
    const QString p = plik(id);
    if (!QDir().mkpath(QFileInfo(p).absolutePath()))
        return false;
    return platforma::Pliki::zapiszAtomowo(p, plikPulpitu(Smak::nazwaApki(), exec, schemat()));
}

} // namespace

QString schemat()
{
    static const QString s = Smak::schematLinku().toLower();
    return s;
}

bool dobrySchemat(const QString& s)
{
    static const QRegularExpression w(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    return cale(w, s);
}

bool dobreId(const QString& id)
{
    static const QRegularExpression w(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return id.size() <= 200 && cale(w, id);
}

bool bezCytowania(const QString& sciezka)
{
    static const QRegularExpression w(QStringLiteral("^/[A-Za-z0-9/._+,=:@-]*$"));
    return cale(w, sciezka);
}

QByteArray plikPulpitu(const QString& nazwa, const QString& wykonywalny, const QString& schemat)
{
    // A value is one line; a backslash is the escape character.
    const auto wartosc = [](QString n) {
        n.replace(u'\\', QStringLiteral("\\\\"));
        for (QChar& c : n)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u' ';
        return n;
    };
    QString n = wartosc(nazwa);
    if (n.trimmed().isEmpty())
        n = QStringLiteral("Reduz");
    // The Services entry's stand-in: an action that asks about the clipboard.
    QString pytanie = wartosc(L(QStringLiteral("zapytaj.ask_a_fenk_about_the_clipboard")));
    if (pytanie.trimmed().isEmpty())
        pytanie = QStringLiteral("zapytaj");
    QString t;
    t += QStringLiteral("[Desktop Entry]\n");
    t += QStringLiteral("Type=Application\n");
    t += QStringLiteral("Name=") + n + u'\n';
    t += QStringLiteral("Exec=") + wykonywalny + QStringLiteral(" %u\n");
    t += QStringLiteral("Terminal=false\n");
    t += QStringLiteral("NoDisplay=true\n");
    t += QStringLiteral("MimeType=x-scheme-handler/") + schemat + QStringLiteral(";\n");
    t += QStringLiteral("Actions=zapytaj;\n");
    t += QStringLiteral("\n[Desktop Action zapytaj]\n");
    t += QStringLiteral("Name=") + pytanie + u'\n';
    t += QStringLiteral("Exec=") + wykonywalny + QStringLiteral(" --zapytaj\n");
    return t.toUtf8();
}

QString execZ(const QByteArray& tekst)
{
    bool wWpisie = false;
    for (const QByteArray& surowa : tekst.split('\n')) {
        const QByteArray l = surowa.trimmed();
        if (l.startsWith('['))
            wWpisie = l == "[Desktop Entry]";
        else if (wWpisie && l.startsWith("Exec=")) {
            const QByteArray w = l.mid(5).trimmed();
            const qsizetype spacja = w.indexOf(' ');
            return QString::fromUtf8(spacja < 0 ? w : w.left(spacja));
        }
    }
    return {};
}

QString dane()
{
    const QString x = qEnvironmentVariable("XDG_DATA_HOME");
    if (x.startsWith(u'/'))
        return QDir::cleanPath(x);
    return platforma::Foldery::dom() + QStringLiteral("/.local/share");
}

QString plik(const QString& id)
{
    return dane() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
}

bool ustawSiebie()
{
    const QString id = platforma::Pakiet::identyfikator();
    const QString s = schemat();
    if (!dobreId(id) || !dobrySchemat(s))
        return false;
    const QString exec = doExec(id, wykonywalny());
    if (exec.isEmpty() || !zapiszPlik(id, exec))
        return false;
    const QString nazwa = id + QStringLiteral(".desktop");
    const QString typ = QStringLiteral("x-scheme-handler/") + s;
    const auto ustaw = xdgMime({QStringLiteral("default"), nazwa, typ});
    if (!ustaw || ustaw->kod != 0)
        return false;
    const auto zapytaj = xdgMime({QStringLiteral("query"), QStringLiteral("default"), typ});
    if (!zapytaj || zapytaj->kod != 0)
        return false;
    return QString::fromUtf8(zapytaj->wyjscie).trimmed() == nazwa;
}

bool odswiez()
{
    const QString id = platforma::Pakiet::identyfikator();
    if (!dobreId(id) || !dobrySchemat(schemat()))
        return false;
    QFile f(plik(id));
    const QFileInfo info(f.fileName());
    if (!info.isFile() || info.size() > 64 * 1024 || !f.open(QIODevice::ReadOnly))
        return false;
    const QString bylo = execZ(f.readAll());
    f.close();
    const QString program = wykonywalny();
    if (program.isEmpty())
        return false;
    // The same executable, directly or through our link to it.
    if (bylo == program || (!bylo.isEmpty() && QFileInfo(bylo).isSymLink() && QFileInfo(bylo).symLinkTarget() == program
                            && bylo == dane() + u'/' + id + QStringLiteral("/Reduz")))
        return false;
    const QString exec = doExec(id, program);
    return !exec.isEmpty() && exec != bylo ? zapiszPlik(id, exec) : false;
}

std::optional<QString> staraKopia(const QString& dom)
{
    const QString p = QDir::cleanPath(dom + QStringLiteral("/Applications/") + stara);
    const QFileInfo f(p);
    if (f.exists() || f.isSymLink())
        return p;
    return std::nullopt;
}

} // namespace Handler
