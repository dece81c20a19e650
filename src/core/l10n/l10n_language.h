#pragma once
// The six languages of the client's texts, locale resolution and the plural
// rules. Free of Qt Quick: the tray, the start request and the tests use it
// directly.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

namespace norva {

// The languages with a table of texts, in table order.
enum class L10nLanguage { de, en, es, fr, ru, zh };
inline constexpr int kLanguageCount = 6;

// "de", "en", "es", "fr", "ru", "zh".
QString languageCode(L10nLanguage language);
// The language whose code equals the canonical language code given; none otherwise.
std::optional<L10nLanguage> languageFromCode(const QString &canonicalCode);

// A platform locale: a language code and optional script and country codes.
// Only the language code takes part in choosing a table.
struct LocaleId {
    QString language;
    QString script;
    QString country;

    // Parses "zh_Hant_TW", "pt-BR", "en": subtags separated by '_' or '-';
    // a four-letter subtag is the script, a two-letter or three-digit one
    // the country. Anything after those (variants, extensions) is ignored.
    static LocaleId parse(const QString &text);
    // The language code, then the script and country when present, joined by '_'.
    QString toString() const;
    bool operator==(const LocaleId &) const = default;
};

// The preferred value of a deprecated language subtag ("iw" -> "he"); other
// codes come back lower-cased and otherwise unchanged.
QString canonicalLanguageCode(const QString &code);

// The six locales the client supports, language code only: de, en, es, fr, ru, zh.
QList<LocaleId> supportedLocales();

// Whether a table exists for the locale's canonical language code.
bool isSupportedLocale(const LocaleId &locale);

// The supported locale with the same canonical language code (script and
// country dropped), else "en".
LocaleId resolveSupportedLocale(const LocaleId &locale);
// The first preferred locale that matches a supported one (in the supported
// list's order) gives that supported locale; no match gives "en".
LocaleId localeListResolution(const QList<LocaleId> &preferred, const QList<LocaleId> &supported);

// The platform's preferred locales, most preferred first.
QList<LocaleId> platformPreferredLocales();

// Looking up a table for a language outside the six.
class L10nLookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The language whose table serves `locale`; throws L10nLookupError otherwise.
L10nLanguage languageForLocale(const LocaleId &locale);

// ------------------------------------------------------------------ plurals

enum class PluralCategory { one, few, many, other };

// The CLDR plural category of an integer count in `language`.
PluralCategory pluralCategory(L10nLanguage language, qint64 count);

// The words after the count of one plural text in one language; null when
// the language has no such form.
struct PluralForms {
    const char16_t *one = nullptr;
    const char16_t *few = nullptr;
    const char16_t *many = nullptr;
    const char16_t *other = nullptr;
};

// The count in plain digits followed by the word of its form; a count of
// exactly 1 takes the "one" form whenever there is one, a missing form falls
// back to "other".
QString pluralText(L10nLanguage language, const PluralForms &forms, qint64 count);

// Replaces each {name} in `pattern` by its value, in one pass: the values are
// inserted as they are and never scanned again.
QString fillTemplate(const char16_t *pattern, std::initializer_list<std::pair<const char16_t *, QString>> values);

// ------------------------------------------------------------- AppLanguage

// The languages the language pickers offer, in their order.
enum class AppLanguage { ru, en, zh, es, fr, de };

struct AppLanguageInfo {
    AppLanguage value;
    QString code;  // stored as the override
    QString label; // the language's own name, the same in every language
};

// The picker's list: ru, en, zh, es, fr, de.
const QList<AppLanguageInfo> &appLanguages();
const AppLanguageInfo &appLanguageInfo(AppLanguage language);
// The first value whose code equals `code`; AppLanguage::ru when none does.
AppLanguage appLanguageFromCode(const QString &code);
// "AppLanguage.ru", ...
QString appLanguageText(AppLanguage language);

} // namespace norva
