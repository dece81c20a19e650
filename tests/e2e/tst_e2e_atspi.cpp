// What a screen reader receives: the real client on an X server of its own,
// its accessible tree read through the accessibility bus (at-spi) by a
// separate process (atspi_tree.py), as an assistive technology reads it,
// not through Qt's interface inside the process. Run by atspi_session.sh,
// which starts the X server and the buses, or skips the test with its reason
// where they cannot be started.
//
// Names come from the text tables, in the language the client speaks; a
// dialog carries its title; what a modal sheet covers is not offered while
// the sheet is up.

#include "core/client_environment.h"
#include "core/l10n/l10n.h"
#include "core/startup_providers.h"
#include "e2e/e2e_app.h"
#include "support/selectors.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace norva;
using namespace norva::test;
using fakes::DemoStack;

namespace {

// One node of the tree as the accessibility bus gives it.
struct Node {
    int depth = 0;
    QString role;
    QString name;
    QStringList states;
    int parent = -1; // index in the tree, -1 for the application
};

using Tree = QList<Node>;

bool showing(const Node &node)
{
    return node.states.contains(QLatin1String("showing"));
}

QString describe(const Tree &tree)
{
    QString out;
    for (const Node &node : tree)
        out += QString(node.depth * 2, QLatin1Char(' ')) + node.role + QLatin1String(" \"") + node.name
               + QLatin1String("\" [") + node.states.join(QLatin1Char(',')) + QLatin1String("]\n");
    return out;
}

// The nodes with `role` whose name is `name`.
QList<int> named(const Tree &tree, const QString &role, const QString &name)
{
    QList<int> out;
    for (int i = 0; i < tree.size(); ++i)
        if (tree[i].role == role && tree[i].name == name)
            out.append(i);
    return out;
}

bool inside(const Tree &tree, int node, int ancestor)
{
    for (int at = tree[node].parent; at >= 0; at = tree[at].parent)
        if (at == ancestor)
            return true;
    return false;
}

// A screen reader's view of this process, read on demand.
class ScreenReader {
public:
    ScreenReader()
    {
        const QString script = QDir(QStringLiteral(NORVA_E2E_SOURCE_DIR)).filePath(QStringLiteral("atspi_tree.py"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {script, QString::number(QCoreApplication::applicationPid())});
    }
    ~ScreenReader()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    // The tree now. The reader asks this process, so the event loop runs
    // while it reads.
    Tree read()
    {
        m_buffer.clear();
        m_process.write("dump\n");
        const bool done = QTest::qWaitFor(
            [this]() {
                m_buffer += m_process.readAllStandardOutput();
                return m_buffer.startsWith("end\n") || m_buffer.contains("\nend\n");
            },
            30000);
        Tree tree;
        if (!done)
            return tree;
        QList<int> stack; // the latest node of each depth
        for (const QByteArray &line : m_buffer.split('\n')) {
            if (line == "end")
                break;
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 4)
                continue;
            Node node;
            node.depth = fields[0].toInt();
            node.role = QString::fromUtf8(fields[1]);
            node.name = QString::fromUtf8(fields[2]);
            node.states = QString::fromUtf8(fields[3]).split(QLatin1Char(','), Qt::SkipEmptyParts);
            stack.resize(node.depth);
            node.parent = node.depth > 0 ? stack.value(node.depth - 1, -1) : -1;
            stack.append(int(tree.size()));
            tree.append(node);
        }
        return tree;
    }

    // Reads until `holds` is true of the tree (at most 30 s); the last tree
    // read goes to `last`.
    bool waitFor(const std::function<bool(const Tree &)> &holds, Tree *last = nullptr)
    {
        Tree tree;
        const bool held = QTest::qWaitFor(
            [&]() {
                tree = read();
                return holds(tree);
            },
            30000);
        if (last)
            *last = tree;
        return held;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
};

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
        DemoStack stack;
        stack.start();
        E2eApp app(stack);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/auth")));
        ScreenReader reader;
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
    }

    // In Russian: the window's buttons and the sign-out sheet speak
    // Russian; the sheet is one dialog named by its title, and the Settings
    // page it covers is not offered while it is up.
    void russianSettingsAndSignOutSheet()
    {
        DemoStack stack;
        stack.start();
        E2eApp app(stack, inLanguage(QStringLiteral("ru_RU"), E2eApp::signedIn()));
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        QVERIFY(app.click(QStringLiteral("navItem3")));
        QVERIFY(app.waitForLocation(QStringLiteral("/settings")));
        QVERIFY(app.waitStill(sel::shared::signOutButton));
        const AppL10n &ru = appL10nTable(L10nLanguage::ru);
        const QString signOut = app.find(sel::shared::signOutButton)->property("label").toString();
        QVERIFY(!signOut.isEmpty());

        ScreenReader reader;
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
        DemoStack stack;
        stack.start();
        E2eApp::Options options = E2eApp::signedIn();
        if (tv) {
            ClientEnvironment environment;
            environment.isTv = true;
            options.extra.push_back(clientEnvironmentProvider.overrideWithValue(environment));
        }
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitForLocation(QStringLiteral("/home")));
        const QString toggle = tv ? sel::home::tvConnectionToggle : sel::home::connectionToggle;
        QVERIFY(app.waitStill(toggle));
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        ScreenReader reader;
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

    // The TV layout's navigation rail is named from the text tables.
    void tvSidebar()
    {
        DemoStack stack;
        stack.start();
        E2eApp::Options options = inLanguage(QStringLiteral("ru_RU"), E2eApp::signedIn());
        ClientEnvironment tv;
        tv.isTv = true;
        options.extra.push_back(clientEnvironmentProvider.overrideWithValue(tv));
        E2eApp app(stack, options);
        QVERIFY(app.start());
        QVERIFY(app.waitShown(sel::kit::tvSidebar));
        const AppL10n &ru = appL10nTable(L10nLanguage::ru);
        ScreenReader reader;
        Tree tree;
        QVERIFY2(reader.waitFor(
                     [&](const Tree &t) {
                         return !named(t, QStringLiteral("page tab list"), ru.mainNavigation()).isEmpty();
                     },
                     &tree),
                 qPrintable(describe(tree)));
    }
};

NORVA_TEST_MAIN(TestE2eAtspi)
#include "tst_e2e_atspi.moc"
