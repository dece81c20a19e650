#pragma once
// Runs a test on a main-thread stack of 1 MiB, the Windows default (the
// client's build sets none): the process runs itself again once with that
// limit, so that a reader that recurses too deeply fails here as it would
// on Windows, rather than fit into Linux's 8 MiB. Use
// NORVA_TEST_MAIN_WINDOWS_STACK(TestClass) instead of QTEST_MAIN.

#include <QApplication>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

namespace norva::test {

inline constexpr rlim_t kWindowsMainStack = 1024 * 1024;

inline void runOnWindowsSizedStack(char **argv)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) {
        std::perror("getrlimit");
        std::abort();
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= kWindowsMainStack)
        return;
    limit.rlim_cur = kWindowsMainStack;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) {
        std::perror("setrlimit");
        std::abort();
    }
    execv("/proc/self/exe", argv);
    std::perror("execv");
    std::abort();
}

// The main-thread stack limit in effect.
inline rlim_t mainStackLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    return limit.rlim_cur;
}

} // namespace norva::test

#define NORVA_TEST_MAIN_WINDOWS_STACK(TestObject)                                                              \
    int main(int argc, char *argv[])                                                                           \
    {                                                                                                          \
        norva::test::runOnWindowsSizedStack(argv);                                                             \
        QApplication app(argc, argv);                                                                          \
        TestObject tc;                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                                  \
    }
