#include "core/redactor.h"

#include "core/settings_keys.h"
#include "core/startup_providers.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace norva {

namespace {

// A pattern could not be applied (a match limit, an invalid subject, ...).
class RedactionFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Patterns {
    QRegularExpression ipv4{QStringLiteral(R"(\b\d{1,3}(?:\.\d{1,3}){3}\b)")};
    QRegularExpression ipv6{QStringLiteral(
        R"((?<![\w:])(?:(?:[A-Fa-f0-9]{1,4}:){7}[A-Fa-f0-9]{1,4}|(?:[A-Fa-f0-9]{1,4}(?::[A-Fa-f0-9]{1,4})*)?::(?:[A-Fa-f0-9]{1,4}(?::[A-Fa-f0-9]{1,4})*)?)(?![\w:]))")};
    QRegularExpression uuid{
        QStringLiteral(R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)")};
    QRegularExpression host{
        QStringLiteral(R"(\b(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?\.)+[a-zA-Z]{2,24}\b)")};
    QRegularExpression token{QStringLiteral(R"(\b[A-Za-z0-9+/_-]{22,}={0,2}\b)")};

    Patterns()
    {
        for (QRegularExpression *re : {&ipv4, &ipv6, &uuid, &host, &token}) {
            re->optimize();
            if (!re->isValid())
                throw std::logic_error("a redaction pattern does not compile");
        }
    }
};

// Compiled once per process.
const Patterns &patterns()
{
    static const Patterns all;
    return all;
}

const QSet<QString> &fileExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("dart"),       QStringLiteral("json"),   QStringLiteral("yaml"), QStringLiteral("yml"),
        QStringLiteral("lock"),       QStringLiteral("kt"),     QStringLiteral("kts"),  QStringLiteral("swift"),
        QStringLiteral("go"),         QStringLiteral("gradle"), QStringLiteral("xml"),  QStringLiteral("png"),
        QStringLiteral("svg"),        QStringLiteral("txt"),    QStringLiteral("md"),   QStringLiteral("so"),
        QStringLiteral("properties"), QStringLiteral("plist"),
    };
    return extensions;
}

// Lone surrogates make the regular-expression engine refuse the whole text;
// they carry nothing worth keeping, so they become U+FFFD.
QString withValidSurrogates(const QString &text)
{
    QString result;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        bool lone = false;
        if (c.isHighSurrogate())
            lone = i + 1 >= size || !text.at(i + 1).isLowSurrogate();
        else if (c.isLowSurrogate())
            lone = i == 0 || !text.at(i - 1).isHighSurrogate();
        if (lone && result.isNull())
            result = text;
        if (lone)
            result[i] = QChar::ReplacementCharacter;
    }
    return result.isNull() ? text : result;
}

// Replaces every match of `re` in `text`, left to right, by what `replace`
// gives (std::nullopt keeps the match). A failed match throws: the engine
// reports it as an invalid match, which a plain match iterator would take
// for the end of the matches and leave the rest of the text unscanned.
template<typename F>
QString replaceAll(const QString &text, const QRegularExpression &re, F replace)
{
    QString result;
    qsizetype copied = 0;
    qsizetype offset = 0;
    while (offset <= text.size()) {
        // The text's UTF-16 was made valid before the first pass.
        const QRegularExpressionMatch match = re.match(text, offset, QRegularExpression::NormalMatch,
                                                       QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.isValid())
            throw RedactionFailure("a redaction pattern could not be applied");
        if (!match.hasMatch())
            break;
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        if (std::optional<QString> replacement = replace(match.capturedView())) {
            result += QStringView(text).mid(copied, start - copied);
            result += *replacement;
            copied = end;
        }
        offset = end > start ? end : end + 1;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

bool isIpv4(QStringView match)
{
    for (QStringView part : match.split(u'.')) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value > 255)
            return false;
    }
    return true;
}

const QSet<QString> &secretKeys()
{
    static const QSet<QString> keys = {
        QStringLiteral("server"),      QStringLiteral("server_name"), QStringLiteral("address"),
        QStringLiteral("uuid"),        QStringLiteral("password"),    QStringLiteral("public_key"),
        QStringLiteral("private_key"), QStringLiteral("short_id"),    QStringLiteral("pre_shared_key"),
    };
    return keys;
}

void visitConfig(const nlohmann::ordered_json &node, QStringList &found, QSet<QString> &seen)
{
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (secretKeys().contains(key) && it.value().is_string()) {
                const QString value = QString::fromStdString(it.value().get<std::string>());
                if (!value.trimmed().isEmpty() && !seen.contains(value)) {
                    seen.insert(value);
                    found.append(value);
                }
            }
            visitConfig(it.value(), found, seen);
        }
    } else if (node.is_array()) {
        for (const auto &element : node) {
            if (element.is_object() || element.is_array())
                visitConfig(element, found, seen);
        }
    }
}

} // namespace

Redactor::Redactor(bool enabled) : m_enabled(enabled)
{
    patterns();
}

QString Redactor::redact(const QString &text)
{
    if (!m_enabled)
        return text;
    try {
        return runPasses(withValidSurrogates(text));
    } catch (...) {
        return QString::fromUtf16(kRedactionError);
    }
}

