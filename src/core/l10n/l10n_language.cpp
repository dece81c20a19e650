/*
 * Turns locale names into one of six text languages, picks plural words by count, fills text
 * templates and holds the language picker's list. A platform name goes through LocaleId::parse,
 * then canonicalLanguageCode, and the lower-case result is compared with kCodes; script and
 * country play no part in the match. resolveSupportedLocale and localeListResolution answer a miss
 * with "en", while languageForLocale throws, so a locale is best resolved before it is passed
 * there. The deprecated codes and the picker's list are function-local statics, built on first use
 * and not changed afterwards.
 */
#include "core/l10n/l10n_language.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <array>

namespace norva {

namespace {

// Indexed by the value of L10nLanguage: languageCode casts the enumerator to an index and
// languageFromCode casts the index back, so both must keep the same order. For example, index 3 is
// "fr" and L10nLanguage::fr is 3.
constexpr std::array<const char *, kLanguageCount> kCodes = {"de", "en", "es", "fr", "ru", "zh"};

// Preferred values of the deprecated language subtags of the IANA Language
// Subtag Registry. None maps to or from one of the six supported codes.
const QHash<QString, QString> &deprecatedLanguageCodes()
{
    // A lookup takes one step and its result is not looked up again, so each pair has to name the
    // final code directly.
    static const QHash<QString, QString> table = [] {
        static constexpr std::array<std::pair<const char *, const char *>, 78> pairs = {{
            {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
            {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
            {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
            {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
            {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
            {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
            {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
            {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
            {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
            {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
            {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
            {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
            {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
        }};
        QHash<QString, QString> map;
        for (const auto &[from, to] : pairs)
            map.insert(QLatin1String(from), QLatin1String(to));
        return map;
    }();
    return table;
}

bool isAsciiLetters(QStringView text)
{
    for (QChar c : text) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return !text.isEmpty();
}

bool isAsciiDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

} // namespace

QString languageCode(L10nLanguage language)
{
    return QLatin1String(kCodes[static_cast<std::size_t>(language)]);
}

// The comparison is exact, so "DE" finds nothing; the callers here pass the code through
// canonicalLanguageCode first.
std::optional<L10nLanguage> languageFromCode(const QString &canonicalCode)
{
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (canonicalCode == QLatin1String(kCodes[i]))
            return static_cast<L10nLanguage>(i);
    }
    return std::nullopt;
}

LocaleId LocaleId::parse(const QString &text)
{
    LocaleId locale;
    // POSIX names carry an encoding or a modifier: "en_US.UTF-8", "de_DE@euro".
    QString name = text.trimmed();
    // Cutting at the dot also drops a modifier behind it: "de_DE.UTF-8@euro" becomes "de_DE" in
    // the first round, and the second finds nothing to cut.
    for (QChar stop : {u'.', u'@'}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0)
            name.truncate(at);
    }
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[-_]")));
    if (parts.isEmpty())
        return locale;
    locale.language = parts.first().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // A script counts only before the country and only once. "zh_hant_tw" gives the script
        // "Hant" and the country "TW", but in "zh_TW_Hant" the last part matches neither branch
        // and ends the loop.
        if (locale.script.isEmpty() && locale.country.isEmpty() && part.size() == 4 && isAsciiLetters(part)) {
            locale.script = part.left(1).toUpper() + part.mid(1).toLower();
        } else if (locale.country.isEmpty()
                   && ((part.size() == 2 && isAsciiLetters(part)) || (part.size() == 3 && isAsciiDigits(part)))) {
            locale.country = part.toUpper();
        } else {
            // The first part that fits neither slot ends parsing, so a later country is not picked
            // up: "de_1996_DE" keeps only "de", since "1996" is four digits and not letters.
            break;
        }
    }
    return locale;
}

QString LocaleId::toString() const
{
    QStringList parts{language};
    if (!script.isEmpty())
        parts.append(script);
    if (!country.isEmpty())
        parts.append(country);
    return parts.join(u'_');
}

QString canonicalLanguageCode(const QString &code)
{
    const QString lower = code.toLower();
    // The lower-cased code is both the key and the default, so "IW" becomes "he" and "FR", which
    // has no entry, becomes "fr".
    return deprecatedLanguageCodes().value(lower, lower);
}

QList<LocaleId> supportedLocales()
{
    QList<LocaleId> locales;
    for (const char *code : kCodes)
        locales.append(LocaleId{QLatin1String(code), {}, {}});
    return locales;
}

bool isSupportedLocale(const LocaleId &locale)
{
    return languageFromCode(canonicalLanguageCode(locale.language)).has_value();
}

LocaleId resolveSupportedLocale(const LocaleId &locale)
{
    const QString code = canonicalLanguageCode(locale.language);
    for (const LocaleId &supported : supportedLocales()) {
        if (canonicalLanguageCode(supported.language) == code)
            return LocaleId{supported.language, {}, {}};
    }
    return LocaleId{QStringLiteral("en"), {}, {}};
}

LocaleId localeListResolution(const QList<LocaleId> &preferred, const QList<LocaleId> &supported)
{
    // The preferred list is the outer loop, so the user's order outranks the supported list's.
    // With pt, fr, de preferred and the six locales supported, pt matches nothing and fr wins,
    // although de comes earlier in the supported list.
    for (const LocaleId &wanted : preferred) {
        const QString code = canonicalLanguageCode(wanted.language);
        for (const LocaleId &candidate : supported) {
            if (canonicalLanguageCode(candidate.language) == code)
                return candidate;
        }
    }
    // This fallback does not depend on `supported`: "en" comes back even when that list is empty
    // or lacks it.
    return LocaleId{QStringLiteral("en"), {}, {}};
}

QList<LocaleId> platformPreferredLocales()
{
    QList<LocaleId> locales;
    for (const QString &name : QLocale::system().uiLanguages())
        locales.append(LocaleId::parse(name));
    return locales;
}

L10nLanguage languageForLocale(const LocaleId &locale)
{
    if (auto language = languageFromCode(canonicalLanguageCode(locale.language)))
        return *language;
    throw L10nLookupError(
        QStringLiteral("AppL10n.delegate failed to load unsupported locale \"%1\". This is likely a fault "
                       "of the tool that generated the localisation tables; please report it with a "
                       "reproducible sample.")
            .arg(locale.toString())
            .toStdString());
}

// ------------------------------------------------------------------ plurals

PluralCategory pluralCategory(L10nLanguage language, qint64 count)
{
    // Negating in unsigned arithmetic gives the magnitude for the whole range, including the
    // smallest qint64, where -count would overflow. A count of -1 gives n = 1.
    const quint64 n = count < 0 ? quint64(0) - quint64(count) : quint64(count);
    switch (language) {
    case L10nLanguage::de:
    case L10nLanguage::en:
    case L10nLanguage::es:
        return n == 1 ? PluralCategory::one : PluralCategory::other;
    case L10nLanguage::fr:
        // French takes the singular for 0 as well as 1.
        return n <= 1 ? PluralCategory::one : PluralCategory::other;
    case L10nLanguage::ru: {
        const quint64 mod10 = n % 10;
        const quint64 mod100 = n % 100;
        // The last digit decides unless the last two are 11: 1, 21 and 101 are "one", while 11 and
        // 111 pass both tests and end as "many".
        if (mod10 == 1 && mod100 != 11)
            return PluralCategory::one;
        // 2 to 4, 22 and 104 are "few"; 12 to 14 and 112 are excluded by mod100 and fall to
        // "many", as do 0, 5 and 20.
        if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
            return PluralCategory::few;
        return PluralCategory::many;
    }
    case L10nLanguage::zh:
        return PluralCategory::other;
    }
    return PluralCategory::other;
}

QString pluralText(L10nLanguage language, const PluralForms &forms, qint64 count)
{
    const char16_t *word = nullptr;
    // Goes before the category because a language may have none for the singular: in zh a count of
    // 1 is "other", yet a given "one" form is still used. Only exactly 1 qualifies; -1 goes
    // through pluralCategory.
    if (count == 1 && forms.one) {
        word = forms.one;
    } else {
        switch (pluralCategory(language, count)) {
        case PluralCategory::one:
            word = forms.one;
            break;
        case PluralCategory::few:
            word = forms.few;
            break;
        case PluralCategory::many:
            word = forms.many;
            break;
        case PluralCategory::other:
            break;
        }
    }
    // Covers both the "other" category and a form left null, such as a missing "few".
    if (!word)
        word = forms.other;
    // Number and word are joined without a separator, so a form that needs a space must begin with
    // it. With no usable form the digits stand alone.
    return QString::number(count) + QString::fromUtf16(word ? word : u"");
}

QString fillTemplate(const char16_t *pattern, std::initializer_list<std::pair<const char16_t *, QString>> values)
{
    const QStringView text(pattern);
    QString result;
    result.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            // Without a closing brace indexOf gives -1, the test fails and the brace is copied as
            // plain text.
            if (close > i) {
                const QStringView name = text.mid(i + 1, close - i - 1);
                bool replaced = false;
                // The first pair with an equal key wins if a name is listed twice.
                for (const auto &[key, value] : values) {
                    if (name == QStringView(key)) {
                        result += value;
                        replaced = true;
                        break;
                    }
                }
                if (replaced) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unknown name loses only its opening brace to the output here, and scanning goes on
        // inside it. With n = 5, "{x{n}}" first tries the name "x{n", copies "{x", then replaces
        // "{n}" and ends as "{x5}".
        result += text[i];
        ++i;
    }
    return result;
}

// ------------------------------------------------------------- AppLanguage

const QList<AppLanguageInfo> &appLanguages()
{
    // AppLanguage is numbered differently from L10nLanguage (de is 5 here and 0 there), so convert
    // through the code and never by a cast.
    static const QList<AppLanguageInfo> languages = {
        {AppLanguage::ru, QStringLiteral("ru"), QStringLiteral("Русский")},
        {AppLanguage::en, QStringLiteral("en"), QStringLiteral("English")},
        {AppLanguage::zh, QStringLiteral("zh"), QStringLiteral("中文")},
        {AppLanguage::es, QStringLiteral("es"), QStringLiteral("Español")},
        {AppLanguage::fr, QStringLiteral("fr"), QStringLiteral("Français")},
        {AppLanguage::de, QStringLiteral("de"), QStringLiteral("Deutsch")},
    };
    return languages;
}

const AppLanguageInfo &appLanguageInfo(AppLanguage language)
{
    for (const AppLanguageInfo &info : appLanguages()) {
        if (info.value == language)
            return info;
    }
    // A value outside the list gets the first entry, ru, the same default as appLanguageFromCode;
    // reordering the list would separate the two. The reference stays valid because the list is
    // static.
    return appLanguages().first();
}

AppLanguage appLanguageFromCode(const QString &code)
{
    for (const AppLanguageInfo &info : appLanguages()) {
        if (info.code == code)
            return info.value;
    }
    return AppLanguage::ru;
}

QString appLanguageText(AppLanguage language)
{
    return QStringLiteral("AppLanguage.") + appLanguageInfo(language).code;
}

} // namespace norva
