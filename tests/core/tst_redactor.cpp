// The redactor: each kind of value, pattern boundaries, stable placeholders
// and their eviction, registered secrets, failures of the pattern engine and
// the secrets of a tunnel configuration.

#include "core/redactor.h"
#include "support/test_main.h"

#include <QTest>

using namespace norva;

namespace {
// Builds the expected placeholder: the kind, then the number between the brackets U+27E8 and
// U+27E9, so ph("ip", 1) is ip⟨1⟩.
QString ph(const char *kind, int n)
{
    return QString::fromLatin1(kind) + QChar(0x27E8) + QString::number(n) + QChar(0x27E9);
}
const QString kError = QString::fromUtf16(kRedactionError);
// The tree mixes values to collect with ones to pass over: a server named twice, a short_id of
// blanks, a numeric password, an empty server, and an object two arrays deep.
const char *const kNestedConfig =
    "{"
    "\"outbounds\": ["
    "{\"type\": \"vless\", \"server\": \"gw1.example.net\", \"server_port\": 443, \"uuid\": \"u-1\","
    "\"tls\": {\"server_name\": \"sni.example.net\","
    "\"reality\": {\"public_key\": \"PUBKEY\", \"short_id\": \"  \"}}},"
    "{\"type\": \"wireguard\", \"address\": [\"10.0.0.2/32\"], \"private_key\": \"PRIV\","
    "\"peers\": [{\"server\": \"gw1.example.net\", \"pre_shared_key\": \"PSK\", \"password\": 7}]},"
    "[[\"nested\", {\"password\": \"deep\"}]]"
    "],"
    "\"server\": \"\","
    "\"dns\": {\"servers\": [{\"address\": \"tls://1.1.1.1\"}]}"
    "}";
} // namespace

