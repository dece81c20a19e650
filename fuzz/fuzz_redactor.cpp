// The log redactor over text from outside (tunnel configurations, service
// lines, backend bodies). The input's first line holds the registered secret
// values, separated by tabs; the rest is the text. When the text is a JSON
// tunnel configuration, its secret values are registered as well. Invariant:
// no registered secret survives in the output outside the placeholders the
// redactor writes.

#include "fuzz_support.h"

#include "core/bounded_json.h"
#include "core/redactor.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(redactor)
{
    using namespace norva;
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QByteArray head = lineEnd < 0 ? QByteArray() : bytes.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? bytes : bytes.mid(lineEnd + 1);

    QStringList secrets = QString::fromUtf8(head).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    // A configuration comes in a backend reply, decoded the way the API client does.
    const nlohmann::ordered_json json = parseJsonBounded(body);
    if (!json.is_discarded())
        secrets += collectConfigSecrets(json);

    Redactor redactor;
    redactor.setSecretValues(secrets);
    const QString text = QString::fromUtf8(body);
    const QString output = redactor.redact(text);

    // What is left between the placeholders must not hold a secret.
    static const QRegularExpression placeholder(
        QStringLiteral("(?:val|ip|key|host)\u27E8[0-9]+\u27E9|\u27E8redaction-error\u27E9"));
    const QStringList pieces = output.split(placeholder);
    for (const QString &secret : std::as_const(secrets)) {
        if (secret.trimmed().size() < Redactor::kMinSecretLength)
            continue;
        for (const QString &piece : pieces)
            if (piece.contains(secret))
                fuzz::fail("a registered secret survived redaction");
    }
    return 0;
}
