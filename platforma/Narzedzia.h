#pragma once
// The system tools the application runs as child processes: one table of
// their paths. Some are the system's own, others are tools of ours installed
// in the bundle. Tests put fakes in with `ustaw`.
#include <QString>

namespace platforma {

enum class Narzedzie { python3, bash, sh, open, git, xcodeSelect, ditto, codesign, spctl, screencapture, xdgMime };

namespace Narzedzia {

// The path the tool is run from now (a test's replacement, else the default).
// Thread-safe.
QString sciezka(Narzedzie narzedzie);
// Replaces a tool's path; an empty path puts the default back. Thread-safe.
void ustaw(Narzedzie narzedzie, QString sciezka);
// Every tool back to its default.
void przywroc();
// The default path: the system's tool, or ours in the main bundle (empty when
// the process does not run from a bundle).
QString domyslna(Narzedzie narzedzie);
// The file name of the tool ("xcode-select", "git", …).
QString nazwa(Narzedzie narzedzie);

} // namespace Narzedzia
} // namespace platforma
