#pragma once
// A home of a test's own holding one workshop that uses Codex, for the tests
// that run the IDE settings script on it.
#include <pomoc/Pomoc.h>
#include <pomoc/Srodowisko.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

namespace pomoc {

// HOME at `dom` with neither FENK_DOM nor CODEX_HOME (the guard puts them
// back), and the workshop "Pralka" (fenk pralka, IDE codex) with its persona
// file under `dom`/Reduz/pralka. Fails the test on error (check
// QTest::currentTestFailed() after it).
inline void warsztatCodex(Srodowisko& s, const QString& dom)
{
    s.ustaw("HOME", QFile::encodeName(dom));
    s.usun("FENK_DOM");
    s.usun("CODEX_HOME");
    const QString warsztat = QDir(dom).canonicalPath() + QStringLiteral("/Reduz/pralka");
    QVERIFY(pomoc::zapisz(warsztat + QStringLiteral("/.warsztat/warsztat.json"),
                          R"({"schema":"reduz.warsztat/v1","fenk":"pralka","nazwa":"Pralka","ide":"codex"})"));
    QVERIFY(pomoc::zapisz(warsztat + QStringLiteral("/AGENTS.md"), "# persona\n"));
}

} // namespace pomoc
