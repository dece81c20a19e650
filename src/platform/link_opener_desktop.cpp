#include "platform/link_opener.h"

#include <QDesktopServices>

namespace norva::platform {

namespace {

class DesktopLinkOpener : public LinkOpener {
public:
    bool canOpen(const QUrl &url) const override { return url.isValid() && !url.scheme().isEmpty(); }

    void open(const QUrl &url) override
    {
        if (!QDesktopServices::openUrl(url))
            throw LinkOpenError("no application could open the link");
    }
};

} // namespace

std::shared_ptr<LinkOpener> systemLinkOpener()
{
    return std::make_shared<DesktopLinkOpener>();
}

} // namespace norva::platform
