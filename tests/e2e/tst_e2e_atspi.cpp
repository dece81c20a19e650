// What a screen reader receives: the real client on an X server of its own,
// its accessible tree read through the accessibility bus (at-spi) by a
// separate process (atspi_tree.py), as an assistive technology reads it,
// not through Qt's interface inside the process. Run by atspi_session.sh,
// which starts the X server and the buses, or skips the test with its reason
// where they cannot be started.
//
// Every case stands alone: it runs in a process of its own (atspi_session.sh
// --each-case), its reader listening before its client starts, as for
// anyone who uses a screen reader.
//
// Names come from the text tables, in the language the client speaks; a
// dialog carries its title; what a modal sheet covers is not offered while
// the sheet is up; the texts that carry information are heard, headings as
// headings, and the power button says the state.

#include "core/client_environment.h"
#include "core/l10n/l10n.h"
#include "core/startup_providers.h"
#include "e2e/atspi_reader.h"
#include "e2e/e2e_app.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using namespace norva;
using namespace norva::test;
using namespace norva::test::atspi;
using fakes::DemoStack;

namespace {

// at-spi's names of the roles of a text and of a heading.
const QString kText = QStringLiteral("label");
const QString kHeading = QStringLiteral("heading");

// The names in `names` that a node outside the node `sheet` carries: what a
// reader can still reach (and focus or press) under the sheet.
QStringList reachableOutside(const Tree &tree, const QStringList &names, int sheet)
{
    QStringList out;
    for (int i = 0; i < tree.size(); ++i)
        if (names.contains(tree[i].name) && i != sheet && !inside(tree, i, sheet))
            out.append(tree[i].name);
    return out;
}

// Whether a showing text reads as `pattern` in full.
bool textMatches(const Tree &tree, const QRegularExpression &pattern)
{
    for (const Node &node : tree)
        if (node.role == kText && showing(node) && pattern.match(node.name).hasMatch())
            return true;
    return false;
}

// A client on the demo stack, its reader listening before it starts (the
// reader is made first), as for someone who uses a screen reader.
struct ReaderSession {
    explicit ReaderSession(E2eApp::Options options)
    {
        stack.start();
        app.emplace(stack, std::move(options));
    }
    ScreenReader reader;
    DemoStack stack;
    std::optional<E2eApp> app;
};

// Starts the signed-in client and opens the page of the navigation entry
// `tab` (its route `path`).
[[nodiscard]] bool startOnPage(E2eApp &app, const QString &tab, const QString &path)
{
    return app.start() && app.waitForLocation(QStringLiteral("/home")) && app.click(tab) && app.waitForLocation(path);
}

E2eApp::Options inLanguage(const QString &locale, E2eApp::Options options = E2eApp::Options())
{
    options.locale = locale;
    return options;
}

} // namespace

