// Site-entry validation and the split targets derived from stored entries.

#include "split_tunnel/split_entries.h"
#include "split_tunnel/split_tunnel_settings.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace norva;

// Checks the split-tunnel helpers with tables: Qt Test calls a `_data` function first and then its
// partner once per row, where QFETCH reads the columns by name. The first pair fixes which texts
// isValidSplitEntry() accepts. The second fixes how splitTargetsOf() sorts accepted entries into
// routes, domains and suffixes, and how often it warns about the rest. The third fixes what the
// switch and the mode change, and which lists they leave alone. Settings are built anew in a row,
// so rows do not depend on each other.
class TestSplitEntries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validation_data()
    {
        // Values are streamed into a row in the order of these columns, and their types must match
        // those in QFETCH exactly.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("valid");
        // Domains and suffixes.
        QTest::newRow("domain") << "example.com" << true;
        QTest::newRow("domain, mixed case") << "Sub.Example.COM" << true;
        QTest::newRow("hyphen inside a label") << "my-site.example" << true;
        // Three numbers are too few for the IPv4 shape, so this is judged as a domain, whose
        // labels may be all digits.
        QTest::newRow("digits only, three parts") << "1.2.3" << true;
        // DNS allows 63 characters in a label, so this is the longest that passes and the next row
        // is one too long.
        QTest::newRow("63-char label") << QString(63, u'a') + ".com" << true;
        QTest::newRow("64-char label") << QString(64, u'a') + ".com" << false;
        // A plain domain needs at least two labels, whereas a suffix such as "*.ru" below needs
        // just one.
        QTest::newRow("single label") << "localhost" << false;
        QTest::newRow("label starts with hyphen") << "-a.example" << false;
        QTest::newRow("label ends with hyphen") << "a-.example" << false;
        // Two dots in a row leave an empty label in the middle; the trailing dot in the next row
        // leaves one at the end.
        QTest::newRow("empty label") << "a..example" << false;
        QTest::newRow("trailing dot") << "example.com." << false;
        QTest::newRow("underscore") << "a_b.example" << false;
        QTest::newRow("suffix") << "*.example.com" << true;
        QTest::newRow("suffix, one label") << "*.ru" << true;
        // At least one real label must follow "*.", and a second star does not count as one.
        QTest::newRow("suffix alone") << "*." << false;
        QTest::newRow("suffix of a star") << "*.*" << false;
        QTest::newRow("star inside") << "a.*.example" << false;
        QTest::newRow("star without dot") << "*example.com" << false;
        // White space.
        QTest::newRow("blanks around") << "  example.com \t" << true;
        // Trimming goes by Unicode white space, so U+00A0 and U+3000 vanish at the ends. The same
        // U+3000 inside the text makes the entry invalid.
        QTest::newRow("no-break space around") << QStringLiteral("\u00a0example.com\u3000") << true;
        QTest::newRow("blank inside") << "exa mple.com" << false;
        QTest::newRow("ideographic space inside") << QStringLiteral("example\u3000.com") << false;
        QTest::newRow("line separator inside") << QStringLiteral("a.\u2028example") << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << " \t\n " << false;
        // Look-alikes and other scripts: ASCII letters only.
        QTest::newRow("Kelvin sign") << QStringLiteral("\u212aitchen.example") << false;
        // Changing case turns these into ASCII: dotless i becomes I, long s becomes S, and the
        // Kelvin sign above becomes k. The letters must therefore be checked as typed.
        QTest::newRow("dotless i") << QStringLiteral("\u0131nfo.example") << false;
        QTest::newRow("long s") << QStringLiteral("\u017fite.example") << false;
        QTest::newRow("Cyrillic a") << QStringLiteral("ex\u0430mple.com") << false;
        // Unicode counts this one and the Arabic-Indic digits below as decimal digits, so a check
        // with QChar::isDigit() would let them in.
        QTest::newRow("fullwidth digit") << QStringLiteral("a\uff11.example") << false;
        QTest::newRow("zero-width space") << QStringLiteral("exa\u200bmple.com") << false;
        QTest::newRow("Arabic-Indic digits in IPv4") << QStringLiteral("\u0661.2.3.4") << false;
        // IPv4.
        QTest::newRow("IPv4") << "192.168.1.10" << true;
        QTest::newRow("IPv4 zeros") << "0.0.0.0" << true;
        // Four numbers have the IPv4 shape, and an entry of that shape must be a valid address. It
        // does not fall back to a domain, although "256", "1", "1", "1" would pass as labels.
        QTest::newRow("IPv4 part above 255") << "256.1.1.1" << false;
        QTest::newRow("IPv4 leading zero") << "10.01.1.1" << false;
        // The prefix runs from 0 to 32 with both ends included.
        QTest::newRow("IPv4 /0") << "0.0.0.0/0" << true;
        QTest::newRow("IPv4 /32") << "10.0.0.1/32" << true;
        QTest::newRow("IPv4 /33") << "10.0.0.0/33" << false;
        // 8 is in range, but the prefix is refused for its spelling.
        QTest::newRow("IPv4 prefix with leading zero") << "10.0.0.0/08" << false;
        QTest::newRow("IPv4 prefix of three digits") << "10.0.0.0/100" << false;
        QTest::newRow("IPv4 empty prefix") << "10.0.0.0/" << false;
        QTest::newRow("IPv4 two slashes") << "10.0.0.0/8/8" << false;
        QTest::newRow("five numbers: no IPv4 shape, a domain") << "1.2.3.4.5" << true;
        QTest::newRow("IPv4 with port") << "1.2.3.4:80" << false;
        // IPv6.
        QTest::newRow("IPv6 full") << "2001:0db8:0000:0000:0000:ff00:0042:8329" << true;
        QTest::newRow("IPv6 compressed") << "2001:db8::ff00:42:8329" << true;
        QTest::newRow("IPv6 unspecified") << "::" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("IPv6 trailing ::") << "fe80::" << true;
        // Here "::" stands for a single group: 7 written and 1 implied make 8. With 8 written
        // groups nothing is left for it, so the next row fails.
        QTest::newRow("IPv6 seven groups and ::") << "1:2:3:4:5:6:7::" << true;
        QTest::newRow("IPv6 eight groups and ::") << "1:2:3:4:5:6:7:8::" << false;
        QTest::newRow("IPv6 embedded IPv4") << "::ffff:192.0.2.1" << true;
        // An embedded IPv4 address takes the room of two groups: 6 + 2 = 8 fits, while 7 + 2 = 9
        // in the next row does not.
        QTest::newRow("IPv6 six groups and IPv4") << "1:2:3:4:5:6:1.2.3.4" << true;
        QTest::newRow("IPv6 seven groups and IPv4") << "1:2:3:4:5:6:7:1.2.3.4" << false;
        QTest::newRow("IPv6 bad embedded IPv4") << "::ffff:192.0.2.256" << false;
        QTest::newRow("IPv6 IPv4 not last") << "::1.2.3.4:1" << false;
        QTest::newRow("IPv6 two ::") << "1::2::3" << false;
        QTest::newRow("IPv6 :::") << "1:::2" << false;
        // A single colon at either end is an error and does not stand for the missing eighth
        // group; just "::" can do that.
        QTest::newRow("IPv6 leading single :") << ":1:2:3:4:5:6:7" << false;
        QTest::newRow("IPv6 trailing single :") << "1:2:3:4:5:6:7:" << false;
        QTest::newRow("IPv6 nine groups") << "1:2:3:4:5:6:7:8:9" << false;
        QTest::newRow("IPv6 five hex digits") << "12345::1" << false;
        QTest::newRow("IPv6 not hex") << "2001:db8::g1" << false;
        QTest::newRow("IPv6 zone index") << "fe80::1%eth0" << false;
        QTest::newRow("IPv6 brackets") << "[::1]" << false;
        // The prefix rules are those of IPv4, with 128 as the upper end.
        QTest::newRow("IPv6 /128") << "2001:db8::/128" << true;
        QTest::newRow("IPv6 /129") << "2001:db8::/129" << false;
        QTest::newRow("IPv6 /0") << "::/0" << true;
        QTest::newRow("IPv6 prefix with leading zero") << "2001:db8::/064" << false;
        // Ports and URLs take the address path and fail.
        QTest::newRow("host with port") << "example.com:443" << false;
        QTest::newRow("URL") << "https://example.com" << false;
        QTest::newRow("URL with path") << "example.com/path" << false;
    }
    void validation()
    {
        QFETCH(QString, entry);
        QFETCH(bool, valid);
        // The entry is passed with its outer blanks, so trimming is part of what the function
        // itself must do.
        QCOMPARE(isValidSplitEntry(entry), valid);
    }

    void splitTargets_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<QStringList>("domains");
        QTest::addColumn<QStringList>("suffixes");
        // This is no field of the result but the number of warnings that the call has to log.
        QTest::addColumn<int>("dropped");
        QTest::newRow("nothing") << QStringList() << QStringList() << QStringList() << QStringList() << 0;
        // A bare address becomes a route to one host, /32 for IPv4 and /128 for IPv6, while a
        // written prefix stays as it is. A suffix loses its "*.".
        QTest::newRow("one of each, in order, case kept")
            << QStringList{"Example.com", "10.1.2.3", "*.RU", "2001:db8::1", "10.0.0.0/8", "::/0", "a.example"}
            << QStringList{"10.1.2.3/32", "2001:db8::1/128", "10.0.0.0/8", "::/0"}
            << QStringList{"Example.com", "a.example"} << QStringList{"RU"} << 0;
        QTest::newRow("repeats stay") << QStringList{"a.example", "a.example", "*.b.example", "*.b.example"}
                                      << QStringList() << QStringList{"a.example", "a.example"}
                                      << QStringList{"b.example", "b.example"} << 0;
        // Two of the eight entries remain, and " a.example " comes out without its blanks.
        QTest::newRow("hand-edited entries: trimmed, invalid ones dropped")
            << QStringList{" a.example ", "", "*.", "bad entry", "300.1.1.1", "10.0.0.0/40", "host:80", "x.example"}
            << QStringList() << QStringList{"a.example", "x.example"} << QStringList() << 5;
    }
    void splitTargets()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, routes);
        QFETCH(QStringList, domains);
        QFETCH(QStringList, suffixes);
        QFETCH(int, dropped);
        SplitTunnelSettings settings;
        settings.domains = entries;
        // One call announces one warning and has to come before the code that logs it. Qt Test
        // fails the row when an announced warning does not arrive.
        for (int i = 0; i < dropped; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^split entry dropped"));
        const SplitTargets targets = splitTargetsOf(settings);
        QCOMPARE(targets.routes, routes);
        QCOMPARE(targets.domains, domains);
        QCOMPARE(targets.domainSuffixes, suffixes);
    }

    void modeTextAndAppsFollowTheSettings_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        // bypassVpn reads "exclude" and throughVpn "include"; with the switch off the mode no
        // longer matters.
        QTest::newRow("on, bypass") << true << int(SplitMode::bypassVpn) << "exclude";
        QTest::newRow("on, through") << true << int(SplitMode::throughVpn) << "include";
        QTest::newRow("off, bypass") << false << int(SplitMode::bypassVpn) << "off";
        QTest::newRow("off, through") << false << int(SplitMode::throughVpn) << "off";
    }
    void modeTextAndAppsFollowTheSettings()
    {
        QFETCH(bool, enabled);
        QFETCH(int, mode);
        QFETCH(QString, text);
        SplitTunnelSettings settings;
        settings.enabled = enabled;
        settings.mode = SplitMode(mode);
        settings.domains = {"a.example", "1.2.3.4"};
        // Two entries share one packageId under different names. The id list is expected to hold
        // it twice, so ids are neither merged nor sorted.
        settings.apps = {{"Browser", "browser.exe", {}}, {"Other name", "browser.exe", {}}, {"Game", "game.exe", {}}};
        QCOMPARE(splitModeText(settings), text);
        // The lists are filled whether split tunnelling is on or off.
        QCOMPARE(splitAppIds(settings), (QStringList{"browser.exe", "browser.exe", "game.exe"}));
        QCOMPARE(splitTargetsOf(settings).routes, QStringList{"1.2.3.4/32"});
        QCOMPARE(splitTargetsOf(settings).domains, QStringList{"a.example"});
    }
};

NORVA_TEST_GUILESS_MAIN(TestSplitEntries)
#include "tst_split_entries.moc"
