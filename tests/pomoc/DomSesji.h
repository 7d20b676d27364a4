#pragma once
// A home and a runtime folder of a test's own, for tests whose copies of the
// application find each other there.
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace pomoc {

// Makes `folder`/dom and `folder`/run (the latter 0700, as a runtime folder
// must be) and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR there, for this process and the children it starts.
// Returns the home, or empty when a folder could not be made.
inline QString domISesja(const QString& folder)
{
    const QString dom = folder + QStringLiteral("/dom");
    const QString run = folder + QStringLiteral("/run");
    if (!QDir().mkpath(dom) || !QDir().mkpath(run))
        return {};
    ::chmod(QFile::encodeName(run).constData(), 0700);
    qputenv("HOME", QFile::encodeName(dom));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dom + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dom + QStringLiteral("/.local/share")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    return dom;
}

} // namespace pomoc
