// Linux has no program-data folder; machine-wide service state lives under
// /var/lib by convention.
#include "platform/program_data.h"

namespace norva::platform {

QString defaultProgramDataRoot()
{
    return QStringLiteral("/var/lib");
}

} // namespace norva::platform
