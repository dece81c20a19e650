// Cold start of the real client, headless: the time from spawning the
// process to its window's first frame, and the peak resident memory of the
// process over its life. Usage: bench_startup [runs]   (default 7)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run {
    double firstFrameMs = 0;
    long peakRssKb = 0;
};

bool runOnce(const std::string &home, Run &run)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);

    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "NORVA_REPORT_FIRST_FRAME=1",
                                    "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config"};
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0
            && entry.rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char *> envp;
    for (auto &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char binary[] = NORVA_CLIENT_BINARY;
    char *argv[] = {binary, nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }

    std::string output;
    char buffer[256];
    bool seen = false;
    while (!seen) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, size_t(n));
        seen = output.find("first-frame") != std::string::npos;
    }
    const auto frame = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (!seen)
        return false;
    run.firstFrameMs = std::chrono::duration<double, std::milli>(frame - start).count();
    run.peakRssKb = usage.ru_maxrss;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char pattern[] = "/tmp/norva-bench-XXXXXX";
    const char *home = mkdtemp(pattern);
    if (!home)
        return 1;

    std::vector<Run> results;
    for (int i = 0; i < runs + 1; ++i) {
        Run run;
        if (!runOnce(home, run)) {
            std::fprintf(stderr, "run %d: the client did not report a first frame\n", i);
            return 1;
        }
        if (i > 0) // the first run warms the file cache and creates the settings
            results.push_back(run);
    }
    std::vector<double> times;
    long peak = 0;
    for (const auto &run : results) {
        times.push_back(run.firstFrameMs);
        peak = std::max(peak, run.peakRssKb);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to first frame over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", runs,
                times[times.size() / 2], times.front(), times.back());
    std::printf("peak resident memory: %.1f MB\n", double(peak) / 1024.0);
    std::printf("targets: first frame within 300 ms, peak memory under 80 MB\n");
    return 0;
}
