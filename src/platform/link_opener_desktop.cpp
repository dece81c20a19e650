#include "platform/link_opener.h"

#include <QDesktopServices>

namespace norva::platform {

namespace {

class DesktopLinkOpener : public LinkOpener {
public:
    explicit DesktopLinkOpener(SchemeHandlerQuery hasHandler) : m_hasHandler(std::move(hasHandler)) {}

    bool canOpen(const QUrl &url) const override
    {
        if (!url.isValid() || url.scheme().isEmpty())
            return false;
        const QString scheme = url.scheme().toLower();
        // The default browser takes web links; any other scheme needs an
        // application registered for it (without one, opening the link
        // would do nothing at all).
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return true;
        return m_hasHandler && m_hasHandler(scheme);
    }

    void open(const QUrl &url) override
    {
        if (!QDesktopServices::openUrl(url))
            throw LinkOpenError("no application could open the link");
    }

private:
    SchemeHandlerQuery m_hasHandler;
};

} // namespace

std::shared_ptr<LinkOpener> systemLinkOpener(SchemeHandlerQuery hasHandler)
{
    if (!hasHandler)
        hasHandler = [](const QString &scheme) { return hasSchemeHandler(scheme); };
    return std::make_shared<DesktopLinkOpener>(std::move(hasHandler));
}

} // namespace norva::platform
