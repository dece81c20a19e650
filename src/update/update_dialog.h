#pragma once
// The update dialog's state and actions (the view is UpdateDialog.qml), and
// the start-up check that offers an update once per run.

#include "core/provider.h"
#include "update/update_installer.h"
#include "update/update_offer.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace norva {

// The install action: (url, sha256, progress) -> completes once the installer started.
using UpdateInstallAction = std::function<QCoro::Task<>(QString, QString, DownloadProgress)>;

// Percentage text of a progress value: clamped to 0..1, times 100, rounded
// half away from zero, then "%".
QString progressPercentText(double progress);

namespace update_stages {
Q_NAMESPACE
// Views name the values: UpdateStages.UpdateStage.downloading.
QML_NAMED_ELEMENT(UpdateStages)

// Where the update dialog is, in this order.
enum class UpdateStage { prompt, downloading, error, launching };
Q_ENUM_NS(UpdateStage)
} // namespace update_stages
using update_stages::UpdateStage;

class UpdateDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the update check")
    Q_PROPERTY(norva::update_stages::UpdateStage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool forced READ forced CONSTANT)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString latestVersion READ latestVersion CONSTANT)
    Q_PROPERTY(bool canInstall READ canInstall CONSTANT)
    Q_PROPERTY(bool barrierDismissible READ barrierDismissible CONSTANT)
    Q_PROPERTY(bool progressKnown READ progressKnown NOTIFY progressChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY progressChanged)
    Q_PROPERTY(bool hasPrimary READ hasPrimary NOTIFY stageChanged)
    Q_PROPERTY(bool hasTertiary READ hasTertiary NOTIFY stageChanged)
    Q_PROPERTY(bool hasClose READ hasClose NOTIFY stageChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY stageChanged)
public:
    UpdateDialogModel(UpdateInfo info, std::function<void()> openDownloadPage, UpdateInstallAction install,
                      QObject *parent = nullptr);

    UpdateStage stage() const { return m_stage; }
    bool forced() const { return m_info.isForced; }
    QString currentVersion() const { return m_info.currentVersion; }
    QString latestVersion() const { return m_info.latestVersion; }
    const UpdateInfo &info() const { return m_info; }
    bool canInstall() const { return bool(m_install); }
    // A tap outside closes it: not forced and nothing to install here.
    bool barrierDismissible() const { return !m_info.isForced && !m_install; }
    std::optional<double> progress() const { return m_progress; }
    bool progressKnown() const { return m_progress.has_value(); }
    QString percentText() const;
    bool hasPrimary() const { return m_stage == UpdateStage::prompt || m_stage == UpdateStage::error; }
    bool hasTertiary() const
    {
        return (m_stage == UpdateStage::prompt && !m_info.isForced) || m_stage == UpdateStage::error;
    }
    bool hasClose() const
    {
        return (m_stage == UpdateStage::prompt || m_stage == UpdateStage::error) && !m_info.isForced;
    }
    bool canGoBack() const { return hasClose(); }
    bool isShown() const { return m_shown; }

    // The buttons.
    Q_INVOKABLE void primary();
    Q_INVOKABLE void tertiary();
    Q_INVOKABLE void closeControl();
    // Escape / back: true when it closed the dialog.
    Q_INVOKABLE bool back();
    // The view reports that the dialog is gone (closed by any way).
    Q_INVOKABLE void dialogClosed();

    void startUpdateInstall();
    void openUpdatePageAfterError();

Q_SIGNALS:
    void stageChanged();
    void progressChanged();
    // The view closes the dialog.
    void closeRequested();

private:
    QCoro::Task<> runInstall();
    void setStage(UpdateStage stage);
    void requestClose();

    UpdateInfo m_info;
    std::function<void()> m_openDownloadPage;
    UpdateInstallAction m_install;
    UpdateStage m_stage = UpdateStage::prompt;
    std::optional<double> m_progress;
    bool m_shown = true;
};

// The dialog's model for `offer`, owned by `parent`; the install action is
// kept only when the offer can be installed in the app.
UpdateDialogModel *makeUpdateDialogModel(ProviderContainer &container, const UpdateInfo &offer,
                                         UpdateInstallAction install, QObject *parent);

// The TV layout's update offer (shown by UpdateCheckHost.showTvUpdateDialog): a
// modal panel that can be put aside only when the offer is not forced. Its
// one action opens the offer's link; it never downloads.
class TvUpdateDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the update check")
    Q_PROPERTY(QString latestVersion READ latestVersion CONSTANT)
    Q_PROPERTY(bool forced READ forced CONSTANT)
public:
    TvUpdateDialogModel(UpdateInfo info, std::function<void()> openUpdatePage, QObject *parent = nullptr);

    QString latestVersion() const { return m_info.latestVersion; }
    bool forced() const { return m_info.isForced; }
    const UpdateInfo &info() const { return m_info; }

    // "Update": opens the offer's link (the dialog stays).
    Q_INVOKABLE void openUpdatePage();

private:
    UpdateInfo m_info;
    std::function<void()> m_openUpdatePage;
};

// The TV dialog's model for `offer`, owned by `parent`: its action opens the
// offer's link.
TvUpdateDialogModel *makeTvUpdateDialogModel(ProviderContainer &container, const UpdateInfo &offer, QObject *parent);

// The QML singleton `Updates`: the start-up check of UpdateCheckHost.
class UpdateCheck : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Updates)
    QML_SINGLETON
public:
    explicit UpdateCheck(ProviderContainer &container, QObject *parent = nullptr);
    static UpdateCheck *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Run after the home screen's first frame: removes old installers
    // (without waiting) and, once per run, asks for the update dialog.
    Q_INVOKABLE void checkForUpdateOnStart(bool viewShown = true);

Q_SIGNALS:
    // The view shows the dialog for `model` (owned by the check).
    void dialogRequested(norva::UpdateDialogModel *model);
    // The TV layout: the view shows the TV dialog for `model` (owned by the check).
    void tvDialogRequested(norva::TvUpdateDialogModel *model);

private:
    ProviderContainer &m_container;
};

extern const NotifierProvider<UpdateCheck> updateCheckProvider;

} // namespace norva
