#pragma once
// Masks what must not reach a log: registered secret values, IP addresses,
// UUIDs, host names and long tokens become stable numbered placeholders
// such as ip⟨3⟩ or host⟨7⟩, so that one value can be followed through an
// exported log without being shown. A declared setting name (settings_keys.h)
// is a word of the client's own and is never taken for a token.

#include "core/provider.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <list>
#include <memory>
#include <optional>
#include <utility>

namespace norva {

// What redact() returns when a pass fails: the text itself is never returned then.
inline constexpr char16_t kRedactionError[] = u"\u27E8redaction-error\u27E9";

class Redactor {
public:
    static constexpr qsizetype kMaxReplacements = 4096;
    // Secret values shorter than this (after trimming) are not registered.
    static constexpr qsizetype kMinSecretLength = 4;

    explicit Redactor(bool enabled = true);

    bool enabled() const { return m_enabled; }

    // The text with every pass applied in order: secrets, IPv4, IPv6, UUID,
    // host, token. Any failure yields "⟨redaction-error⟩". Lone UTF-16
    // surrogates are replaced by U+FFFD first.
    QString redact(const QString &text);
    // Only the registered secrets replaced (the first pass); throws on failure.
    QString redactSecrets(const QString &text);

    // "<kind>⟨<n>⟩": the value's placeholder, handed out on first sight and
    // kept while the value stays among the 4096 most recently used.
    QString placeholderFor(const QString &kind, const QString &value);

    // Replaces the registered secret values (ignored while disabled).
    void setSecretValues(const QStringList &values);
    void clearSecretValues();
    // A secret of a flow that runs for a while (a sign-in's session id):
    // masked beside the registered values, whatever setSecretValues and
    // clearSecretValues do, until released (ignored while disabled).
    void holdSecret(const QString &value);
    void releaseSecret(const QString &value);
    bool hasSecretPattern() const { return m_secretPattern.has_value(); }

    qint64 counter() const { return m_counter; }
    qsizetype replacementCount() const { return m_index.size(); }

private:
    using Entry = std::pair<QString, QString>; // value, placeholder
    QString runPasses(const QString &text);
    void rebuildSecretPattern();

    bool m_enabled;
    std::list<Entry> m_replacements; // oldest first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_counter = 0;
    QStringList m_secretValues;
    QHash<QString, int> m_heldSecrets; // value, holds
    std::optional<QRegularExpression> m_secretPattern;
};

// The text values of the secret configuration keys ("server", "password",
// "uuid", ...) anywhere in a tunnel configuration, without duplicates, in the
// order met; values that are blank after trimming are left out.
QStringList collectConfigSecrets(const nlohmann::ordered_json &configuration);

// The process's redactor, enabled.
extern const Provider<std::shared_ptr<Redactor>> redactorProvider;

} // namespace norva