QString Redactor::redactSecrets(const QString &text)
{
    if (!m_enabled || !m_secretPattern)
        return text;
    return replaceAll(withValidSurrogates(text), *m_secretPattern, [this](QStringView match) -> std::optional<QString> {
        return placeholderFor(QStringLiteral("val"), match.toString());
    });
}

QString Redactor::runPasses(const QString &input)
{
    const Patterns &p = patterns();
    QString text = input;
    if (m_secretPattern) {
        text = replaceAll(text, *m_secretPattern, [this](QStringView match) -> std::optional<QString> {
            return placeholderFor(QStringLiteral("val"), match.toString());
        });
    }
    text = replaceAll(text, p.ipv4, [this](QStringView match) -> std::optional<QString> {
        if (!isIpv4(match))
            return std::nullopt;
        return placeholderFor(QStringLiteral("ip"), match.toString());
    });
    text = replaceAll(text, p.ipv6, [this](QStringView match) -> std::optional<QString> {
        return placeholderFor(QStringLiteral("ip"), match.toString());
    });
    text = replaceAll(text, p.uuid, [this](QStringView match) -> std::optional<QString> {
        return placeholderFor(QStringLiteral("key"), match.toString());
    });
    text = replaceAll(text, p.host, [this](QStringView match) -> std::optional<QString> {
        const qsizetype dot = match.lastIndexOf(u'.');
        if (fileExtensions().contains(match.mid(dot + 1).toString().toLower()))
            return std::nullopt;
        return placeholderFor(QStringLiteral("host"), match.toString());
    });
    text = replaceAll(text, p.token, [this](QStringView match) -> std::optional<QString> {
        // The names of the client's settings are its own words, not secrets:
        // the store's warnings name them ("device_id_fallback_uuid").
        if (settings_keys::find(match))
            return std::nullopt;
        return placeholderFor(QStringLiteral("key"), match.toString());
    });
    return text;
}

QString Redactor::placeholderFor(const QString &kind, const QString &value)
{
    if (auto found = m_index.find(value); found != m_index.end()) {
        // Seen before: it keeps its placeholder (whatever kind is asked for
        // now) and becomes the most recently used.
        m_replacements.splice(m_replacements.end(), m_replacements, found.value());
        return found.value()->second;
    }
    ++m_counter;
    QString placeholder = kind + QChar(0x27E8) + QString::number(m_counter) + QChar(0x27E9);
    m_replacements.emplace_back(value, placeholder);
    m_index.insert(value, std::prev(m_replacements.end()));
    if (m_index.size() > kMaxReplacements) {
        m_index.remove(m_replacements.front().first);
        m_replacements.pop_front();
    }
    return placeholder;
}

void Redactor::setSecretValues(const QStringList &values)
{
    if (!m_enabled)
        return;
    m_secretValues = values;
    rebuildSecretPattern();
}

void Redactor::holdSecret(const QString &value)
{
    if (!m_enabled)
        return;
    m_heldSecrets[value] += 1;
    rebuildSecretPattern();
}

void Redactor::releaseSecret(const QString &value)
{
    const auto it = m_heldSecrets.find(value);
    if (it == m_heldSecrets.end())
        return;
    if (--it.value() <= 0)
        m_heldSecrets.erase(it);
    rebuildSecretPattern();
}

void Redactor::rebuildSecretPattern()
{
    QStringList values = m_secretValues;
    for (auto it = m_heldSecrets.cbegin(); it != m_heldSecrets.cend(); ++it)
        values.append(it.key());
    QStringList collected;
    QSet<QString> seen;
    for (const QString &value : std::as_const(values)) {
        if (value.trimmed().size() >= kMinSecretLength && !seen.contains(value)) {
            seen.insert(value);
            collected.append(value);
        }
    }
    if (collected.isEmpty()) {
        m_secretPattern.reset();
        return;
    }
    // Longest first, so that a secret that contains another is replaced whole.
    std::stable_sort(collected.begin(), collected.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList escaped;
    escaped.reserve(collected.size());
    for (const QString &value : collected) {
        // QRegularExpression::escape writes a NUL as "\0", which the
        // pattern reads together with the digits that follow it as one octal
        // escape: a secret with a NUL before a digit would never match.
        // NULs are written as "\x{0}" instead.
        QStringList pieces;
        for (const QString &piece : withValidSurrogates(value).split(QChar(u'\0')))
            pieces.append(QRegularExpression::escape(piece));
        escaped.append(pieces.join(QStringLiteral("\\x{0}")));
    }
    QRegularExpression pattern(escaped.join(u'|'));
    pattern.optimize();
    // A pattern that does not compile fails every redaction (closed), rather
    // than let the secrets through.
    m_secretPattern = std::move(pattern);
}

void Redactor::clearSecretValues()
{
    m_secretValues.clear();
    rebuildSecretPattern();
}

QStringList collectConfigSecrets(const nlohmann::ordered_json &configuration)
{
    QStringList found;
    QSet<QString> seen;
    visitConfig(configuration, found, seen);
    return found;
}

const Provider<std::shared_ptr<Redactor>> redactorProvider("redactorProvider", [](Ref ref) {
    // Made only in a container that holds the app's configuration.
    ref.read(appConfigProvider);
    return std::make_shared<Redactor>(true);
});

} // namespace norva
