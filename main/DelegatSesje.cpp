// Opening coding sessions: the start runs on a thread of its own (the opener
// may wait for the application it starts, and without a desktop environment
// xdg-open does), its alerts come on the GUI thread.
#include "Delegat.h"

#include "Napisy.h"
#include "Sesja.h"
#include "SesjaStart.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

void Delegat::uruchom(const QString& fenk, const std::optional<QString>& kwit, const QStringList& pliki)
{
    if (zamiennikUruchom) {
        zamiennikUruchom(fenk, kwit, pliki);
        return;
    }
    const QString dom = Sesja::domFenkow();
    QPointer<Delegat> ja(this);
    std::thread([ja, fenk, kwit, pliki, dom] {
        std::optional<Sesja::BladStartu> blad;
        try {
            Sesja::uruchom(fenk, kwit, pliki, dom);
        } catch (const Sesja::BladStartu& b) {
            blad = b;
        } catch (const std::exception& e) {
            blad = Sesja::BladStartu::otwarcie(QString::fromLocal8Bit(e.what()));
        }
        QMetaObject::invokeMethod(
            qApp,
            [ja, blad] {
                if (blad && blad->rodzaj() == Sesja::BladStartu::Rodzaj::niezainstalowany)
                    alert(L(QStringLiteral("zapytaj.this_fenk_is_not_installed")),
                          L(QStringLiteral("zapytaj.install_it_from_the_reduz")));
                else if (blad)
                    alert(L(QStringLiteral("zapytaj.i_could_not_start_the")), blad->opis());
                if (ja && ja->poStarcie)
                    ja->poStarcie(blad ? std::optional(blad->opis()) : std::nullopt);
            },
            Qt::QueuedConnection);
    }).detach();
}
