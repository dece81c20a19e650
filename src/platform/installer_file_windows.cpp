/*
 * Puts the Qt interface over the Win32 installer helpers. open() gets a handle that denies others
 * writing, wraps it in a C runtime descriptor and gives that to a QFile, so destroying the
 * HeldInstaller closes the whole chain and ends the protection. Folder errors and open errors
 * arrive as system codes and leave as message text.
 */
#include "platform/installer_file.h"

#include "platform/installer_file_win32.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <io.h>

#include <system_error>

namespace norva::platform {

namespace {

QString systemMessage(unsigned long code)
{
    return QString::fromStdString(std::system_category().message(int(code)));
}

} // namespace

struct HeldInstaller::State {
    QFile file; // owns the C runtime descriptor, and through it the handle
};

HeldInstaller::HeldInstaller(QString path, std::unique_ptr<State> state)
    : m_path(std::move(path)), m_state(std::move(state))
{
}

HeldInstaller::~HeldInstaller() = default;

std::unique_ptr<HeldInstaller> HeldInstaller::open(const QString &path, QString *error)
{
    unsigned long code = 0;
    const std::optional<void *> handle = win32::openHeldFile(QDir::toNativeSeparators(path).toStdWString(), &code);
    if (!handle) {
        if (error)
            *error = systemMessage(code);
        return {};
    }
    // From here the descriptor owns the handle: closing the descriptor closes both, and
    // CloseHandle must not be called as well. _O_BINARY keeps the runtime from translating line
    // ends.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(*handle), _O_RDONLY | _O_BINARY);
    auto state = std::make_unique<State>();
    if (descriptor < 0 || !state->file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // A QFile that failed to open has not taken the descriptor over, so it is closed here.
        if (descriptor >= 0)
            _close(descriptor);
        if (error)
            *error = QStringLiteral("cannot read the held file");
        return {};
    }
    return std::unique_ptr<HeldInstaller>(new HeldInstaller(path, std::move(state)));
}

QString HeldInstaller::launchPath() const
{
    // Nobody can change, rename or delete the file while the handle is open.
    return QDir::toNativeSeparators(m_path);
}

QIODevice &HeldInstaller::reader()
{
    return m_state->file;
}

QString makePrivateFolder(const QString &path)
{
    const unsigned long code = win32::makeOwnerOnlyFolder(QDir::toNativeSeparators(path).toStdWString());
    // The code is tested first because the system also has a message text for 0, which would read
    // as a failure.
    return code == 0 ? QString() : systemMessage(code);
}

bool isHeldInstaller(const QString &)
{
    return false;
}

} // namespace norva::platform
