#pragma once
// Shared set-up of the fuzz targets: the entry point, one application object
// per process, Qt's messages dropped (logging would dominate the run time),
// and a way to run a coroutine to its end.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include "../tests/support/event_wait.h" // shared with the tests

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace norva::fuzz {

using TargetFunction = int (*)(const std::uint8_t *data, std::size_t size);

// Adds a target to the replay driver's table (replay_main.cpp); returns its
// position, for the static initialiser that calls it.
int registerTarget(const char *name, TargetFunction function);

} // namespace norva::fuzz

// Opens the definition of the target `name`, a function of `data` and `size`:
//
//     NORVA_FUZZ_TARGET(redactor)
//     {
//         ... use data and size ...
//         return 0;
//     }
//
// With libFuzzer (NORVA_FUZZ_LIBFUZZER) this is LLVMFuzzerTestOneInput, one
// binary per target. The replay build puts every target into one executable
// (NORVA_FUZZ_REPLAY): each is a function of its own, registered under its
// name, and `fuzz_replay <name> <folders...>` replays its inputs.
#ifdef NORVA_FUZZ_REPLAY
#define NORVA_FUZZ_TARGET(name)                                                                                        \
    static int norvaFuzzTarget_##name(const std::uint8_t *data, std::size_t size);                                     \
    [[maybe_unused]] static const int norvaFuzzRegistered_##name = ::norva::fuzz::registerTarget(                      \
        #name, &norvaFuzzTarget_##name);                                                                               \
    static int norvaFuzzTarget_##name(const std::uint8_t *data, std::size_t size)
#else
#define NORVA_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
#endif

namespace norva::fuzz {

inline void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::abort();
    }
}

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "norva-fuzz";
    static char *argv[] = {name, nullptr};
    qInstallMessageHandler(dropMessage);
    new QCoreApplication(argc, argv); // lives as long as the process
}

// A failed invariant: abort, so that both libFuzzer and the replay report it.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Runs the event loop until `task` ends; its failure is rethrown. A task
// that does not end within ten seconds is a hang and aborts.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    struct Nothing {};
    using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;
    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                state->value.emplace(co_await task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), state);
    QElapsedTimer clock;
    clock.start();
    while (!state->done && clock.elapsed() < 10000)
        test::waitForEvents(std::chrono::milliseconds(20));
    if (!state->done)
        fail("a task did not end within ten seconds");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace norva::fuzz
