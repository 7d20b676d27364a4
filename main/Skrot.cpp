/*
 * Puts one replaceable action behind the platform's hot-key signal: the slot is connected once and
 * reads the action when it runs, so registering again swaps the action without adding a second
 * connection.
 */
#include "Skrot.h"

#include <platforma/KlawiszGlobalny.h>

#include <QCoreApplication>
#include <QPointer>

Skrot::Akcja Skrot::akcja;

void Skrot::zarejestruj(Akcja nowa)
{
    akcja = std::move(nowa);
    auto& klawisz = platforma::KlawiszGlobalny::wspolny();
    static QPointer<platforma::KlawiszGlobalny> podlaczony;
    if (podlaczony != &klawisz) {
        if (podlaczony)
            QObject::disconnect(podlaczony, &platforma::KlawiszGlobalny::wcisniety, QCoreApplication::instance(),
                                nullptr);
        // Queued: the press arrives inside an event filter, and the action
        // may open windows.
        QObject::connect(
            &klawisz, &platforma::KlawiszGlobalny::wcisniety, QCoreApplication::instance(),
            [] {
                // Tested when the queued call runs, because calling an empty function would throw.
                if (akcja)
                    akcja();
            },
            Qt::QueuedConnection);
        podlaczony = &klawisz;
    }
    klawisz.zarejestruj();
}
