/*
 * Registers the bundled font files with Qt and remembers the first family name they yield. A mutex
 * guards that name, so concurrent first calls do the work once; an empty result is not remembered,
 * and the next call tries again.
 */
#include "kit/fonts.h"

#include "kit/kit_logging.h"

#include <QDir>
#include <QFontDatabase>

#include <mutex>

namespace norva {

QString registerAppFonts()
{
    static std::mutex mutex;
    static QString registeredFamily;
    const std::lock_guard lock(mutex);
    if (!registeredFamily.isEmpty())
        return registeredFamily;
    const QDir dir(QString::fromUtf16(kAppFontResources));
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
            qCWarning(lcKit) << "font file could not be registered:" << file;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The files come sorted by name, so the choice is stable, and later files are still
        // registered after it is made.
        if (registeredFamily.isEmpty() && !families.isEmpty())
            registeredFamily = families.first();
    }
    if (registeredFamily.isEmpty())
        qCWarning(lcKit) << "UI font not found in the resources, using the default font";
    return registeredFamily;
}

} // namespace norva
