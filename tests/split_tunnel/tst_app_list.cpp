// The application list: processes turned into apps, the two sources and
// their choice, the listing provider, the picker's selection and search, and
// the icon decoder.

#include "core/provider.h"
#include "core/startup_providers.h"
#include "engine/simulated_vpn_engine.h"
#include "engine/vpn_engine_provider.h"
#include "fakes/memory_preferences.h"
#include "platform/running_processes.h"
#include "split_tunnel/app_icon_item.h"
#include "split_tunnel/app_list.h"
#include "split_tunnel/app_picker_model.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace norva;
using namespace norva::test;
using platform::RunningProcess;

namespace {

using Processes = QList<RunningProcess>;

// An omitted description is an absent optional, while QString() passes one that is present but
// empty. The rows below use both forms, since both must fall back to the file name.
RunningProcess process(const QString &path, std::optional<QString> description = std::nullopt,
                       std::optional<QByteArray> icon = std::nullopt)
{
    return RunningProcess{path, std::move(description), std::move(icon)};
}

// "id|name" per app, with "|icon:<bytes>" when the app has an icon.
QStringList describe(const QList<InstalledApp> &apps)
{
    // The lines keep the list's order, so comparing them checks the sorting as well as the
    // content.
    QStringList lines;
    for (const InstalledApp &app : apps)
        lines << app.id + QLatin1Char('|') + app.name
                     + (app.icon ? QStringLiteral("|icon:") + QString::fromLatin1(*app.icon) : QString());
    return lines;
}

QByteArray pngOf(const QImage &image)
{
    // QBuffer writes straight into this array, so it is declared before the buffer and outlives
    // it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Random pixels hardly compress, so the PNG stays close to its raw size: a side of 300 gives 300 *
// 300 * 4 = 360000 bytes. The fixed seed makes the same image on each run.
QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate());
    return pngOf(image);
}

SplitApp app(const char *name, const char *id, std::optional<QByteArray> icon = std::nullopt)
{
    return SplitApp{QString::fromUtf8(name), QString::fromUtf8(id), std::move(icon)};
}

