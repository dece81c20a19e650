// The update dialog: its stages, texts, buttons and close rules over a
// scripted install action, drawn headless; and the once-per-run start check.

#include "backend/remote_config.h"
#include "core/client_environment.h"
#include "core/external_link.h"
#include "core/startup_providers.h"
#include "fakes/recording_link_opener.h"
#include "fakes/scripted_http_server.h"
#include "fakes/test_pki.h"
#include "platform/link_opener.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "update/update_dialog.h"
#include "update/update_installer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;

namespace {

// Given to offers that can be installed in the app: 64 hexadecimal digits, the length of a SHA-256
// digest.
const QString kDialogDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Builds an update from 1.4.0 to 1.5.0. `install` decides only whether a digest is set; the
// install action itself goes to the model separately, so a test has to pass matching values for
// the two.
UpdateInfo offer(bool forced, bool install)
{
    // Filled by position, so the order must follow the fields of UpdateInfo: the two booleans
    // stand side by side and would swap without a compile error.
    UpdateInfo info{QStringLiteral("1.4.0"),
                    QStringLiteral("1.5.0"),
                    QStringLiteral("https://dl.example/setup.exe"),
                    false,
                    forced,
                    std::nullopt};
    if (install)
        info.sha256 = kDialogDigest;
    return info;
}

// An install action the test completes or fails by hand.
struct ScriptedInstall {
    // Counts the started installs, which tells a retry that ran the action again from one that
    // only changed the stage.
    int calls = 0;
    // The reporter handed over by the latest call. A test may use it only once the action has been
    // started, and a retry replaces it.
    DownloadProgress progress;
    // Empty until the action first runs; each run puts a new completion here, so complete() and
    // fail() act on the latest run.
    std::optional<SharedCompletion<>> pending;

