// The platform's link opener: which schemes it says it can open, and the
// freedesktop.org lookup of a scheme's handler over generated association
// files. Opening goes through QDesktopServices, whose handlers the test
// replaces with a recorder, so nothing is launched.

#include "backend/telegram_links.h"
#include "platform/link_opener.h"
#include "platform/scheme_handler.h"
#include "support/test_main.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using namespace norva::platform;

namespace {

// Takes the links that QDesktopServices would have launched.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in the order of the calls, and compared as a whole list, so a second launch of the same
    // link would also fail the test.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this method by the name given to setUrlHandler, so it must stay a
    // slot called "open" that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

// A file under the fixture's root, with its folders.
void write(const QString &root, const QString &path, const QByteArray &text)
{
    const QString full = root + u'/' + path;
    // mkpath makes the missing parents and also succeeds when the folder is already there, so
    // several files can share a folder.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    // WriteOnly empties an existing file. The "mimetype" and "hidden" rows rely on this: they
    // write telegram.desktop a second time and the later text replaces the first.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Has no MimeType key, so by itself it claims no scheme. It ends with a newline so that a row can
// append further keys to the same group.
const QByteArray kTelegramEntry = "[Desktop Entry]\nType=Application\nName=Telegram\nExec=telegram -- %u\n";

} // namespace

class TestLinkOpener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The setup word selects the files that xdgLookup() writes, so a new row needs a matching
    // branch there. An empty handler means that no program is expected for "tg".
    void xdgLookup_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("handler");
        QTest::newRow("nothing registered") << "none"
                                            << "";
        QTest::newRow("user default") << "user-default"
                                      << "telegram.desktop";
        // The user's default names telegram.desktop, but no such file is written: a default counts
        // only when its desktop file exists.
        QTest::newRow("default not installed") << "default-missing"
                                               << "";
        QTest::newRow("added association") << "added"
                                           << "telegram.desktop";
        QTest::newRow("claimed in the cache") << "cache"
                                              << "telegram.desktop";
        QTest::newRow("claimed by the desktop file") << "mimetype"
                                                     << "telegram.desktop";
        QTest::newRow("hidden desktop file") << "hidden"
                                             << "";
        // The cache still claims the scheme for telegram.desktop here, so the empty result shows
        // that the user's removal outweighs the claim.
        QTest::newRow("removed by the user") << "removed"
                                             << "";
        QTest::newRow("the desktop's own list first") << "desktop-list"
                                                      << "other.desktop";
        QTest::newRow("another scheme only") << "other-scheme"
                                             << "";
    }

    // Builds a small tree of association files in a temporary folder, then looks up "tg" in it.
    // The files differ per row, the folders do not.
    void xdgLookup()
    {
        QFETCH(QString, setup);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString r = root.path();
        // Each folder lies under the temporary root, so the associations of the machine that runs
        // the test cannot change the result.
        XdgFolders folders;
        folders.configHome = r + QStringLiteral("/config");
        folders.configDirs = {r + QStringLiteral("/etc/xdg")};
        folders.dataHome = r + QStringLiteral("/local");
        folders.dataDirs = {r + QStringLiteral("/usr/share")};
        // This name is also the prefix of the desktop's own list, kde-mimeapps.list, written in
        // the "desktop-list" row. The two have to match.
        folders.desktops = {QStringLiteral("kde")};
        // The "applications" folder below the only entry of dataDirs, relative to the root because
        // write() puts the root in front.
        const QString apps = QStringLiteral("usr/share/applications/");

        // These two rows go without telegram.desktop. The others need it installed, or an empty
        // result would say nothing about the association files.
        if (setup != QLatin1String("default-missing") && setup != QLatin1String("none"))
            write(r, apps + QStringLiteral("telegram.desktop"), kTelegramEntry);
        // Installed in each row but claiming no scheme, so it may be returned only where a list
        // names it, as in "desktop-list".
        write(r, apps + QStringLiteral("other.desktop"), "[Desktop Entry]\nType=Application\nName=Other\n");
        if (setup == QLatin1String("user-default") || setup == QLatin1String("default-missing"))
            write(r, QStringLiteral("config/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/tg=telegram.desktop;\n");
        // gone.desktop is never written. The lookup has to pass over the first name in the list
        // and go on to telegram.desktop.
        if (setup == QLatin1String("added"))
            write(r, QStringLiteral("config/mimeapps.list"),
                  "[Added Associations]\nx-scheme-handler/tg=gone.desktop;telegram.desktop;\n");
        // The "removed" row gets the same cache as "cache", which gives the removal below
        // something to cancel.
        if (setup == QLatin1String("cache") || setup == QLatin1String("removed"))
            write(r, apps + QStringLiteral("mimeinfo.cache"), "[MIME Cache]\nx-scheme-handler/tg=telegram.desktop;\n");
        if (setup == QLatin1String("mimetype"))
            write(r, apps + QStringLiteral("telegram.desktop"), kTelegramEntry + "MimeType=x-scheme-handler/tg;\n");
        // The same claim as in the "mimetype" row plus Hidden=true, so the hidden flag alone makes
        // the difference between the two results.
        if (setup == QLatin1String("hidden"))
            write(r, apps + QStringLiteral("telegram.desktop"),
                  kTelegramEntry + "MimeType=x-scheme-handler/tg;\nHidden=true\n");
        if (setup == QLatin1String("removed"))
            write(r, QStringLiteral("config/mimeapps.list"),
                  "[Removed Associations]\nx-scheme-handler/tg=telegram.desktop;\n");
        // Both lists sit in the same folder and set a default for "tg". The expected other.desktop
        // comes from the kde list, so that one has to be read first.
        if (setup == QLatin1String("desktop-list")) {
            write(r, QStringLiteral("config/kde-mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/tg=other.desktop\n");
            write(r, QStringLiteral("config/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/tg=telegram.desktop\n");
        }
        // "tgx" begins with "tg", so a lookup that compared only the start of the key would
        // wrongly find telegram.desktop.
        if (setup == QLatin1String("other-scheme"))
            write(r, QStringLiteral("config/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/tgx=telegram.desktop\n");

        QTEST(xdgSchemeHandler(QStringLiteral("tg"), folders), "handler");
    }

    // tgHandler is the answer the fake platform gives for "tg". The two app link rows share one
    // URL, so only that answer separates them.
    void canOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("tgHandler");
        QTest::addColumn<bool>("openable");
        QTest::newRow("web link") << "https://t.me/norva_bot" << false << true;
        QTest::newRow("plain web link") << "http://norva.example" << false << true;
        QTest::newRow("app link without the app") << "tg://resolve?domain=norva_bot" << false << false;
        QTest::newRow("app link with the app") << "tg://resolve?domain=norva_bot" << true << true;
        QTest::newRow("mail without a mail program") << "mailto:help@norva.example" << false << false;
        // The handler is present in this row, so the refusal comes from the missing scheme and not
        // from a missing program.
        QTest::newRow("no scheme") << "norva.example" << true << false;
    }

    void canOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, tgHandler);
        QStringList asked;
        // The callback stands in for the platform's handler lookup. It holds references to asked
        // and tgHandler, which are declared before the opener and so outlive it.
        auto opener = systemLinkOpener([&](const QString &scheme) {
            asked << scheme;
            return tgHandler && scheme == QLatin1String("tg");
        });
        QTEST(opener->canOpen(QUrl(url)), "openable");
        // The platform is asked only for schemes other than the web's.
        QVERIFY(!asked.contains(QStringLiteral("https")) && !asked.contains(QStringLiteral("http")));
    }

    // The login link, opened through the desktop's handlers: the Telegram
    // app when one is registered for "tg", else the browser.
    void loginLinkFallsBackToTheWeb_data()
    {
        QTest::addColumn<bool>("tgHandler");
        QTest::addColumn<QString>("opened");
        QTest::newRow("no Telegram app") << false << "https://t.me/norva_bot?start=login-7";
        QTest::newRow("Telegram app") << true << "tg://resolve?domain=norva_bot&start=login-7";
    }

    void loginLinkFallsBackToTheWeb()
    {
        QFETCH(bool, tgHandler);
        UrlRecorder recorder;
        // Both schemes are captured in both rows, so a link opened with the wrong scheme lands in
        // the recorder and fails the comparison instead of starting a program.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("tg"), &recorder, "open");
        auto opener = systemLinkOpener(
            [tgHandler](const QString &scheme) { return tgHandler && scheme == QLatin1String("tg"); });
        const std::optional<QString> got = openLoginLink(*opener,
                                                         QStringLiteral("https://t.me/norva_bot?start=login-7"));
        // Unset before the comparisons: a failing QCOMPARE returns at once, and the handlers would
        // then stay registered for a recorder that is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("tg"));
        QFETCH(QString, opened);
        // The returned link and the launched link are checked separately, as a caller is told
        // which one was opened. The list below must hold exactly that one link.
        QCOMPARE(got, std::optional<QString>(opened));
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(opened)});
    }
};

NORVA_TEST_MAIN(TestLinkOpener)
#include "tst_link_opener.moc"