// Reads both picker.rows() and picker.result(), whose entries are maps. An entry without
// "packageId" would show up as an empty string rather than be dropped.
QStringList ids(const QVariantList &apps)
{
    QStringList list;
    for (const QVariant &value : apps)
        list << value.toMap().value(QStringLiteral("packageId")).toString();
    return list;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, to fill its table of rows. Tests that need an engine or a container build their own, so
// none depends on what another left behind.
class TestAppList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected lines are in describe()'s form, "id|name", in the order the function must
    // return them.
    void appsFromProcesses_data()
    {
        QTest::addColumn<Processes>("processes");
        QTest::addColumn<QStringList>("expected");

        // The ending is compared without letter case, but the id keeps the case of the path.
        // "readme.exe.txt" only contains ".exe" and is left out, as is a process without a path.
        QTest::newRow("only .exe paths, any letter case")
            << Processes{process(QStringLiteral("C:\\Tools\\TOOL.EXE")), process(QStringLiteral("/usr/bin/bash")),
                         process(QStringLiteral("C:\\Tools\\readme.exe.txt")), process(QString())}
            << QStringList{QStringLiteral("TOOL.EXE|TOOL.EXE")};
        // The id is what follows the last separator of either kind, even when one path mixes them:
        // "C:/Program Files\Vendor/app.exe" gives "app.exe".
        QTest::newRow("both separators") << Processes{process(QStringLiteral("C:/Program Files\\Vendor/app.exe")),
                                                      process(QStringLiteral("D:\\mixed/dir\\other.exe"))}
                                         << QStringList{QStringLiteral("app.exe|app.exe"),
                                                        QStringLiteral("other.exe|other.exe")};
        // A path that ends in a separator has no file name and gives no app, although its folder
        // is called "dir.exe". A bare ".exe" is a whole file name and is kept.
        QTest::newRow("an empty last piece is skipped")
            << Processes{process(QStringLiteral("C:\\dir.exe\\")), process(QStringLiteral("C:\\dir.exe/")),
                         process(QStringLiteral(".exe"))}
            << QStringList{QStringLiteral(".exe|.exe")};
        // The file name is the key, not the path: the two "chrome.exe" in different folders are
        // one app, with the name and icon of the first process. "Chrome.exe" differs by letter
        // case and stays an app of its own.
        QTest::newRow("duplicates keep the first, letter case counts")
            << Processes{process(QStringLiteral("C:\\a\\chrome.exe"), QStringLiteral("Chrome"), QByteArray("first")),
                         process(QStringLiteral("C:\\b\\chrome.exe"), QStringLiteral("Other"), QByteArray("second")),
                         process(QStringLiteral("C:\\b\\Chrome.exe"), QStringLiteral("Chrome 2"))}
            << QStringList{QStringLiteral("chrome.exe|Chrome|icon:first"), QStringLiteral("Chrome.exe|Chrome 2")};
        // An empty description and an absent one both give the file name as the name.
        QTest::newRow("description or file name")
            << Processes{process(QStringLiteral("C:\\a\\b.exe"), QStringLiteral("Bee")),
                         process(QStringLiteral("C:\\a\\c.exe"), QString()),
                         process(QStringLiteral("C:\\a\\d.exe"), std::nullopt)}
            << QStringList{QStringLiteral("b.exe|Bee"), QStringLiteral("c.exe|c.exe"), QStringLiteral("d.exe|d.exe")};
        // The order follows the code units of the lower-cased names: 9 (0x39), _ (0x5F), a, b, z
        // (0x7A), é (0xE9). Without lower-casing, "Beta" (0x42) would come before "_under", and a
        // sort by language rules would put "éclair" before "zeta".
        QTest::newRow("sorted by lower-cased name, code units")
            << Processes{process(QStringLiteral("C:\\z.exe"), QStringLiteral("zeta")),
                         process(QStringLiteral("C:\\e.exe"), QStringLiteral("\u00e9clair")),
                         process(QStringLiteral("C:\\b.exe"), QStringLiteral("Beta")),
                         process(QStringLiteral("C:\\u.exe"), QStringLiteral("_under")),
                         process(QStringLiteral("C:\\a.exe"), QStringLiteral("alpha")),
                         process(QStringLiteral("C:\\n.exe"), QStringLiteral("9lives"))}
            << QStringList{QStringLiteral("n.exe|9lives"), QStringLiteral("u.exe|_under"),
                           QStringLiteral("a.exe|alpha"),  QStringLiteral("b.exe|Beta"),
                           QStringLiteral("z.exe|zeta"),   QStringLiteral("e.exe|\u00e9clair")};
        // Lower-casing has to cover Cyrillic too: г is U+0433 and с is U+0441, so "госуслуги"
        // comes first, while the capital С (U+0421) would have put "Сбербанк" ahead of it. The
        // last process has no description, so its file name sorts as "я.exe" and keeps its capital
        // in the result.
        QTest::newRow("Cyrillic names") << Processes{process(QStringLiteral("C:\\s.exe"), QStringLiteral("Сбербанк")),
                                                     process(QStringLiteral("C:\\g.exe"), QStringLiteral("госуслуги")),
                                                     process(QStringLiteral("C:\\t.exe"), QStringLiteral("Telegram")),
                                                     process(QStringLiteral("C:\\Я.exe"))}
                                        << QStringList{QStringLiteral("t.exe|Telegram"),
                                                       QStringLiteral("g.exe|госуслуги"),
                                                       QStringLiteral("s.exe|Сбербанк"), QStringLiteral("Я.exe|Я.exe")};
    }

    void appsFromProcesses()
    {
        QFETCH(Processes, processes);
        QFETCH(QStringList, expected);
        // The norva:: prefix is needed because this slot has the same name and hides the free
        // function. Called without a rule, the function keeps .exe files only, on whatever
        // platform the test runs.
        QCOMPARE(describe(norva::appsFromProcesses(processes)), expected);
    }

    void appsFromProcessesOfAnyExecutable_data()
    {
        QTest::addColumn<Processes>("processes");
        QTest::addColumn<QStringList>("expected");

        // With anyFile the extension no longer matters, but a file name is still required: the
        // empty path and the one ending in a slash give nothing.
        QTest::newRow("programs without an extension")
            << Processes{process(QStringLiteral("/usr/bin/bash")), process(QStringLiteral("/opt/Tool/TOOL.EXE")),
                         process(QString()), process(QStringLiteral("/usr/lib/app/"))}
            << QStringList{QStringLiteral("bash|bash"), QStringLiteral("TOOL.EXE|TOOL.EXE")};
        // Both firefox-esr paths share one file name, so "Other" is dropped. The result is ordered
        // by name, not by id, which puts "sync" before "Telegram".
        QTest::newRow("desktop entry names, the first process of a file name wins")
            << Processes{process(QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("Firefox ESR")),
                         process(QStringLiteral("/usr/bin/firefox-esr"), QStringLiteral("Other")),
                         process(QStringLiteral("/usr/bin/telegram-desktop"), QStringLiteral("Telegram")),
                         process(QStringLiteral("/home/me/bin/sync"), QString())}
            << QStringList{QStringLiteral("firefox-esr|Firefox ESR"), QStringLiteral("sync|sync"),
                           QStringLiteral("telegram-desktop|Telegram")};
    }
    void appsFromProcessesOfAnyExecutable()
    {
        QFETCH(Processes, processes);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(norva::appsFromProcesses(processes, ExecutableRule::anyFile)), expected);
#ifndef Q_OS_WIN
        // Away from Windows programs rarely end in .exe, so the platform's own rule has to be
        // anyFile there.
        QCOMPARE(platformExecutableRule(), ExecutableRule::anyFile);
#endif
    }

    // The client's own program is left out, by its file name: an app is
    // known by it.
    void leaveOutProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<Processes>("processes");
        QTest::addColumn<QStringList>("kept");
        // Two processes share a file name in different folders, and a third only begins with that
        // name.
        const Processes running{process(QStringLiteral("/opt/norva/norva-zorudir")),
                                process(QStringLiteral("/usr/bin/telegram")),
                                process(QStringLiteral("/opt/other/norva-zorudir")),
                                process(QStringLiteral("/usr/bin/norva-zorudir-helper"))};
        // Whole file names are compared, not paths or prefixes: the copy under /opt/other goes
        // too, while "norva-zorudir-helper" stays.
        QTest::newRow("every process of that name")
            << QStringLiteral("/opt/norva/norva-zorudir") << running
            << QStringList{QStringLiteral("/usr/bin/telegram"), QStringLiteral("/usr/bin/norva-zorudir-helper")};
        // An empty program path must match nothing, so the list comes back unchanged.
        QTest::newRow("no program: all kept")
            << QString() << running
            << QStringList{QStringLiteral("/opt/norva/norva-zorudir"), QStringLiteral("/usr/bin/telegram"),
                           QStringLiteral("/opt/other/norva-zorudir"), QStringLiteral("/usr/bin/norva-zorudir-helper")};
        // The program's path is written with slashes and the process paths with backslashes, so
        // both have to be cut down to "Norva.exe" before they are compared.
        QTest::newRow("either separator") << QStringLiteral("C:/Program Files/Norva/Norva.exe")
                                          << Processes{process(QStringLiteral("C:\\Program Files\\Norva\\Norva.exe")),
                                                       process(QStringLiteral("C:\\Program Files\\Norva\\helper.exe"))}
                                          << QStringList{QStringLiteral("C:\\Program Files\\Norva\\helper.exe")};
