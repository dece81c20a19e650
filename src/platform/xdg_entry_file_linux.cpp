/*
 * Parses a key file line by line into nested maps, remembering the latest group header and filing
 * each following pair under it.
 */
#include "platform/xdg_entry_file.h"

#include <QFile>

namespace norva::platform {

XdgGroups readXdgEntryFile(const QString &path, qint64 maxBytes)
{
    XdgGroups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return groups;
    const QByteArray bytes = file.read(maxBytes);
    QString group;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || group.isEmpty())
            continue;
        // Splitting at the first "=" keeps later ones in the value: "Exec = a=b" gives "Exec" and
        // "a=b". A group header that appears twice continues the same map.
        groups[group].emplace(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

} // namespace norva::platform
