#pragma once
// The machine-wide program-data folder shared with the tunnel service.
//
// The root is the "ProgramData" environment variable when it is set and not
// empty; otherwise a per-platform default: "C:\ProgramData" on Windows and
// "/var/lib" elsewhere. The client's folder inside it is "Norva Zorudir".

#include <QByteArray>
#include <QString>

#include <optional>

namespace norva::platform {

inline constexpr const char *kProgramDataVariable = "ProgramData";
inline constexpr const char *kProgramDataFolderName = "Norva Zorudir";

// The platform's default root when the variable is unset or empty.
QString defaultProgramDataRoot();

// The client's program-data folder for a given value of the variable
// (nullopt: unset). Pure, for tests.
QString programDataFolderFor(const std::optional<QByteArray> &variable);

// programDataFolderFor(the current environment); read anew at each call.
QString programDataFolder();

} // namespace norva::platform
