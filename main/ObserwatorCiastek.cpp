#include "ObserwatorCiastek.h"

#include "ProfilWeb.h"

ObserwatorCiastek::ObserwatorCiastek(QObject* rodzic) : QObject(rodzic)
{
    // Queued: the count changes from the event loop, never inside the
    // mirror's own update.
    connect(&ProfilWeb::lustro(), &ProfilWeb::Lustro::zmiana, this,
            [this] {
                ++zmiana_;
                emit zmianaChanged();
            },
            Qt::QueuedConnection);
}
