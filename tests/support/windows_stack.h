/*
 * Supplies a whole main() that moves the process onto the small stack before it builds the
 * application and the test object.
 */
#pragma once
// Runs a test on a main-thread stack of 1 MiB, the Windows default (see
// main_stack.h). Use NORVA_TEST_MAIN_WINDOWS_STACK(TestClass) instead of
// QTEST_MAIN.

#include "support/main_stack.h"

#include <QApplication>
#include <QtTest>

// The restart comes first, so nothing is built in the process that it replaces. `tc` is declared
// after `app` and so destroyed before it. The macro defines main(), so it fits once in an
// executable.
#define NORVA_TEST_MAIN_WINDOWS_STACK(TestObject)                                                              \
    int main(int argc, char *argv[])                                                                           \
    {                                                                                                          \
        norva::test::runOnWindowsSizedStack(argv);                                                             \
        QApplication app(argc, argv);                                                                          \
        TestObject tc;                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                                  \
    }
