// Replays saved inputs through the fuzz targets without libFuzzer. Every
// target is linked into this one executable (fuzz_support.h,
// NORVA_FUZZ_TARGET):
//
//     fuzz_replay <target> <folder>...
//
// passes every file of the folders to the target named once. A folder that
// does not exist is skipped (the crash folder of a target is only there once
// something was found), but at least one file must be replayed. A crash or a
// broken invariant aborts the process, which fails the test.
//
// The inputs are replayed on a main-thread stack of 1 MiB, the Windows
// default (the client's build sets none): the process runs itself again
// once with that limit, so that an input that recurses too deeply fails
// here as it would on Windows, rather than fit into Linux's 8 MiB.

#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "../tests/support/main_stack.h" // the stack limit shared with the tests

namespace norva::fuzz {

namespace {

std::vector<std::pair<const char *, TargetFunction>> &targets()
{
    static std::vector<std::pair<const char *, TargetFunction>> entries;
    return entries;
}

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s <target> <folder>...\ntargets in this executable:\n", program);
    for (const auto &[name, function] : targets())
        std::fprintf(stderr, "  %s\n", name);
    return 2;
}

} // namespace

int registerTarget(const char *name, TargetFunction function)
{
    targets().emplace_back(name, function);
    return int(targets().size());
}

} // namespace norva::fuzz

int main(int argc, char **argv)
{
    using namespace norva::fuzz;
    if (argc < 2)
        return usage(argv[0]);
    TargetFunction target = nullptr;
    for (const auto &[name, function] : targets()) {
        if (std::string_view(name) == argv[1])
            target = function;
    }
    if (!target)
        return usage(argv[0]);
    norva::test::runOnWindowsSizedStack(argv);
    namespace fs = std::filesystem;
    std::size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path folder(argv[i]);
        std::error_code error;
        if (!fs::is_directory(folder, error))
            continue;
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "replay %s (%zu bytes)\n", file.string().c_str(), bytes.size());
            // A copy of exactly the file's size, so that a read past its end is caught.
            std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
            target(input.empty() ? nullptr : input.data(), input.size());
            ++replayed;
        }
    }
    std::fprintf(stderr, "replayed %zu inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
