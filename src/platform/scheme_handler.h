#pragma once
// Whether the platform has an application registered for a URL scheme
// ("tg", "mailto", ...): Windows asks the scheme's association in the
// registry, Linux the desktop's associations (the freedesktop.org MIME
// application files for "x-scheme-handler/<scheme>").

#include <QString>
#include <QStringList>

#include <functional>

namespace norva::platform {

// Answers whether `scheme` (lower case, no colon) has a handler.
using SchemeHandlerQuery = std::function<bool(const QString &scheme)>;

// The platform's own answer.
bool hasSchemeHandler(const QString &scheme);

// The folders the freedesktop.org lookup reads (Linux).
struct XdgFolders {
    QString configHome;     // $XDG_CONFIG_HOME, default ~/.config
    QStringList configDirs; // $XDG_CONFIG_DIRS, default /etc/xdg
    QString dataHome;       // $XDG_DATA_HOME, default ~/.local/share
    QStringList dataDirs;   // $XDG_DATA_DIRS, default /usr/local/share:/usr/share
    QStringList desktops;   // $XDG_CURRENT_DESKTOP, lower-cased
    static XdgFolders fromEnvironment();
};

// The desktop file id that opens `scheme`, empty when none: the
// mimeapps.list files in their order of precedence (defaults, then added
// associations; removed associations hide an application from the files
// after them and from the installed applications' own claims), then the
// applications that claim the type themselves (mimeinfo.cache, the desktop
// files' MimeType). Only an application whose desktop file exists counts.
QString xdgSchemeHandler(const QString &scheme, const XdgFolders &folders);

} // namespace norva::platform
