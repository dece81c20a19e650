#pragma once
// Opens a link in the application the platform has for it: the browser, the
// mail program, the Telegram app.

#include <QUrl>

#include <memory>
#include <stdexcept>

namespace norva::platform {

// The platform could not hand the link over.
class LinkOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Whether the platform can open `url` at all.
    virtual bool canOpen(const QUrl &url) const = 0;
    // Opens `url`; throws LinkOpenError when the platform fails to.
    virtual void open(const QUrl &url) = 0;
};

// The desktop's own handlers (QDesktopServices).
std::shared_ptr<LinkOpener> systemLinkOpener();

} // namespace norva::platform
