#include "Strona.h"

#include <QPoint>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace pomoc {

QVariant js(QWebEngineView* widok, const QString& skrypt)
{
    QVariant wynik;
    bool jest = false;
    widok->page()->runJavaScript(skrypt, [&](const QVariant& v) {
        wynik = v;
        jest = true;
    });
    if (!QTest::qWaitFor([&] { return jest; }, 10000))
        return {};
    return wynik;
}

bool kliknijWStronie(QWebEngineView* widok, const QString& id, bool wRamce)
{
    const QString skrypt = wRamce
        ? QStringLiteral("(function(){var f=document.getElementById('ramka').getBoundingClientRect();"
                         "var r=document.getElementById('ramka').contentDocument.getElementById('%1')"
                         ".getBoundingClientRect();return [f.left+2+r.left+r.width/2,f.top+2+r.top+r.height/2];})()")
        : QStringLiteral("(function(){var e=document.getElementById('%1');if(!e)return null;"
                         "var r=e.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()");
    const QVariantList p = js(widok, skrypt.arg(id)).toList();
    if (p.size() != 2)
        return false;
    QWidget* cel = widok->focusProxy() ? widok->focusProxy() : widok;
    QTest::mouseClick(cel, Qt::LeftButton, {}, QPoint(int(p[0].toDouble()), int(p[1].toDouble())));
    return true;
}

} // namespace pomoc
