// Redaction throughput: lines per second through Redactor::redact on one
// core, over a generated corpus of tunnel-service style log lines
// (connections with IPv4/IPv6 addresses, host names, UUIDs, tokens, and the
// registered secrets of a tunnel configuration).
//
// Usage: bench_redaction [lines]   (default 200000)

#include "core/redactor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace norva;

namespace {

// Builds the log lines from one generator with a fixed seed, so repeated runs of the same binary
// with the same count time identical text. The helper lambdas share that generator by reference:
// adding or moving a single draw changes every line after it, and figures from before and after
// are then no longer for the same corpus.
QStringList makeCorpus(int count)
{
    QRandomGenerator rng(20261217);
    auto ip4 = [&] {
        // The upper bound of bounded() is excluded, so the first octet is 1 to 223 and the last 1
        // to 254.
        return QStringLiteral("%1.%2.%3.%4")
            .arg(rng.bounded(1, 224))
            .arg(rng.bounded(256))
            .arg(rng.bounded(256))
            .arg(rng.bounded(1, 255));
    };
    auto ip6 = [&] {
        // Base 16 without padding, so a group has one to four digits: 42 becomes "2a".
        return QStringLiteral("2001:db8:%1::%2").arg(rng.bounded(0xffff), 0, 16).arg(rng.bounded(0xffff), 0, 16);
    };
    const QStringList domains = {"www.google.com",           "api.telegram.org",     "cdn.jsdelivr.net", "i.ytimg.com",
                                 "graph.facebook.com",       "update.microsoft.com", "github.com",       "vk.com",
                                 "gateway-07.norva.example", "mail.yandex.ru"};
    auto host = [&] { return domains[rng.bounded(int(domains.size()))]; };
    auto uuid = [&] {
        // The zero padding keeps the 8-4-4-4-12 shape whatever is drawn: 0x2f in the second group
        // becomes "002f". The literal 4 and a are the version and variant digits.
        return QStringLiteral("%1-%2-4%3-a%4-%5")
            .arg(rng.generate(), 8, 16, QLatin1Char('0'))
            .arg(rng.bounded(0x10000), 4, 16, QLatin1Char('0'))
            .arg(rng.bounded(0x1000), 3, 16, QLatin1Char('0'))
            .arg(rng.bounded(0x1000), 3, 16, QLatin1Char('0'))
            .arg(rng.generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
    };
    auto token = [&] {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        QString t;
        // The 64 symbols have indexes 0 to 63, so the draw never picks the terminating null of the
        // array.
        for (int i = 0; i < 43; ++i)
            t += QLatin1Char(alphabet[rng.bounded(64)]);
        return t;
    };
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int id = rng.bounded(100000);
        // Draws 0 to 7, so the default branch is the eighth line shape and not an error path; each
        // shape makes up about one line in eight.
        switch (rng.bounded(8)) {
        case 0:
            lines << QStringLiteral("[%1 12ms] inbound/tun[tun-in]: inbound connection from %2:%3")
                         .arg(id)
                         .arg(ip4())
                         .arg(rng.bounded(1024, 65535));
            break;
        case 1:
            lines
                << QStringLiteral("[%1 3ms] outbound/vless[proxy]: outbound connection to %2:443").arg(id).arg(host());
            break;
        case 2:
            // The two-argument arg() fills %2 and %3 in one pass, after %1 has been taken by the
            // id.
            lines << QStringLiteral("[%1 0ms] dns: exchanged %2 A %3 ttl 300").arg(id).arg(host(), ip4());
            break;
        case 3:
            lines << QStringLiteral("[%1 1ms] router: match[%2] ip_cidr => direct via [%3]:443")
                         .arg(id)
                         .arg(rng.bounded(12))
                         .arg(ip6());
            break;
        case 4:
            lines << QStringLiteral("state -> connected, profile %1 on gateway %2").arg(uuid(), host());
            break;
        case 5:
            lines << QStringLiteral("GET https://%1/api/v1/public/connection/list 200 (%2 ms) key %3")
                         .arg(host())
                         .arg(rng.bounded(40, 900))
                         .arg(token());
            break;
        case 6:
            lines << QStringLiteral("rule-set download failed: connection refused by %1 (%2)").arg(host(), ip4());
            break;
        default:
            lines << QStringLiteral(
                         "[%1 7ms] outbound/direct[direct]: connection to %2 closed, sent 1834 B received 92011 B")
                         .arg(id)
                         .arg(ip4());
            break;
        }
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number parses as 0 and is raised to 1, as negative counts are, so the
    // divisions by count below stay defined.
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 200000;
    // Built in full before the timer starts, so that generating text does not count as redaction
    // time.
    const QStringList corpus = makeCorpus(count);

    Redactor redactor;
    // The secrets a tunnel configuration registers: gateways, keys, ids.
    redactor.setSecretValues({"gw1.norva.example", "gw2.norva.example", "9f6f2a1c-5b1e-4d2a-9a31-7f0c2e41b9d0",
                              "kR0sZb8x1Y2v3W4u5T6s7Q8p9O0nMlKjIhGfEdCbA", "c0ffee12", "a7d3e9", "Tj3x9QvP2mLw8rYs",
                              "vpn-access-key-000000000000000001"});

    // One warm-up pass over a slice, then the timed pass over the whole corpus.
    for (int i = 0; i < std::min<qsizetype>(corpus.size(), 2000); ++i)
        redactor.redact(corpus[i]);

    // Summing the output sizes and printing the sum uses every result, so the timed calls cannot
    // be dropped as dead work.
    qsizetype characters = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString &line : corpus)
        characters += redactor.redact(line).size();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("lines: %d\n", count);
    std::printf("seconds: %.3f\n", seconds);
    // The two rates are reciprocal: 200000 lines in 2 seconds give 100000 lines per second and
    // 10.00 microseconds per line.
    std::printf("lines per second: %.0f\n", count / seconds);
    std::printf("microseconds per line: %.2f\n", seconds * 1e6 / count);
    std::printf("(output characters: %lld)\n", static_cast<long long>(characters));
    return 0;
}
