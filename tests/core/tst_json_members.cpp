// The JSON member readers: what each gives for a member that is missing,
// null, of the type it reads or of another type.

#include "core/json_members.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace norva;

namespace {

// Pins down what the JSON member readers give for a member that is missing, null, of the right
// type or of another one. The table rows hold the member as JSON text, which objectWith puts under
// the key "m". Results that may be absent or rejected are turned into texts, so that one column
// can hold a value or a marker: shown gives kNone for an empty optional, and orRejected gives
// kRejected when rejectMember has thrown. The markers must differ from the values in the tables,
// or the two could be confused.
const QString kNone = QStringLiteral("<none>");
const QString kRejected = QStringLiteral("<rejected>");

// The object {"m": <member>}, or {} for "missing".
OrderedJson objectWith(const QString &member)
{
    // "missing" is not JSON, so it can serve as a marker for an object without the member. "null"
    // goes through the parser and gives a member that is there and null.
    if (member == QLatin1String("missing"))
        return OrderedJson::object();
    // A list of pairs that each start with a text becomes a JSON object, here with the one key
    // "m".
    return OrderedJson{{"m", OrderedJson::parse(member.toStdString())}};
}

// Handed to the strict readers as their callback. It leaves by an exception that carries the key,
// so that orRejected can check which member was named.
[[noreturn]] void rejectMember(const char *key)
{
    throw std::runtime_error(key);
}

// Keeps an empty optional (kNone) apart from an empty text, which stays "".
QString shown(const std::optional<QString> &text)
{
    return text ? *text : kNone;
}

// Runs a reader and gives its text, or kRejected if it was refused for "m". Another key gives a
// text that no row expects, so the row fails.
template<typename Read>
QString orRejected(Read read)
{
    try {
        return read();
    } catch (const std::runtime_error &error) {
        // The std::string on the right makes this a comparison of contents; two char pointers
        // would be compared by address.
        return error.what() == std::string("m") ? kRejected : QStringLiteral("<wrong key>");
    }
}

// The 3 given to namedMember is the number of values here, so the two have to change together.
enum class Colour { red, green, blue };

QString colourName(Colour colour)
{
    switch (colour) {
    case Colour::green:
        return QStringLiteral("green");
    case Colour::blue:
        return QStringLiteral("blue");
    case Colour::red:
        break;
    }
    return QStringLiteral("red");
}

} // namespace

