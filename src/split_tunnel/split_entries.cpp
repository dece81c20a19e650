/*
 * Checks the site entries a user types and turns stored settings into the lists and texts the
 * tunnel takes. An entry is trimmed, then sent by its shape either to the address checks or to the
 * domain checks, and the two never fall back on each other. splitTargetsOf() repeats the same
 * validation on stored entries before it sorts them, so both paths accept the same texts. The
 * functions keep no state; the small helpers work on views into the caller's text.
 */
#include "split_tunnel/split_entries.h"

#include "split_tunnel/split_tunnel_logging.h"
#include "split_tunnel/split_tunnel_settings.h"

namespace norva {

namespace {

bool isAsciiDigit(QChar c)
{
    // Compared by code value because QChar::isDigit() also accepts the decimal digits of other
    // scripts.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool allDigits(QStringView text)
{
    // Empty text gives true, so callers test for it themselves.
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// 1 to 63 ASCII letters, digits and hyphens, no hyphen at either end.
bool isDomainLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63)
        return false;
    for (QChar c : label) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-')
            return false;
    }
    return label.front() != u'-' && label.back() != u'-';
}

// Dot-separated labels, at least `minLabels` of them.
bool isDomainName(QStringView text, qsizetype minLabels)
{
    qsizetype labels = 0;
    // The tokenizer keeps empty parts, so "a..b", ".a" and "a." each yield an empty label and are
    // refused.
    for (QStringView label : text.tokenize(u'.')) {
        if (!isDomainLabel(label))
            return false;
        ++labels;
    }
    return labels >= minLabels;
}

// "0" or 1-3 digits without a leading zero: the prefix length's shape.
bool isPrefixLength(QStringView text)
{
    if (text.isEmpty() || text.size() > 3 || !allDigits(text))
        return false;
    // "0" and "24" pass; "00" and "024" do not. The upper bound depends on the address family and
    // is left to the caller.
    return text == u"0" || text.front() != u'0';
}

// 1-4 hexadecimal digits.
bool isHexGroup(QStringView group)
{
    if (group.isEmpty() || group.size() > 4)
        return false;
    for (QChar c : group) {
        if (!isAsciiHexDigit(c))
            return false;
    }
    return true;
}

// Groups of one side of "::" (or of a whole address without it). The last
// group may be a dotted IPv4 address when `mayEndInIpv4`; it counts as two.
// Gives the number of 16-bit groups, or -1 when a group is malformed.
int countIpv6Groups(QStringView side, bool mayEndInIpv4)
{
    // Nothing beside "::" is allowed and counts as no groups, which is how "::" alone and "::1"
    // pass.
    if (side.isEmpty())
        return 0;
    const QList<QStringView> groups = side.split(u':');
    int count = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringView group = groups.at(i);
        if (i == groups.size() - 1 && mayEndInIpv4 && group.contains(u'.')) {
            if (!isValidIpv4Address(group))
                return -1;
            count += 2;
        } else if (isHexGroup(group)) {
            count += 1;
        } else {
            return -1;
        }
    }
    return count;
}

bool hasIpv4Shape(QStringView text)
{
    // ^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}(/\d{1,2})?$
    QStringView address = text;
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0) {
        const QStringView prefix = text.sliced(slash + 1);
        if (prefix.isEmpty() || prefix.size() > 2 || !allDigits(prefix))
            return false;
        address = text.first(slash);
    }
    qsizetype parts = 0;
    for (QStringView part : address.tokenize(u'.')) {
        if (part.isEmpty() || part.size() > 3 || !allDigits(part))
            return false;
        ++parts;
    }
    return parts == 4;
}

} // namespace

bool isSplitWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680
           || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000
           || u == 0xFEFF;
}

