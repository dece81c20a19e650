// Endpoint actualization: the time to read a relay image (PNG decode and
// payload extraction) and a whole refresh from relay bytes to the published
// configuration, without the network (relay and heartbeat answered in
// memory), with three cache writes to in-memory preferences.
//
// Usage: bench_actualization [runs]   (default 50)

#include "backend/endpoint_actualizer.h"
#include "backend/relay_image.h"
#include "bench_support.h"
#include "core/settings_store.h"
#include "relay_image_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norva;
using namespace norva::bench;

namespace {

// Times two things and prints a median for each: extractImagePayload on an image prepared once per
// case, and EndpointActualizer::actualize on a new actualizer per run. The refresh reaches the
// outside only through Deps: settings over a backend that loads an empty object and drops what it
// is asked to save, a fetch that hands back a ready image with status 200, and a heartbeat that
// answers true. Turning the event loop drives its coroutine to the end, and a run that published
// nothing aborts the program.
class MemoryBackend : public PreferencesBackend {
public:
    QCoro::Task<OrderedJson> loadAll() override { co_return OrderedJson::object(); }
    QCoro::Task<> saveAll(OrderedJson) override { co_return; }
};

template<typename F>
double timeMs(F f)
{
    QElapsedTimer clock;
    clock.start();
    f();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("norva.*.info=false"));
    // atoi gives 0 for text that is no number, and max lifts that to 1; median reads values[size /
    // 2], so it needs at least one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    struct Case {
        const char *name;
        int width, height, relays;
    };
    const Case cases[] = {{"small image 64x64, 1 KiB document", 64, 64, 12},
                          {"photo 1920x1080, 64 KiB document", 1920, 1080, 700}};
    for (const Case &c : cases) {
        const QByteArray payload = relayDocument(c.relays);
        const QByteArray png = relayImage(payload, c.width, c.height);
        std::vector<double> decode;
        for (int i = 0; i < runs; ++i)
            decode.push_back(timeMs([&]() {
                if (extractImagePayload(png)->size() == 0)
                    std::abort();
            }));
        std::printf("%-40s png %7lld B  payload %6lld B  extract median %.2f ms\n", c.name,
                    static_cast<long long>(png.size()), static_cast<long long>(payload.size()), median(decode));
    }

    // A whole refresh: one relay image, one heartbeat, three cache writes, publish.
    const QByteArray png = relayImage(relayDocument(12), 64, 64);
    std::vector<double> refresh;
    for (int i = 0; i < runs; ++i) {
        // Dependencies and settings are made anew for each run and outside the timed part, so no
        // refresh finds what an earlier one stored.
        EndpointActualizer::Deps deps;
        deps.settings = std::make_shared<SettingsStore>(std::make_shared<MemoryBackend>(), OrderedJson::object());
        deps.config.apiBaseUrl = QStringLiteral("https://api.default.example/api/v1/");
        deps.fetchBytes = [png](QString) -> QCoro::Task<RelayBytes> { co_return RelayBytes{png, 200}; };
        deps.heartbeat = [](QString) -> QCoro::Task<bool> { co_return true; };
        bool published = false;
        deps.onConfig = [&published](RemoteConfig) { published = true; };
        deps.builtInSources = {};
        auto actualizer = std::make_shared<EndpointActualizer>(std::move(deps));
        refresh.push_back(timeMs([&]() {
            bool done = false;
            // The lambda captures nothing on purpose: its closure is a temporary, gone once the
            // call returns at the first suspension, whereas parameters are copied into the
            // coroutine frame. The flag's address stays valid because the loop below waits for it.
            [](std::shared_ptr<EndpointActualizer> a, bool *done) -> QCoro::Task<> {
                co_await a->actualize(true);
                *done = true;
            }(actualizer, &done);
            // Without WaitForMoreEvents the call returns at once when nothing is pending, so no
            // sleep is added to the measured time.
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        }));
        if (!published)
            std::abort();
    }
    std::printf("%-40s median %.2f ms\n", "refresh without network", median(refresh));
    return 0;
}
