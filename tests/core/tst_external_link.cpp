// openExternalLink: what reaches the platform for each kind of text.

#include "core/external_link.h"
#include "fakes/recording_link_opener.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QTest>

using namespace norva;

// Runs openExternalLink with a RecordingLinkOpener in place of the value of linkOpenerProvider, so
// that calls meant for the platform end up in lists. `asked` records the links the platform was
// asked about and `opened` those it was told to open. The table covers texts passed on, rewritten
// or dropped; two more cases cover a platform that refuses and one that fails. Each run makes its
// own opener and container, so no recorded link carries over.
class TestExternalLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened"); // empty: nothing reaches the platform
        QTest::newRow("https") << "https://norva.example/renew?id=7"
                               << "https://norva.example/renew?id=7";
        QTest::newRow("http") << "http://norva.example/"
                              << "http://norva.example/";
        QTest::newRow("mailto") << "mailto:help@norva.example"
                                << "mailto:help@norva.example";
        QTest::newRow("tg") << "tg://resolve?domain=norva_bot"
                            << "tg://resolve?domain=norva_bot";
        // QUrl writes schemes in lower case, so "HTTPS" passes as "https".
        QTest::newRow("upper-case scheme") << "HTTPS://norva.example/"
                                           << "https://norva.example/";
        QTest::newRow("trimmed") << "  \thttps://norva.example/a \n"
                                 << "https://norva.example/a";
        QTest::newRow("no scheme gets https") << "t.me/norva_bot"
                                              << "https://t.me/norva_bot";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("unparsable") << "http://norva example/"
                                    << "";
        QTest::newRow("unparsable without scheme") << "norva%zz.example"
                                                   << "";
        QTest::newRow("file refused") << "file:///etc/passwd"
                                      << "";
        QTest::newRow("smb refused") << "smb://host/share"
                                     << "";
        QTest::newRow("javascript refused") << "javascript:alert(1)"
                                            << "";
        QTest::newRow("custom handler refused") << "ms-settings:network"
                                                << "";
        QTest::newRow("host:port reads as a scheme and is refused") << "localhost:8080"
                                                                    << "";
    }
    void opens()
    {
        QFETCH(QString, text);
        QFETCH(QString, opened);
        auto opener = std::make_shared<fakes::RecordingLinkOpener>();
        ProviderContainer container({linkOpenerProvider.overrideWithValue(opener)});
        test::runTask(openExternalLink(container, text));
        // An empty column must become an empty list; a list holding one empty QUrl would not match
        // it.
        const QList<QUrl> expected = opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)};
        QCOMPARE(opener->opened, expected);
        // Shows that a dropped text ends before the platform is even asked.
        QCOMPARE(opener->asked, expected);
    }

    void platformThatCannotOpenIsNotAskedToOpen()
    {
        auto opener = std::make_shared<fakes::RecordingLinkOpener>();
        opener->refuse = true;
        ProviderContainer container({linkOpenerProvider.overrideWithValue(opener)});
        test::runTask(openExternalLink(container, QStringLiteral("https://norva.example/")));
        // One question, answered with no: nothing is opened and no exception is thrown.
        QCOMPARE(opener->asked.size(), 1);
        QVERIFY(opener->opened.isEmpty());
    }

    void failureOfTheOpenCallReachesTheCaller()
    {
        auto opener = std::make_shared<fakes::RecordingLinkOpener>();
        opener->fail = true;
        ProviderContainer container({linkOpenerProvider.overrideWithValue(opener)});
        // The opener's exception passes through openExternalLink, so callers have to expect it.
        QVERIFY_THROWS_EXCEPTION(platform::LinkOpenError,
                                 test::runTask(openExternalLink(container, QStringLiteral("https://norva.example/"))));
    }
};

NORVA_TEST_GUILESS_MAIN(TestExternalLink)
#include "tst_external_link.moc"
