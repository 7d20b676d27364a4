#pragma once
// Real git work copies of a workshop's sessions on a temporary HOME, for the
// tests that run the clean-up script itself.
#include <pomoc/Pomoc.h>
#include <pomoc/Procesy.h>
#include <pomoc/Srodowisko.h>

#include <Silnik.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

namespace pomoc {

// HOME at `dom`, no FENK_DOM, and git reading only `dom`/.gitconfig; the
// guard puts the variables back.
inline void gitNaDomu(Srodowisko& s, const QString& dom)
{
    s.ustaw("HOME", QFile::encodeName(dom));
    s.usun("FENK_DOM");
    s.ustaw("GIT_CONFIG_NOSYSTEM", "1");
    s.ustaw("GIT_CONFIG_GLOBAL", QFile::encodeName(dom + QStringLiteral("/.gitconfig")));
}

// Under `sesje`: octo__r__1, a clean clone of a remote in `dom`, and
// octo__r__2, a clone with one file not committed; both a month old. Writes
// the git identity to `dom`/.gitconfig first. Fails the test on error (check
// QTest::currentTestFailed() after it).
inline void kopieSesji(const QString& dom, const QString& sesje)
{
    QVERIFY(pomoc::zapisz(dom + QStringLiteral("/.gitconfig"),
                          "[user]\n\tname = T\n\temail = t@example.invalid\n[init]\n\tdefaultBranch = main\n"));
    const QString zdalne = dom + QStringLiteral("/zdalne.git");
    const QString zarodek = dom + QStringLiteral("/zarodek");
    const QString git = QStringLiteral("/usr/bin/git");
    QVERIFY(QDir().mkpath(sesje));
    QVERIFY(uruchomProgram(git, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), zdalne}));
    QVERIFY(uruchomProgram(git, {QStringLiteral("clone"), QStringLiteral("-q"), zdalne, zarodek}));
    QVERIFY(pomoc::zapisz(zarodek + QStringLiteral("/a.txt"), "a\n"));
    QVERIFY(uruchomProgram(git, {QStringLiteral("add"), QStringLiteral("a.txt")}, zarodek));
    QVERIFY(uruchomProgram(git, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("a")},
                           zarodek));
    QVERIFY(uruchomProgram(git, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")},
                           zarodek));
    for (const char* n : {"octo__r__1", "octo__r__2"})
        QVERIFY(uruchomProgram(git, {QStringLiteral("clone"), QStringLiteral("-q"), zdalne,
                                     sesje + u'/' + QString::fromUtf8(n)}));
    QVERIFY(pomoc::zapisz(sesje + QStringLiteral("/octo__r__2/szkic.txt"), "work\n"));
    // Both copies a month old.
    QVERIFY(uruchomProgram(Silnik::python,
                           {QStringLiteral("-c"),
                            QStringLiteral("import os,sys,time\nt=time.time()-30*86400\n"
                                           "for d,ds,fs in os.walk(sys.argv[1]):\n"
                                           "  [os.utime(os.path.join(d,n),(t,t),follow_symlinks=False) for n in ds+fs]\n"
                                           "  os.utime(d,(t,t))"),
                            sesje}));
}

} // namespace pomoc
