/*
 * Turns a text into a URL with a permitted scheme and passes it to the platform's link opener. A
 * call from QML enters at ExternalLinks::open, which spawns openExternalLink as a task; that
 * filters the text with externalLinkUrl, reads the opener from the container and asks canOpen
 * before open. A refused text ends the task without an error.
 */
#include "core/external_link.h"

#include "core/async.h"
#include "core/core_logging.h"
#include "core/qml_bridge.h"
#include "platform/link_opener.h"

namespace norva {

const QStringList &allowedLinkSchemes()
{
    static const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto"),
                                     QStringLiteral("tg")};
    return schemes;
}

std::optional<QUrl> externalLinkUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme().isEmpty()) {
        url = QUrl(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
    }
    if (!allowedLinkSchemes().contains(url.scheme().toLower())) {
        // The scheme alone: the rest of the link may carry personal data.
        qCWarning(lcCore).noquote() << "link not opened: scheme" << url.scheme() << "is not allowed";
        return std::nullopt;
    }
    return url;
}

const Provider<std::shared_ptr<platform::LinkOpener>> linkOpenerProvider("linkOpenerProvider", [](Ref) {
    return platform::systemLinkOpener();
});

// The text is taken by value so that the coroutine owns its copy; the container is a reference and
// must outlive the task.
QCoro::Task<> openExternalLink(ProviderContainer &container, QString text)
{
    const std::optional<QUrl> url = externalLinkUrl(text);
    if (!url)
        co_return;
    const std::shared_ptr<platform::LinkOpener> opener = container.read(linkOpenerProvider);
    if (!opener->canOpen(*url)) {
        qCInfo(lcCore) << "no application can open a" << url->scheme() << "link";
        co_return;
    }
    opener->open(*url);
}

ExternalLinks::ExternalLinks(ProviderContainer &container, QObject *parent) : QObject(parent), m_container(container) {}

ExternalLinks *ExternalLinks::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(qmlEngine)
    return qmlSingleton(externalLinksProvider, jsEngine);
}

void ExternalLinks::open(const QString &text)
{
    ProviderContainer *container = &m_container;
    // The lambda captures the container and a copy of the text, not this object.
    tasksOf(this).spawn(QStringLiteral("open link"),
                        [container, text]() { return openExternalLink(*container, text); });
}

const NotifierProvider<ExternalLinks> externalLinksProvider("externalLinksProvider", [](Ref ref) {
    return std::make_unique<ExternalLinks>(ref.container());
});

} // namespace norva
