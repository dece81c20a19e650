#pragma once
// Reading JSON text that comes from outside the process (backend replies,
// relays, the tunnel service, files on disk, stored values).
//
// nlohmann's parser is iterative, but copying a parsed value, dump() and
// our own walks recurse once per level: a document of a few megabytes of
// "[[[[..." would overflow the stack long after it was parsed. Such text is
// therefore refused before it is parsed: real documents need fewer than 16
// levels, and nothing from outside may open more than kMaxJsonDepth arrays
// or objects inside each other. Every reader of outside JSON goes through
// parseJsonBounded (or parseJsonBoundedOrThrow); values built from what it
// returns are at most that deep.

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace norva {

// The deepest nesting of arrays and objects accepted from outside ("[]" is
// one level, "[[]]" two).
inline constexpr int kMaxJsonDepth = 64;

// Whether `text` opens more than `limit` arrays or objects inside each
// other; brackets inside strings do not count. One pass, no allocation.
// Exact for valid JSON; for other text the parser fails anyway.
inline bool jsonNestingExceeds(std::string_view text, int limit = kMaxJsonDepth) noexcept
{
    int depth = 0;
    bool inString = false;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

enum class JsonReadError { none, malformed, tooDeep };

// The parsed value, or a discarded one (is_discarded()) when the text is
// not JSON or is nested deeper than kMaxJsonDepth; `error` says which.
template<typename Json = nlohmann::ordered_json>
Json parseJsonBounded(std::string_view text, JsonReadError *error = nullptr)
{
    if (jsonNestingExceeds(text)) {
        if (error)
            *error = JsonReadError::tooDeep;
        return Json(Json::value_t::discarded);
    }
    Json json = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (error)
        *error = json.is_discarded() ? JsonReadError::malformed : JsonReadError::none;
    return json;
}

template<typename Json = nlohmann::ordered_json>
Json parseJsonBounded(const QByteArray &bytes, JsonReadError *error = nullptr)
{
    return parseJsonBounded<Json>(std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
}

// Thrown by parseJsonBoundedOrThrow for text nested too deeply.
class JsonNestingError : public std::runtime_error {
public:
    JsonNestingError() : std::runtime_error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels") {}
};

// The parsed value; throws JsonNestingError for text nested too deeply and
// the parser's own exceptions for text that is not JSON.
template<typename Json = nlohmann::ordered_json>
Json parseJsonBoundedOrThrow(std::string_view text)
{
    if (jsonNestingExceeds(text))
        throw JsonNestingError();
    return Json::parse(text.begin(), text.end());
}

template<typename Json = nlohmann::ordered_json>
Json parseJsonBoundedOrThrow(const QByteArray &bytes)
{
    return parseJsonBoundedOrThrow<Json>(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace norva
