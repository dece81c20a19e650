// Journey: a switch of the language in Settings gives every screen and
// dialog the controls a fresh start in that language shows. The client is
// started in English and walked through once (so that every view has been
// built with English texts), the language is switched to Russian, and the
// walk is made again; a second client starts in Russian and makes the same
// walk. On each stop the controls on screen (visible and enabled, with the
// accessible role of a control) are compared by objectName, role, name and
// whether they are drawn at all. Both layouts: the desktop's (with its
// sign-in page) and the TV's.

#include "core/startup_providers.h"
#include "e2e/e2e_app.h"
#include "split_tunnel/app_list.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QMap>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace norva;
using namespace norva::test;
using namespace std::chrono_literals;
using fakes::DemoStack;

namespace {

// Decides what controlsShown() compares. An item with a role outside this list, such as plain
// text, is left out of both walks, so a control with a new role must be added here before a
// difference in it can fail the test.
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Whether `item` and its ancestors are visible and not transparent.
bool shownItem(const QQuickItem *item)
{
    // opacity() gives the item's own value, not the product with its parents'. A control inside a
    // page faded to 0 still reports 1 itself, so the whole chain of parents is checked.
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0)
            return false;
    }
    return true;
}

// Whether the window's picture shows anything inside `item`'s box (more
// than one colour there).
bool drawnIn(const QImage &image, const QQuickItem *item)
{
    // The box is used as pixel coordinates, rounded outwards: an item at x 10.5 with width 20
    // covers columns 10 to 30. Cutting it to the picture keeps pixel() in range, and an item
    // wholly outside comes out empty and so counts as not drawn.
    const QRect box =
        item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect().intersected(image.rect());
    if (box.isEmpty())
        return false;
    // The corner pixel is the reference, and one pixel that differs is enough. A box filled with a
    // single colour counts as blank, and whatever else is painted inside the box counts as drawn,
    // since just the picture is looked at.
    const QRgb first = image.pixel(box.topLeft());
    // bottom() and right() of a QRect are the last row and column inside it (top 10, height 20
    // gives bottom 29), hence <= in both loops.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// The controls on screen now, each as "objectName | role | name | drawn".
QStringList controlsShown(E2eApp &app)
{
    // Settling comes before the grab so that the picture and the items read after it show the same
    // state. An animation still running could make a control blank in one walk and drawn in the
    // other.
    app.settle();
    const QImage image = app.grab();
    QStringList out;
    const QList<QQuickItem *> items = E2eApp::itemsUnder(app.window()->contentItem());
    for (QQuickItem *item : items) {
        // A disabled control is dropped altogether, so one that is enabled in just one of the
        // walks shows up as a difference.
        if (!item->isEnabled() || !shownItem(item))
            continue;
        // Null for an item without an accessible interface, so it has to be tested before the role
        // is read.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        if (!node || !isControlRole(node->role()))
            continue;
        // The role is written as its enum number (a button is 43). Name and drawn state go into
        // one arg() call, which fills both places in a single pass, so a percent sign in a
        // translated name can't be taken for a placeholder.
        out.append(QStringLiteral("%1 | %2 | %3 | %4")
                       .arg(item->objectName())
                       .arg(int(node->role()))
                       .arg(node->text(QAccessible::Name),
                            drawnIn(image, item) ? QStringLiteral("drawn") : QStringLiteral("blank")));
    }
    // differences() looks lines up by content, so the order doesn't affect the result; sorting
    // keeps its report independent of the order of the item tree.
    out.sort();
    return out;
}

// One place of the walk: how to get there from the page before it, and
// back (none: the next stop starts where this one ends).
struct Stop {
    // Also the key in Walk, so it must be unique within a list: a second stop of the same name
    // would replace the controls of the first.
    QString name;
    // Returns false when the place can't be reached, which ends the walk.
    std::function<bool(E2eApp &)> enter;
    // An empty function is allowed and is skipped by walk().
    std::function<bool(E2eApp &)> leave;
};

// Opens a page from its navigation entry. The steps are chained with &&, so the first that fails
// ends the chain. The entry must be still before the click, and `ready` is awaited after the
// location because a changed location doesn't show that the page's content is in place.
bool tab(E2eApp &app, const QString &entry, const QString &location, const QString &ready)
{
    return app.waitStill(entry) && app.click(entry) && app.waitForLocation(location) && app.waitStill(ready);
}

// Like tab(), but without a location to wait for: the dialog counts as open once `ready`, an item
// inside it, is still.
bool openDialog(E2eApp &app, const QString &control, const QString &ready)
{
    return app.waitStill(control) && app.click(control) && app.waitStill(ready);
}

// Escape closes the dialog on top.
std::function<bool(E2eApp &)> escapeFrom(const QString &shown)
{
    // `shown` is captured by value because the returned function is kept in a Stop and runs long
    // after this call has ended.
    return [shown](E2eApp &app) {
        app.key(Qt::Key_Escape);
        // Waiting for the dialog to go matters where two in a row share an item name: the DNS and
        // language dialogs are both recognised by optionList, so the second could pass for open
        // while the first was still closing.
        return app.waitHidden(shown, 5s);
    };
}

// The order is a path: the add-domain dialog needs the domains segment open before it, and the
// dialogs at the end need the settings page. Sign-out is opened but left by Escape, so the client
// stays signed in and can be walked again.
QList<Stop> desktopStops()
{
    const auto none = std::function<bool(E2eApp &)>();
    return {
        {QStringLiteral("home"),
         [](E2eApp &app) {
             return tab(app, QStringLiteral("navItem0"), QStringLiteral("/home"), sel::home::connectionToggle);
         },
         none},
        {QStringLiteral("locations"),
         [](E2eApp &app) {
             return tab(app, QStringLiteral("navItem1"), QStringLiteral("/locations"),
                        QStringLiteral("locationGroup7"));
         },
         none},
        {QStringLiteral("routing, domains"),
         [](E2eApp &app) {
             // The segment is clicked, not assumed, because an earlier walk of the same client
             // left this page on the apps segment.
             return tab(app, QStringLiteral("navItem2"), QStringLiteral("/split-tunnel"), QStringLiteral("segment0"))
                    && app.click(QStringLiteral("segment0")) && app.waitStill(sel::splitTunnel::addDomainButton);
         },
         none},
        {QStringLiteral("add-domain dialog"),
         [](E2eApp &app) {
             return openDialog(app, sel::splitTunnel::addDomainButton, sel::splitTunnel::addDomainField);
         },
         escapeFrom(sel::splitTunnel::addDomainField)},
        {QStringLiteral("routing, apps"),
         [](E2eApp &app) {
             return app.waitStill(QStringLiteral("segment1")) && app.click(QStringLiteral("segment1"))
                    && app.waitStill(sel::splitTunnel::addAppsButton);
         },
         none},
        {QStringLiteral("app picker"),
         [](E2eApp &app) {
             // The picker has a location of its own, unlike the dialogs. The awaited row comes
             // from the program list set in optionsFor().
             return app.click(sel::splitTunnel::addAppsButton) && app.waitForLocation(QStringLiteral("/app-picker"))
                    && app.waitStill(QStringLiteral("pickerApp_discord.exe"));
         },
         [](E2eApp &app) {
             return app.click(sel::splitTunnel::appPickerBack) && app.waitForLocation(QStringLiteral("/split-tunnel"));
         }},
        {QStringLiteral("settings"),
         [](E2eApp &app) {
             return tab(app, QStringLiteral("navItem3"), QStringLiteral("/settings"), sel::settings::dnsServerRow);
         },
         none},
        {QStringLiteral("DNS dialog"),
         [](E2eApp &app) { return openDialog(app, sel::settings::dnsServerRow, sel::settings::optionList); },
         escapeFrom(sel::settings::optionList)},
        {QStringLiteral("language dialog"),
         [](E2eApp &app) { return openDialog(app, sel::settings::languageRow, sel::settings::optionList); },
         escapeFrom(sel::settings::optionList)},
        {QStringLiteral("support dialog"),
         [](E2eApp &app) {
             return openDialog(app, sel::settings::settingsSupportIcon, sel::settings::supportDialogBody);
         },
         escapeFrom(sel::settings::supportDialogBody)},
        {QStringLiteral("sign-out dialog"),
         [](E2eApp &app) { return openDialog(app, sel::shared::signOutButton, sel::settings::signOutConfirmation); },
         escapeFrom(sel::settings::signOutConfirmation)},
    };
}

// The TV counterpart of desktopStops(), with the same dependence on order. It waits for items
// alone, never for a location, and panels are left by Escape once the named panel is hidden.
QList<Stop> tvStops()
{
    const auto none = std::function<bool(E2eApp &)>();
    // Builds an enter function for a sidebar entry or a row alike: both are a click followed by a
    // wait for `ready`. The strings are copied into the result, which outlives the call.
    const auto page = [](const QString &entry, const QString &ready) {
        return [entry, ready](E2eApp &app) { return app.waitStill(entry) && app.click(entry) && app.waitStill(ready); };
    };
    return {
        {QStringLiteral("home"), page("tvSidebarNav0", "tvHomeScreen"), none},
        {QStringLiteral("locations"), page("tvSidebarNav1", "tvLocationsList"), none},
        {QStringLiteral("routing"), page("tvSidebarNav2", sel::splitTunnel::tvRoutingSwitchRow), none},
        {QStringLiteral("add-domain panel"),
         page(sel::splitTunnel::tvRoutingAddDomainButton, sel::splitTunnel::tvAddDomainField),
         escapeFrom(QStringLiteral("tvAddDomainPanel"))},
        {QStringLiteral("app picker"), page(sel::splitTunnel::tvRoutingAddAppButton, "tvAppPickerRow0"),
         escapeFrom(sel::splitTunnel::tvAppPicker)},
        {QStringLiteral("settings"), page("tvSidebarNav3", sel::settings::tvLanguageRow), none},
        {QStringLiteral("DNS choice"), page(sel::settings::tvDnsRow, "tvDnsChoice"),
         escapeFrom(QStringLiteral("tvDnsChoice"))},
        {QStringLiteral("language choice"), page(sel::settings::tvLanguageRow, "tvLanguageChoice"),
         escapeFrom(QStringLiteral("tvLanguageChoice"))},
        {QStringLiteral("logs panel"), page(sel::settings::tvLogsRow, "tvLogPanel"),
         escapeFrom(QStringLiteral("tvLogPanel"))},
        {QStringLiteral("log-out question"), page(sel::kit::tvSidebarLogout, sel::shell::logoutPanel),
         escapeFrom(sel::shell::logoutPanel)},
    };
}

using Walk = QMap<QString, QStringList>;

// Walks `stops` in order; with `seen`, records the controls of each.
bool walk(E2eApp &app, const QList<Stop> &stops, Walk *seen)
{
    // Stops at the first failure, since later stops start from where this one should have ended.
    for (const Stop &stop : stops) {
        if (!stop.enter(app)) {
            qWarning().noquote() << "cannot reach" << stop.name << "; shown:" << app.visibleTexts();
            return false;
        }
        // Recorded between enter and leave, while the dialog is still open. With a null `seen` the
        // stops are still entered and left, which is enough to build their views.
        if (seen)
            seen->insert(stop.name, controlsShown(app));
        if (stop.leave && !stop.leave(app)) {
            qWarning().noquote() << "cannot leave" << stop.name;
            return false;
        }
    }
    return true;
}

// Picks the option showing `label` in the open choice (options named
// `prefix` and their index), which then closes.
bool chooseOption(E2eApp &app, const QString &prefix, const QString &label, const QString &list)
{
    // Tries indexes 0 to 19 and passes over those without an item. The label may be the option's
    // own text or that of an item inside it, so both are tried.
    for (int i = 0; i < 20; ++i) {
        QQuickItem *option = app.find(prefix + QString::number(i));
        if (option && option->property("text").toString() == label)
            return app.waitStill(option) && app.click(option) && app.waitHidden(list);
        if (option) {
            for (QQuickItem *child : E2eApp::itemsUnder(option)) {
                if (child->property("text").toString() == label)
                    return app.waitStill(option) && app.click(option) && app.waitHidden(list);
            }
        }
    }
    qWarning().noquote() << "no option" << label << "among" << app.visibleTexts();
    return false;
}

// Shared by both clients so that their content is the same and a difference can come just from the
// language. The caller adds the language override where it is wanted.
E2eApp::Options optionsFor(bool signedIn, bool tv)
{
    E2eApp::Options options = signedIn ? E2eApp::signedIn() : E2eApp::Options();
    if (tv)
        options.extra.push_back(tvLayoutProvider.overrideWithValue(true));
    options.settings["split_tunnel"] =
        R"({"enabled":true,"mode":"bypassVpn","domains":["example.org"],"apps":[],"ruleSets":[]})";
    // The same programs in both runs, whatever else runs on this machine.
    QList<SplitApp> programs;
    // The package id is the name in lower case plus ".exe": "Discord" gives "discord.exe", which
    // the desktop's picker stop waits for as pickerApp_discord.exe.
    for (const char *name : {"Discord", "Firefox", "Telegram"})
        programs.append(
            SplitApp{QString::fromLatin1(name), QString::fromLatin1(name).toLower() + ".exe", std::nullopt});
    options.extra.push_back(installedAppsProvider.overrideWithValue(programs));
    return options;
}

// The differences between two walks, one line each.
QStringList differences(const Walk &fresh, const Walk &switched)
{
    // Compares both ways, so a button whose name stayed English gives two lines: the Russian one
    // only after a fresh start, the English one only after the switch. Lines are matched by
    // presence, not by how often they occur.
    QStringList out;
    // Goes through the stops of `fresh`, so the caller checks first that both walks have the same
    // keys.
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        const QStringList other = switched.value(it.key());
        for (const QString &control : it.value())
            if (!other.contains(control))
                out.append(QStringLiteral("%1: only after a fresh start: %2").arg(it.key(), control));
        for (const QString &control : other)
            if (!it.value().contains(control))
                out.append(QStringLiteral("%1: only after the switch: %2").arg(it.key(), control));
    }
    return out;
}

} // namespace

