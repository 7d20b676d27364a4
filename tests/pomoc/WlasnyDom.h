#pragma once
// The main of a test that runs under a HOME of its own: user defaults and
// everything else the program writes land in a folder made for this run
// and gone after it (see ustawDomTestu).
#include "pomoc/Pomoc.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace pomoc {

template <class Test>
int uruchomWDomu(int argc, char** argv)
{
    QTemporaryDir dom;
    if (!dom.isValid())
        return 1;
    ustawDomTestu(dom.path());
    QApplication app(argc, argv);
    Test t;
    return QTest::qExec(&t, argc, argv);
}

} // namespace pomoc
