// Replays saved inputs through a fuzz target without libFuzzer: every file
// of the folders given on the command line is passed to
// LLVMFuzzerTestOneInput once. A folder that does not exist is skipped (the
// crash folder of a target is only there once something was found), but at
// least one file must be replayed. A crash or a broken invariant aborts the
// process, which fails the test.
//
// The inputs are replayed on a main-thread stack of 1 MiB, the Windows
// default (the client's build sets none): the process runs itself again
// once with that limit, so that an input that recurses too deeply fails
// here as it would on Windows, rather than fit into Linux's 8 MiB.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../tests/support/main_stack.h" // the stack limit shared with the tests

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    norva::test::runOnWindowsSizedStack(argv);
    namespace fs = std::filesystem;
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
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
            LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
            ++replayed;
        }
    }
    std::fprintf(stderr, "replayed %zu inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
