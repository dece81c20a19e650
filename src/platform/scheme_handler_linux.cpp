/*
 * Finds the desktop file that opens a URL scheme by reading the freedesktop.org association files
 * directly. hasSchemeHandler takes the folders from the environment and passes them to
 * xdgSchemeHandler, which goes through the mimeapps.list files first and then through each
 * applications folder. Ids named in lists must be installed as a file and not removed so far. The
 * set of removed ids grows during the search, so the order of the files decides the result.
 */
#include "platform/scheme_handler.h"

#include "platform/xdg_entry_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace norva::platform {

namespace {

// Association files are small; anything larger is not read.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
// Desktop files looked at per folder when no cache names the type.
constexpr int kMaxDesktopFiles = 4000;

using Groups = XdgGroups;

Groups readEntries(const QString &path)
{
    return readXdgEntryFile(path, kMaxFileBytes);
}

// Splits a value such as "a.desktop;b.desktop;" into two ids; the closing separator adds no empty
// one. A missing group or key gives an empty list, so callers need no check of their own.
QStringList listValue(const Groups &groups, const QString &group, const QString &key)
{
    const auto g = groups.find(group);
    if (g == groups.end())
        return {};
    const auto v = g->second.find(key);
    if (v == g->second.end())
        return {};
    QStringList ids;
    for (const QString &id : v->second.split(u';', Qt::SkipEmptyParts))
        ids << id.trimmed();
    return ids;
}

// The user's data folder comes first, which lets its applications win when xdgSchemeHandler
// searches the folders in this order.
QStringList applicationFolders(const XdgFolders &folders)
{
    QStringList result;
    if (!folders.dataHome.isEmpty())
        result << folders.dataHome + QStringLiteral("/applications");
    for (const QString &dir : folders.dataDirs) {
        if (!dir.isEmpty())
            result << dir + QStringLiteral("/applications");
    }
    return result;
}

// A desktop file id names "<folder>/<id>", or a subfolder for each "-".
bool installed(const QString &id, const QStringList &appFolders)
{
    // Ids are text read from files: one that is empty, or that could lead elsewhere through ".."
    // or a slash, is rejected before a path is built from it.
    if (id.isEmpty() || id.contains(QStringLiteral("..")) || id.contains(u'/'))
        return false;
    for (const QString &folder : appFolders) {
        if (QFileInfo(folder + u'/' + id).isFile())
            return true;
        QString nested = id;
        // For example, "kde-viewer.desktop" is also looked for as "kde/viewer.desktop".
        nested.replace(u'-', u'/');
        if (QFileInfo(folder + u'/' + nested).isFile())
            return true;
    }
    return false;
}

// The mimeapps.list files, most preferred first.
QStringList associationFiles(const XdgFolders &folders)
{
    QStringList dirs;
    dirs << folders.configHome << folders.configDirs;
    for (const QString &app : applicationFolders(folders))
        dirs << app;
    QStringList files;
    for (const QString &dir : dirs) {
        if (dir.isEmpty())
            continue;
        // Within one folder the desktop's own file goes before the general one: with "gnome" in
        // desktops, gnome-mimeapps.list precedes mimeapps.list.
        for (const QString &desktop : folders.desktops)
            files << dir + u'/' + desktop + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

} // namespace

XdgFolders XdgFolders::fromEnvironment()
{
    const QString home = QDir::homePath();
    // Both helpers treat a variable that is set but empty like an unset one and use the fallback.
    auto single = [](const char *name, const QString &fallback) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? fallback : value;
    };
    auto list = [](const char *name, const QString &fallback) {
        const QString value = qEnvironmentVariable(name);
        return (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts);
    };
    XdgFolders folders;
    folders.configHome = single("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    folders.configDirs = list("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    folders.dataHome = single("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    folders.dataDirs = list("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        folders.desktops << desktop.toLower();
    return folders;
}

QString xdgSchemeHandler(const QString &scheme, const XdgFolders &folders)
{
    if (scheme.isEmpty())
        return {};
    const QString type = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QStringList appFolders = applicationFolders(folders);
    QSet<QString> removed;
    // Gives the first usable id, in list order. It holds `removed` by reference, so removals
    // inserted between calls count in the next call.
    auto pick = [&](const QStringList &ids) -> QString {
        for (const QString &id : ids) {
            if (!removed.contains(id) && installed(id, appFolders))
                return id;
        }
        return {};
    };

    for (const QString &path : associationFiles(folders)) {
        const Groups groups = readEntries(path);
        if (groups.empty())
            continue;
        QString id = pick(listValue(groups, QStringLiteral("Default Applications"), type));
        if (id.isEmpty())
            id = pick(listValue(groups, QStringLiteral("Added Associations"), type));
        if (!id.isEmpty())
            return id;
        // Inserted only after both picks above, so a file's removals leave its own defaults and
        // additions alone.
        for (const QString &gone : listValue(groups, QStringLiteral("Removed Associations"), type))
            removed.insert(gone);
    }

    // The applications' own claims.
    for (const QString &folder : appFolders) {
        // The cache answers without opening every desktop file, so it is tried first. Cache and
        // files of one folder are both finished before the next folder, so an earlier folder wins.
        const QString id = pick(
            listValue(readEntries(folder + QStringLiteral("/mimeinfo.cache")), QStringLiteral("MIME Cache"), type));
        if (!id.isEmpty())
            return id;
        const QStringList desktopFiles = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        int looked = 0;
        for (const QString &name : desktopFiles) {
            // Counts before comparing: the 4000th file is still read and the 4001st ends the scan
            // of this folder only. Sorting by name keeps the choice of files stable.
            if (++looked > kMaxDesktopFiles)
                break;
            if (removed.contains(name))
                continue;
            const Groups entry = readEntries(folder + u'/' + name);
            const auto group = entry.find(QStringLiteral("Desktop Entry"));
            if (group == entry.end())
                continue;
            const auto hidden = group->second.find(QStringLiteral("Hidden"));
            if (hidden != group->second.end() && hidden->second == QLatin1String("true"))
                continue;
            // The file was listed directly in this folder, so its name is already the id and needs
            // no installed() check.
            if (listValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")).contains(type))
                return name;
        }
    }
    return {};
}

bool hasSchemeHandler(const QString &scheme)
{
    return !xdgSchemeHandler(scheme, XdgFolders::fromEnvironment()).isEmpty();
}

} // namespace norva::platform
