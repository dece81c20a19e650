#pragma once
// A downloaded update installer, held from its digest to its launch, and the
// folder it is downloaded into.
//
// The digest, the version check and the launch all go through one open
// descriptor, so a file put in the installer's place meanwhile is never what
// starts:
// - Windows: the handle is opened with a sharing mode that lets others only
//   read, so while it is open nobody can write, rename or delete the file;
//   the launch names the path, which therefore still is the file hashed.
// - Linux: the descriptor itself is read and is what a launch would start
//   (/proc/self/fd/<n>), and a shared lock on it tells other clients'
//   clean-up that the file is in use.

#include <QString>

#include <memory>

class QIODevice;

namespace norva::platform {

class HeldInstaller {
public:
    // Opens the regular file `path` (not a link) for reading and holds it.
    // Empty, with `error` set, when it cannot.
    static std::unique_ptr<HeldInstaller> open(const QString &path, QString *error);
    ~HeldInstaller();
    HeldInstaller(const HeldInstaller &) = delete;
    HeldInstaller &operator=(const HeldInstaller &) = delete;

    // The path it was opened at.
    const QString &path() const { return m_path; }
    // What a launch starts: the native path on Windows (held as it is), the
    // descriptor's own path on Linux.
    QString launchPath() const;
    // Reads the held bytes; positioned at the start when opened.
    QIODevice &reader();

private:
    struct State;
    HeldInstaller(QString path, std::unique_ptr<State> state);
    QString m_path;
    std::unique_ptr<State> m_state;
};

// Creates `path` as a folder that only the current user can write, or makes
// an existing one so; refuses a link, and a folder that belongs to someone
// else. Empty on success, else the reason.
QString makePrivateFolder(const QString &path);

// Whether a running client holds the installer at `path` (Linux: its lock).
// On Windows a held file cannot be deleted in the first place: false.
bool isHeldInstaller(const QString &path);

} // namespace norva::platform
