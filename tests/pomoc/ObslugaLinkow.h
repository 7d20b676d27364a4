#pragma once
// A claude:// handler of a test's own: a script that the desktop's link
// opener can start.
#include <pomoc/Pomoc.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace pomoc {

// Writes `skrypt` to `sciezka` as an executable and the desktop file
// claude-test.desktop under `dom`/.local/share/applications that runs it for
// x-scheme-handler/claude; making it the default is left to the test. Fails
// the test on error (check QTest::currentTestFailed() after it).
inline void obslugaClaude(const QString& sciezka, const QByteArray& skrypt, const QString& dom)
{
    QVERIFY(pomoc::zapisz(sciezka, skrypt));
    QVERIFY(QFile::setPermissions(sciezka, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(pomoc::zapisz(dom + QStringLiteral("/.local/share/applications/claude-test.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Claude test\nExec=" + sciezka.toUtf8()
                              + " %u\nMimeType=x-scheme-handler/claude;\n"));
}

} // namespace pomoc