QString trimSplitWhiteSpace(const QString &text)
{
    // For text that is all white space, begin reaches end and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSplitWhiteSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSplitWhiteSpace(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

bool looksLikeIpEntry(const QString &text)
{
    // A colon is enough, because no domain label may contain one.
    return hasIpv4Shape(text) || text.contains(u':');
}

bool isValidIpv4Address(QStringView text)
{
    qsizetype parts = 0;
    for (QStringView part : text.tokenize(u'.')) {
        if (part.isEmpty() || part.size() > 3 || !allDigits(part))
            return false;
        // "0" passes and "01" does not; some parsers read a leading zero as octal.
        if (part.size() > 1 && part.front() == u'0')
            return false;
        // At most three digits get this far, so toInt() cannot overflow.
        if (part.toInt() > 255)
            return false;
        ++parts;
    }
    return parts == 4;
}

bool isValidIpv6Address(QStringView text)
{
    if (text.isEmpty())
        return false;
    const qsizetype gap = text.indexOf(u"::");
    if (gap < 0) {
        // No "::": exactly eight groups; an empty group (a lone ":" at
        // either end, or ":" twice apart) fails the group check.
        return countIpv6Groups(text, true) == 8;
    }
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false; // a second "::", or ":::"
    const QStringView left = text.first(gap);
    const QStringView right = text.sliced(gap + 2);
    // A dotted IPv4 part may end the address only, so only on the right;
    // "1.2.3.4::" puts it on the left and is refused.
    const int leftGroups = countIpv6Groups(left, false);
    const int rightGroups = countIpv6Groups(right, true);
    // A malformed side must be caught before the sum: -1 and 3 would add up to 2 and pass. With
    // both sides well formed, "1:2:3:4:5:6:7::" gives 7 + 0 and is accepted, while eight written
    // groups plus "::" are refused.
    if (leftGroups < 0 || rightGroups < 0)
        return false;
    // "::" stands for at least one zero group.
    return leftGroups + rightGroups <= 7;
}

bool isValidIpOrCidr(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    const QStringView whole(text);
    // Split at the first slash; a second one lands in the prefix and fails its digit check.
    const QStringView address = slash < 0 ? whole : whole.first(slash);
    const bool ipv4 = !address.contains(u':');
    if (slash >= 0) {
        const QStringView prefix = whole.sliced(slash + 1);
        if (!isPrefixLength(prefix))
            return false;
        if (prefix.toInt() > (ipv4 ? 32 : 128))
            return false;
    }
    return ipv4 ? isValidIpv4Address(address) : isValidIpv6Address(address);
}

bool isValidSplitEntry(const QString &text)
{
    const QString entry = trimSplitWhiteSpace(text);
    if (entry.isEmpty())
        return false;
    for (QChar c : entry) {
        if (isSplitWhiteSpace(c))
            return false;
    }
    if (looksLikeIpEntry(entry))
        return isValidIpOrCidr(entry);
    // One label is enough after "*.", so "*.com" is accepted, while a plain name needs two and
    // "localhost" is refused. A further "*" fails the label check.
    if (entry.startsWith(QLatin1String("*.")))
        return isDomainName(QStringView(entry).sliced(2), 1);
    return isDomainName(entry, 2);
}

SplitTargets splitTargetsOf(const SplitTunnelSettings &settings)
{
    SplitTargets targets;
    for (const QString &stored : settings.domains) {
        // The trimmed text is what goes into the targets, not the stored one.
        const QString entry = trimSplitWhiteSpace(stored);
        if (entry.isEmpty())
            continue;
        if (!isValidSplitEntry(entry)) {
            qCWarning(lcSplitTunnel).noquote() << "split entry dropped: not a valid site entry:" << entry;
            continue;
        }
        if (looksLikeIpEntry(entry)) {
            if (entry.contains(u'/'))
                targets.routes.append(entry);
            else
                targets.routes.append(entry + (entry.contains(u':') ? QLatin1String("/128") : QLatin1String("/32")));
        } else if (entry.startsWith(QLatin1String("*."))) {
            const QString suffix = trimSplitWhiteSpace(entry.sliced(2));
            if (!suffix.isEmpty())
                targets.domainSuffixes.append(suffix);
        } else {
            targets.domains.append(entry);
        }
    }
    return targets;
}

QStringList splitAppIds(const SplitTunnelSettings &settings)
{
    QStringList ids;
    ids.reserve(settings.apps.size());
    for (const SplitApp &app : settings.apps)
        ids.append(app.packageId);
    return ids;
}

QString splitModeText(const SplitTunnelSettings &settings)
{
    // The switch outranks the mode, which may hold either value while split tunnelling is off.
    if (!settings.enabled)
        return QStringLiteral("off");
    return settings.mode == SplitMode::throughVpn ? QStringLiteral("include") : QStringLiteral("exclude");
}

} // namespace norva
