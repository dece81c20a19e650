// Split tunnelling: typed site entries and the stored settings value. Each
// line of the input is a typed entry: an accepted entry must become exactly
// one split target. The whole input, when it is a JSON object, is the stored
// "split_tunnel" value: it reads without throwing and its stored form reads
// back the same.

#include "fuzz_support.h"

#include "core/bounded_json.h"
#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_settings.h"

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(split_entry)
{
    using namespace norva;
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    for (const QString &line : text.split(QLatin1Char('\n'))) {
        (void)looksLikeIpEntry(line);
        (void)isValidIpOrCidr(line);
        if (!isValidSplitEntry(line))
            continue;
        SplitTunnelSettings settings;
        settings.domains = {trimSplitWhiteSpace(line)};
        const SplitTargets targets = splitTargetsOf(settings);
        if (targets.routes.size() + targets.domains.size() + targets.domainSuffixes.size() != 1)
            fuzz::fail("an accepted entry did not become exactly one split target");
    }

    // Decoded the way the settings store decodes a stored value.
    const OrderedJson json = parseJsonBounded(bytes);
    if (json.is_discarded() || !json.is_object())
        return 0;
    const SplitTunnelSettings stored = SplitTunnelSettings::fromStoredJson(json);
    (void)splitTargetsOf(stored);
    (void)splitAppIds(stored);
    (void)splitModeText(stored);
    const QByteArray again = stored.toStoredText().toUtf8();
    const OrderedJson reread = OrderedJson::parse(again.constBegin(), again.constEnd(), nullptr, false);
    if (reread.is_discarded() || !(SplitTunnelSettings::fromStoredJson(reread) == stored))
        fuzz::fail("the stored form of split settings reads back different");
    return 0;
}
