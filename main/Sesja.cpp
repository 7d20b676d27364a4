#include "Sesja.h"

#include "Smak.h"

#include <platforma/Foldery.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace Sesja {

QString domFenkow(const QProcessEnvironment& srodowisko)
{
    const QString z = srodowisko.value(QStringLiteral("FENK_DOM"));
    if (!z.isEmpty())
        return z;
    return Smak::katalogInstalacji(platforma::Foldery::dom());
}

QStringList zainstalowane(const QString& dom)
{
    if (dom.isEmpty())
        return {};
    static const QRegularExpression wzorzec(wzorzecFenka);
    QStringList wynik;
    // Hidden entries are skipped; a link counts by what it leads to, as the
    // folder's is-directory property does.
    const QFileInfoList wpisy = QDir(dom).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& w : wpisy) {
        if (!w.isDir())
            continue;
        const QString nazwa = w.fileName();
        // The pattern's end also matches before a final line feed: the match
        // must cover the whole name.
        const auto m = wzorzec.match(nazwa);
        if (m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == nazwa.size())
            wynik << nazwa;
    }
    std::sort(wynik.begin(), wynik.end());
    return wynik;
}

} // namespace Sesja
