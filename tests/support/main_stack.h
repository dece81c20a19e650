#pragma once
// The main thread's stack limited to the Windows default of 1 MiB (the
// client's build sets no other size; Linux gives 8 MiB): the process runs
// itself again once with that limit, so that code that recurses too deeply
// crashes here as it would on Windows. Standard C++ and POSIX only, so the
// fuzz replay driver uses it too.

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

namespace norva::test {

inline constexpr rlim_t kWindowsMainStack = 1024 * 1024;

// Call first thing in main(), with main's argv.
inline void runOnWindowsSizedStack(char **argv)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) {
        std::perror("getrlimit");
        std::abort();
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= kWindowsMainStack)
        return; // already no larger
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
