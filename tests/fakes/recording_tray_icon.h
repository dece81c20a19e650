#pragma once
// A tray that records what the client hands it and lets a test click it.

#include "platform/tray_icon.h"

#include <QList>
#include <QStringList>

#include <stdexcept>

namespace norva::fakes {

class RecordingTrayIcon : public platform::TrayIcon {
public:
    bool available = true;
    bool rejectIcon = false;
    bool failDestroy = false;

    QStringList iconPaths;
    QList<QList<platform::TrayMenuEntry>> menus; // every menu handed over, in order
    int popUps = 0;
    int destroys = 0;

    bool isSystemTrayAvailable() const override { return available; }
    void setIcon(const QString &path) override
    {
        if (rejectIcon)
            throw std::runtime_error("icon rejected");
        iconPaths.append(path);
    }
    void setContextMenu(const QList<platform::TrayMenuEntry> &entries) override { menus.append(entries); }
    void popUpContextMenu() override { ++popUps; }
    void destroy() override
    {
        ++destroys;
        if (failDestroy)
            throw std::runtime_error("tray already gone");
    }

    // The labels of the last menu ("-" for a separator, "(off)" appended to
    // a disabled entry).
    QStringList lastMenuLabels() const
    {
        QStringList labels;
        if (menus.isEmpty())
            return labels;
        for (const auto &entry : menus.last())
            labels.append(entry.separator ? QStringLiteral("-")
                                          : entry.label + (entry.enabled ? QString() : QStringLiteral(" (off)")));
        return labels;
    }
    // Chooses the entry of the last menu whose label is `label`.
    bool choose(const QString &label)
    {
        if (menus.isEmpty())
            return false;
        for (const auto &entry : menus.last()) {
            if (!entry.separator && entry.label == label) {
                Q_EMIT entryClicked(entry.id);
                return true;
            }
        }
        return false;
    }
    void press(platform::TrayMouseEvent event) { Q_EMIT mouseEvent(event); }
};

} // namespace norva::fakes
