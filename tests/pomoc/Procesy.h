#pragma once
// Programs the tests run themselves, and a session bus of a test's own.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pomoc {

// Runs `program` (in `katalog` when given) with its errors passed through to
// the test's own; true when it ended by itself with status 0 within a minute.
inline bool uruchomProgram(const QString& program, const QStringList& argumenty, const QString& katalog = {})
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(argumenty);
    if (!katalog.isEmpty())
        p.setWorkingDirectory(katalog);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A session bus of the test's own: a dbus-daemon started with the object,
// stopped with it. `adres` is empty when it did not start.
class PrywatnaMagistrala {
public:
    PrywatnaMagistrala()
    {
        demon.setProgram(QStringLiteral("dbus-daemon"));
        demon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        demon.start();
        if (!demon.waitForStarted(10000))
            return;
        while (!demon.canReadLine() && demon.waitForReadyRead(10000)) {
        }
        adres = QString::fromUtf8(demon.readLine()).trimmed();
    }
    ~PrywatnaMagistrala()
    {
        demon.terminate();
        demon.waitForFinished(5000);
    }
    PrywatnaMagistrala(const PrywatnaMagistrala&) = delete;
    PrywatnaMagistrala& operator=(const PrywatnaMagistrala&) = delete;

    QProcess demon;
    QString adres;
};

} // namespace pomoc