class TestJsonMembers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("lenient");      // textIfString
        QTest::addColumn<QString>("orEmpty");      // textOrEmpty
        QTest::addColumn<QString>("withFallback"); // textMember, fallback "fb"
        QTest::addColumn<QString>("optional");     // optionalText
        QTest::addColumn<QString>("required");     // requiredText
        // Missing and null are treated alike by the five readers, and these are the two rows in
        // which the fallback text appears.
        QTest::newRow("missing") << "missing" << kNone << ""
                                 << "fb" << kNone << kRejected;
        QTest::newRow("null") << "null" << kNone << ""
                              << "fb" << kNone << kRejected;
        QTest::newRow("text") << "\"a\""
                              << "a"
                              << "a"
                              << "a"
                              << "a"
                              << "a";
        // An empty text is a value: it does not bring in the fallback, and requiredText accepts
        // it.
        QTest::newRow("empty text") << "\"\""
                                    << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "";
        // A wrong type does not bring in the fallback either. textMember gives nothing, while
        // optionalText and requiredText reject the member.
        QTest::newRow("number") << "5" << kNone << "" << kNone << kRejected << kRejected;
        QTest::newRow("boolean") << "true" << kNone << "" << kNone << kRejected << kRejected;
        QTest::newRow("list") << "[\"a\"]" << kNone << "" << kNone << kRejected << kRejected;
        // The inner "m" must not be found; the readers look at the outer member alone.
        QTest::newRow("object") << "{\"m\":\"a\"}" << kNone << "" << kNone << kRejected << kRejected;
    }
    void texts()
    {
        QFETCH(QString, member);
        const OrderedJson object = objectWith(member);
        QTEST(shown(textIfString(object, "m")), "lenient");
        QTEST(textOrEmpty(object, "m"), "orEmpty");
        QTEST(shown(textMember(object, "m", QStringLiteral("fb"))), "withFallback");
        // The lambda delays the call, so that the exception is thrown inside the try block of
        // orRejected.
        QTEST(orRejected([&] { return shown(optionalText(object, "m", rejectMember)); }), "optional");
        QTEST(orRejected([&] { return requiredText(object, "m", rejectMember); }), "required");
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("number"); // numberMember, fallback 7
        QTest::newRow("missing") << "missing"
                                 << "7";
        QTest::newRow("null") << "null"
                              << "7";
        QTest::newRow("integer") << "-3"
                                 << "-3";
        // Toward zero, -3.9 gives -3; rounding down would give -4.
        QTest::newRow("fraction truncated toward zero") << "-3.9"
                                                        << "-3";
        // This is 2^64 - 1, which fits an unsigned 64-bit number but not a qint64. It ends at 2^63
        // - 1, where a plain cast would give -1.
        QTest::newRow("unsigned past 64 bits clamped") << "18446744073709551615"
                                                       << "9223372036854775807";
        QTest::newRow("large float clamped") << "1e300"
                                             << "9223372036854775807";
        QTest::newRow("small float clamped") << "-1e300"
                                             << "-9223372036854775808";
        // A wrong type gives an empty optional, not the fallback 7, so a caller can tell it from a
        // missing member.
        QTest::newRow("text") << "\"5\"" << kNone;
        QTest::newRow("boolean") << "false" << kNone;
    }
    void numbers()
    {
        QFETCH(QString, member);
        const std::optional<qint64> number = numberMember(objectWith(member), "m", 7);
        QTEST(number ? QString::number(*number) : kNone, "number");
    }

    void flags_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("flag");
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        // Nothing is converted: neither 1 nor the text "true" counts as true.
        QTest::newRow("number") << "1" << false;
        QTest::newRow("text") << "\"true\"" << false;
    }
    void flags()
    {
        QFETCH(QString, member);
        QTEST(flagMember(objectWith(member), "m"), "flag");
    }

    void lists_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("skipped");
        QTest::newRow("missing") << "missing" << QStringList() << 0;
        QTest::newRow("not a list") << "\"a\"" << QStringList() << 0;
        QTest::newRow("texts in order") << "[\"b\",\"a\"]" << QStringList{"b", "a"} << 0;
        // The number, the null and the inner list are skipped, which makes 3. The "b" inside the
        // list is not collected, and "a" and "c" keep their order.
        QTest::newRow("others skipped") << "[1,\"a\",null,[\"b\"],\"c\"]" << QStringList{"a", "c"} << 3;
    }
    void lists()
    {
        QFETCH(QString, member);
        QFETCH(QStringList, texts);
        QFETCH(int, skipped);
        const OrderedJson object = objectWith(member);
        QCOMPARE(textsMember(object, "m"), texts);
        // textElements takes the list itself, so it runs only for rows whose member is a list; the
        // other rows check textsMember alone.
        if (const OrderedJson *array = presentMember(object, "m"); array && array->is_array()) {
            int count = 0;
            QCOMPARE(textElements(*array, [&count] { ++count; }), texts);
            QCOMPARE(count, skipped);
        }
    }

    void typedMembers_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("mistyped"); // how often `mistyped` was called
        QTest::newRow("missing") << "missing" << false << 0;
        QTest::newRow("null") << "null" << false << 0;
        QTest::newRow("the type") << "[]" << true << 0;
        QTest::newRow("another type") << "{}" << false << 1;
    }
    void typedMembers()
    {
        QFETCH(QString, member);
        QFETCH(bool, found);
        QFETCH(int, mistyped);
        int calls = 0;
        const OrderedJson object = objectWith(member);
        const OrderedJson *value = memberOfType(object, "m", OrderedJson::value_t::array, [&calls](const char *key) {
            QCOMPARE(QByteArray(key), QByteArray("m"));
            ++calls;
        });
        QCOMPARE(value != nullptr, found);
        QCOMPARE(calls, mistyped);
        // presentMember does not look at the type: for "{}" it finds the member that memberOfType
        // has just turned down.
        QCOMPARE(presentMember(object, "m") != nullptr, member != "missing" && member != "null");
    }

    void namedValues_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("named");
        QTest::newRow("missing") << "missing"
                                 << "blue";
        QTest::newRow("a name") << "\"green\""
                                << "green";
        // The fallback is blue, not the first value, so "red" shows a real match.
        QTest::newRow("the first name") << "\"red\""
                                        << "red";
        QTest::newRow("names are case-sensitive") << "\"Green\""
                                                  << "blue";
        QTest::newRow("an unknown name") << "\"teal\""
                                         << "blue";
        // 1 is the position of green in the enum, but a number is not taken as an index.
        QTest::newRow("a number") << "1"
                                  << "blue";
    }
    void namedValues()
    {
        QFETCH(QString, member);
        QTEST(colourName(namedMember<Colour, 3>(objectWith(member), "m", Colour::blue, colourName)), "named");
    }

    void optionalTextWritten()
    {
        QVERIFY(textOrNull(QStringLiteral("a")) == OrderedJson("a"));
        QVERIFY(textOrNull(std::nullopt).is_null());
        // "ä" takes two bytes in UTF-8 and must come back as one character.
        QCOMPARE(stringText(OrderedJson("ä")), QStringLiteral("ä"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestJsonMembers)
#include "tst_json_members.moc"
