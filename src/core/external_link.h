#pragma once
// Opening links and "mailto:" texts in an external application.
//
// The links come from the remote configuration and the backend, so only
// https, http, mailto and tg reach the platform; anything else (file, smb,
// javascript, custom handlers) is dropped with a log line.

#include "core/provider.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace norva {

namespace platform {
class LinkOpener;
}

// The schemes handed to the platform.
const QStringList &allowedLinkSchemes();

// What `text` opens: trimmed; "https://" added when it has no scheme; none
// when it is empty, unparsable or of a scheme that is not allowed.
std::optional<QUrl> externalLinkUrl(const QString &text);

// The platform layer; tests override it with a recording double.
extern const Provider<std::shared_ptr<platform::LinkOpener>> linkOpenerProvider;

// Opens `text` when it makes an allowed link the platform can open; does
// nothing otherwise. A failure of the platform's open call reaches the caller.
QCoro::Task<> openExternalLink(ProviderContainer &container, QString text);

// The QML singleton `Links`: Links.open(text).
class ExternalLinks : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Links)
    QML_SINGLETON
public:
    explicit ExternalLinks(ProviderContainer &container, QObject *parent = nullptr);
    static ExternalLinks *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Opens the link in the background; a failure is logged.
    Q_INVOKABLE void open(const QString &text);

private:
    ProviderContainer &m_container;
};

extern const NotifierProvider<ExternalLinks> externalLinksProvider;

} // namespace norva