class TestE2eLanguageSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard paths to Qt's test locations, away from the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        // Accessibility is normally switched on by an assistive tool. Here it is done by hand
        // before a client is built, because controlsShown() reads roles and names through it.
        QAccessible::setActive(true);
    }

    void switchedLanguageShowsWhatAFreshStartShows_data()
    {
        QTest::addColumn<bool>("tv");
        QTest::newRow("desktop") << false;
        QTest::newRow("TV") << true;
    }

    void switchedLanguageShowsWhatAFreshStartShows()
    {
        QFETCH(bool, tv);
        const QList<Stop> stops = tv ? tvStops() : desktopStops();
        // Declared outside the block so that the record outlives the client and its stack, which
        // are gone before the second pair starts.
        Walk fresh;
        {
            DemoStack stack;
            stack.start();
            // The first argument is signedIn: the TV client starts signed in, while the desktop's
            // starts signed out so that its sign-in page can be recorded.
            E2eApp::Options options = optionsFor(tv, tv);
            options.settings["locale_override"] = "ru";
            E2eApp app(stack, options);
            QVERIFY(app.start());
            if (!tv) {
                // The desktop's sign-in page, then in with the demo key.
                QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
                QVERIFY(app.waitStill(sel::signIn::accessKeyField));
                fresh.insert(QStringLiteral("sign-in"), controlsShown(app));
                QVERIFY(app.signInWithAccessKey(QString::fromLatin1(DemoStack::kDemoAccessKey)));
            }
            QVERIFY(app.waitForLocation(QStringLiteral("/home")));
            QVERIFY(walk(app, stops, &fresh));
        }

        Walk switched;
        {
            DemoStack stack;
            stack.start();
            // Signed in for both layouts and without a language override. The desktop's sign-in
            // page is reached at the end, by signing out.
            E2eApp app(stack, optionsFor(true, tv));
            QVERIFY(app.start());
            QVERIFY(app.waitForLocation(QStringLiteral("/home")));
            // Builds the views before the switch and records nothing. It ends on the settings
            // page, where the language row is at hand for the next step.
            QVERIFY(walk(app, stops, nullptr));
            if (tv) {
                QVERIFY(openDialog(app, sel::settings::tvLanguageRow, QStringLiteral("tvLanguageChoice")));
                QVERIFY(chooseOption(app, QStringLiteral("tvChoice"), QStringLiteral("Русский"),
                                     QStringLiteral("tvLanguageChoice")));
            } else {
                QVERIFY(openDialog(app, sel::settings::languageRow, sel::settings::optionList));
                QVERIFY(
                    chooseOption(app, QStringLiteral("option"), QStringLiteral("Русский"), sel::settings::optionList));
            }
            // The same stops again, now recorded. The walk starts from settings, which works
            // because its first stop goes home through the navigation entry.
            QVERIFY(walk(app, stops, &switched));
            if (!tv) {
                // Signed out: the sign-in page in the new language.
                QVERIFY(openDialog(app, sel::shared::signOutButton, sel::settings::signOutConfirmation));
                QVERIFY(app.waitStill(sel::kit::iconDialogPrimary));
                QVERIFY(app.click(sel::kit::iconDialogPrimary));
                QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
                QVERIFY(app.waitStill(sel::signIn::accessKeyField));
                // Recorded last because signing out ends the session that the other stops need.
                switched.insert(QStringLiteral("sign-in"), controlsShown(app));
            }
        }

        // QMap keeps its keys sorted, so it doesn't matter that "sign-in" was inserted first in
        // one walk and last in the other.
        QCOMPARE(switched.keys(), fresh.keys());
        // Two empty lists would compare as equal, so a stop where no control was found must fail
        // here.
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
            QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        const QStringList diff = differences(fresh, switched);
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join(u'\n')));
    }
};

NORVA_TEST_MAIN(TestE2eLanguageSwitch)
#include "tst_e2e_language_switch.moc"
