#pragma once
// Site entries of split tunnelling: which texts the user may add (domains,
// "*." suffixes, IPv4/IPv6 addresses and CIDR ranges) and how the stored
// entries, applications and mode become the tunnel's split targets.
//
// Validation is strict and hand-written: letters are the ASCII letters only
// (no case folding that lets look-alikes such as the Kelvin sign through),
// every check covers the whole text, and addresses are parsed by our own
// rules rather than the platform's lenient parser.

#include <QChar>
#include <QString>
#include <QStringList>

namespace norva {

struct SplitTunnelSettings;

// The stored site entries sorted by kind.
struct SplitTargets {
    QStringList routes;         // addresses and CIDR ranges, each with a prefix length
    QStringList domains;        // domain names
    QStringList domainSuffixes; // the domains of "*." entries, without the "*."

    bool operator==(const SplitTargets &) const = default;
};

// White space as split entries know it: ASCII tab to carriage return, the
// blank, and the Unicode spaces (NEL, no-break, ogham, en quad to hair space,
// line and paragraph separators, narrow no-break, medium mathematical,
// ideographic space, zero-width no-break space).
bool isSplitWhiteSpace(QChar c);
// `text` without white space at either end.
QString trimSplitWhiteSpace(const QString &text);

// Whether a site entry is accepted (it is trimmed first).
bool isValidSplitEntry(const QString &text);
// The text has the IPv4 shape ("d.d.d.d" with 1-3 digits each and an
// optional "/" with 1-2 digits) or contains ":".
bool looksLikeIpEntry(const QString &text);
// An IPv4 or IPv6 address with an optional prefix length.
bool isValidIpOrCidr(const QString &text);
// Strict dotted-quad IPv4: four decimal parts 0-255, no leading zeros.
bool isValidIpv4Address(QStringView text);
// IPv6 text forms: up to eight groups of 1-4 hex digits, at most one "::",
// optionally ending in a dotted IPv4 address; no zone index, no brackets.
bool isValidIpv6Address(QStringView text);

// The settings' site entries sorted into routes, domains and suffixes. An
// entry that is not a valid site entry (a hand-edited settings file) is
// dropped with a log line, so that it cannot make the tunnel refuse to start.
SplitTargets splitTargetsOf(const SplitTunnelSettings &settings);
// The package id of every application, in list order, repeats included.
QStringList splitAppIds(const SplitTunnelSettings &settings);
// "off" when split tunnelling is disabled, else "include" (through the
// tunnel) or "exclude" (bypassing it).
QString splitModeText(const SplitTunnelSettings &settings);

} // namespace norva
