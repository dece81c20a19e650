/*
 * Passes the lower-cased scheme to the Win32 association query; the freedesktop.org functions
 * return empty values here, as Windows uses no such folders.
 */
#include "platform/scheme_handler.h"

#include "platform/scheme_handler_win32.h"

#include <string>

namespace norva::platform {

XdgFolders XdgFolders::fromEnvironment()
{
    return {};
}

QString xdgSchemeHandler(const QString &, const XdgFolders &)
{
    return {};
}

bool hasSchemeHandler(const QString &scheme)
{
    const std::wstring name = scheme.toLower().toStdWString();
    return win32::schemeHasHandler(name.c_str());
}

} // namespace norva::platform
