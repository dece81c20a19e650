// Cold start of the real client, headless, signed out: the time from
// spawning the process to its window's first frame, to the first frame of the
// splash screen and to the first frame of the first interactive route
// ("/auth"), and the peak resident memory of the process over its life. The
// smallest Qt Quick window is started the same way in the same run, as the
// yardstick of the splash's first frame.
// Usage: bench_startup [runs] [client]   (default 7 runs of the client built with it;
//        another client binary, such as an earlier build, for side-by-side figures)
//
// The client starts with a cached remote configuration that is fresh, so its
// start-up task completes without the network: the route is reached after
// the splash's minimum display time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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
    // Milliseconds from spawning to each awaited line.
    std::map<std::string, double> at;
    // The main thread's time on a processor until each line, in milliseconds
    // (its schedstat): unlike the wall time, it does not grow while the
    // thread waits for a busy machine's processors.
    std::map<std::string, double> cpuAt;
    long peakRssKb = 0;
};

// The main thread's time on a processor so far, in milliseconds; -1 when
// the kernel does not keep scheduler statistics.
double mainThreadCpuMs(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    unsigned long long runNs = 0;
    if (!(file >> runNs))
        return -1;
    return double(runNs) / 1e6;
}

// Spawns `binary` with `home` as its data folders and waits for each line of
// `marks` in turn, recording when it arrived.
bool runOnce(const char *binaryPath, const std::string &home, const std::vector<std::string> &marks, Run &run)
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
    std::string binaryText = binaryPath;
    char *binary = binaryText.data();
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
    size_t next = 0;
    while (next < marks.size()) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, size_t(n));
        const auto now = std::chrono::steady_clock::now();
        while (next < marks.size() && output.find(marks[next]) != std::string::npos) {
            run.at[marks[next]] = std::chrono::duration<double, std::milli>(now - start).count();
            run.cpuAt[marks[next]] = mainThreadCpuMs(pid);
            ++next;
        }
    }
    close(pipeFds[0]);
    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (next < marks.size())
        return false;
    run.peakRssKb = usage.ru_maxrss;
    return true;
}

// A fresh cached remote configuration: the start-up task needs no network.
void writeSettings(const std::string &home)
{
    const std::string folder = home + "/data/Norva/Norva Zorudir";
    const std::string mkdir = "mkdir -p '" + folder + "'";
    if (std::system(mkdir.c_str()) != 0)
        return;
    const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    std::ofstream file(folder + "/settings.json");
    file << R"({"format":1,"values":{"actualization_blob":"{}","actualization_domains":"[\"127.0.0.1:9\"]",)"
         << R"("actualization_updated_at":)" << nowMs << "}}";
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const char *clientBinary = argc > 2 ? argv[2] : NORVA_CLIENT_BINARY;
    char pattern[] = "/tmp/norva-bench-XXXXXX";
    const char *home = mkdtemp(pattern);
    if (!home)
        return 1;
    writeSettings(home);

    const std::vector<std::string> clientMarks{"first-frame", "route-frame /splash", "route-frame /auth"};
    const std::vector<std::string> minimalMarks{"first-frame"};
    std::vector<double> window, splash, route, minimal, splashCpu, minimalCpu, cpuRatios;
    long peak = 0;
    long minimalPeak = 0;
    std::vector<double> ratios;
    for (int i = 0; i < runs + 1; ++i) {
        Run client;
        Run yardstick;
        if (!runOnce(clientBinary, home, clientMarks, client)) {
            std::fprintf(stderr, "run %d: the client did not reach the sign-in route\n", i);
            return 1;
        }
        if (!runOnce(NORVA_MINIMAL_WINDOW_BINARY, home, minimalMarks, yardstick)) {
            std::fprintf(stderr, "run %d: the minimal window did not draw\n", i);
            return 1;
        }
        if (i == 0) // the first run warms the file cache
            continue;
        window.push_back(client.at["first-frame"]);
        splash.push_back(client.at["route-frame /splash"]);
        route.push_back(client.at["route-frame /auth"]);
        minimal.push_back(yardstick.at["first-frame"]);
        peak = std::max(peak, client.peakRssKb);
        minimalPeak = std::max(minimalPeak, yardstick.peakRssKb);
        ratios.push_back(client.at["route-frame /splash"] / yardstick.at["first-frame"]);
        splashCpu.push_back(client.cpuAt["route-frame /splash"]);
        minimalCpu.push_back(yardstick.cpuAt["first-frame"]);
        cpuRatios.push_back(splashCpu.back() / minimalCpu.back());
    }
    const double splashMs = medianOf(splash);
    const double minimalMs = medianOf(minimal);
    std::printf("medians over %d runs:\n", runs);
    std::printf("  window's first frame (placeholder splash): %.1f ms\n", medianOf(window));
    std::printf("  splash screen's first frame:               %.1f ms\n", splashMs);
    std::printf("  first interactive route (/auth):           %.1f ms\n", medianOf(route));
    std::printf("  minimal Qt Quick window's first frame:     %.1f ms\n", minimalMs);
    std::printf("splash first frame / minimal window: %.2f (target at most 1.5)\n", splashMs / minimalMs);
    std::printf("  each run, side by side:");
    for (double ratio : ratios)
        std::printf(" %.2f", ratio);
    std::printf("\n");
    std::printf("main thread's processor time to the first frame (schedstat; the line is read a moment later):\n");
    std::printf("  splash screen %.1f ms, minimal window %.1f ms: %.2f\n", medianOf(splashCpu), medianOf(minimalCpu),
                medianOf(splashCpu) / medianOf(minimalCpu));
    std::printf("  each run, side by side:");
    for (double ratio : cpuRatios)
        std::printf(" %.2f", ratio);
    std::printf("\n");
    std::printf("peak resident memory: %.1f MB (target under 80 MB; ratio to 80 MB %.2f)\n", double(peak) / 1024.0,
                double(peak) / 1024.0 / 80.0);
    std::printf("minimal window's peak resident memory: %.1f MB (client / minimal %.2f)\n",
                double(minimalPeak) / 1024.0, double(peak) / double(std::max(1L, minimalPeak)));
    return 0;
}
