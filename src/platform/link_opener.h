#pragma once
// Opens a link in the application the platform has for it: the browser, the
// mail program, the Telegram app.

#include "platform/scheme_handler.h"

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
    // Whether the platform can open `url` at all: a web link always (the
    // default browser), another scheme only when an application is
    // registered for it.
    virtual bool canOpen(const QUrl &url) const = 0;
    // Opens `url`; throws LinkOpenError when the platform fails to.
    virtual void open(const QUrl &url) = 0;
};

// The desktop's own handlers (QDesktopServices). `hasHandler` answers for
// schemes other than http(s); the platform's hasSchemeHandler when empty.
std::shared_ptr<LinkOpener> systemLinkOpener(SchemeHandlerQuery hasHandler = {});

} // namespace norva::platform
