// Split tunnelling's pure work, on one core:
//  - validation: isValidSplitEntry over a mix of domains, suffixes, IPv4,
//    IPv6 and rejected entries (what the add dialogs run per keystroke);
//  - targets: splitTargetsOf over a large stored list (what every tunnel
//    start runs).
// Usage: bench_split_tunnel [entries]   (default 200000)

#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

using namespace norva;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("norva.*=false"));
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;

    const QStringList samples = {
        QStringLiteral("media.example-cdn.com"),
        QStringLiteral("*.ru"),
        QStringLiteral("10.20.30.40"),
        QStringLiteral("192.168.0.0/16"),
        QStringLiteral("2001:db8:85a3::8a2e:370:7334/64"),
        QStringLiteral("::ffff:192.0.2.1"),
        QStringLiteral("bad entry.com"),
        QStringLiteral("host.example:443"),
        QStringLiteral("  Sub.Domain.Example.ORG  "),
        QStringLiteral("256.1.1.1"),
    };
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(samples.at(i % samples.size()));

    // Warm-up.
    int accepted = 0;
    for (int i = 0; i < 1000; ++i)
        accepted += isValidSplitEntry(entries.at(i)) ? 1 : 0;

    QElapsedTimer clock;
    clock.start();
    accepted = 0;
    for (const QString &entry : entries)
        accepted += isValidSplitEntry(entry) ? 1 : 0;
    const double validationNs = double(clock.nsecsElapsed()) / count;

    SplitTunnelSettings settings;
    settings.domains = entries;
    clock.restart();
    const SplitTargets targets = splitTargetsOf(settings);
    const double targetsMs = double(clock.nsecsElapsed()) / 1e6;

    std::printf("validation: %.0f ns per entry (%.0f entries/s), %d of %d accepted\n", validationNs, 1e9 / validationNs,
                accepted, count);
    std::printf("targets: %.1f ms for %d stored entries (%lld routes, %lld domains, %lld suffixes)\n", targetsMs, count,
                static_cast<long long>(targets.routes.size()), static_cast<long long>(targets.domains.size()),
                static_cast<long long>(targets.domainSuffixes.size()));
    return 0;
}