#ifdef Q_OS_WIN
        // The folders differ as well here; only the file name, compared without letter case, makes
        // them match.
        QTest::newRow("any letter case") << QStringLiteral("C:/Program Files/Norva/Norva.exe")
                                         << Processes{process(QStringLiteral("c:\\norva\\NORVA.EXE"))} << QStringList{};
#else
        QTest::newRow("letter case counts") << QStringLiteral("/opt/norva/norva-zorudir")
                                            << Processes{process(QStringLiteral("/opt/norva/Norva-Zorudir"))}
                                            << QStringList{QStringLiteral("/opt/norva/Norva-Zorudir")};
#endif
    }

    void leaveOutProgram()
    {
        QFETCH(QString, program);
        QFETCH(Processes, processes);
        QFETCH(QStringList, kept);
        // The list is edited in place. QFETCH made a local copy, so the row's own data stays as it
        // was.
        norva::leaveOutProgram(processes, program);
        QStringList paths;
        for (const platform::RunningProcess &process : processes)
            paths.append(process.exePath);
        QCOMPARE(paths, kept);
    }

    void testVariableChoosesTheEngineSource()
    {
        auto engine = std::make_shared<SimulatedVpnEngine>();
        const auto fromEngine = makeAppListSource(true, engine);
        auto *engineSource = dynamic_cast<EngineAppListSource *>(fromEngine.get());
        QVERIFY(engineSource);
        // The same engine object has to be passed on, not just one of the same type. The cast
        // gives both sides of QCOMPARE the same type.
        QCOMPARE(engineSource->engine(), std::shared_ptr<VpnEngine>(engine));
        QVERIFY(dynamic_cast<ProcessAppListSource *>(makeAppListSource(false, engine).get()));
        // This test runs with NORVA_TEST set by nobody: the provider lists the
        // running programs, a program this test started among them, and not
        // this test's own program (the client's, in the client).
        if (!qEnvironmentVariableIsSet(kTestRunVariable)) {
            QVERIFY(!testRunVariablePresent());
#ifndef Q_OS_WIN
            // Links are resolved because /bin/cat may be one, and the listing is searched below
            // for the resolved file name. The path comes back empty when the file does not exist,
            // hence the check that follows.
            const QString other = QFileInfo(QStringLiteral("/bin/cat")).canonicalFilePath();
            QVERIFY(!other.isEmpty());
            QProcess running;
            // Without arguments cat waits for input, so it is still running while the processes
            // are listed.
            running.start(other, {});
            QVERIFY(running.waitForStarted());
#endif
            ProcessAppListSource processes;
            const QList<InstalledApp> apps = runTask(processes.listInstalledApps());
            const auto listed = [&](const QString &id) {
                return std::any_of(apps.cbegin(), apps.cend(), [&](const InstalledApp &app) { return app.id == id; });
            };
#ifdef Q_OS_WIN
            const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
#else
            // The test's own path is resolved in the same way, so that a link's name is not looked
            // for in place of the real one.
            const QString self = QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
                                     .fileName();
            QVERIFY2(listed(QFileInfo(other).fileName()), qPrintable(other));
            // Closing its input lets cat end by itself. This must come after the listing, or the
            // program could be gone before it is counted.
            running.closeWriteChannel();
            QVERIFY(running.waitForFinished());
#endif
            QVERIFY2(!listed(self), qPrintable(self));
        }
        runTask(engine->dispose());
    }

    void installedAppsComeFromTheSource()
    {
        auto engine = std::make_shared<SimulatedVpnEngine>();
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(fakes::memorySettings()),
            vpnEngineProvider.overrideWithValue(engine),
            appListSourceProvider.overrideWith(
                [](Ref ref) { return makeAppListSource(true, ref.watch(vpnEngineProvider)); }),
        });
        const QList<SplitApp> apps = runTask(awaitFuture(container, installedAppsProvider));
        const QList<InstalledApp> presets = simulatedInstalledApps();
        QCOMPARE(apps.size(), 8);
        // The provider must keep the source's order and carry each id over as packageId.
        for (qsizetype i = 0; i < apps.size(); ++i) {
            QCOMPARE(apps[i].name, presets[i].name);
            QCOMPARE(apps[i].packageId, presets[i].id);
            QVERIFY(!apps[i].icon);
        }
        // The first and last entries are spelled out because the loop compares the presets only
        // with themselves and would not notice a change in them.
        QCOMPARE(apps.first().packageId, QStringLiteral("com.google.android.youtube"));
        QCOMPARE(apps.last().name, QStringLiteral("Госуслуги"));
        runTask(engine->dispose());
    }

    void pickerSelectsInOrderAndSearches()
    {
        const QList<SplitApp> listed{app("Chrome", "chrome.exe", QByteArray("png-c")), app("Firefox", "firefox.exe"),
                                     app("Steam", "steam.exe")};
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(fakes::memorySettings()),
            installedAppsProvider.overrideWithValue(listed),
        });
        AppPickerModel picker(&container);
        QVERIFY(!picker.canAdd());
        // The apps already listed start selected (they carry no icon).
        picker.setInitialApps(QVariantList{appToVariantForTest("Steam", "steam.exe")});
        // Apps handed in by the caller count as selected at once, before flushEvents() lets the
        // listing settle.
        QVERIFY(picker.canAdd());
        flushEvents();
        QVERIFY(!picker.loading());
        QCOMPARE(picker.rows().size(), 3);

        picker.toggle(QStringLiteral("Firefox"), QStringLiteral("firefox.exe"));
        picker.toggle(QStringLiteral("Chrome"), QStringLiteral("chrome.exe"));
        // The result follows the order of ticking, with the initial apps first: Steam, Firefox,
        // Chrome, although the listing begins with Chrome.
        QCOMPARE(ids(picker.result()), (QStringList{QStringLiteral("steam.exe"), QStringLiteral("firefox.exe"),
                                                    QStringLiteral("chrome.exe")}));
        // The picked app keeps its listed icon.
        QCOMPARE(picker.result().last().toMap().value(QStringLiteral("icon")).toByteArray(), QByteArray("png-c"));

        // A search over part of the file name finds an app whose name differs.
        picker.search(QStringLiteral("  FIREF "));
        // The search text is kept trimmed and in lower case, so "  FIREF " becomes "firef".
        QCOMPARE(picker.searchText(), QStringLiteral("firef"));
        QCOMPARE(ids(picker.rows()), QStringList{QStringLiteral("firefox.exe")});
        // Filtering must not lose ticks: the row found still shows Firefox as selected.
        QCOMPARE(picker.rows().first().toMap().value(QStringLiteral("selected")).toBool(), true);
        picker.search(QStringLiteral("steam"));
        QCOMPARE(ids(picker.rows()), QStringList{QStringLiteral("steam.exe")});
        picker.search(QString());
        QCOMPARE(picker.rows().size(), 3);

        // Unticking everything disables "Add".
        picker.toggle(QStringLiteral("Steam"), QStringLiteral("steam.exe"));
        // toggle() unticks an app that is already selected, whether it was ticked here or came in
        // through setInitialApps().
        picker.toggle(QStringLiteral("Firefox"), QStringLiteral("firefox.exe"));
        picker.toggle(QStringLiteral("Chrome"), QStringLiteral("chrome.exe"));
        QVERIFY(!picker.canAdd());
        QVERIFY(picker.result().isEmpty());
    }

    void pickerShowsAFailedListing()
    {
        ProviderContainer container({
            settingsStoreProvider.overrideWithValue(fakes::memorySettings()),
            installedAppsProvider.overrideWith([](Ref) -> QCoro::Task<QList<SplitApp>> {
                // The wait makes the listing fail later rather than during the picker's
                // construction, so the loading state can be seen first.
                co_await delay(std::chrono::milliseconds(1));
                throw std::runtime_error("no listing");
            }),
        });
        AppPickerModel picker(&container);
        QVERIFY(picker.loading());
        QSignalSpy changed(&picker, &AppPickerModel::listingChanged);
        // QTRY_VERIFY runs the event loop while it waits, which the delayed failure needs in order
        // to arrive.
        QTRY_VERIFY(!picker.loading());
        QVERIFY(picker.failed());
        QVERIFY(picker.rows().isEmpty());
    }

    void decodeAppIcon_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QImage small(16, 16, QImage::Format_ARGB32);
        small.fill(Qt::red);
        const QByteArray png = pngOf(small);
        QTest::newRow("a PNG icon") << png << true;
        QTest::newRow("empty") << QByteArray() << false;
        // The first half still begins like a PNG, so a check of the leading bytes alone would not
        // refuse it.
        QTest::newRow("damaged PNG") << png.left(png.size() / 2) << false;
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            small.save(&buffer, "JPG");
        }
        // This is a whole picture of the same 16 x 16 image, refused only because it is not a PNG.
        QTest::newRow("another format") << jpeg << false;
        const QByteArray large = noisePng(300);
        // Makes sure the noise really exceeds the limit of 256 * 1024 = 262144 bytes; otherwise
        // the next row would not test the size check.
        QVERIFY(large.size() > kMaxAppIconBytes);
        QTest::newRow("over 256 KiB") << large << false;
        // At one bit per pixel, 4000 x 2 is 1000 bytes of raw data, far below the byte limit. The
        // refusal therefore has to come from the image's dimensions.
        QTest::newRow("a huge canvas in a small file") << pngOf(QImage(4000, 2, QImage::Format_Mono)) << false;
    }

    void decodeAppIcon()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        // Only whether an image came out is compared, not its pixels.
        QCOMPARE(norva::decodeAppIcon(bytes).has_value(), decoded);
    }

private:
    static QVariant appToVariantForTest(const char *name, const char *id)
    {
        // The map has no "icon" key, like the already listed apps it stands for.
        return QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("packageId"), QString::fromUtf8(id)}};
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the .moc include has to stay, and stay
// below the class.
NORVA_TEST_GUILESS_MAIN(TestAppList)
#include "tst_app_list.moc"
