/*
 * Supplies the Windows root used when the environment variable gives none.
 */
#include "platform/program_data.h"

namespace norva::platform {

QString defaultProgramDataRoot()
{
    return QStringLiteral("C:\\ProgramData");
}

} // namespace norva::platform