class TestRedactor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One line through a fresh redactor; placeholders count from 1.
    void redactsOneLine_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("plain words") << "state -> connected"
                                     << "state -> connected";
        // Only the address is replaced; the port after the colon stays readable.
        QTest::newRow("ipv4") << "dial 10.0.0.1:443 ok"
                              << "dial " + ph("ip", 1) + ":443 ok";
        QTest::newRow("ipv4 255") << "mask 255.255.255.255"
                                  << "mask " + ph("ip", 1);
        QTest::newRow("ipv4 part 256 stays") << "v 1.2.3.256"
                                             << "v 1.2.3.256";
        QTest::newRow("version number is an ip") << "core 1.13.8.0"
                                                 << "core " + ph("ip", 1);
        QTest::newRow("same address twice") << "1.1.1.1 -> 1.1.1.1" << ph("ip", 1) + " -> " + ph("ip", 1);
        QTest::newRow("ipv6 full") << "via 2001:db8:0:0:0:0:2:1 up"
                                   << "via " + ph("ip", 1) + " up";
        // The second address starts with a colon after a blank, where there is no word boundary,
        // so it needs a start condition of its own.
        QTest::newRow("ipv6 compressed") << "addr fe80::1 and ::1"
                                         << "addr " + ph("ip", 1) + " and " + ph("ip", 2);
        // The d before the double colon is a hex digit, so a pattern that could start inside a
        // word would take part of this for an address.
        QTest::newRow("std::map is not ipv6") << "std::map<int> failed"
                                              << "std::map<int> failed";
        QTest::newRow("uuid") << "user 123e4567-e89b-12d3-a456-426614174000 in"
                              << "user " + ph("key", 1) + " in";
        // The scheme and the path stay, so the log still shows what kind of request was made.
        QTest::newRow("host") << "GET https://api.example.com/v1"
                              << "GET https://" + ph("host", 1) + "/v1";
        QTest::newRow("host upper-case label") << "to Sub.Example.ORG"
                                               << "to " + ph("host", 1);
        QTest::newRow("json file stays") << "read config.json"
                                         << "read config.json";
        // A file name has the same shape as a host name, so the last label decides. Its comparison
        // ignores case.
        QTest::newRow("yaml file stays") << "read a.b.YAML"
                                         << "read a.b.YAML";
        QTest::newRow("png file stays") << "icon flag.png"
                                        << "icon flag.png";
        // Only certain extensions are spared. One outside that set is hidden as a host, so a
        // doubtful name is redacted, not shown.
        QTest::newRow("other extension is a host") << "load lib.dylib"
                                                   << "load " + ph("host", 1);
        QTest::newRow("21 token chars stay") << "t=abcdefghijklmnopqrstu end"
                                             << "t=abcdefghijklmnopqrstu end";
        // The letters a to v make 22 characters, the shortest run taken for a token; a to u in the
        // row above make 21. The t= in front is not part of the run.
        QTest::newRow("22 token chars") << "t=abcdefghijklmnopqrstuv end"
                                        << "t=" + ph("key", 1) + " end";
        // These names have 23 and 24 characters, long enough to be taken for tokens, so they pass
        // only because they are known names.
        QTest::newRow("declared setting names stay")
            << "setting not saved: device_id_fallback_uuid, actualization_updated_at"
            << "setting not saved: device_id_fallback_uuid, actualization_updated_at";
        // The exemption compares the whole token, so a known name inside a longer word does not
        // protect it.
        QTest::newRow("a longer word around a setting name") << "x device_id_fallback_uuid_copy y"
                                                             << "x " + ph("key", 1) + " y";
        // The exemption is case-sensitive as well.
        QTest::newRow("a setting name in other case") << "DEVICE_ID_FALLBACK_UUID" << ph("key", 1);
        // The closing \b: padding is taken only when a word character follows.
        QTest::newRow("base64 padding at a blank") << "k=dGhpcyBpcyBhIHNlY3JldCBrZXk= ."
                                                   << "k=" + ph("key", 1) + "= .";
        // Numbers follow the passes' order (ip, ipv6, uuid, host, token), not the text's.
        QTest::newRow("passes in order") << "10.1.2.3 a.example.net 123e4567-e89b-12d3-a456-426614174000"
                                         << ph("ip", 1) + " " + ph("host", 3) + " " + ph("key", 2);
        QTest::newRow("non-ASCII around") << "Привет 8.8.8.8 мир"
                                          << "Привет " + ph("ip", 1) + " мир";
        // A surrogate without its partner is not valid text and comes back as U+FFFD. The address
        // after it must still be found and replaced.
        QTest::newRow("lone surrogate") << QStringLiteral("x ") + QChar(0xD800) + " 8.8.4.4"
                                        << QStringLiteral("x ") + QChar(QChar::ReplacementCharacter) + " "
                                               + ph("ip", 1);
    }
    void redactsOneLine()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // A new redactor for each row keeps the numbers in the table independent of the order in
        // which rows run.
        Redactor redactor;
        QCOMPARE(redactor.redact(input), expected);
        // Redacting again changes nothing.
        QCOMPARE(redactor.redact(expected), expected);
    }

    void placeholdersStayAcrossLinesAndKeepTheirFirstKind()
    {
        Redactor redactor;
        QCOMPARE(redactor.redact("a 10.0.0.1"), "a " + ph("ip", 1));
        // All kinds share one counter, so the first host gets 2, not 1.
        QCOMPARE(redactor.redact("b example.org"), "b " + ph("host", 2));
        QCOMPARE(redactor.redact("c 10.0.0.1 example.org"), "c " + ph("ip", 1) + " " + ph("host", 2));
        // Seen first as a host: the later token pass does not renumber it.
        QCOMPARE(redactor.placeholderFor("key", "example.org"), ph("host", 2));
    }

    void leastRecentlyUsedValueIsForgotten()
    {
        Redactor redactor;
        // Fills the table to its limit, with the numbers 1 to kMaxReplacements, so the next new
        // value must push one out.
        for (int i = 1; i <= Redactor::kMaxReplacements; ++i)
            QCOMPARE(redactor.placeholderFor("val", QString::number(i)), ph("val", i));
        // Touch the oldest: "2" is now the least recently used.
        QCOMPARE(redactor.placeholderFor("val", "1"), ph("val", 1));
        // The new value takes the next number, 4097, and pushes out "2", because the lookup above
        // made "1" recent again.
        QCOMPARE(redactor.placeholderFor("val", "new"), ph("val", 4097));
        QCOMPARE(redactor.replacementCount(), Redactor::kMaxReplacements);
        QCOMPARE(redactor.placeholderFor("val", "1"), ph("val", 1));
        // Forgotten, then seen again: a new, higher number.
        QCOMPARE(redactor.placeholderFor("val", "2"), ph("val", 4098));
        // The counter holds the last number given and does not go back on eviction. Two values
        // came after the first 4096, and repeated lookups added nothing, so no placeholder ever
        // stands for two values.
        QCOMPARE(redactor.counter(), 4098);
    }

    void registeredSecrets_data()
    {
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringList{"hunter22"} << "pw hunter22!"
                               << "pw " + ph("val", 1) + "!";
        // The secret is full of pattern characters, so it matches itself only if each of them is
        // escaped.
        QTest::newRow("metacharacters") << QStringList{"a.b*c(d)[e]|f$^\\"} << "x a.b*c(d)[e]|f$^\\ y"
                                        << "x " + ph("val", 1) + " y";
        // Read as a pattern, a.c? would match abc. Read literally it does not occur in the input,
        // so nothing is replaced.
        QTest::newRow("metacharacters only literally") << QStringList{"a.c?"} << "abc"
                                                       << "abc";
        // The longer secret has to be tried first. Otherwise abcd would match inside abcdefgh and
        // leave efgh in the output.
        QTest::newRow("longest first") << QStringList{"abcd", "abcdefgh"} << "abcdefgh abcd"
                                       << ph("val", 1) + " " + ph("val", 2);
        // The leftmost match takes xxyy. The yy is then used up, so yyzz no longer matches and zz
        // remains.
        QTest::newRow("overlap left to right") << QStringList{"xxyy", "yyzz"} << "xxyyzz" << ph("val", 1) + "zz";
        // Length is measured after trimming: " ab " has four characters but only two that count,
        // so it is left out like abc.
        QTest::newRow("three characters not registered") << QStringList{"abc", " ab "} << "abc ab"
                                                         << "abc ab";
        // Trimming serves the length check only. The secret is matched with its leading blank,
        // which is why the blank after x disappears too.
        QTest::newRow("four characters registered, untrimmed") << QStringList{" abcd"} << "x abcd"
                                                               << "x" + ph("val", 1);
        // Registered secrets are replaced before the address pass, so the kind is val and not ip.
        QTest::newRow("secret wins over ip") << QStringList{"10.9.8.7"} << "to 10.9.8.7"
                                             << "to " + ph("val", 1);
        QTest::newRow("duplicates") << QStringList{"sekret", "sekret"} << "sekret" << ph("val", 1);
        QTest::newRow("non-ASCII secret") << QStringList{"пароль1"} << "p=пароль1"
                                          << "p=" + ph("val", 1);
        // The digits after the NUL are the point: in a pattern, a NUL escaped as a backslash and 0
        // would run on into them and be read as a longer octal escape.
        const QString withNul = QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("0123");
        QTest::newRow("NUL before digits") << QStringList{withNul} << "k=" + withNul + "!"
                                           << "k=" + ph("val", 1) + "!";
    }
    void registeredSecrets()
    {
        QFETCH(QStringList, secrets);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        Redactor redactor;
        // Secrets must be registered before the call, since redact() works with the pattern in
        // force at that moment.
        redactor.setSecretValues(secrets);
        QCOMPARE(redactor.redact(input), expected);
    }

    void clearingAndDisabling()
    {
        Redactor redactor;
        redactor.setSecretValues({"swordfish"});
        redactor.clearSecretValues();
        QCOMPARE(redactor.redact("swordfish"), QStringLiteral("swordfish"));
        redactor.setSecretValues({"swordfish"});
        // Each call replaces the earlier list and does not add to it, so the pattern for swordfish
        // goes even though the new list yields none.
        redactor.setSecretValues({"ab"}); // nothing long enough: no pattern
        QVERIFY(!redactor.hasSecretPattern());

        // A disabled redactor ignores registration and returns lines unchanged, addresses and
        // hosts included.
        Redactor disabled(false);
        disabled.setSecretValues({"swordfish"});
        QVERIFY(!disabled.hasSecretPattern());
        const QString line = "swordfish 10.0.0.1 api.example.com";
        QCOMPARE(disabled.redact(line), line);
    }

    // The pattern engine reports a failed match (here: its stack limit on a
    // huge line) as an invalid match; the line must not come back unredacted.
    void engineFailureGivesTheErrorText_data()
    {
        QTest::addColumn<QString>("input");
        // Two million characters look like address groups until the final g, which is no hex
        // digit. The valid address in front shows that even a partly redacted line is not
        // returned.
        QTest::newRow("ipv6 backtracking") << "10.0.0.1 " + QStringLiteral("1:").repeated(1000000) + "g";
        // The same for the host pattern: a million labels, then a last one that is only a digit.
        QTest::newRow("host backtracking") << "10.0.0.1 " + QStringLiteral("a.").repeated(1000000) + "1";
    }
    void engineFailureGivesTheErrorText()
    {
        QFETCH(QString, input);
        Redactor redactor;
        QCOMPARE(redactor.redact(input), kError);
    }

    void hugeOrdinaryTextIsRedactedWhole()
    {
        Redactor redactor;
        QString input;
        for (int i = 0; i < 20000; ++i)
            input += QStringLiteral("conn %1 to 10.0.%2.%3 ok; ").arg(i).arg(i % 256).arg(i / 256);
        const QString out = redactor.redact(input);
        // Checked first, because the error text contains no address either and would pass the next
        // check.
        QVERIFY(out != kError);
        QVERIFY(!out.contains(QStringLiteral("10.0.")));
        // The end of the input survives, so the rewriting ran through to the last character.
        QVERIFY(out.endsWith(QStringLiteral(" ok; ")));
    }

    void collectsSecretsOfANestedConfiguration()
    {
        // The ordered variant keeps the keys as written, so the expected list can follow the order
        // of the document.
        const auto config = nlohmann::ordered_json::parse(kNestedConfig);
        // The repeated server appears once, and the blank, empty and numeric values are left out.
        // The address given as an array is not collected, while the plain string under dns is.
        QCOMPARE(collectConfigSecrets(config), (QStringList{"gw1.example.net", "u-1", "sni.example.net", "PUBKEY",
                                                            "PRIV", "PSK", "deep", "tls://1.1.1.1"}));
        // Here "server" is an array element and not a key, so it marks nothing as secret. A null
        // document, below, gives an empty list too.
        QCOMPARE(collectConfigSecrets(nlohmann::ordered_json::array({"server"})), QStringList{});
        QCOMPARE(collectConfigSecrets(nlohmann::ordered_json()), QStringList{});
    }
};

NORVA_TEST_GUILESS_MAIN(TestRedactor)
#include "tst_redactor.moc"
