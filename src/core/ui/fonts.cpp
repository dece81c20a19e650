/*
 * Builds an ordered list of candidate folders and registers with Qt the font files of the first
 * folder that yields a family name. That name is kept in a function-local static, so later calls
 * return it without a search; a failed search is not remembered and runs again on the next call.
 */
#include "core/ui/fonts.h"

#include "core/ui/kit_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStandardPaths>

namespace norva {

Q_LOGGING_CATEGORY(lcUi, "norva.ui")

QStringList appFontFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("NORVA_FONT_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    // applicationDirPath() needs an application object; before one exists this folder is left out.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        folders << data + QStringLiteral("/norva-zorudir/fonts");
    return folders;
}

QString registerAppFonts()
{
    static QString registeredFamily;
    if (!registeredFamily.isEmpty())
        return registeredFamily;
    const QStringList folders = appFontFolders();
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            continue;
        // The loop goes on once the family is known, so the folder's remaining files are
        // registered too. The name comes from the first file, in name order, that reports a
        // family.
        for (const QString &file : files) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
            if (id < 0) {
                qCWarning(lcUi) << "font file could not be registered:" << file;
                continue;
            }
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (registeredFamily.isEmpty() && !families.isEmpty())
                registeredFamily = families.first();
        }
        if (!registeredFamily.isEmpty())
            return registeredFamily;
    }
    qCWarning(lcUi) << "UI font not found, using the default font; searched:" << folders.join(QStringLiteral(", "));
    return {};
}

} // namespace norva
