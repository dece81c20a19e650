/*
 * Reads values out of parsed JSON with a defined result for members that are absent, null or
 * mistyped. Lookups go through find(), which gives end() both for a missing key and for a value
 * that is no object, so nothing is inserted. textMember and numberMember start from presentMember,
 * which lets them tell absence from a wrong type.
 */
#include "core/json_members.h"

#include <cmath>
#include <limits>

namespace norva {

namespace {

// A JSON number made an integer by truncation toward zero, clamped to 64 bits.
std::optional<qint64> clampedInteger(const OrderedJson &value)
{
    // This test must come first, because is_number_integer() is also true for unsigned values:
    // 18446744073709551615 would turn into -1 below instead of being clamped to
    // 9223372036854775807.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                          : qint64(number);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // Converting a double beyond the 64-bit range is undefined, so the bounds sit just inside
        // 2^63, about 9.223e18. 1e30 gives the maximum, and -2.7 gives -2.
        if (number >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (number <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(number);
    }
    return std::nullopt;
}

} // namespace

const OrderedJson *presentMember(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    // The result points into the object, so it is valid only while that object lives and the
    // member stays in place.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString stringText(const OrderedJson &string)
{
    // The caller must have checked the type: get() throws when the value is not a string.
    return QString::fromStdString(string.get<std::string>());
}

OrderedJson textOrNull(const std::optional<QString> &text)
{
    return text ? OrderedJson(text->toStdString()) : OrderedJson(nullptr);
}

std::optional<QString> textIfString(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return stringText(*it);
}

QString textOrEmpty(const OrderedJson &object, const char *key)
{
    return textIfString(object, key).value_or(QString());
}

bool flagMember(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    // Nothing is converted: the number 1 and the string "true" both read as false.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

QStringList textElements(const OrderedJson &array, const std::function<void()> &skipped)
{
    QStringList texts;
    for (const auto &element : array) {
        if (element.is_string())
            texts.append(stringText(element));
        else if (skipped)
            skipped();
    }
    return texts;
}

QStringList textsMember(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? textElements(*it) : QStringList();
}

std::optional<QString> textMember(const OrderedJson &object, const char *key, const QString &fallback)
{
    const OrderedJson *value = presentMember(object, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        return std::nullopt;
    return stringText(*value);
}

std::optional<qint64> numberMember(const OrderedJson &object, const char *key, qint64 fallback)
{
    const OrderedJson *value = presentMember(object, key);
    // 5.9 gives 5, while the string "5" gives none rather than the fallback.
    return value ? clampedInteger(*value) : fallback;
}

} // namespace norva
