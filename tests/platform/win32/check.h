#pragma once
// The harness of the Win32 test program: plain C++ and Win32, no Qt (the
// program is built with mingw-w64 and runs under Wine, see docs/testing.md).
//
// A check is a function registered with NORVA_WIN32_CHECK(name) in a
// checks_<unit>.cpp file. Inside it, EXPECT(condition) records a failure and
// goes on, REQUIRE(condition) records it and ends the check, and
// SKIP("reason") ends the check as skipped, with the reason printed (for what
// Wine cannot do). An exception that leaves a check fails it.

// Before <windows.h>, which would otherwise bring the old sockets header that
// the socket checks' <winsock2.h> cannot follow.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace norva::win32_checks {

struct Outcome {
    std::vector<std::string> failures;
};

struct SkipCheck {
    std::string reason;
};
struct StopCheck {};

using CheckFunction = void (*)(Outcome &);

struct CheckEntry {
    const char *name;
    CheckFunction run;
};

// Every registered check, in the order the program's files registered them.
std::vector<CheckEntry> &registry();

struct Registrar {
    Registrar(const char *name, CheckFunction run) { registry().push_back({name, run}); }
};

void fail(Outcome &outcome, const char *file, int line, const std::string &what);

// UTF-8 of a UTF-16 text, for messages.
std::string narrow(const std::wstring &text);

// This program's full path.
std::wstring selfPath();

// A fresh folder for this run's files (under the temporary folder), with
// `name` appended.
std::wstring scratchPath(const std::wstring &name);

// Writes `bytes` to a new file at `path`; false when it cannot.
bool writeFile(const std::wstring &path, const std::string &bytes);

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::wstring &path);

bool fileExists(const std::wstring &path);

// Case-insensitive comparison of two paths (Windows paths are).
bool samePath(const std::wstring &a, const std::wstring &b);

// Polls `condition` until it holds or `limit` has passed; true when it held.
bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The quoted command line that starts this program with `arguments`.
std::wstring selfCommandLine(const std::wstring &arguments);

} // namespace norva::win32_checks

#define NORVA_WIN32_CHECK(name)                                                                                        \
    static void name(::norva::win32_checks::Outcome &outcome_);                                                        \
    static const ::norva::win32_checks::Registrar name##Registrar(#name, &name);                                       \
    static void name([[maybe_unused]] ::norva::win32_checks::Outcome &outcome_)

#define EXPECT(condition)                                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::norva::win32_checks::fail(outcome_, __FILE__, __LINE__, #condition);                                     \
    } while (0)

#define REQUIRE(condition)                                                                                             \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::norva::win32_checks::fail(outcome_, __FILE__, __LINE__, #condition);                                     \
            throw ::norva::win32_checks::StopCheck{};                                                                  \
        }                                                                                                              \
    } while (0)

#define SKIP(reason)                                                                                                   \
    throw ::norva::win32_checks::SkipCheck                                                                             \
    {                                                                                                                  \
        reason                                                                                                         \
    }
