// Behaviour of the UI kit, driven through real QML views in a headless
// window: the button's pressed latch, icon tinting, the spinner's arc,
// dialogs and their results, toasts, text fields, the search field, flags,
// the blob pattern and QR codes read back by a real decoder.

#include "core/l10n/l10n.h"
#include "kit/svg_icon_item.h"
#include "support/qml_fixture.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using norva::test::flushEvents;
using norva::test::QmlFixture;
using norva::test::spin;

namespace {

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Counts the pixels of `image` inside `box` that differ from `background`.
int paintedPixels(const QImage &image, const QRect &box, QColor background)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            count += QColor(image.pixel(x, y)) != background ? 1 : 0;
    return count;
}

QVariant call(QObject *object, const char *method, const QVariant &a = {}, const QVariant &b = {})
{
    QVariant result;
    const bool ok = QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                              Q_ARG(QVariant, b));
    if (!ok)
        qWarning() << "cannot call" << method;
    return result;
}

const QColor kBackground(0x09, 0x03, 0x11);

} // namespace

class UiKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --- NorvaButton: the pressed latch ------------------------------------
    void buttonLatch_data()
    {
        QTest::addColumn<int>("minimumPressMs");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("pressedRightAfterRelease");
        // The minimum is long enough that a machine busy for seconds still
        // checks the latch before it is over.
        QTest::newRow("quick tap stays pressed") << 3000 << 20 << true;
        QTest::newRow("long press releases at once") << 160 << 300 << false;
    }

    void buttonLatch()
    {
        QFETCH(int, minimumPressMs);
        QFETCH(int, holdMs);
        QFETCH(bool, pressedRightAfterRelease);
        QmlFixture fixture;
        QQuickItem *button = fixture.load(
            QStringLiteral("NorvaButton { property int taps: 0; label: \"Go\"; minimumPressMs: %1; onClicked: taps++ }")
                .arg(minimumPressMs));
        QVERIFY(button);
        button->setSize(QSizeF(200, 48));
        const QPoint at = centreOf(button);

        QElapsedTimer sincePress;
        sincePress.start();
        QTest::mousePress(fixture.window(), Qt::LeftButton, {}, at);
        QVERIFY(button->property("latched").toBool());
        spin(std::chrono::milliseconds(holdMs));
        QTest::mouseRelease(fixture.window(), Qt::LeftButton, {}, at);
        const bool latched = button->property("latched").toBool();
        if (pressedRightAfterRelease)
            QVERIFY2(sincePress.elapsed() < minimumPressMs, "the machine paused the test past the whole minimum");
        QCOMPARE(latched, pressedRightAfterRelease);
        QCOMPARE(button->property("taps").toInt(), 1);
        // Whatever the hold, the look is back to rest once the minimum is over.
        QTRY_VERIFY_WITH_TIMEOUT(!button->property("latched").toBool(), minimumPressMs + 20000);
    }

    void buttonSecondPressCancelsPendingRelease()
    {
        QmlFixture fixture;
        QQuickItem *button = fixture.load(QStringLiteral("NorvaButton { label: \"Go\"; minimumPressMs: 1500 }"));
        QVERIFY(button);
        button->setSize(QSizeF(200, 48));
        const QPoint at = centreOf(button);
        QElapsedTimer sinceFirstPress;
        sinceFirstPress.start();
        QTest::mouseClick(fixture.window(), Qt::LeftButton, {}, at);
        // Pressed again while the first release is pending: the latch holds
        // for as long as the pointer is down, without a flicker to rest.
        QTest::mousePress(fixture.window(), Qt::LeftButton, {}, at);
        QVERIFY2(sinceFirstPress.elapsed() < 1500, "the machine paused the test past the whole minimum");
        QVERIFY(button->property("latched").toBool());
        QSignalSpy flicker(button, SIGNAL(latchedChanged()));
        // Past the first press's minimum, the pointer still down.
        spin(1800ms);
        QVERIFY(button->property("latched").toBool());
        QCOMPARE(flicker.count(), 0);
        QTest::mouseRelease(fixture.window(), Qt::LeftButton, {}, at);
        QVERIFY(!button->property("latched").toBool());
    }

    void buttonIgnoresTapsWhenInactive_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("disabled primary") << QStringLiteral("enabled: false") << 0.6;
        QTest::newRow("loading primary") << QStringLiteral("loading: true") << 0.6;
        QTest::newRow("loading tertiary") << QStringLiteral("loading: true; type: NorvaButton.Tertiary") << 0.6;
        QTest::newRow("disabled small secondary")
            << QStringLiteral("enabled: false; type: NorvaButton.Secondary; size: NorvaButton.Small") << 1.0;
    }

    void buttonIgnoresTapsWhenInactive()
    {
        QFETCH(QString, state);
        QFETCH(qreal, opacity);
        QmlFixture fixture;
        QQuickItem *button = fixture.load(
            QStringLiteral("NorvaButton { property int taps: 0; label: \"Go\"; onClicked: taps++; %1 }").arg(state));
        QVERIFY(button);
        button->setSize(QSizeF(200, 48));
        fixture.clickAt(button);
        QTest::mousePress(fixture.window(), Qt::LeftButton, {}, centreOf(button));
        QCOMPARE(button->property("latched").toBool(), false);
        QTest::mouseRelease(fixture.window(), Qt::LeftButton, {}, centreOf(button));
        QCOMPARE(button->property("taps").toInt(), 0);
        QCOMPARE(button->opacity(), opacity);
        // A loading button shows its spinner and no label.
        const bool loading = button->property("loading").toBool();
        QCOMPARE(fixture.find(QStringLiteral("norvaButtonLoader"))->isVisible(), loading);
        QCOMPARE(fixture.find(QStringLiteral("norvaButtonLabel"))->isVisible(), !loading);
    }

    // --- SvgIcon ------------------------------------------------------------
    void tintedIconPaintsOnlyItsTint_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QColor>("tint");
        QTest::newRow("filled icon, primary") << QStringLiteral("assets/icons/checkbox_on.svg") << QColor("#9747FF");
        QTest::newRow("stroked icon, alert") << QStringLiteral("assets/icons/refresh.svg") << QColor("#F95721");
        QTest::newRow("flag colours become the tint") << QStringLiteral("assets/flags/de.svg") << QColor("#6FCF97");
    }

    void tintedIconPaintsOnlyItsTint()
    {
        QFETCH(QString, asset);
        QFETCH(QColor, tint);
        const QImage image = norva::renderTintedSvg(asset, QSize(48, 48), tint).convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                if (pixel.alpha() < 96)
                    continue;
                ++covered;
                // Un-premultiplied rounding leaves at most a step or two.
                // Partly covered edge pixels are left out: un-premultiplying
                // them magnifies rounding.
                QVERIFY2(qAbs(pixel.red() - tint.red()) <= 8 && qAbs(pixel.green() - tint.green()) <= 8
                             && qAbs(pixel.blue() - tint.blue()) <= 8,
                         qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(pixel.name())));
            }
        }
        QVERIFY(covered > 40);
        // Coverage comes from the artwork: a transparent corner stays so.
        QCOMPARE(qAlpha(image.pixel(0, 0)) < 8 || asset.contains(QLatin1String("flags")), true);
    }

    void missingIconDrawsNothing()
    {
        QmlFixture fixture;
        QQuickItem *icon = fixture.load(QStringLiteral("SvgIcon { x: 10; y: 10; width: 40; height: 40; size: 40; "
                                                       "color: \"white\"; assetPath: \"assets/icons/none.svg\" }"));
        QVERIFY(icon);
        QVERIFY(!icon->property("valid").toBool());
        QCOMPARE(paintedPixels(fixture.grab(), QRect(10, 10, 40, 40), kBackground), 0);
    }

    // --- Spinner ------------------------------------------------------------
    void spinnerSweep_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("topLit");
        QTest::addColumn<bool>("rightLit");
        QTest::addColumn<bool>("bottomLit");
        QTest::addColumn<bool>("leftLit");
        QTest::newRow("0 draws nothing") << QStringLiteral("0") << false << false << false << false;
        QTest::newRow("-0.2 draws nothing") << QStringLiteral("-0.2") << false << false << false << false;
        QTest::newRow("0.3 from twelve clockwise") << QStringLiteral("0.3") << true << true << false << false;
        QTest::newRow("1 draws a ring") << QStringLiteral("1") << true << true << true << true;
        QTest::newRow("1.5 draws a ring") << QStringLiteral("1.5") << true << true << true << true;
    }

    void spinnerSweep()
    {
        QFETCH(QString, value);
        QFETCH(bool, topLit);
        QFETCH(bool, rightLit);
        QFETCH(bool, bottomLit);
        QFETCH(bool, leftLit);
        QmlFixture fixture;
        QVERIFY(fixture.load(QStringLiteral("Spinner { x: 20; y: 20; width: 100; height: 100; size: 100; strokeWidth: "
                                            "8; color: \"white\"; value: %1 }")
                                 .arg(value)));
        const QImage image = fixture.grab();
        // Probes just inside the ring at twelve, three, six and nine o'clock,
        // a little clockwise of each so the round caps do not count.
        auto lit = [&](QPoint p) {
            return paintedPixels(image, QRect(p - QPoint(2, 2), QSize(5, 5)), kBackground) > 0;
        };
        QCOMPARE(lit(QPoint(78, 24)), topLit);
        QCOMPARE(lit(QPoint(116, 78)), rightLit);
        QCOMPARE(lit(QPoint(62, 116)), bottomLit);
        QCOMPARE(lit(QPoint(24, 62)), leftLit);
    }

    // --- Dialogs --------------------------------------------------------------
    void dialogResults_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        QTest::newRow("restart now") << "prompt" << false << "iconDialogPrimary"
                                     << "true";
        QTest::newRow("later") << "prompt" << false << "iconDialogTertiary"
                               << "false";
        QTest::newRow("close control") << "prompt" << false << "iconDialogClose"
                                       << "false";
        QTest::newRow("barrier dismisses") << "card" << true << "barrier"
                                           << "none";
        QTest::newRow("escape dismisses") << "card" << true << "escape"
                                          << "none";
        QTest::newRow("barrier ignored") << "card" << false << "barrier"
                                         << "open";
        QTest::newRow("escape ignored") << "card" << false << "escape"
                                        << "open";
        QTest::newRow("card close") << "card" << false << "dialogCardClose"
                                    << "none";
        QTest::newRow("card close disabled") << "lockedCard" << true << "dialogCardClose"
                                             << "open";
    }

    void dialogResults()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, dismissible);
        QFETCH(QString, action);
        QFETCH(QString, result);
        QmlFixture fixture;
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    property var results: []
    DialogHost { id: host; anchors.fill: parent }
    Component { id: prompt; SettingsChangedPrompt {} }
    Component { id: card; DialogCard { title: "Title"; Item { width: 10; height: 100 } } }
    Component { id: lockedCard; DialogCard { title: "Title"; closable: false } }
    function open(which, dismissible) {
        const component = which === "prompt" ? prompt : (which === "card" ? card : lockedCard)
        NorvaDialogs.showAppDialog(component, {}, dismissible, function (r) {
            results = results.concat([r === undefined ? "none" : String(r)])
        })
        return host.count
    }
    function count(a, b) { return host.count }
})"));
        QVERIFY(root);
        QCOMPARE(call(root, "open", dialog, dismissible).toInt(), 1);
        fixture.settle();
        if (action == QLatin1String("barrier")) {
            QTest::mouseClick(fixture.window(), Qt::LeftButton, {}, QPoint(200, 100));
        } else if (action == QLatin1String("escape")) {
            QTest::keyClick(fixture.window(), Qt::Key_Escape);
        } else {
            QQuickItem *control = fixture.find(action);
            QVERIFY2(control && control->isVisible(), qPrintable(action));
            QTest::mouseClick(fixture.window(), Qt::LeftButton, {}, centreOf(control));
        }
        QCoreApplication::processEvents();
        const QStringList results = root->property("results").toStringList();
        if (result == QLatin1String("open")) {
            QVERIFY(results.isEmpty());
            QCOMPARE(call(root, "count").toInt(), 1);
        } else {
            QCOMPARE(results, QStringList{result});
            QCOMPARE(call(root, "count").toInt(), 0);
        }
    }

    // A dialog asked of a host that is in no window yet waits, and opens once
    // the host is put in one; its result still reaches the caller.
    void dialogOpensWhenItsHostReachesAWindow()
    {
        QmlFixture fixture;
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    id: root
    property var results: []
    property Item held: null
    // An item in no window: the host made in it has none either.
    property Item keeper: Item {}
    Component { id: hostComponent; DialogHost { width: 400; height: 600 } }
    Component { id: card; DialogCard { title: "Title"; Item { width: 10; height: 100 } } }
    function ask(a, b) {
        held = hostComponent.createObject(keeper)
        held.open(card, {}, true, function (r) { results = results.concat([String(r)]) })
        return held.count
    }
    function adopt(a, b) { held.parent = root; return 0 }
    function opened(a, b) { return held.topLayer !== null && held.topLayer.opened }
    function answer(a, b) { held.closeTop(a); return held.count }
})"));
        QVERIFY(root);
        QCOMPARE(call(root, "ask").toInt(), 1);
        fixture.settle();
        QVERIFY(!call(root, "opened").toBool());
        call(root, "adopt");
        QTRY_VERIFY_WITH_TIMEOUT(call(root, "opened").toBool(), 20000);
        QCOMPARE(call(root, "answer", true).toInt(), 0);
        QCOMPARE(root->property("results").toStringList(), QStringList{QStringLiteral("true")});
    }

    // A file bound to its components shows one in place through a
    // ComponentHost: the item is made in the file's context (its bindings to
    // the file's ids live), as wide as the host when asked, the host as tall
    // as the item; a new component or `active` off replaces or drops it, and
    // the old item leaves the scene at once.
    void componentHostMakesBoundComponentsInPlace()
    {
        QmlFixture fixture;
        QQuickItem *page = fixture.load(QStringLiteral(R"(
pragma ComponentBehavior: Bound
Item {
    id: page
    width: 300
    height: 200
    property string word: "first"
    property bool on: true
    property bool textShown: true
    property int made: 0
    ComponentHost {
        objectName: "host"
        width: 120
        fillWidth: true
        active: page.on
        sourceComponent: page.textShown ? words : box
    }
    Component {
        id: words
        Text { objectName: "words"; text: page.word; Component.onCompleted: page.made++ }
    }
    Component {
        id: box
        Rectangle { objectName: "box"; width: 40; height: 30 }
    }
})"));
        QVERIFY(page);
        QQuickItem *host = fixture.find(QStringLiteral("host"));
        QVERIFY(host);
        auto item = [host] { return host->property("item").value<QQuickItem *>(); };

        QVERIFY(item());
        QCOMPARE(item()->objectName(), QStringLiteral("words"));
        QCOMPARE(item()->property("text").toString(), QStringLiteral("first"));
        QCOMPARE(item()->width(), 120.0);
        QVERIFY(item()->height() > 0);
        QCOMPARE(host->implicitHeight(), item()->height());
        page->setProperty("word", QStringLiteral("second"));
        QCOMPARE(item()->property("text").toString(), QStringLiteral("second"));
        host->setWidth(200);
        QCOMPARE(item()->width(), 200.0);

        QPointer<QQuickItem> words = item();
        page->setProperty("textShown", false);
        QCOMPARE(item()->objectName(), QStringLiteral("box"));
        QCOMPARE(item()->width(), 200.0);
        QCOMPARE(host->implicitHeight(), 30.0);
        QVERIFY(!words || (!words->parentItem() && !words->isVisible()));
        QTRY_VERIFY(!words);

        page->setProperty("on", false);
        QCOMPARE(item(), nullptr);
        QCOMPARE(host->implicitHeight(), 0.0);
        page->setProperty("textShown", true);
        QCOMPARE(item(), nullptr);
        page->setProperty("on", true);
        QVERIFY(item());
        QCOMPARE(item()->property("text").toString(), QStringLiteral("second"));
        QCOMPARE(page->property("made").toInt(), 2);
    }

    void iconDialogShowsOnlyCompleteButtons()
    {
        QmlFixture fixture;
        QQuickItem *dialog = fixture.load(QStringLiteral("IconDialog { title: \"T\"; primaryLabel: \"Go\"; "
                                                         "tertiaryLabel: \"Later\"; tertiaryAction: function () {} }"));
        QVERIFY(dialog);
        QVERIFY(!fixture.find(sel::kit::iconDialogPrimary)->isVisible());
        QVERIFY(fixture.find(sel::kit::iconDialogTertiary)->isVisible());
        QVERIFY(!fixture.find(sel::kit::iconDialogClose)->isVisible());
    }

    void settingsPromptSpeaksTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("language");
        QTest::newRow("English") << "en_GB" << int(norva::L10nLanguage::en);
        QTest::newRow("Chinese") << "zh_CN" << int(norva::L10nLanguage::zh);
    }

    void settingsPromptSpeaksTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(int, language);
        const norva::AppL10n &texts = norva::appL10nTable(norva::L10nLanguage(language));
        QmlFixture fixture(locale);
        QQuickItem *prompt = fixture.load(QStringLiteral("SettingsChangedPrompt {}"));
        QVERIFY(prompt);
        QCOMPARE(prompt->property("title").toString(), texts.settingsChanged());
        QCOMPARE(fixture.find(sel::kit::iconDialogPrimary)->property("label").toString(), texts.restartNow());
        QCOMPARE(fixture.find(sel::kit::iconDialogTertiary)->property("label").toString(), texts.restartLater());
    }

    // The window makes its hosts after its first frames: what is asked before
    // then waits for them, in order.
    void requestsWaitForTheHosts_data()
    {
        QTest::addColumn<QStringList>("calls"); // before the hosts: "d" dialog, "s" TV side panel, "m" TV modal,
                                                // "e:text"/"n:text"/"t:text" (TV) toasts, "pop:x"
        QTest::addColumn<int>("dialogs");       // open once the hosts exist
        QTest::addColumn<QString>("results");   // the dialogs' results, in order
        QTest::addColumn<QString>("shown");     // the toast on screen
        QTest::addColumn<int>("pending");       // toasts waiting behind it
        QTest::newRow("dialog and notice") << QStringList{"d", "n:copied"} << 1 << ""
                                           << "copied" << 0;
        QTest::newRow("two dialogs stack") << QStringList{"d", "d"} << 2 << ""
                                           << "" << 0;
        QTest::newRow("pop takes back the newest") << QStringList{"d", "d", "pop:true"} << 1 << "true"
                                                   << "" << 0;
        QTest::newRow("pop without a dialog") << QStringList{"pop:false"} << 0 << ""
                                              << "" << 0;
        QTest::newRow("notices queue") << QStringList{"n:copied", "n:saved"} << 0 << ""
                                       << "copied" << 1;
        QTest::newRow("newest error shows") << QStringList{"n:copied", "e:first", "e:second"} << 0 << ""
                                            << "second" << 0;
        QTest::newRow("TV panel and modal") << QStringList{"s", "m"} << 2 << ""
                                            << "" << 0;
        QTest::newRow("TV toast") << QStringList{"t:Logs cleared"} << 0 << ""
                                  << "" << 0;
    }

    void requestsWaitForTheHosts()
    {
        QFETCH(QStringList, calls);
        QFETCH(int, dialogs);
        QFETCH(QString, results);
        QFETCH(QString, shown);
        QFETCH(int, pending);
        QmlFixture fixture;
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    property var results: []
    Component { id: card; DialogCard { title: "Title" } }
    Loader { id: hosts; anchors.fill: parent; active: false
        sourceComponent: Item { DialogHost { objectName: "dialogs"; anchors.fill: parent }
                                ToastHost { objectName: "toasts"; anchors.fill: parent } } }
    function run(kind, text) {
        const done = function (r) { results = results.concat([String(r)]) }
        if (kind === "d") NorvaDialogs.showAppDialog(card, {}, true, done)
        else if (kind === "s") NorvaDialogs.showSidePanel(card, {}, done)
        else if (kind === "m") NorvaDialogs.showModalDialog(card, {}, false, done)
        else if (kind === "t") NorvaDialogs.showTvToast(text)
        else if (kind === "pop") text === "true" ? NorvaDialogs.popWithTrue() : NorvaDialogs.popWithFalse()
        else if (kind === "e") NorvaDialogs.showErrorToast(text)
        else NorvaDialogs.showToast(text, NorvaDialogs.copiedToastMs)
        return 0
    }
    function makeHosts(a, b) { hosts.active = true; return 0 }
})"));
        QVERIFY(root);
        for (const QString &c : calls)
            call(root, "run", c.section(QLatin1Char(':'), 0, 0), c.section(QLatin1Char(':'), 1));
        // Nothing is lost or answered while the hosts are missing, but a pop.
        QCOMPARE(root->property("results").toStringList().join(QLatin1Char(',')), results);
        call(root, "makeHosts");
        QQuickItem *dialogHost = fixture.find(QStringLiteral("dialogs"));
        QQuickItem *toastHost = fixture.find(QStringLiteral("toasts"));
        QVERIFY(dialogHost && toastHost);
        QCOMPARE(dialogHost->property("count").toInt(), dialogs);
        QCOMPARE(toastHost->property("currentText").toString(), shown);
        QCOMPARE(toastHost->property("pending").toInt(), pending);
        const QString tvToast = calls.filter(QStringLiteral("t:")).value(0).mid(2);
        QCOMPARE(toastHost->property("tvText").toString(), tvToast);
        QCOMPARE(root->property("results").toStringList().join(QLatin1Char(',')), results);
        // The dialogs that waited answer like any other.
        for (int i = 0; i < dialogs; ++i)
            call(root, "run", QStringLiteral("pop"), QStringLiteral("false"));
        QCoreApplication::processEvents();
        QCOMPARE(dialogHost->property("count").toInt(), 0);
        QStringList expected = results.isEmpty() ? QStringList{} : QStringList{results};
        for (int i = 0; i < dialogs; ++i)
            expected << QStringLiteral("false");
        QCOMPARE(root->property("results").toStringList(), expected);
    }

    // --- Toasts ---------------------------------------------------------------
    void toasts_data()
    {
        QTest::addColumn<QStringList>("calls"); // "e:text" error, "n:text" notice
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("pending");
        QTest::newRow("second error replaces the first") << QStringList{"e:first", "e:second"} << "second" << 0;
        QTest::newRow("notices queue") << QStringList{"n:copied", "n:saved"} << "copied" << 1;
        QTest::newRow("error takes a notice away") << QStringList{"n:copied", "e:failed"} << "failed" << 0;
        QTest::newRow("notice waits behind an error") << QStringList{"e:failed", "n:copied"} << "failed" << 1;
    }

    void toasts()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, shown);
        QFETCH(int, pending);
        QmlFixture fixture;
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    ToastHost { id: host; objectName: "host"; anchors.fill: parent }
    function run(kind, text) {
        if (kind === "e") NorvaDialogs.showErrorToast(text)
        else NorvaDialogs.showToast(text, NorvaDialogs.copiedToastMs)
        return 0
    }
})"));
        QVERIFY(root);
        for (const QString &c : calls)
            call(root, "run", c.section(QLatin1Char(':'), 0, 0), c.section(QLatin1Char(':'), 1));
        QQuickItem *host = fixture.find(QStringLiteral("host"));
        QCOMPARE(host->property("currentText").toString(), shown);
        QCOMPARE(host->property("pending").toInt(), pending);
        QCOMPARE(fixture.find(sel::kit::toastText)->property("text").toString(), shown);
    }

    void toastQueueAdvances()
    {
        QmlFixture fixture;
        QQuickItem *root = fixture.load(QStringLiteral(R"(
ToastHost {
    Component.onCompleted: { show("one", 50, false); show("two", 50, false) }
})"));
        QVERIFY(root);
        QCOMPARE(root->property("currentText").toString(), QStringLiteral("one"));
        QTRY_COMPARE_WITH_TIMEOUT(root->property("currentText").toString(), QStringLiteral("two"), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("showing").toBool(), false, 2000);
    }

    // --- Text fields ----------------------------------------------------------
    void textFieldBorder_data()
    {
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QColor>("border");
        const QColor outline = QColor::fromRgbF(0x97 / 255.0, 0x47 / 255.0, 1.0, 0.4);
        QTest::newRow("rest") << QString() << false << outline;
        QTest::newRow("focused") << QString() << true << QColor("#9747FF");
        QTest::newRow("error") << QStringLiteral("Bad") << false << QColor("#F95721");
        QTest::newRow("error beats focus") << QStringLiteral("Bad") << true << QColor("#F95721");
    }

    void textFieldBorder()
    {
        QFETCH(QString, errorText);
        QFETCH(bool, focused);
        QFETCH(QColor, border);
        QmlFixture fixture;
        QQuickItem *field = fixture.load(
            QStringLiteral("AppTextField { width: 300; label: \"Key\"; errorText: \"%1\" }").arg(errorText));
        QVERIFY(field);
        if (focused)
            fixture.clickAt(fixture.find(sel::kit::fieldBox));
        QCOMPARE(fixture.find(sel::kit::fieldInput)->hasActiveFocus(), focused);
        const QColor actual =
            fixture.find(sel::kit::fieldBox)->property("border").value<QObject *>()->property("color").value<QColor>();
        QCOMPARE(actual.rgba(), border.rgba());
        QCOMPARE(fixture.find(QStringLiteral("fieldError"))->isVisible(), !errorText.isEmpty());
    }

    void textFieldObscureResetsOnChange()
    {
        QmlFixture fixture;
        QQuickItem *field = fixture.load(
            QStringLiteral("AppTextField { width: 300; obscure: true; text: \"secret\" }"));
        QVERIFY(field);
        QObject *input = fixture.find(sel::kit::fieldInput);
        QCOMPARE(input->property("echoMode").toInt(), 2); // TextInput.Password
        fixture.clickAt(fixture.find(sel::kit::fieldVisibilityToggle));
        QCOMPARE(field->property("obscured").toBool(), false);
        QCOMPARE(input->property("echoMode").toInt(), 0);
        // The caller changes `obscure`: the user's choice gives way to it.
        field->setProperty("obscure", false);
        QCOMPARE(field->property("obscured").toBool(), false);
        field->setProperty("obscure", true);
        QCOMPARE(field->property("obscured").toBool(), true);
        QCOMPARE(input->property("echoMode").toInt(), 2);
        QVERIFY(fixture.find(sel::kit::fieldVisibilityToggle)->isVisible());
    }

    // While its characters are hidden, the field tells assistive technology
    // nothing of what was typed (name, value, the text interface); once the
    // user shows them it may read them, and hidden again they are gone.
    void textFieldHidesItsTextFromScreenReaders()
    {
        QAccessible::setActive(true);
        QmlFixture fixture;
        QQuickItem *field = fixture.load(
            QStringLiteral("AppTextField { width: 300; hint: \"Enter key\"; obscure: true }"));
        QVERIFY(field);
        fixture.clickAt(fixture.find(sel::kit::fieldBox));
        const QString secret = QStringLiteral("k3y-S3cret");
        for (const QChar c : secret)
            QTest::keyClick(fixture.window(), c.toLatin1());
        QTRY_COMPARE(field->property("text").toString(), secret);

        QQuickItem *input = fixture.find(sel::kit::fieldInput);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(input);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::EditableText);
        const auto exposed = [&] {
            QStringList out;
            for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                           QAccessible::Help, QAccessible::Accelerator})
                out << node->text(kind);
            if (QAccessibleTextInterface *text = node->textInterface()) {
                out << text->text(0, text->characterCount()) << text->text(0, secret.size());
                int start = 0;
                int end = 0;
                out << text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
                out << text->textAtOffset(0, QAccessible::WordBoundary, &start, &end);
                out << text->textAfterOffset(0, QAccessible::CharBoundary, &start, &end);
            }
            return out.join(u'|');
        };
        const auto leaks = [&] { return exposed().contains(QStringLiteral("S3")); };

        QVERIFY2(!leaks(), qPrintable(exposed()));
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Enter key"));

        fixture.clickAt(fixture.find(sel::kit::fieldVisibilityToggle));
        QTRY_COMPARE(node->text(QAccessible::Value), secret);
        QVERIFY(node->textInterface());
        QCOMPARE(node->textInterface()->text(0, node->textInterface()->characterCount()), secret);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Enter key"));

        fixture.clickAt(fixture.find(sel::kit::fieldVisibilityToggle));
        QTRY_VERIFY2(!leaks(), qPrintable(exposed()));
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Enter key"));
    }

    // A screen reader hears a text only when it carries information: a
    // `heard` text as a static text with its content, a `heading` as a
    // heading; a plain text (decoration, a control's own label), an empty or
    // a hidden one is not in the tree. A heard text follows its content.
    void textsAreHeardOnlyWhenTheyInform()
    {
        QAccessible::setActive(true);
        QmlFixture fixture;
        QQuickItem *root = fixture.load(QStringLiteral(R"(
            Column {
                NorvaText { text: "00:00:00" }
                NorvaText { objectName: "status"; text: "Connected"; heard: true }
                NorvaText { text: "Settings"; heading: true }
                NorvaText { text: ""; heard: true }
                NorvaText { text: "Hidden"; heard: true; visible: false }
            })"));
        QVERIFY(root);
        // What the tree offers below the window: role and name of each
        // node a reader reaches.
        const auto offered = [&]() {
            QStringList out;
            QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(fixture.window())};
            while (!pending.isEmpty()) {
                QAccessibleInterface *node = pending.takeFirst();
                if (!node)
                    continue;
                for (int i = 0; i < node->childCount(); ++i)
                    pending.append(node->child(i));
                if (node->object() && node->object() != fixture.window() && !node->state().invisible)
                    out << QString::number(int(node->role()), 16) + QLatin1Char(' ') + node->text(QAccessible::Name);
            }
            out.sort();
            return out;
        };
        const auto entry = [](QAccessible::Role role, const char *name) {
            return QString::number(int(role), 16) + QLatin1Char(' ') + QLatin1String(name);
        };
        QStringList expected{entry(QAccessible::StaticText, "Connected"), entry(QAccessible::Heading, "Settings")};
        expected.sort();
        QCOMPARE(offered(), expected);

        fixture.find(QStringLiteral("status"))->setProperty("text", QStringLiteral("Disconnected"));
        expected = QStringList{entry(QAccessible::StaticText, "Disconnected"), entry(QAccessible::Heading, "Settings")};
        expected.sort();
        QCOMPARE(offered(), expected);
    }

    // New texts (a language switch) rebuild the segments; the new ones sit
    // in the bar, each on its own share of the width, and answer taps, as
    // the first ones did. Tried with as many, fewer and more segments.
    void segmentsFollowTheirTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("unchanged") << QStringList{QStringLiteral("Domains"), QStringLiteral("Apps")};
        QTest::newRow("same count") << QStringList{QStringLiteral("Домены"), QStringLiteral("Приложения")};
        QTest::newRow("one more") << QStringList{QStringLiteral("Sites"), QStringLiteral("Apps"),
                                                 QStringLiteral("Rule-sets")};
        QTest::newRow("one fewer") << QStringList{QStringLiteral("Only")};
    }

    void segmentsFollowTheirTexts()
    {
        QFETCH(QStringList, texts);
        QmlFixture fixture;
        QQuickItem *tabs = fixture.load(
            QStringLiteral("SegmentedTabs { width: 300; items: [\"Domains\", \"Apps\"]; property int chosen: -1;"
                           " onIndexChosen: (i) => chosen = i }"));
        QVERIFY(tabs);
        tabs->setProperty("items", texts);
        fixture.settle();

        QCOMPARE(tabs->property("count").toInt(), texts.size());
        const QRectF bar(0, 0, tabs->width(), tabs->height());
        const qreal share = (bar.width() - 2 * tabs->property("padding").toReal()) / texts.size();
        for (int i = 0; i < texts.size(); ++i) {
            QQuickItem *segment = fixture.find(QStringLiteral("segment%1").arg(i));
            QVERIFY2(segment, qPrintable(texts[i]));
            QCOMPARE(segment->property("text").toString(), texts[i]);
            QVERIFY(segment->isVisible());
            QVERIFY(segment->width() > share / 2);
            const QRectF inBar = segment->mapRectToItem(tabs, QRectF(0, 0, segment->width(), segment->height()));
            QVERIFY2(bar.contains(inBar), qPrintable(texts[i]));
            fixture.clickAt(segment);
            QCOMPARE(tabs->property("chosen").toInt(), i);
        }
        QCOMPARE(fixture.find(QStringLiteral("segment%1").arg(texts.size())), nullptr);

        // The selected segment (the first) is drawn: its white plate fills
        // most of its box.
        QQuickItem *selected = fixture.find(QStringLiteral("segment0"));
        const QRect box = selected->mapRectToScene(QRectF(0, 0, selected->width(), selected->height()))
                              .toRect()
                              .adjusted(4, 4, -4, -4);
        const QImage image = fixture.grab();
        int white = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                white += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        QVERIFY2(white > box.width() * box.height() / 2, qPrintable(QString::number(white)));
    }

    void searchFieldClearControl()
    {
        QmlFixture fixture;
        QQuickItem *field = fixture.load(QStringLiteral(
            "SearchField { width: 300; property var edits: []; onEdited: (t) => edits = edits.concat([t]) }"));
        QVERIFY(field);
        QQuickItem *clear = fixture.find(sel::kit::searchClear);
        QVERIFY(!clear->isVisible());
        fixture.clickAt(field);
        QTest::keyClick(fixture.window(), Qt::Key_A);
        QVERIFY(clear->isVisible());
        QTest::keyClick(fixture.window(), Qt::Key_Backspace);
        QVERIFY(!clear->isVisible());
        QTest::keyClick(fixture.window(), Qt::Key_V);
        QTest::keyClick(fixture.window(), Qt::Key_P);
        QVERIFY(clear->isVisible());
        fixture.clickAt(clear);
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!clear->isVisible());
        QCOMPARE(field->property("edits").toStringList(), (QStringList{"a", "", "v", "vp", ""}));
    }

    // --- Flags, blobs, signal icon ---------------------------------------------
    void countryFlag_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("upper-case code") << "DE"
                                         << "assets/flags/de.svg" << true;
        QTest::newRow("unknown code") << "zz"
                                      << "assets/flags/zz.svg" << false;
        QTest::newRow("path in the code") << "../icons/close"
                                          << "" << false;
    }

    void countryFlag()
    {
        QFETCH(QString, code);
        QFETCH(QString, source);
        QFETCH(bool, drawn);
        QmlFixture fixture;
        QVERIFY(fixture.load(QStringLiteral("CountryFlag { countryCode: \"%1\" }").arg(code)));
        QQuickItem *image = fixture.find(sel::kit::flagImage);
        QCOMPARE(image->property("source").toString(), source);
        QCOMPARE(image->property("ready").toBool(), drawn);
        QCOMPARE(fixture.find(QStringLiteral("flagPlaceholder"))->isVisible(), !drawn);
    }

    void flagWithUrlInTestRunKeepsPlaceholder()
    {
        qputenv("NORVA_TEST", "true");
        QmlFixture fixture;
        QVERIFY(fixture.load(
            QStringLiteral("CountryFlag { countryCode: \"de\"; imageUrl: \"https://flags.example/de.svg\" }")));
        flushEvents();
        fixture.settle();
        QVERIFY(!fixture.find(sel::kit::flagImage)->property("ready").toBool());
        QVERIFY(fixture.find(QStringLiteral("flagPlaceholder"))->isVisible());
    }

    void blobPattern()
    {
        QmlFixture fixture;
        QQuickItem *root = fixture.load(QStringLiteral(R"(
Item {
    BlobBackground { id: a; seedText: "Germany" }
    function describe(text, selected) {
        a.seedText = text; a.selected = selected
        let out = []
        for (let i = 0; i < 7; ++i) {
            const r = a.pattern[i]
            out.push(r.column + "," + r.row + "," + a.colourOf(r.colourIndex) + "," + (r.dim && !selected ? 0.66 : 1))
        }
        return out.join(";")
    }
    function seedOf(text, unused) { return a.seedOf(text) }
})"));
        QVERIFY(root);
        const QString germany = call(root, "describe", QStringLiteral("Germany"), false).toString();
        QCOMPARE(call(root, "describe", QStringLiteral("Germany"), false).toString(), germany);
        QVERIFY(call(root, "describe", QStringLiteral("Netherlands"), false).toString() != germany);
        // Selecting keeps the places and changes only colour 2 and the first
        // three squares' opacity.
        const QStringList plain = germany.split(QLatin1Char(';'));
        const QStringList chosen =
            call(root, "describe", QStringLiteral("Germany"), true).toString().split(QLatin1Char(';'));
        for (int i = 0; i < 7; ++i) {
            const QStringList p = plain[i].split(QLatin1Char(',')), c = chosen[i].split(QLatin1Char(','));
            QCOMPARE(c[0], p[0]);
            QCOMPARE(c[1], p[1]);
            QCOMPARE(c[3], QStringLiteral("1"));
            if (i < 3)
                QCOMPARE(p[3], QStringLiteral("0.66"));
            if (p[2] != c[2])
                QCOMPARE(p[2], QStringLiteral("#b276ff"));
        }
        QCOMPARE(call(root, "seedOf", QStringLiteral("")).toDouble(), 2166136261.0);
        QVERIFY(call(root, "seedOf", QStringLiteral("a")).toDouble() < 2147483648.0);
    }

    void signalLevelIcon_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("low") << "low" << 1 << QColor("#F95721");
        QTest::newRow("mid") << "mid" << 2 << QColor("#FFD964");
        QTest::newRow("high") << "high" << 3 << QColor("#6FCF97");
    }

    void signalLevelIcon()
    {
        QFETCH(QString, level);
        QFETCH(int, lit);
        QFETCH(QColor, colour);
        QmlFixture fixture;
        // The level is the C++ enum, named in QML.
        QVERIFY(fixture.load(
            QStringLiteral("SignalLevelIcon { size: 40; level: SignalLevel.NorvaSignalLevel.%1 }").arg(level)));
        for (int i = 0; i < 3; ++i) {
            const QColor bar = fixture.find(QStringLiteral("signalBar%1").arg(i))->property("color").value<QColor>();
            QCOMPARE(bar, i < lit ? colour : QColor("#817F85"));
        }
    }

    // --- Brand images ---------------------------------------------------------
    void trayIconHasTheUsualSizes()
    {
        QImageReader reader(QStringLiteral(":/assets/brand/tray_icon.ico"));
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        QSet<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            QVERIFY(!image.isNull());
            QCOMPARE(image.width(), image.height());
            sizes.insert(image.width());
            // The mark is drawn, and the tile's rounded corner stays clear.
            QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
            if (image.width() >= 32)
                QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }
        for (int wanted : {16, 24, 32, 48, 256})
            QVERIFY2(sizes.contains(wanted), qPrintable(QString::number(wanted)));
    }

    void orbsTwinkleOnlyWhileBusy()
    {
        QmlFixture fixture;
        QQuickItem *orbs = fixture.load(QStringLiteral("OrbsBackground { width: 430; height: 860; busy: false }"));
        QVERIFY(orbs);
        auto opacities = [&]() {
            QList<qreal> list;
            for (int i = 0; i < 8; ++i)
                list.append(fixture.find(QStringLiteral("orb%1").arg(i))->opacity());
            return list;
        };
        QCOMPARE(opacities(), QList<qreal>(8, 1.0));
        QVERIFY(!orbs->property("loopRunning").toBool());
        orbs->setProperty("busy", true);
        QTRY_COMPARE_WITH_TIMEOUT(orbs->property("strength").toReal(), 1.0, 1500);
        QVERIFY(orbs->property("loopRunning").toBool());
        QVERIFY(opacities() != QList<qreal>(8, 1.0));
        orbs->setProperty("busy", false);
        QTRY_VERIFY_WITH_TIMEOUT(!orbs->property("loopRunning").toBool(), 3000);
        QCOMPARE(opacities(), QList<qreal>(8, 1.0));
    }

    // --- QR codes ---------------------------------------------------------------
    void qrCodeDecodesBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("link") << QStringLiteral("https://t.me/norva_bot?start=tv-4f2a91c0");
        QTest::newRow("key") << QStringLiteral("nz-4f2a-91c0-77de");
        QTest::newRow("long") << QString(QStringLiteral("abcdefghij0123456789")).repeated(12);
    }

    void qrCodeDecodesBack()
    {
        QFETCH(QString, text);
        const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        QVERIFY2(!zbarimg.isEmpty(), "zbarimg (zbar-tools) is needed; scripts/setup.sh installs it");
        QmlFixture fixture;
        QQuickItem *view = fixture.load(
            QStringLiteral("QrCodeView { x: 20; y: 20; size: 320; text: \"%1\" }").arg(text));
        QVERIFY(view);
        QVERIFY(fixture.find(QStringLiteral("qrData:") + text));
        // The white box with its margin is what a camera would see.
        const QImage shot = fixture.grab().copy(QRect(QPoint(0, 0), QSize(380, 380)));
        QImage framed(440, 440, QImage::Format_RGB32);
        framed.fill(Qt::white);
        {
            QPainter painter(&framed);
            painter.drawImage(QPoint(30, 30), shot.copy(QRect(20, 20, 344, 344)));
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("qr.png"));
        QVERIFY(framed.save(file));
        QProcess zbar;
        zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        QVERIFY(zbar.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), text);
    }
};

NORVA_TEST_MAIN(UiKit)
#include "tst_ui_kit.moc"