class TestE2eAtspi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The sign-in page: the concealed access-key field is named, and the
    // privacy link is one link.
    void signInPage()
    {
        ReaderSession session{E2eApp::Options()};
        ScreenReader &reader = session.reader;
        E2eApp &app = *session.app;
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        Tree tree;
        QVERIFY2(reader.waitFor(
                     [](const Tree &t) {
                         return !named(t, QStringLiteral("push button"), QStringLiteral("Continue")).isEmpty();
                     },
                     &tree),
                 qPrintable(describe(tree)));

        // Hidden characters: a password text, named by its hint.
        QVERIFY2(named(tree, QStringLiteral("password text"), en.enterAccessKey()).size() == 1,
                 qPrintable(describe(tree)));
        // Shown: a plain text with the same name.
        QVERIFY(app.click(sel::kit::fieldVisibilityToggle));
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) { return named(t, QStringLiteral("text"), en.enterAccessKey()).size() == 1; },
                     &tree),
                 qPrintable(describe(tree)));

        // "Privacy Policy" is one link, not a link inside a link.
        for (int i = 0; i < tree.size(); ++i) {
            if (tree[i].role != QLatin1String("link"))
                continue;
            for (int at = tree[i].parent; at >= 0; at = tree[at].parent)
                QVERIFY2(tree[at].role != QLatin1String("link"), qPrintable(describe(tree)));
        }
        QVERIFY2(!named(tree, QStringLiteral("link"), en.privacyPolicy()).isEmpty(), qPrintable(describe(tree)));

        // The page's title is a heading; the explanation below it is heard.
        QVERIFY2(shownNamed(tree, kHeading, en.yourAccessKey()).size() == 1, qPrintable(describe(tree)));
        QVERIFY2(shownNamed(tree, kText, en.accessKeyHint()).size() == 1, qPrintable(describe(tree)));
    }

    // In Russian: the window's buttons and the sign-out sheet speak
    // Russian; the sheet is one dialog named by its title, and the Settings
    // page it covers is not offered while it is up.
    void russianSettingsAndSignOutSheet()
    {
        ReaderSession session(inLanguage(QStringLiteral("ru_RU"), E2eApp::signedIn()));
        ScreenReader &reader = session.reader;
        E2eApp &app = *session.app;
        QVERIFY(startOnPage(app, QStringLiteral("navItem3"), QStringLiteral("/settings")));
        QVERIFY(app.waitStill(sel::shared::signOutButton));
        const AppL10n &ru = appL10nTable(L10nLanguage::ru);
        const QString signOut = app.find(sel::shared::signOutButton)->property("label").toString();
        QVERIFY(!signOut.isEmpty());

        Tree tree;
        const auto windowButtons = [&](const Tree &t) {
            return named(t, QStringLiteral("push button"), ru.minimizeWindow()).size() == 1
                   && named(t, QStringLiteral("push button"), ru.closeWindow()).size() == 1;
        };
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         return windowButtons(t) && !named(t, QStringLiteral("push button"), signOut).isEmpty();
                     },
                     &tree),
                 qPrintable(describe(tree)));

        QVERIFY(app.click(sel::shared::signOutButton));
        QVERIFY(app.waitStill(sel::kit::iconDialogPrimary));
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) { return !named(t, QStringLiteral("dialog"), ru.signOutQuestion()).isEmpty(); },
                     &tree),
                 qPrintable(describe(tree)));
        // No dialog without a name, the sheet's buttons inside the named one.
        QVERIFY2(named(tree, QStringLiteral("dialog"), QString()).isEmpty(), qPrintable(describe(tree)));
        const int sheet = named(tree, QStringLiteral("dialog"), ru.signOutQuestion()).constFirst();
        const QList<int> yes = named(tree, QStringLiteral("push button"), ru.yesSignOut());
        QVERIFY2(yes.size() == 1 && inside(tree, yes.constFirst(), sheet), qPrintable(describe(tree)));
        // The window's buttons still work above the sheet, named as before.
        QVERIFY2(windowButtons(tree), qPrintable(describe(tree)));
        // The Settings page below is not offered (its sign-out button, the
        // navigation bar).
        for (const QString &covered : {signOut, ru.settings(), ru.home()}) {
            for (int i = 0; i < tree.size(); ++i) {
                if (tree[i].name == covered)
                    QVERIFY2(!showing(tree[i]),
                             qPrintable(covered + QLatin1String(" is offered under the sheet:\n") + describe(tree)));
            }
        }

        // Closed, the page is back.
        QVERIFY(app.click(sel::kit::iconDialogTertiary));
        QVERIFY(app.waitHidden(sel::settings::signOutConfirmation));
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         const QList<int> button = named(t, QStringLiteral("push button"), signOut);
                         return button.size() == 1 && showing(t[button.constFirst()]);
                     },
                     &tree),
                 qPrintable(describe(tree)));
    }

    // The add-domain sheet covers the Routing page and the navigation bar:
    // a reader cannot reach them while it is up, in English and in Russian.
    void addDomainSheetCoversThePage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << QStringLiteral("en_US");
        QTest::newRow("ru") << QStringLiteral("ru_RU");
    }

    void addDomainSheetCoversThePage()
    {
        QFETCH(QString, locale);
        ReaderSession session(inLanguage(locale, E2eApp::signedIn()));
        ScreenReader &reader = session.reader;
        E2eApp &app = *session.app;
        QVERIFY(startOnPage(app, QStringLiteral("navItem2"), QStringLiteral("/split-tunnel")));
        QVERIFY(app.waitStill(sel::splitTunnel::addDomainButton));
        const AppL10n &l10n = appL10nTable(locale.startsWith(QLatin1String("ru")) ? L10nLanguage::ru
                                                                                  : L10nLanguage::en);
        const QString add = app.find(sel::splitTunnel::addDomainButton)->property("label").toString();
        QVERIFY(!add.isEmpty());
        const QStringList covered = {add, l10n.home(), l10n.settings(), l10n.routingTab()};

        Tree tree;
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         return !shownNamed(t, QStringLiteral("push button"), add).isEmpty()
                                && !shownNamed(t, QStringLiteral("page tab"), l10n.routingTab()).isEmpty();
                     },
                     &tree),
                 qPrintable(describe(tree)));

        QVERIFY(app.click(sel::splitTunnel::addDomainButton));
        QVERIFY(app.waitStill(sel::splitTunnel::addDomainField));
        QVERIFY2(
            reader.waitFor(
                [&](const Tree &t) { return !named(t, QStringLiteral("dialog"), l10n.addDomain()).isEmpty(); }, &tree),
            qPrintable(describe(tree)));
        const int sheet = named(tree, QStringLiteral("dialog"), l10n.addDomain()).constFirst();
        const QStringList reachable = reachableOutside(tree, covered, sheet);
        QVERIFY2(reachable.isEmpty(), qPrintable(reachable.join(QLatin1String(", "))
                                                 + QLatin1String(" reachable under the sheet:\n") + describe(tree)));
    }

    // Home: the status, the uptime and the exit address are heard, the
    // placeholders that hold their places are not; the power button says
    // the state beside what a press does, and its change is heard.
    void homeStatusIsHeard()
    {
        ReaderSession session(E2eApp::signedIn());
        ScreenReader &reader = session.reader;
        E2eApp &app = *session.app;
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.waitStill(sel::home::connectionToggle));
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        const QRegularExpression uptime(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        const auto power = [&](const Tree &t, const QString &name, const QString &state) {
            for (const int at : shownNamed(t, QStringLiteral("push button"), name))
                if (t[at].description == state)
                    return true;
            return false;
        };

        Tree tree;
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         return shownNamed(t, kText, en.disconnected()).size() == 1
                                && power(t, en.zorudirAction(), en.disconnected());
                     },
                     &tree),
                 qPrintable(describe(tree)));
        QVERIFY2(!textMatches(tree, uptime), qPrintable(describe(tree)));
        QVERIFY2(shownNamed(tree, kText, QStringLiteral("0.0.0.0")).isEmpty(), qPrintable(describe(tree)));

        reader.events();
        QVERIFY(app.click(sel::home::connectionToggle));
        QVERIFY(app.waitText(sel::home::statusLabel, en.connected()));
        QVERIFY(app.waitShown(sel::home::exitIpText));
        const QString exitIp = app.text(sel::home::exitIpText);
        QVERIFY(!exitIp.isEmpty());
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         return shownNamed(t, kText, en.connected()).size() == 1 && textMatches(t, uptime)
                                && shownNamed(t, kText, exitIp).size() == 1
                                && power(t, en.disconnectAction(), en.connected());
                     },
                     &tree),
                 qPrintable(describe(tree)));
        QVERIFY2(shownNamed(tree, kText, en.disconnected()).isEmpty(), qPrintable(describe(tree)));

        // The focused button's description changed to the new state: what a
        // reader speaks without an announcement.
        QList<Heard> heard;
        QVERIFY2(reader.waitForEvent(
                     [&](const Heard &event) {
                         return event.type == QLatin1String("object:property-change:accessible-description")
                                && event.role == QLatin1String("push button") && event.description == en.connected();
                     },
                     &heard),
                 qPrintable(describe(heard)));
    }

    // Settings: the page's title and its sections' titles are headings; the
    // access key, the time left and the versions are heard.
    void settingsTextsAreHeard()
    {
        ReaderSession session(E2eApp::signedIn());
        ScreenReader &reader = session.reader;
        E2eApp &app = *session.app;
        QVERIFY(startOnPage(app, QStringLiteral("navItem3"), QStringLiteral("/settings")));
        QVERIFY(app.waitStill(sel::shared::signOutButton));
        QVERIFY(QTest::qWaitFor([&]() { return !app.text(QStringLiteral("accessKeyCardText")).isEmpty(); }, 30000));
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        const QStringList heard = {
            app.text(QStringLiteral("accessKeyCardTitle")),
            app.text(QStringLiteral("accessKeyCardText")),
            app.text(QStringLiteral("appVersionLine")),
        };
        const QStringList headings = {en.settings(), en.generalSettings(), en.about(), en.logManagement()};
        Tree tree;
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         for (const QString &text : heard)
                             if (text.isEmpty() || shownNamed(t, kText, text).size() != 1)
                                 return false;
                         for (const QString &heading : headings)
                             if (shownNamed(t, kHeading, heading).size() != 1)
                                 return false;
                         return true;
                     },
                     &tree),
                 qPrintable(describe(tree)));
    }

    // Home, on the desktop and the TV: every control offered has a name; the
    // power button says what a press does, the location card the selection.
    void homeControlsAreNamed_data()
    {
        QTest::addColumn<bool>("tv");
        QTest::newRow("desktop") << false;
        QTest::newRow("TV") << true;
    }

    void homeControlsAreNamed()
    {
        QFETCH(bool, tv);
        E2eApp::Options options = E2eApp::signedIn();
        if (tv) {
            ClientEnvironment environment;
            environment.isTv = true;
            options.extra.push_back(clientEnvironmentProvider.overrideWithValue(environment));
        }
        ReaderSession session(options);
        ScreenReader &reader = session.reader;
        E2eApp &app = *session.app;
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        const QString toggle = tv ? sel::home::tvConnectionToggle : sel::home::connectionToggle;
        QVERIFY(app.waitStill(toggle));
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        Tree tree;
        QVERIFY2(
            reader.waitFor(
                [&](const Tree &t) { return !named(t, QStringLiteral("push button"), en.zorudirAction()).isEmpty(); },
                &tree),
            qPrintable(describe(tree)));

        const auto allNamed = [&](const Tree &t) {
            static const QStringList acting = {
                QStringLiteral("push button"),  QStringLiteral("toggle button"), QStringLiteral("check box"),
                QStringLiteral("radio button"), QStringLiteral("page tab"),      QStringLiteral("link"),
                QStringLiteral("text"),         QStringLiteral("password text"), QStringLiteral("combo box"),
            };
            for (const Node &node : t)
                if (showing(node) && acting.contains(node.role) && node.name.trimmed().isEmpty())
                    return false;
            return true;
        };
        QVERIFY2(allNamed(tree), qPrintable(QLatin1String("an unnamed control:\n") + describe(tree)));
        const auto locationNamed = [&](const Tree &t) {
            if (tv)
                return true;
            const QString location = app.find(sel::home::locationName)->property("text").toString();
            for (const Node &node : t)
                if (node.role == QLatin1String("push button") && !location.isEmpty() && node.name.startsWith(location))
                    return true;
            return false;
        };
        QVERIFY2(locationNamed(tree), qPrintable(QLatin1String("the location is not named:\n") + describe(tree)));

        // Connected: the button says it disconnects.
        QVERIFY(app.click(toggle));
        QVERIFY(app.waitText(sel::home::statusLabel, QStringLiteral("Connected")));
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         return !named(t, QStringLiteral("push button"), en.disconnectAction()).isEmpty();
                     },
                     &tree),
                 qPrintable(describe(tree)));
        QVERIFY2(allNamed(tree) && locationNamed(tree), qPrintable(describe(tree)));
    }

    // The TV layout's navigation rail is named from the text tables; the
    // home page's status is heard.
    void tvSidebar()
    {
        E2eApp::Options options = inLanguage(QStringLiteral("ru_RU"), E2eApp::signedIn());
        ClientEnvironment tv;
        tv.isTv = true;
        options.extra.push_back(clientEnvironmentProvider.overrideWithValue(tv));
        ReaderSession session(options);
        ScreenReader &reader = session.reader;
        E2eApp &app = *session.app;
        QVERIFY(app.start());
        QVERIFY(app.waitShown(sel::kit::tvSidebar));
        const AppL10n &ru = appL10nTable(L10nLanguage::ru);
        Tree tree;
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         return !named(t, QStringLiteral("page tab list"), ru.mainNavigation()).isEmpty();
                     },
                     &tree),
                 qPrintable(describe(tree)));

        // The TV home's status is heard, and its power button says it too.
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         for (const int at : shownNamed(t, QStringLiteral("push button"), ru.zorudirAction()))
                             if (t[at].description == ru.disconnected())
                                 return shownNamed(t, kText, ru.disconnected()).size() == 1;
                         return false;
                     },
                     &tree),
                 qPrintable(describe(tree)));
    }
};

NORVA_TEST_MAIN(TestE2eAtspi)
#include "tst_e2e_atspi.moc"
