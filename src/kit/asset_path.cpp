/*
 * Maps the accepted spellings of an asset name to a path that file classes can open, by prefix and
 * without checking that the file exists.
 */
#include "kit/asset_path.h"

#include <QUrl>

namespace norva {

QString resolveAssetPath(const QString &path)
{
    if (path.startsWith(QLatin1String("assets/")))
        return QStringLiteral(":/") + path;
    if (path.startsWith(QLatin1String("/assets/")))
        return QLatin1Char(':') + path;
    if (path.startsWith(QLatin1String("qrc:")))
        return QLatin1Char(':') + QUrl(path).path();
    if (path.startsWith(QLatin1String("file:")))
        return QUrl(path).toLocalFile();
    return path;
}

} // namespace norva
