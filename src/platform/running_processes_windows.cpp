/*
 * Converts the plain C++ records of the Win32 process walk into Qt types, leaving a missing
 * description or icon at the field's default.
 */
#include "platform/running_processes.h"
#include "platform/running_processes_win32.h"

namespace norva::platform {

namespace {
QString fromWide(const std::wstring &text)
{
    return QString::fromWCharArray(text.data(), qsizetype(text.size()));
}
} // namespace

QList<RunningProcess> readRunningProcesses()
{
    QList<RunningProcess> result;
    for (const win32::ProcessRecord &record : win32::listRunningProcesses()) {
        RunningProcess process;
        process.exePath = fromWide(record.exePath);
        if (record.description)
            process.description = fromWide(*record.description);
        if (record.iconPng)
            process.iconPng = QByteArray(reinterpret_cast<const char *>(record.iconPng->data()),
                                         qsizetype(record.iconPng->size()));
        result.append(process);
        // The check follows the append, so the loop ends once the limit is reached. The Win32 walk
        // has already finished by then, so stopping here saves only conversions.
        if (result.size() >= kMaxListedProcesses)
            break;
    }
    return result;
}

} // namespace norva::platform
