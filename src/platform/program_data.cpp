/*
 * Builds the program-data path from the environment, keeping the lookup apart from the joining so
 * that the latter depends on its argument alone.
 */
#include "platform/program_data.h"

#include <QDir>
#include <QtGlobal>

namespace norva::platform {

QString programDataFolderFor(const std::optional<QByteArray> &variable)
{
    // On Windows "D:\Data" gives "D:\Data\Norva Zorudir"; a missing or empty value falls back to
    // the default root.
    const QString root = variable && !variable->isEmpty() ? QString::fromLocal8Bit(*variable)
                                                          : defaultProgramDataRoot();
    return root + QDir::separator() + QLatin1String(kProgramDataFolderName);
}

QString programDataFolder()
{
    if (!qEnvironmentVariableIsSet(kProgramDataVariable))
        return programDataFolderFor(std::nullopt);
    return programDataFolderFor(qgetenv(kProgramDataVariable));
}

} // namespace norva::platform
