#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pomoc {

// The source tree and the built bundle.
inline QString zrodla() { return QStringLiteral(REDUZ_ZRODLA); }
inline QString pakiet() { return QStringLiteral(REDUZ_APP); }
inline QString dane() { return QStringLiteral(REDUZ_TESTY_DANE); }

// Writes a file (creating folders); returns false on failure.
bool zapisz(const QString& sciezka, const QByteArray& tresc);

// Makes a copy of the built bundle in `folder` with an Info.plist written by
// scripts/plist.py; `smakJson` (when not empty) is the flavour record's JSON text.
// Returns the new bundle's path, or empty on failure.
QString pakietZeSmakiem(const QString& folder, const QByteArray& smakJson, const QString& webHost = {});

// A flavour record naming the stand-in hosts (lore "reduz").
QByteArray smakStandin();

// Points HOME and the user's configuration at `dom`, a folder of this run's
// own, so that user defaults and the rest land there. As root it also lets
// the web engine start (the main window holds a browser): its sandbox cannot
// run as root.
void ustawDomTestu(const QString& dom);

// The non-empty lines of a file a fake wrote; none when it cannot be read.
QStringList liniePliku(const QString& plik);

// The calls a fake script recorded: one JSON array of its arguments per line.
QList<QStringList> zapisaneWywolania(const QString& plik);

} // namespace pomoc
