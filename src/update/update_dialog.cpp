/*
 * Decides at start whether to offer an update and drives the dialog that offers it. UpdateCheck
 * reads the offer, builds a model for the TV or the desktop layout and hands it out by signal. The
 * desktop model moves from prompt to downloading and then to launching or error, and from error
 * the main button starts another attempt. Its m_shown flag gates the buttons and the late results
 * of an install, so nothing changes the dialog after it has closed.
 */
#include "update/update_dialog.h"

#include "core/async.h"
#include "core/external_link.h"
#include "core/qml_bridge.h"
#include "core/startup_providers.h"
#include "update/update_logging.h"

#include <QPointer>

#include <cmath>

namespace norva {

QString progressPercentText(double progress)
{
    // NaN has to be caught first, because std::clamp would let it through and converting it to int
    // is undefined. A progress of 0.456 becomes "46%", and 1.7 is held at "100%".
    const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return QString::number(static_cast<int>(std::round(clamped * 100.0))) + QLatin1Char('%');
}

UpdateDialogModel::UpdateDialogModel(UpdateInfo info, std::function<void()> openDownloadPage,
                                     UpdateInstallAction install, QObject *parent)
    : QObject(parent), m_info(std::move(info)), m_openDownloadPage(std::move(openDownloadPage)),
      m_install(std::move(install))
{
}

QString UpdateDialogModel::percentText() const
{
    return m_progress ? progressPercentText(*m_progress) : QString();
}

void UpdateDialogModel::setStage(UpdateStage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged();
}

void UpdateDialogModel::requestClose()
{
    if (!m_shown)
        return;
    // The signal goes out while m_shown is still true; clearing the flag afterwards makes further
    // requests and button presses do nothing.
    Q_EMIT closeRequested();
    dialogClosed();
}

void UpdateDialogModel::dialogClosed()
{
    m_shown = false;
}

// In the prompt stage the button installs, or opens the download page and closes when there is no
// install action. In the error stage it retries, and in the other stages it does nothing.
void UpdateDialogModel::primary()
{
    if (!m_shown)
        return;
    if (m_stage == UpdateStage::prompt) {
        if (!m_install) {
            if (m_openDownloadPage)
                m_openDownloadPage();
            requestClose();
            return;
        }
        startUpdateInstall();
    } else if (m_stage == UpdateStage::error) {
        startUpdateInstall();
    }
}

void UpdateDialogModel::tertiary()
{
    if (!m_shown || !hasTertiary())
        return;
    if (m_stage == UpdateStage::prompt)
        requestClose();
    else
        openUpdatePageAfterError();
}

void UpdateDialogModel::closeControl()
{
    if (m_shown && hasClose())
        requestClose();
}

// Answers true just when it closed the dialog.
bool UpdateDialogModel::back()
{
    if (!m_shown || !canGoBack())
        return false;
    requestClose();
    return true;
}

void UpdateDialogModel::startUpdateInstall()
{
    // Prompt and error are the stages an install may start from, so a second press during a
    // download cannot start another one.
    if (!m_install || m_stage == UpdateStage::downloading || m_stage == UpdateStage::launching)
        return;
    // Cleared before the stage changes, so that a retry does not show the percentage of the failed
    // attempt when stageChanged is handled.
    m_progress.reset();
    setStage(UpdateStage::downloading);
    Q_EMIT progressChanged();
    runInstall();
}

QCoro::Task<> UpdateDialogModel::runInstall()
{
    // The model may be deleted while the install is awaited. Both the progress callback and the
    // code after the await therefore go through this pointer and test it before touching a member.
    QPointer<UpdateDialogModel> self(this);
    const auto onProgress = [self](std::optional<double> value) {
        if (!self || !self->m_shown)
            return;
        // A report without a value clears the progress, and percentText is then empty.
        self->m_progress = value;
        Q_EMIT self->progressChanged();
    };
    // Stays false on each failure that is caught without returning, which leads to the error stage
    // below.
    bool ok = false;
    try {
        co_await m_install(m_info.url, m_info.sha256.value_or(QString()), onProgress);
        ok = true;
    } catch (const UpdateInstallException &error) {
        qCInfo(lcUpdate) << "Update failed:" << error.toString();
    } catch (const TaskCancelled &) {
        // The installer went, and this dialog with it (it holds the
        // installer): no failure to show, nothing of it to touch.
        co_return;
    } catch (...) {
        // Never left hanging in the downloading stage.
        qCWarning(lcUpdate) << "Update failed:" << describeException(std::current_exception());
    }
    // The outcome is dropped when the dialog was closed in the meantime.
    if (!self || !self->m_shown)
        co_return;
    self->setStage(ok ? UpdateStage::launching : UpdateStage::error);
}

void UpdateDialogModel::openUpdatePageAfterError()
{
    if (m_openDownloadPage)
        m_openDownloadPage();
    // A forced update keeps its dialog open after the page was opened, so the error stage and its
    // retry remain.
    if (!m_info.isForced)
        requestClose();
}

UpdateDialogModel *makeUpdateDialogModel(ProviderContainer &container, const UpdateInfo &offer,
                                         UpdateInstallAction install, QObject *parent)
{
    // Worked out before install is moved from below. If it is false the model gets an empty
    // action, which makes its main button open the page instead.
    const bool canInstall = install && offer.canInstallInApp();
    ProviderContainer *c = &container;
    const QString url = offer.url;
    // Captures a copy of the address, since the offer may be gone by the time the button is
    // pressed. The task belongs to the container and not to the model, because the dialog may
    // close right after starting it.
    auto openPage = [c, url]() {
        c->tasks().spawn(QStringLiteral("open the update page"), [c, url]() { return openExternalLink(*c, url); });
    };
    return new UpdateDialogModel(offer, std::move(openPage), canInstall ? std::move(install) : UpdateInstallAction(),
                                 parent);
}

TvUpdateDialogModel::TvUpdateDialogModel(UpdateInfo info, std::function<void()> openUpdatePage, QObject *parent)
    : QObject(parent), m_info(std::move(info)), m_openUpdatePage(std::move(openUpdatePage))
{
}

void TvUpdateDialogModel::openUpdatePage()
{
    if (m_openUpdatePage)
        m_openUpdatePage();
}

TvUpdateDialogModel *makeTvUpdateDialogModel(ProviderContainer &container, const UpdateInfo &offer, QObject *parent)
{
    ProviderContainer *c = &container;
    const QString url = offer.url;
    return new TvUpdateDialogModel(
        offer,
        [c, url]() {
            c->tasks().spawn(QStringLiteral("open the update page"), [c, url]() { return openExternalLink(*c, url); });
        },
        parent);
}

UpdateCheck::UpdateCheck(ProviderContainer &container, QObject *parent) : QObject(parent), m_container(container) {}

UpdateCheck *UpdateCheck::create(QQmlEngine *, QJSEngine *jsEngine)
{
    return qmlSingleton(updateCheckProvider, jsEngine);
}

void UpdateCheck::checkForUpdateOnStart(bool viewShown)
{
    if (!viewShown)
        return;
    const std::shared_ptr<UpdateInstaller> installer = m_container.read(updateInstallerProvider);
    // Started ahead of the checks below, so the clean-up also runs when no update is offered or
    // the prompt was already shown.
    tasksOf(this).spawn(QStringLiteral("remove old installers"),
                        [installer]() { return installer->removeOldInstallers(); });
    if (m_container.read(updatePromptShownProvider)->value())
        return;
    const std::optional<UpdateInfo> offer = m_container.read(updateInfoProvider);
    // Returns without marking the prompt as shown, so a later call can still offer an update.
    if (!offer)
        return;
    // Marked before the signal is emitted, so that a further call made while the dialog is being
    // opened does not offer the update twice.
    markUpdatePromptShown(m_container);
    if (m_container.read(tvLayoutProvider)) {
        TvUpdateDialogModel *model = makeTvUpdateDialogModel(m_container, *offer, this);
        Q_EMIT tvDialogRequested(model);
        return;
    }
    // The action runs long after this method has returned, so it holds the installer by shared
    // pointer and the two versions by value.
    UpdateInstallAction install = [installer,
                                   versions = InstallerVersions{offer->currentVersion, offer->latestVersion}](
                                      QString url, QString sha256, DownloadProgress onProgress) {
        return installer->downloadAndInstall(std::move(url), std::move(sha256), std::move(onProgress), versions);
    };
    UpdateDialogModel *model = makeUpdateDialogModel(m_container, *offer, std::move(install), this);
    Q_EMIT dialogRequested(model);
}

const NotifierProvider<UpdateCheck> updateCheckProvider("updateCheckProvider", [](Ref ref) {
    return std::make_unique<UpdateCheck>(ref.container());
});

} // namespace norva
