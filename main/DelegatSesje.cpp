// Opening coding sessions.
#include "Delegat.h"

void Delegat::uruchom(const QString& fenk, const std::optional<QString>& kwit, const QStringList& pliki)
{
    if (zamiennikUruchom) {
        zamiennikUruchom(fenk, kwit, pliki);
        return;
    }
}
