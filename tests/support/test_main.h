#pragma once
// One executable per test area: each test file registers its QtTest class
// with NORVA_TEST_MAIN or NORVA_TEST_GUILESS_MAIN (in place of QTEST_MAIN /
// QTEST_GUILESS_MAIN), and the area's runner (test_main.cpp) runs the one
// whose name it is given:
//
//     tests_core tst_router [QtTest arguments...]
//
// The name is the test file's base name, which is also the CTest name, so
// `ctest -R tst_router` and the runner agree. Every case still runs in a
// process of its own, with a fresh application object, as before.

#include <QObject>

#include <memory>

namespace norva::test {

enum class AppKind {
    Core,        // QCoreApplication: no GUI
    Application, // QApplication (widgets, as QTEST_MAIN makes when widgets are linked)
};

struct TestCaseEntry {
    const char *file = nullptr; // __FILE__ of the test source
    AppKind kind = AppKind::Core;
    std::unique_ptr<QObject> (*make)() = nullptr;
    // Run on a main-thread stack of 1 MiB, the Windows default (main_stack.h).
    bool windowsSizedStack = false;
    // The test's build folder, for QFINDTESTDATA: the runner is compiled once
    // for every area, so the area's folder comes with the test.
    const char *buildDir = nullptr;
};

// Adds a test class to the area's table; returns its position (for the
// static initialiser that calls it).
int registerTestCase(const TestCaseEntry &entry);

} // namespace norva::test

#ifdef QT_TESTCASE_BUILDDIR
#define NORVA_TEST_BUILDDIR_ QT_TESTCASE_BUILDDIR
#else
#define NORVA_TEST_BUILDDIR_ nullptr
#endif

#define NORVA_TEST_REGISTER_(TestObject, appKind, smallStack)                                                          \
    namespace {                                                                                                        \
    [[maybe_unused]] const int norvaTestRegistered_##TestObject = ::norva::test::registerTestCase(                     \
        {__FILE__, appKind, []() -> std::unique_ptr<QObject> { return std::make_unique<TestObject>(); }, smallStack,   \
         NORVA_TEST_BUILDDIR_});                                                                                       \
    }

// A test that needs a GUI (windows, QML, the clipboard...).
#define NORVA_TEST_MAIN(TestObject) NORVA_TEST_REGISTER_(TestObject, ::norva::test::AppKind::Application, false)
// A test of code without a GUI.
#define NORVA_TEST_GUILESS_MAIN(TestObject) NORVA_TEST_REGISTER_(TestObject, ::norva::test::AppKind::Core, false)
// A GUI test that runs on a main-thread stack of 1 MiB, the Windows default:
// the runner starts itself again with that limit, so that code that recurses
// too deeply crashes here as it would on Windows.
#define NORVA_TEST_MAIN_WINDOWS_STACK(TestObject)                                                                      \
    NORVA_TEST_REGISTER_(TestObject, ::norva::test::AppKind::Application, true)
