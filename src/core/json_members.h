#pragma once
// Reading the members of a parsed JSON object, and writing an optional text.
//
// Every JSON reader of the client (backend replies, the remote
// configuration, the location list, the tunnel service's replies and
// events, the records sent to it, stored settings) reads its members
// through these few functions. A member that is missing and one that is
// JSON null mean the same. What a member of the wrong type means belongs to
// the reader:
// - lenient readers (what the client stored or wrote itself) read it as
//   the default: `textOrEmpty`, `textIfString`, `flagMember`, `textsMember`,
//   `namedMember`;
// - the tunnel service's readers tell it apart (`textMember`,
//   `numberMember` give none) and drop the message;
// - strict readers (backend replies, the configuration, the location list)
//   reject the document: `optionalText`, `requiredText` and `memberOfType`
//   take `mistyped(key)`, which throws the reader's own error (or, for a
//   member that is only ignored, logs and returns).
// None of them throws for a member of the wrong type on its own.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace norva {

using OrderedJson = nlohmann::ordered_json;

// The member `key` of `object`; null when it is missing or JSON null (or
// `object` is no object).
const OrderedJson *presentMember(const OrderedJson &object, const char *key);

// The text a JSON string holds.
QString stringText(const OrderedJson &string);

// A JSON string, or JSON null for none.
OrderedJson textOrNull(const std::optional<QString> &text);

// The text of member `key` when it is a string, else none.
std::optional<QString> textIfString(const OrderedJson &object, const char *key);

// The text of member `key` when it is a string, else empty.
QString textOrEmpty(const OrderedJson &object, const char *key);

// Member `key` when it is a boolean, else false.
bool flagMember(const OrderedJson &object, const char *key);

// The strings of a JSON array, in order; every other element is skipped,
// and `skipped()` is called for it when given.
QStringList textElements(const OrderedJson &array, const std::function<void()> &skipped = {});

// The strings of the array member `key`; empty when it is not an array.
QStringList textsMember(const OrderedJson &object, const char *key);

// The text of member `key`: `fallback` when it is missing or null, none
// when it has another type.
std::optional<QString> textMember(const OrderedJson &object, const char *key, const QString &fallback);

// The number in member `key`, made an integer by truncation toward zero and
// clamped to 64 bits: `fallback` when it is missing or null, none when it
// has another type.
std::optional<qint64> numberMember(const OrderedJson &object, const char *key, qint64 fallback);

// Member `key` when it has `type`; null when it is missing or null, and,
// after `mistyped(key)` (which throws, or logs and returns), when it has
// another type.
template<typename Mistyped>
const OrderedJson *memberOfType(const OrderedJson &object, const char *key, OrderedJson::value_t type,
                                Mistyped &&mistyped)
{
    const OrderedJson *value = presentMember(object, key);
    if (!value || value->type() == type)
        return value;
    mistyped(key);
    return nullptr;
}

// The text of member `key`: none when it is missing or null;
// `mistyped(key)`, which throws, when it has another type.
template<typename Mistyped>
std::optional<QString> optionalText(const OrderedJson &object, const char *key, Mistyped &&mistyped)
{
    const OrderedJson *value = memberOfType(object, key, OrderedJson::value_t::string, mistyped);
    return value ? std::optional<QString>(stringText(*value)) : std::nullopt;
}

// The text of member `key`; `mistyped(key)`, which throws, when it is
// missing, null or of another type.
template<typename Mistyped>
QString requiredText(const OrderedJson &object, const char *key, Mistyped &&mistyped)
{
    const std::optional<QString> text = textIfString(object, key);
    if (!text)
        mistyped(key);
    return text.value_or(QString());
}

// The value among the first `Count` of `E` whose `nameOf` equals the text in
// member `key`; `fallback` when the member is missing or not a string, or
// the text names none of them.
template<typename E, int Count, typename NameOf>
E namedMember(const OrderedJson &object, const char *key, E fallback, NameOf &&nameOf)
{
    const std::optional<QString> stored = textIfString(object, key);
    if (!stored)
        return fallback;
    for (int i = 0; i < Count; ++i) {
        if (nameOf(static_cast<E>(i)) == *stored)
            return static_cast<E>(i);
    }
    return fallback;
}

} // namespace norva