    // The returned action keeps a pointer to this object, so the tests declare the ScriptedInstall
    // before the model: locals are destroyed in reverse order and the model goes first.
    UpdateInstallAction action()
    {
        // A coroutine lambda keeps its captures in the closure and not in the coroutine frame.
        // Nothing after the co_await reads `this`, so the coroutine does not need the closure once
        // it is suspended.
        return [this](QString, QString, DownloadProgress onProgress) -> QCoro::Task<> {
            ++calls;
            progress = std::move(onProgress);
            pending.emplace();
            // The coroutine waits on a copy of its own, because the next run's emplace() destroys
            // the object held in `pending`. Completing `pending` still ends the wait on the copy.
            SharedCompletion<> completion = *pending;
            co_await completion.wait();
        };
    }
    // Needs a started install: before the first call `pending` is empty and must not be
    // dereferenced.
    void fail() { pending->fail(std::make_exception_ptr(UpdateInstallException(UpdateInstallErrorKind::network))); }
};

// Gives an empty string for an item that is missing or hidden as well as for one without text, so
// comparing with the expected text also checks that the item can be seen.
QString textOf(test::QmlFixture &fixture, const QString &name)
{
    QQuickItem *item = fixture.find(name);
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

// An item that was never created counts as not shown, so a negative check holds whether the dialog
// hides a button or leaves it out. isVisible() also takes hidden parents into account.
bool shown(test::QmlFixture &fixture, const QString &name)
{
    QQuickItem *item = fixture.find(name);
    return item && item->isVisible();
}

} // namespace

// QtTest runs each private slot as a test, except those ending in _data, which supply the rows for
// the slot they are named after. The class has no fields: every test builds its own model or
// fixture, so no stage or prompt flag carries over.
class TestUpdateDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void percentRounding_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0%";
        // 0.125 is exact in binary, so this is a true tie: 12.5 becomes 13. The next row, 12.4,
        // goes down to 12, which rules out always rounding up.
        QTest::newRow("half rounds up") << 0.125 << "13%";
        QTest::newRow("below half") << 0.124 << "12%";
        // Fractions outside 0 to 1 are clamped: 1.7 gives 100% and not 170%, and -0.3 gives 0%.
        QTest::newRow("above one") << 1.7 << "100%";
        QTest::newRow("negative") << -0.3 << "0%";
    }
    void percentRounding()
    {
        QFETCH(double, progress);
        QFETCH(QString, expected);
        QCOMPARE(progressPercentText(progress), expected);
    }

    // Prompt texts, buttons and close rules for forced / not forced × install / not.
    void prompt_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("install");
        QTest::newRow("optional, link only") << false << false;
        QTest::newRow("optional, in-app") << false << true;
        QTest::newRow("forced, link only") << true << false;
        QTest::newRow("forced, in-app") << true << true;
    }
    void prompt()
    {
        QFETCH(bool, forced);
        QFETCH(bool, install);
        test::QmlFixture fixture;
        ScriptedInstall scripted;
        // The empty UpdateInstallAction together with an offer without a digest makes the
        // link-only case. The page callback stays empty since no button is pressed here.
        UpdateDialogModel model(offer(forced, install), {}, install ? scripted.action() : UpdateInstallAction());
        QQuickItem *dialog = fixture.load(QStringLiteral("UpdateDialog { }"));
        QVERIFY(dialog);
        // The dialog is loaded without a model and gets it afterwards, so its texts must follow
        // the property; settle() comes before the checks for that reason.
        dialog->setProperty("model", QVariant::fromValue(&model));
        fixture.settle();

        QCOMPARE(dialog->property("title").toString(),
                 forced ? QStringLiteral("Update required") : QStringLiteral("Update available"));
        QCOMPARE(textOf(fixture, "updateCurrentVersion"), QStringLiteral("Current version: 1.4.0"));
        QCOMPARE(textOf(fixture, sel::update::updateNewVersion), QStringLiteral("New version: 1.5.0"));
        QCOMPARE(textOf(fixture, "updateMessage"),
                 forced ? QStringLiteral("This version is no longer supported. Update to continue using the app.")
                        : QStringLiteral("A new version of Norva Zorudir is out."));
        QVERIFY(shown(fixture, sel::kit::iconDialogPrimary));
        QCOMPARE(fixture.find(sel::kit::iconDialogPrimary)->property("label").toString(), QStringLiteral("Update"));
        // A forced update offers no way out: neither "Later" nor the close button is shown, and
        // going back is refused. The label is read only when the button is expected, as find() may
        // have nothing to return otherwise.
        QCOMPARE(shown(fixture, sel::kit::iconDialogTertiary), !forced);
        if (!forced)
            QCOMPARE(fixture.find(sel::kit::iconDialogTertiary)->property("label").toString(), QStringLiteral("Later"));
        QCOMPARE(shown(fixture, sel::kit::iconDialogClose), !forced);
        // The barrier is stricter than the back action: it dismisses only an optional, link-only
        // prompt. An optional in-app offer can still be left by going back, but not through the
        // barrier.
        QCOMPARE(model.barrierDismissible(), !forced && !install);
        QCOMPARE(model.canGoBack(), !forced);
    }

    // Download, progress, error, retry, launching on the rendered dialog.
    void installStages()
    {
        test::QmlFixture fixture;
        ScriptedInstall scripted;
        // Counts openings of the download page; it must still be 0 at the end, since an in-app
        // install does not fall back to the page by itself.
        int pagesOpened = 0;
        UpdateDialogModel model(
            offer(false, true), [&]() { ++pagesOpened; }, scripted.action());
        QQuickItem *dialog = fixture.load(QStringLiteral("UpdateDialog { }"));
        dialog->setProperty("model", QVariant::fromValue(&model));
        fixture.settle();

        fixture.clickAt(fixture.find(sel::kit::iconDialogPrimary));
        // Checked before the next settle(): the click alone has to start the action and change the
        // stage.
        QCOMPARE(scripted.calls, 1);
        QCOMPARE(model.stage(), UpdateStage::downloading);
        fixture.settle();
        QCOMPARE(textOf(fixture, "updateDownloading"), QStringLiteral("Downloading update…"));
        // Nothing has been reported yet, so the spinner stands alone without a percentage.
        QVERIFY(shown(fixture, "updateSpinner"));
        QVERIFY(!shown(fixture, "updatePercent"));
        QVERIFY(!shown(fixture, sel::kit::iconDialogPrimary));
        QVERIFY(!shown(fixture, sel::kit::iconDialogTertiary));
        QVERIFY(!shown(fixture, sel::kit::iconDialogClose));
        // The offer is optional, yet while it downloads all three buttons are gone and back() is
        // refused.
        QVERIFY(!model.back());

        // 0.505 is 50.5%, shown as 51%; the 1.4 that follows is held at 100%.
        scripted.progress(0.505);
        fixture.settle();
        QCOMPARE(textOf(fixture, "updatePercent"), QStringLiteral("51%"));
        scripted.progress(1.4);
        fixture.settle();
        QCOMPARE(textOf(fixture, "updatePercent"), QStringLiteral("100%"));
        // A report without a value means that the progress is unknown: the percentage must
        // disappear and not keep the last 100%.
        scripted.progress(std::nullopt);
        fixture.settle();
        QVERIFY(!shown(fixture, "updatePercent"));
        // Leaves a known value of 20% behind just before the failure. Without it the check after
        // the retry would prove little, as the percentage was already hidden.
        scripted.progress(0.2);

        scripted.fail();
        fixture.settle();
        QCOMPARE(model.stage(), UpdateStage::error);
        QCOMPARE(textOf(fixture, "updateError"), QStringLiteral("The update could not be installed."));
        // The same two buttons take on new roles in the error stage: the primary one repeats the
        // install, the tertiary one leads to the download page.
        QCOMPARE(fixture.find(sel::kit::iconDialogPrimary)->property("label").toString(), QStringLiteral("Retry"));
        QCOMPARE(fixture.find(sel::kit::iconDialogTertiary)->property("label").toString(),
                 QStringLiteral("Download manually"));
        QVERIFY(shown(fixture, sel::kit::iconDialogClose));

        // Retry hides the percentage until the first report.
        fixture.clickAt(fixture.find(sel::kit::iconDialogPrimary));
        fixture.settle();
        // A second call shows that the retry ran the action afresh, so `pending` now belongs to
        // the new run and is the one to complete.
        QCOMPARE(scripted.calls, 2);
        QCOMPARE(model.stage(), UpdateStage::downloading);
        QVERIFY(!shown(fixture, "updatePercent"));

        scripted.pending->complete();
        fixture.settle();
        QCOMPARE(model.stage(), UpdateStage::launching);
        QCOMPARE(textOf(fixture, "updateLaunching"), QStringLiteral("Starting the installer…"));
        // Once the installer is starting there is nothing left to press or close, even for an
        // optional offer.
        QVERIFY(!shown(fixture, sel::kit::iconDialogPrimary));
        QVERIFY(!shown(fixture, sel::kit::iconDialogClose));
        QCOMPARE(pagesOpened, 0);
    }

    // "Download manually" after an error: a forced dialog stays open.
    void manualDownloadAfterError_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("optional closes") << false;
        QTest::newRow("forced stays") << true;
    }
    // Drives the model without a rendered dialog, so closing is seen only as the closeRequested
    // signal.
    void manualDownloadAfterError()
    {
        QFETCH(bool, forced);
        ScriptedInstall scripted;
        int pagesOpened = 0;
        UpdateDialogModel again(
            offer(forced, true), [&]() { ++pagesOpened; }, scripted.action());
        QSignalSpy closesAgain(&again, &UpdateDialogModel::closeRequested);
        again.primary();
        // No event loop turn lies between fail() and the stage check: the failure must reach the
        // model within the call.
        scripted.fail();
        QCOMPARE(again.stage(), UpdateStage::error);
        QCOMPARE(again.canGoBack(), !forced);
        again.tertiary();
        QCOMPARE(pagesOpened, 1);
        // The page opens in both rows, but only the optional dialog asks to close. The stage
        // remains `error`, so a forced dialog still offers the retry.
        QCOMPARE(closesAgain.count(), forced ? 0 : 1);
        QCOMPARE(again.stage(), UpdateStage::error);
    }

    // The dialog holds the last reference to the installer and goes while
    // it downloads: the download ends cancelled inside the dialog's
    // destruction, which must not take that for a failed update.
    void dialogGoingMidDownloadShowsNoError()
    {
        QTemporaryDir temp;
        fakes::ScriptedHttpServer server;
        // 4000 bytes sent 100 at a time, every 50 ms, make 40 pieces and take about two seconds,
        // which leaves time to delete the model in the middle of the download.
        fakes::ScriptedReply reply = fakes::ScriptedReply::text(QByteArray(4000, 'x'), 200, "application/octet-stream");
        reply.dripChunk = 100;
        reply.dripInterval = std::chrono::milliseconds(50);
        server.route(QStringLiteral("/setup.exe"), reply);
        auto installer = std::make_shared<UpdateInstaller>(nullptr, temp.filePath(QStringLiteral("updates")),
                                                           std::function<void()>());
        installer->setSslConfiguration(fakes::TestPki::instance().clientSslConfiguration());
        UpdateInfo info = offer(false, true);
        info.url = server.url(QStringLiteral("/setup.exe"));
        // Allocated with new so that the test can choose the moment of its destruction.
        auto *model = new UpdateDialogModel(
            info, {}, [installer](QString url, QString sha256, DownloadProgress onProgress) {
                return installer->downloadAndInstall(
                    std::move(url), std::move(sha256), std::move(onProgress),
                    InstallerVersions{QStringLiteral("1.0.0"), QStringLiteral("2.0.0")});
            });
        // Drops the test's own reference. The one captured by the action remains, so deleting the
        // model also ends the installer.
        installer.reset();
        QVERIFY(model->canInstall());
        QList<UpdateStage> stages;
        // Qt removes this connection in the QObject base destructor, after the model's own
        // destructor has run. A stage change made while the model is being torn down would
        // therefore still be recorded.
        QObject::connect(model, &UpdateDialogModel::stageChanged,
                         [model, &stages]() { stages.append(model->stage()); });
        QSignalSpy progressed(model, &UpdateDialogModel::progressChanged);
        model->primary();
        QCOMPARE(stages, QList<UpdateStage>{UpdateStage::downloading});
        // Waits for a second progress report, so the transfer is known to be under way when the
        // model goes.
        QTRY_VERIFY_WITH_TIMEOUT(progressed.count() > 1, 20000);
        delete model;
        // Still the single entry from the start of the download: an added `error` would mean that
        // the cancellation was taken for a failure.
        QCOMPARE(stages, QList<UpdateStage>{UpdateStage::downloading});
    }

    // Without an install action "Update" opens the page and closes, forced or not.
    void linkOnlyUpdateOpensAndCloses()
    {
        int pagesOpened = 0;
        UpdateDialogModel model(offer(true, false), [&]() { ++pagesOpened; }, {});
        QSignalSpy closes(&model, &UpdateDialogModel::closeRequested);
        // The forced offer refuses to go back, yet pressing "Update" below does request the close:
        // the rule blocks leaving without updating, not leaving through the update.
        QVERIFY(!model.back());
        model.primary();
        QCOMPARE(pagesOpened, 1);
        QCOMPARE(closes.count(), 1);
    }

    // The host shows the dialog once per run; a store link opens through the link opener.
    void startCheckShowsOncePerRun()
    {
        // The release has no value in its first field, which makes the offer optional; 1.5.0
        // against the installed 1.4.0 is what triggers the prompt.
        RemoteConfig config;
        config.releases = {
            {QStringLiteral("windows"),
             PlatformReleaseInfo{std::nullopt, QStringLiteral("1.5.0"), QStringLiteral("https://store.example/norva"),
                                 std::nullopt, std::nullopt}}};
        ClientEnvironment environment;
        environment.appVersion = QStringLiteral("1.4.0");
        // Kept under its concrete type so that the test can read `opened`; the override below
        // converts it to the interface that the provider holds.
        auto opener = std::make_shared<fakes::RecordingLinkOpener>();
        // Declared before the fixture, so the folder is removed only after the fixture and its
        // installer are gone.
        QTemporaryDir temp;
        test::QmlFixture fixture({
            clientEnvironmentProvider.overrideWithValue(environment),
            remoteConfigProvider.overrideWith([config](Ref) { return std::make_unique<RemoteConfigNotifier>(config); }),
            linkOpenerProvider.overrideWithValue(std::shared_ptr<platform::LinkOpener>(opener)),
            updateInstallerProvider.overrideWithValue(std::make_shared<UpdateInstaller>(
                nullptr, temp.filePath(QStringLiteral("updates")), std::function<void()>())),
        });
        // DialogHost comes after UpdateCheckHost because later siblings are stacked on top in QML,
        // which lets the dialog cover the content and receive the click.
        QQuickItem *root = fixture.load(QStringLiteral("Item { anchors.fill: parent; UpdateCheckHost { anchors.fill: "
                                                       "parent; Item { objectName: \"homeContent\" } }"
                                                       " DialogHost { anchors.fill: parent } }"));
        QVERIFY(root);
        QVERIFY(fixture.find(QStringLiteral("homeContent")));
        QTRY_VERIFY(fixture.find(sel::update::updateDialog));
        // The flag lives in the container and not in the dialog, so it outlasts the dialog and can
        // stop a second prompt.
        QVERIFY(fixture.container().read(updatePromptShownProvider)->value());
        fixture.settle();
        fixture.clickAt(fixture.find(sel::kit::iconDialogPrimary));
        QTRY_COMPARE(opener->opened.size(), qsizetype(1));
        QCOMPARE(opener->opened.front(), QUrl(QStringLiteral("https://store.example/norva")));

        // The home screen built again in the same run: no second prompt.
        auto *check = fixture.container().read(updateCheckProvider);
        // The spy is attached after the first prompt, so its count covers the repeated check
        // alone.
        QSignalSpy requests(check, &UpdateCheck::dialogRequested);
        check->checkForUpdateOnStart(true);
        QCOMPARE(requests.count(), 0);
    }
    // The TV layout: the start check shows the TV panel instead. "Update"
    // has the focus and opens the store link, and the panel stays; a forced
    // offer has no "Later" and ignores Back and Escape; an optional one
    // closes on them and on "Later".
    void tvUpdateDialog_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<int>("closeKey"); // 0: "Later"
        QTest::addColumn<bool>("closes");
        // "Later" has no forced row because that button is missing there; the Left key at the end
        // of the test covers its absence.
        QTest::newRow("forced, Back") << true << int(Qt::Key_Back) << false;
        QTest::newRow("forced, Escape") << true << int(Qt::Key_Escape) << false;
        QTest::newRow("optional, Back") << false << int(Qt::Key_Back) << true;
        QTest::newRow("optional, Escape") << false << int(Qt::Key_Escape) << true;
        QTest::newRow("optional, Later") << false << 0 << true;
    }
    void tvUpdateDialog()
    {
        QFETCH(bool, forced);
        QFETCH(int, closeKey);
        QFETCH(bool, closes);
        RemoteConfig config;
        // A forced row sets the first version to 1.5.0, above the installed 1.4.0. The offered
        // version is 1.5.2, so the message check also shows which of the two is displayed.
        config.releases = {{QStringLiteral("windows"),
                            PlatformReleaseInfo{forced ? std::optional<QString>(QStringLiteral("1.5.0")) : std::nullopt,
                                                QStringLiteral("1.5.2"), QStringLiteral("https://store.example/norva"),
                                                std::nullopt, std::nullopt}}};
        ClientEnvironment environment;
        environment.appVersion = QStringLiteral("1.4.0");
        // This flag selects the TV panel; the test confirms below that the ordinary dialog was not
        // created.
        environment.isTv = true;
        auto opener = std::make_shared<fakes::RecordingLinkOpener>();
        QTemporaryDir temp;
        test::QmlFixture fixture({
            clientEnvironmentProvider.overrideWithValue(environment),
            remoteConfigProvider.overrideWith([config](Ref) { return std::make_unique<RemoteConfigNotifier>(config); }),
            linkOpenerProvider.overrideWithValue(std::shared_ptr<platform::LinkOpener>(opener)),
            updateInstallerProvider.overrideWithValue(std::make_shared<UpdateInstaller>(
                nullptr, temp.filePath(QStringLiteral("updates")), std::function<void()>())),
        });
        // Sized before loading, so the scene is laid out at 1920 by 1080 from the start.
        fixture.window()->resize(1920, 1080);
        // The focus starts inside UpdateCheckHost, so the later check on the primary button shows
        // that the panel took it over.
        QQuickItem *root = fixture.load(QStringLiteral(
            "FocusScope { focus: true; UpdateCheckHost { anchors.fill: parent; focus: true;"
            " Rectangle { objectName: \"homeContent\"; anchors.fill: parent; color: NorvaColors.background } }"
            " DialogHost { anchors.fill: parent } ToastHost { anchors.fill: parent } }"));
        QVERIFY(root);
        QTRY_VERIFY(fixture.find(sel::update::tvUpdateDialog));
        const auto settle = [&]() { fixture.settle(); };
        // Settles after each key, so that a change of focus or a closed panel is in place before
        // the next key or check.
        const auto key = [&](int k) {
            QTest::keyClick(fixture.window(), Qt::Key(k));
            settle();
        };
        // An empty name means that no item has the focus, which fails the comparison without
        // dereferencing null.
        const auto focused = [&]() {
            QQuickItem *item = fixture.window()->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        // Counts the open dialogs in the host, which tells an open panel from a closed one without
        // relying on the panel's items.
        const auto dialogs = [&]() { return fixture.find(sel::kit::dialogHost)->property("count").toInt(); };
        settle();
        QVERIFY(!fixture.find(sel::update::updateDialog));
        QCOMPARE(textOf(fixture, sel::kit::messagePanelTitle), QStringLiteral("Update available"));
        QCOMPARE(textOf(fixture, sel::kit::messagePanelMessage),
                 QStringLiteral("Version 1.5.2 is available. Update on Google Play"));
        QCOMPARE(fixture.find(sel::kit::messagePanelPrimary)->property("label").toString(), QStringLiteral("Update"));
        QCOMPARE(shown(fixture, sel::kit::messagePanelSecondary), !forced);
        QCOMPARE(focused(), sel::kit::messagePanelPrimary);
        // Pictures are saved only when the variable is set. Rows that agree on `forced` share a
        // file name, so the last of them to run is the one kept.
        const QString shots = qEnvironmentVariable("NORVA_TV_SHOTS");
        if (!shots.isEmpty())
            fixture.grab().save(
                shots + (forced ? QStringLiteral("/tv_update_forced.png") : QStringLiteral("/tv_update.png")));

        key(Qt::Key_Return);
        QTRY_COMPARE(opener->opened.size(), qsizetype(1));
        QCOMPARE(opener->opened.front(), QUrl(QStringLiteral("https://store.example/norva")));
        // Opening the store does not close the panel, in the optional rows either; the close steps
        // below depend on it still being there.
        QCOMPARE(dialogs(), 1);

        if (closeKey == 0) {
            // The focus starts on "Update" and "Later" lies to its left, so the button is reached
            // as with a remote control.
            key(Qt::Key_Left);
            QCOMPARE(focused(), sel::kit::messagePanelSecondary);
            QCOMPARE(fixture.find(sel::kit::messagePanelSecondary)->property("label").toString(),
                     QStringLiteral("Later"));
            key(Qt::Key_Return);
        } else {
            // Pressed twice, so a forced panel has to withstand a repeated press as well as the
            // first.
            key(closeKey);
            key(closeKey);
        }
        QCOMPARE(dialogs(), closes ? 0 : 1);
        if (!closes) {
            // Left finds no "Later": the keys stay on "Update".
            key(Qt::Key_Left);
            QCOMPARE(focused(), sel::kit::messagePanelPrimary);
        }
        // Still one opening: neither closing the panel nor choosing "Later" may open the link
        // again.
        QCOMPARE(opener->opened.size(), qsizetype(1));
        QVERIFY(fixture.container().read(updatePromptShownProvider)->value());
    }

    // Pictures of the stages for a look by eye: set NORVA_UPDATE_PNG_DIR.
    void renderStages()
    {
        // An unset variable reads as an empty string, so an ordinary run skips this test.
        const QString dir = qEnvironmentVariable("NORVA_UPDATE_PNG_DIR");
        if (dir.isEmpty())
            QSKIP("NORVA_UPDATE_PNG_DIR not set");
        // Each picture gets a fresh fixture and model, so no stage leaks into the next. The step
        // runs before settle(), which lets the picture show the stage it leads to.
        const auto render = [&](bool forced, const QString &name,
                                const std::function<void(UpdateDialogModel &, ScriptedInstall &)> &step) {
            test::QmlFixture fixture;
            ScriptedInstall scripted;
            UpdateDialogModel model(offer(forced, true), {}, scripted.action());
            QQuickItem *root = fixture.load(
                QStringLiteral("Rectangle { anchors.fill: parent; color: NorvaColors.background;"
                               " property alias dialog: d; UpdateDialog { id: d; anchors.bottom: parent.bottom } }"));
            // The root is only a background; its `dialog` alias is how the test reaches the dialog
            // inside to set the model.
            root->property("dialog").value<QObject *>()->setProperty("model", QVariant::fromValue(&model));
            step(model, scripted);
            fixture.settle();
            fixture.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        };
        render(false, QStringLiteral("prompt"), [](UpdateDialogModel &, ScriptedInstall &) {});
        render(true, QStringLiteral("prompt-forced"), [](UpdateDialogModel &, ScriptedInstall &) {});
        // primary() must come first, since it starts the action that fills in the reporter; 0.42
        // is then drawn as 42%. The error step below needs the same order for fail().
        render(false, QStringLiteral("downloading"), [](UpdateDialogModel &m, ScriptedInstall &s) {
            m.primary();
            s.progress(0.42);
        });
        render(false, QStringLiteral("error"), [](UpdateDialogModel &m, ScriptedInstall &s) {
            m.primary();
            s.fail();
        });
    }
};

// Registers the class during static initialisation, before main() looks it up as
// tst_update_dialog. The runner gives it a QApplication and sets the motion scale to 0, so the
// checks need not wait for transitions.
NORVA_TEST_MAIN(TestUpdateDialog)
#include "tst_update_dialog.moc"
