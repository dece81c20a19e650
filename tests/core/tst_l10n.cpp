// Localisation: locale resolution, plural rules, the six tables, the stored
// language choice and the re-evaluation of bound QML texts.

#include "core/l10n/l10n.h"
#include "core/qml_bridge.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "fakes/memory_preferences.h"
#include "support/every_text.h"
#include "support/qml_warnings.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QLocale>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace norva;
using namespace std::chrono_literals;
using norva::test::everyText;

namespace {

using MemoryBackend = fakes::MemoryPreferences;

// Drives the localisation through a ProviderContainer whose settings store and platform languages
// are supplied by the case, and checks the text tables directly. Fixture keeps the backend, the
// store and the language list at hand, so a case can make saves fail or change the platform's
// languages midway. The list is shared with the lambda in the override, which returns its present
// content; a live AppLocalization takes up a change on refreshPlatformLocales or a LocaleChange
// event. The container is declared last because its overrides use the members initialised before
// it.
struct Fixture {
    explicit Fixture(OrderedJson stored = OrderedJson::object(), QList<LocaleId> platform = {})
        : backend(std::make_shared<MemoryBackend>()),
          store(std::make_shared<SettingsStore>(backend, std::move(stored))),
          platformLocales(std::make_shared<QList<LocaleId>>(std::move(platform))),
          container(std::vector<Override>{
              settingsStoreProvider.overrideWithValue(store),
              platformLocalesProvider.overrideWithValue([list = platformLocales]() { return *list; }),
          })
    {
    }
    std::shared_ptr<MemoryBackend> backend;
    std::shared_ptr<SettingsStore> store;
    std::shared_ptr<QList<LocaleId>> platformLocales;
    ProviderContainer container;
};

// Keeps the order of the names, which is the order of preference that the resolution goes by.
QList<LocaleId> locales(const QStringList &names)
{
    QList<LocaleId> list;
    for (const QString &name : names)
        list.append(LocaleId::parse(name));
    return list;
}

} // namespace

class TestL10n : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolvesPreferredLocalesToOneOfSix_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");
        // Portuguese is not among the six, and with no further choice in the list the answer is
        // English.
        QTest::newRow("pt_BR only") << QStringList{"pt_BR"} << "en";
        QTest::newRow("traditional Chinese") << QStringList{"zh_Hant_TW"} << "zh";
        QTest::newRow("deprecated iw is he") << QStringList{"iw"} << "en";
        // An unsupported first choice does not lead straight to English: "uk" is passed over and
        // "ru", the next in the list, is taken before "en".
        QTest::newRow("uk, ru, en") << QStringList{"uk", "ru", "en"} << "ru";
        QTest::newRow("BCP 47 de-AT") << QStringList{"de-AT"} << "de";
        // The country and the encoding after the dot play no part; the language "fr" decides.
        QTest::newRow("POSIX name") << QStringList{"fr_CA.UTF-8"} << "fr";
        QTest::newRow("upper-case code") << QStringList{"ES"} << "es";
        QTest::newRow("none") << QStringList{} << "en";
        // Names that cannot be read must not break the parsing; they match nothing, so the result
        // is that of an empty list.
        QTest::newRow("garbage") << QStringList{"", "--", "@@"} << "en";
    }
    void resolvesPreferredLocalesToOneOfSix()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        QCOMPARE(localeListResolution(locales(preferred), supportedLocales()).toString(), expected);
        // For a single name, resolveSupportedLocale must agree with the resolution of a list
        // holding just that name, which is what mid(0, 1) makes. For "uk, ru, en" both sides
        // therefore see "uk" alone. An empty list is left out because it has no first().
        if (!preferred.isEmpty())
            QCOMPARE(resolveSupportedLocale(LocaleId::parse(preferred.first())).toString(),
                     localeListResolution(locales(preferred.mid(0, 1)), supportedLocales()).toString());
    }

    void parsesLocaleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("country");
        QTest::newRow("bare") << "en"
                              << "en"
                              << ""
                              << "";
        // Hyphens separate as well as underscores, and the case is put right for each part: "hant"
        // becomes "Hant" and "tw" becomes "TW".
        QTest::newRow("script and country") << "zh-hant-tw"
                                            << "zh"
                                            << "Hant"
                                            << "TW";
        // A region of three digits lands in the country, just as letters do.
        QTest::newRow("numeric region") << "es-419"
                                        << "es"
                                        << ""
                                        << "419";
        // The part from "@" on is dropped.
        QTest::newRow("modifier") << "de_DE@euro"
                                  << "de"
                                  << ""
                                  << "DE";
    }
    void parsesLocaleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, script);
        QFETCH(QString, country);
        // The extra brackets keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(LocaleId::parse(name), (LocaleId{language, script, country}));
    }

    void lookupRejectsUnsupportedLanguages()
    {
        // The lookup goes by language: the script and the country need no table of their own.
        QCOMPARE(lookupAppL10n(LocaleId::parse("zh_Hant_TW")).localeName(), QStringLiteral("zh"));
        QVERIFY(isSupportedLocale(LocaleId::parse("RU")));
        QVERIFY(!isSupportedLocale(LocaleId::parse("iw")));
        // Unlike the resolution, the lookup has no fallback: it throws for a language without a
        // table. A caller with an arbitrary locale has to resolve it first. QFAIL leaves the slot
        // if nothing is thrown.
        try {
            lookupAppL10n(LocaleId::parse("pt_BR"));
            QFAIL("no error");
        } catch (const L10nLookupError &error) {
            // Only the start of the message is pinned, so more may follow it. The locale appears
            // in it as "pt_BR", with its country.
            QVERIFY(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("AppL10n.delegate failed to load unsupported locale \"pt_BR\".")));
        }
    }

    void pluralForms_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // English has one form for 1 and another for the rest, 0 included.
        QTest::newRow("en 0") << "en"
                              << "daysCount" << 0 << "0 days";
        QTest::newRow("en 1") << "en"
                              << "daysCount" << 1 << "1 day";
        // French counts 0 as singular, so the English rule cannot be reused: "0 jour", but "2
        // jours".
        QTest::newRow("fr 0 is one") << "fr"
                                     << "daysCount" << 0 << "0 jour";
        QTest::newRow("fr 2") << "fr"
                              << "daysCount" << 2 << "2 jours";
        QTest::newRow("es 1") << "es"
                              << "monthsCount" << 1 << "1 mes";
        QTest::newRow("de servers 1") << "de"
                                      << "serversCount" << 1 << "1 Server";
        QTest::newRow("de servers 7") << "de"
                                      << "serversCount" << 7 << "7 Server";
        // Chinese has a single form, so 1 and 3 differ in the number alone.
        QTest::newRow("zh servers 1") << "zh"
                                      << "serversCount" << 1 << "1 个服务器";
        QTest::newRow("zh servers 3") << "zh"
                                      << "serversCount" << 3 << "3 个服务器";
        // The Russian form goes by the last digits. 11 to 14 at the end take "дней"; otherwise a
        // last 1 takes "день", a last 2 to 4 takes "дня" and the rest take "дней". So 21 and 101
        // read like 1, and 22 and 104 like 2, while 11, 12, 14 and 112 are the exceptions that a
        // rule using only the last digit would get wrong.
        const std::pair<int, const char *> russian[] = {
            {0, " дней"},  {1, " день"},  {21, " день"},  {101, " день"},     {2, " дня"},
            {22, " дня"},  {104, " дня"}, {5, " дней"},   {11, " дней"},      {12, " дней"},
            {14, " дней"}, {25, " дней"}, {112, " дней"}, {1000000, " дней"},
        };
        for (const auto &[count, word] : russian) {
            // addRow formats the count into the name, so a failing count can be told from the
            // output.
            QTest::addRow("ru %d", count) << "ru"
                                          << "daysCount" << count << QString::number(count) + QString::fromUtf8(word);
        }
        // After 5 the word is "лет", after 3 it is "года": the forms are whole words and cannot be
        // made by adding an ending to one stem.
        QTest::newRow("ru years 5") << "ru"
                                    << "yearsCount" << 5 << "5 лет";
        QTest::newRow("ru years 3") << "ru"
                                    << "yearsCount" << 3 << "3 года";
        // The number is written without digit grouping.
        QTest::newRow("en large") << "en"
                                  << "serversCount" << 1234567 << "1234567 servers";
    }
    void pluralForms()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(int, count);
        QFETCH(QString, expected);
        const AppL10n &table = lookupAppL10n(LocaleId{language, {}, {}});
        QString result;
        // The method is called by its name, and invokeMethod returns false for a name it cannot
        // find, so a misspelt key fails the row. It takes a non-const object, hence the cast.
        QVERIFY(QMetaObject::invokeMethod(const_cast<AppL10n *>(&table), key.toLatin1().constData(),
                                          Q_RETURN_ARG(QString, result), Q_ARG(int, count)));
        QCOMPARE(result, expected);
    }

    void textsWithArguments()
    {
        const AppL10n &en = appL10nTable(L10nLanguage::en);
        const AppL10n &fr = appL10nTable(L10nLanguage::fr);
        const AppL10n &zh = appL10nTable(L10nLanguage::zh);
        QCOMPARE(en.appVersion(QStringLiteral("1.2.3")), QStringLiteral("App version 1.2.3"));
        // The colon belongs to the translation: French has a no-break space before it, and Chinese
        // below uses the full-width colon with no space. Code that joins a label and a value must
        // go through labelValue to get this right.
        QCOMPARE(fr.labelValue(QStringLiteral("DNS"), QStringLiteral("1.1.1.1")), QStringLiteral("DNS\u00a0: 1.1.1.1"));
        QCOMPARE(zh.labelValue(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("A：B"));
        // updateAction takes a version but does not show it, so two different versions give the
        // same text. everyKeyInEveryLanguage makes an exception for it.
        QCOMPARE(en.updateAction(QStringLiteral("9.9")), QStringLiteral("Update"));
        QCOMPARE(en.updateAction(QStringLiteral("1.0")), en.updateAction(QStringLiteral("2.0")));
        // Arguments are inserted as they are, never read as placeholders.
        QCOMPARE(en.labelValue(QStringLiteral("{value}"), QStringLiteral("%1")), QStringLiteral("{value}: %1"));
        // The two texts are read as one sentence, so the first has to bring the space between
        // them. The Chinese one must not end in a space.
        QCOMPARE(en.bySigningInAgree() + en.privacyPolicy(),
                 QStringLiteral("By signing in, you agree to our Privacy Policy"));
        QVERIFY(!zh.bySigningInAgree().endsWith(u' '));
        QVERIFY(en.downloading().endsWith(QChar(0x2026)));
        QVERIFY(en.readingCode().endsWith(QStringLiteral("...")));
        // Two line breaks, so three lines.
        QCOMPARE(en.supportTopics().count(u'\n'), 2);
        QCOMPARE(en.serviceNotRunning(),
                 QStringLiteral("The Norva Zorudir service is not running. Reinstall the app or start the "
                                "\"NorvaZorudirDaemon\" service."));
    }

    // Every text exists in every language, and every argument a text takes
    // appears in every translation.
    void everyKeyInEveryLanguage()
    {
        const QStringList keys = AppL10n::fixedKeyNames();
        // The list of names and the constant must agree; otherwise the loops below would cover a
        // different set of texts than the count claims.
        QCOMPARE(keys.size(), kFixedTextCount);
        // Every text of the texts table is there; new screens add more.
        QVERIFY(kFixedTextCount + kArgumentTextCount >= 173);
        // The tables are walked through the meta-object: fixed texts are properties, texts with
        // arguments are invokable methods. A text added to the class is therefore checked without
        // a change here.
        const QMetaObject &meta = AppL10n::staticMetaObject;
        for (int i = 0; i < kLanguageCount; ++i) {
            const AppL10n &table = appL10nTable(static_cast<L10nLanguage>(i));
            for (const QString &key : keys) {
                // An unknown name gives index -1 and from it an invalid property, whose value
                // reads as an empty text. The check below then fails, so a name without a property
                // does not slip through.
                const QString text =
                    meta.property(meta.indexOfProperty(key.toLatin1().constData())).read(&table).toString();
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(table.localeName() + QLatin1Char(' ') + key));
            }
            // Starting at methodOffset leaves out the methods inherited from QObject.
            for (int m = meta.methodOffset(); m < meta.methodCount(); ++m) {
                const QMetaMethod method = meta.method(m);
                // Signals and slots are passed over; the texts are of the plain invokable kind.
                if (method.methodType() != QMetaMethod::Method)
                    continue;
                const QString name = QString::fromLatin1(method.name());
                QString result;
                // A method whose first parameter is an int is a counted text. It has checks of its
                // own and must skip the rest, which passes strings.
                if (method.parameterType(0) == QMetaType::Int) {
                    QVERIFY(
                        method.invoke(const_cast<AppL10n *>(&table), Q_RETURN_ARG(QString, result), Q_ARG(int, 42)));
                    // "42" is two characters long, so a longer result shows that a word follows
                    // the number.
                    QVERIFY2(result.startsWith(QStringLiteral("42")) && result.size() > 2, qPrintable(name));
                    continue;
                }
                // Markers that a translation would not contain by itself, so finding one in the
                // result shows that the argument was inserted.
                const QString a = QStringLiteral("<A>");
                const QString b = QStringLiteral("<B>");
                // invoke fails when too few arguments are given, so methods with one parameter and
                // with two need separate calls.
                if (method.parameterCount() == 1)
                    QVERIFY(
                        method.invoke(const_cast<AppL10n *>(&table), Q_RETURN_ARG(QString, result), Q_ARG(QString, a)));
                else
                    QVERIFY(method.invoke(const_cast<AppL10n *>(&table), Q_RETURN_ARG(QString, result),
                                          Q_ARG(QString, a), Q_ARG(QString, b)));
                QVERIFY2(!result.trimmed().isEmpty(), qPrintable(name));
                // The one text that leaves its argument out: here the marker must be absent, where
                // the others must show it. With two parameters both markers are required, so a
                // translation that lost one is caught.
                if (name == QLatin1String("updateAction"))
                    QVERIFY(!result.contains(a));
                else
                    QVERIFY2(result.contains(a) && (method.parameterCount() == 1 || result.contains(b)),
                             qPrintable(table.localeName() + QLatin1Char(' ') + name));
            }
        }
    }

    // Typography the views rely on holds in every language.
    void punctuationInEveryLanguage_data()
    {
        QTest::addColumn<int>("language");
        // One row for each language, named by its code, so that a failure names the language and
        // the other languages still run.
        for (int i = 0; i < kLanguageCount; ++i)
            QTest::newRow(qPrintable(languageCode(static_cast<L10nLanguage>(i)))) << i;
    }
    void punctuationInEveryLanguage()
    {
        QFETCH(int, language);
        const AppL10n &t = appL10nTable(static_cast<L10nLanguage>(language));
        const QChar ellipsis(0x2026);
        for (const QString &text : {t.downloading(), t.downloadingUpdate(), t.startingInstaller()})
            QVERIFY2(text.endsWith(ellipsis) && !text.endsWith(QStringLiteral("...")), qPrintable(text));
        // English keeps three full stops where its texts have them; the
        // translations always write the ellipsis character.
        const bool english = t.localeName() == QLatin1String("en");
        for (const QString &text : {t.openingTelegram(), t.readingCode()})
            QVERIFY2(text.endsWith(english ? QStringLiteral("...") : QString(ellipsis)), qPrintable(text));
        // The number of lines is part of the text: a translation may neither lose a break nor add
        // one.
        QCOMPARE(t.shouldOpenAutomatically().count(u'\n'), 1);
        QCOMPARE(t.supportTopics().count(u'\n'), 2);
        // The service and app names are looked for literally, so they must come through each
        // translation unchanged.
        QVERIFY(t.serviceNotRunning().contains(QStringLiteral("NorvaZorudirDaemon")));
        QVERIFY(t.openApp().contains(QStringLiteral("Norva Zorudir")));
        // Compares two truth values, so it fails both ways: for a missing space in the other
        // languages and for a space at the end of the Chinese text.
        QVERIFY(t.bySigningInAgree().endsWith(u' ') == (t.localeName() != QLatin1String("zh")));
    }

    // The typography rules hold for every text of the generated tables, so a
    // new row cannot bring back three full stops or a breakable French space.
    void typographyOfTheTranslations_data()
    {
        QTest::addColumn<int>("language");
        for (int i = 0; i < kLanguageCount; ++i) {
            // English is left out because some of its texts do end in three full stops, which the
            // check below forbids.
            if (static_cast<L10nLanguage>(i) != L10nLanguage::en)
                QTest::newRow(qPrintable(languageCode(static_cast<L10nLanguage>(i)))) << i;
        }
    }
    void typographyOfTheTranslations()
    {
        QFETCH(int, language);
        const AppL10n &table = appL10nTable(static_cast<L10nLanguage>(language));
        const bool french = table.localeName() == QLatin1String("fr");
        const QChar nbsp(0x00a0);
        int marks = 0;
        for (const auto &[key, text] : everyText(table)) {
            // The arg call with several texts replaces the places in one pass, so a "%1" inside a
            // translation is not filled in. The bytes are kept in a variable because the checks
            // below use a pointer into them.
            const QByteArray where = QStringLiteral("%1 %2: %3").arg(table.localeName(), key, text).toUtf8();
            QVERIFY2(!text.endsWith(QStringLiteral("...")), where.constData());
            if (!french)
                continue;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                // The first character has no neighbour before it and gets a null one.
                const QChar before = i > 0 ? text.at(i - 1) : QChar();
                // The end of the text counts as a space, so a mark that closes the text is treated
                // like one between words.
                const QChar after = i + 1 < text.size() ? text.at(i + 1) : QChar(u' ');
                if (c == u'«') {
                    // French quotation marks have a no-break space on the inside: after the
                    // opening mark here, before the closing one below.
                    QVERIFY2(after == nbsp, where.constData());
                } else if (c == u'»') {
                    QVERIFY2(before == nbsp, where.constData());
                } else if (QStringView(u"?!;:").contains(c) && i > 0 && !before.isDigit()
                           && (after.isSpace() || after == u'»' || after == u')')) {
                    // Prose punctuation (a time like 10:30 or an address is
                    // not). The no-break space stands in for the narrow one
                    // before ? ! ; too: the UI font has no narrow one.
                    QVERIFY2(before == nbsp, where.constData());
                    // Counts the marks the rule was really applied to, for the check after the
                    // loop.
                    ++marks;
                }
            }
            // A second sweep that does not look at what follows the mark. An ordinary space before
            // one fails here even where the loop passed over it, for example when a letter comes
            // directly after the mark.
            QVERIFY2(!text.contains(QStringLiteral(" ?")) && !text.contains(QStringLiteral(" !"))
                         && !text.contains(QStringLiteral(" :")) && !text.contains(QStringLiteral(" ;"))
                         && !text.contains(QStringLiteral("« ")) && !text.contains(QStringLiteral(" »")),
                     where.constData());
        }
        // Without this the French row would also pass if the loop had not recognised a single
        // mark.
        if (french)
            QVERIFY(marks > 10);
        QCOMPARE(table.openingTelegram().right(1), QStringLiteral("\u2026"));
    }

    // One word per concept: texts for different actions or states never share
    // their wording.
    void termsStayApart_data()
    {
        QTest::addColumn<int>("language");
        for (int i = 0; i < kLanguageCount; ++i)
            QTest::newRow(qPrintable(languageCode(static_cast<L10nLanguage>(i)))) << i;
    }
    void termsStayApart()
    {
        QFETCH(int, language);
        // The first check below looks at the end of the sign-out texts as well as at equality,
        // since a longer wording that merely ends in the word for quitting would pass a plain
        // comparison.
        const AppL10n &t = appL10nTable(static_cast<L10nLanguage>(language));
        // Quitting the app is never worded as signing out, and the other way round.
        for (const QString &signOut : {t.logOut(), t.signOutOfAccount(), t.yesSignOut()})
            QVERIFY2(t.quit() != signOut && !signOut.endsWith(t.quit()), qPrintable(t.quit() + " / " + signOut));
        // Being signed in does not read as the tunnel state.
        QVERIFY(!t.youAreSignedIn().contains(t.connected(), Qt::CaseInsensitive));
        // In Chinese "退出" by itself can also mean leaving the app, so the sign-out texts must
        // carry the full "退出登录". In the same way "二维码" says that a QR code is meant.
        if (t.localeName() == QLatin1String("zh")) {
            for (const QString &signOut : {t.logOut(), t.signOutOfAccount(), t.yesSignOut(), t.signOutQuestion()})
                QVERIFY2(signOut.contains(QStringLiteral("退出登录")), qPrintable(signOut));
            QVERIFY(t.readingCode().contains(QStringLiteral("二维码")));
        }
    }

    // Wordings a native review settled, each against a reading that was
    // wrong on screen (docs/glossary.md gives the reasons).
    void reviewedTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // The QR code is on screen while this hint shows: it speaks of the
        // sign-in taking long, not of a code that has not appeared.
        QTest::newRow("ru code wait") << "ru"
                                      << "codeWaitHint"
                                      << "Подождите. Если вход затянулся, попробуйте ещё раз или введите ключ доступа";
        QTest::newRow("zh code wait") << "zh"
                                      << "codeWaitHint"
                                      << "请稍候。如果等待时间过长，请重试或输入您的访问密钥";
        // The dialog asks to remove an entry, so its button removes.
        QTest::newRow("de remove") << "de"
                                   << "tvDelete"
                                   << "Entfernen";
        QTest::newRow("zh remove") << "zh"
                                   << "tvDelete"
                                   << "移除";
        // French names the account sign-in apart from the VPN's "connexion".
        QTest::newRow("fr sign-in failed") << "fr"
                                           << "signInFailed"
                                           << "Échec de la connexion au compte";
        QTest::newRow("fr could not sign in") << "fr"
                                              << "couldNotSignIn"
                                              << "Connexion au compte impossible";
        QTest::newRow("fr signed in") << "fr"
                                      << "youAreSignedIn"
                                      << "Connexion au compte réussie";
        // The escape is a no-break space before the question mark; an ordinary space in the table
        // would fail the row. The next row pins the same sentence for a second key, as the two are
        // separate entries.
        QTest::newRow("fr sign-out question") << "fr"
                                              << "signOutQuestion"
                                              << "Vous déconnecter de votre compte\u00a0?";
        QTest::newRow("fr log-out question") << "fr"
                                             << "logOutQuestion"
                                             << "Vous déconnecter de votre compte\u00a0?";
        // Spanish says it as Spanish does, not word for word from English.
        QTest::newRow("es sign out") << "es"
                                     << "signOutOfAccount"
                                     << "Cerrar sesión";
        QTest::newRow("es sign-out question") << "es"
                                              << "signOutQuestion"
                                              << "¿Quieres cerrar sesión?";
        QTest::newRow("es log-out question") << "es"
                                             << "logOutQuestion"
                                             << "¿Quieres cerrar sesión?";
        QTest::newRow("de rule-sets warning")
            << "de"
            << "ruleSetsNotDownloadedWarning"
            << "Aktivierte Regelsätze für flexibles Routing sind noch nicht heruntergeladen und greifen daher nicht.";
        // A button: an infinitive, as every Russian button.
        QTest::newRow("ru manage subscription") << "ru"
                                                << "manageSubscription"
                                                << "Управлять подпиской";
    }
    void reviewedTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        const AppL10n &table = lookupAppL10n(LocaleId{language, {}, {}});
        // property() gives an invalid value for an unknown key, which reads as an empty text, so a
        // renamed key fails here and does not go unnoticed.
        QCOMPARE(table.property(key.toLatin1().constData()).toString(), text);
    }

    // Keys shown in different places that share their texts except in some languages.
    void pairedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("other");
        // The languages in which the two texts must differ; in the others they must be equal.
        QTest::addColumn<QStringList>("differIn");
        QTest::newRow("privacy policy") << "privacyPolicyLink"
                                        << "privacyPolicy" << QStringList{"ru"};
        QTest::newRow("routing") << "routingTab"
                                 << "routing" << QStringList{};
        QTest::newRow("expired") << "subscriptionExpiredStatus"
                                 << "subscriptionExpired" << QStringList{};
        QTest::newRow("enter key") << "enterAccessKeyAction"
                                   << "enterAccessKey" << QStringList{"ru"};
        QTest::newRow("log out") << "logOutQuestion"
                                 << "signOutQuestion" << QStringList{"en", "ru"};
        QTest::newRow("remove app") << "removeAppQuestionShort"
                                    << "removeAppQuestion" << QStringList{"en"};
        // English, Spanish and Russian must have two wordings here, and the other three must share
        // one.
        QTest::newRow("try again") << "tryAgain"
                                   << "retry" << QStringList{"en", "es", "ru"};
        QTest::newRow("same everywhere") << "tvRetry"
                                         << "retry" << QStringList{};
    }
    void pairedKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, other);
        QFETCH(QStringList, differIn);
        const QMetaObject &meta = AppL10n::staticMetaObject;
        for (int i = 0; i < kLanguageCount; ++i) {
            const AppL10n &table = appL10nTable(static_cast<L10nLanguage>(i));
            const QString a = meta.property(meta.indexOfProperty(key.toLatin1().constData())).read(&table).toString();
            const QString b = meta.property(meta.indexOfProperty(other.toLatin1().constData())).read(&table).toString();
            // Both directions are checked: texts that drift apart in an unlisted language fail,
            // and so do texts that become equal in a listed one. With an empty list the pair must
            // agree everywhere.
            QVERIFY2((a != b) == differIn.contains(table.localeName()),
                     qPrintable(table.localeName() + ": " + a + " / " + b));
        }
        QCOMPARE(appL10nTable(L10nLanguage::de).tvUpdate(), QStringLiteral("Aktualisieren"));
    }

    void appLanguages()
    {
        // The slot has the name of the function it tests, so the call below needs the namespace.
        QStringList codes;
        for (const AppLanguageInfo &info : norva::appLanguages())
            codes.append(info.code);
        // Comparing lists fixes the order of the languages as well as their number.
        QCOMPARE(codes, (QStringList{"ru", "en", "zh", "es", "fr", "de"}));
        // An unknown code gives Russian here, whereas the locale resolution falls back to English.
        // The two must not be used in place of each other.
        QCOMPARE(appLanguageFromCode(QStringLiteral("it")), AppLanguage::ru);
        QCOMPARE(appLanguageFromCode(QStringLiteral("de")), AppLanguage::de);
        QCOMPARE(appLanguageText(AppLanguage::zh), QStringLiteral("AppLanguage.zh"));
        QCOMPARE(appLanguageInfo(AppLanguage::fr).label, QStringLiteral("Français"));
    }

    void storedOverrideIsReadAndBadValuesAreIgnored_data()
    {
        QTest::addColumn<QString>("stored"); // JSON of the stored value; empty: absent
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("nonView");
        QTest::newRow("absent, platform ru") << ""
                                             << "ru"
                                             << "ru";
        QTest::newRow("de over platform ru") << "\"de\""
                                             << "de"
                                             << "de";
        // An unsupported code still counts as an override: the result is English, the fallback of
        // the resolution, and not the platform's Russian.
        QTest::newRow("unsupported code") << "\"it\""
                                          << "en"
                                          << "en";
        // A stored value of the wrong type is treated as absent, as is the empty text below, so
        // the platform's language applies.
        QTest::newRow("not a text") << "42"
                                    << "ru"
                                    << "ru";
        QTest::newRow("empty text") << "\"\""
                                    << "ru"
                                    << "ru";
    }
    void storedOverrideIsReadAndBadValuesAreIgnored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QFETCH(QString, nonView);
        OrderedJson values = OrderedJson::object();
        if (!stored.isEmpty())
            values[kLocaleOverrideKey] = OrderedJson::parse(stored.toStdString());
        // The platform is set to Russian because the fallback is English: the result then shows
        // which of the two was used.
        Fixture f(values, locales({"ru_RU"}));
        QCOMPARE(f.container.read(appLocalizationProvider)->localeName(), language);
        // In these three rows no override may be left in the notifier, since a bad stored value
        // has to look the same as none. The nonView column is compared only for the other rows.
        if (stored.isEmpty() || stored == "42" || stored == "\"\"")
            QVERIFY(!f.container.read(localeOverrideProvider)->value());
        else
            QCOMPARE(nonViewL10n(f.container).localeName(), nonView);
    }

    // Text outside the views (tray, notifications, error toasts) speaks the
    // views' language: both come from the platform's preferred languages,
    // whatever the regional format (the system locale's name) says.
    void nonViewTextsFollowTheViewsLanguage()
    {
        const QString system = LocaleId::parse(QLocale::system().name()).language;
        // Picks a language other than that of the regional format, so that text following the
        // format would show. On a French system the expected language is German, elsewhere French.
        const QString preferred = system == QLatin1String("fr") ? QStringLiteral("de") : QStringLiteral("fr");
        // Portuguese comes first and is unsupported, so both readers also have to pass over it in
        // the same way.
        Fixture f({}, locales({QStringLiteral("pt_BR"), preferred + QStringLiteral("_CH")}));
        QCOMPARE(f.container.read(appLocalizationProvider)->localeName(), preferred);
        QCOMPARE(nonViewL10n(f.container).localeName(), preferred);
        // "C" names none of the six languages, so without an override the result is English. The
        // next check gives an override and a conflicting platform list, and the override wins.
        QCOMPARE(l10nForOverride(std::nullopt, locales({QStringLiteral("C")})).localeName(), QStringLiteral("en"));
        QCOMPARE(l10nForOverride(LocaleId{QStringLiteral("ru"), {}, {}}, locales({preferred})).localeName(),
                 QStringLiteral("ru"));

        // A change of the platform's languages reaches both.
        *f.platformLocales = locales({QStringLiteral("zh_CN")});
        // Replacing the content of the list announces nothing by itself; this call makes the
        // localisation read it again.
        f.container.read(appLocalizationProvider)->refreshPlatformLocales();
        QCOMPARE(f.container.read(appLocalizationProvider)->localeName(), QStringLiteral("zh"));
        QCOMPARE(nonViewL10n(f.container).localeName(), QStringLiteral("zh"));
    }

    void pickingALanguageSavesItFirst()
    {
        Fixture f({}, locales({"ru"}));
        AppLocalization *l10n = f.container.read(appLocalizationProvider);
        LocaleOverrideNotifier *notifier = f.container.read(localeOverrideProvider);
        int changes = 0;
        // The slot runs inside the emitting call, so it sees the state at the very moment of the
        // change. A failed QCOMPARE in it leaves only the lambda, but still fails the case.
        connect(l10n, &AppLocalization::languageChanged, this, [&] {
            ++changes;
            // The store already holds the choice when watchers run.
            QCOMPARE(f.store->getString(QLatin1String(kLocaleOverrideKey)), std::optional<QString>("de"));
        });

        // The language in effect: no write, no change.
        test::runTask(l10n->chooseLanguage(QStringLiteral("ru")));
        // Lets pending events run first, so that a save merely put off would still be counted.
        test::flushEvents();
        QCOMPARE(f.backend->saves, 0);
        // Choosing the language already shown does not turn it into an override, so the app goes
        // on following the platform.
        QVERIFY(!notifier->value());

        test::runTask(l10n->chooseLanguage(QStringLiteral("de")));
        QCOMPARE(changes, 1);
        QCOMPARE(l10n->localeName(), QStringLiteral("de"));
        QCOMPARE(l10n->languageLabel(), QStringLiteral("Deutsch"));
        QCOMPARE(nonViewL10n(f.container).localeName(), QStringLiteral("de"));
        // Looks at the backend itself: the choice must have been written there, not just be held
        // in the store.
        QCOMPARE(QString::fromStdString(f.backend->values[kLocaleOverrideKey].get<std::string>()),
                 QStringLiteral("de"));

        // A failed save leaves everything as it was and reaches the caller.
        f.backend->failSaves = true;
        // The save comes before the switch, so a failed one needs nothing undone: the language and
        // the override stay German, and the count of changes stays at 1. The exception reaches
        // whoever waits on the task.
        QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(l10n->chooseLanguage(QStringLiteral("fr"))));
        QCOMPARE(l10n->localeName(), QStringLiteral("de"));
        QCOMPARE(notifier->localeOverrideCode(), QStringLiteral("de"));
        QCOMPARE(changes, 1);
    }

    void followsThePlatformUntilAnOverrideIsSet()
    {
        Fixture f({}, locales({"fr_FR"}));
        AppLocalization *l10n = f.container.read(appLocalizationProvider);
        QCOMPARE(l10n->localeName(), QStringLiteral("fr"));
        *f.platformLocales = locales({"uk", "ru"});
        QEvent change(QEvent::LocaleChange);
        // sendEvent delivers before it returns, so the new language can be compared on the next
        // line. It does not take the event over, which lets the same object be sent again further
        // down.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        // Ukrainian is not among the six, so the second entry, Russian, is used.
        QCOMPARE(l10n->localeName(), QStringLiteral("ru"));

        test::runTask(l10n->chooseLanguage(QStringLiteral("es")));
        *f.platformLocales = locales({"de"});
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        // The platform now says German, but the chosen Spanish stays: with an override set, a
        // change of the platform's languages has no effect on the result.
        QCOMPARE(l10n->localeName(), QStringLiteral("es"));
    }

    // Bound texts in a view follow a change of language without reloading it.
    void qmlBindingsFollowTheLanguage()
    {
        Fixture f({}, locales({"en_US"}));
        // The QML side finds its container through this setting, so it has to be made before the
        // view is created and its bindings first ask for L10n.
        setQmlContainer(&f.container);
        {
            // The block ends the view and the engine before the container is taken away below, so
            // no binding is left to ask for it.
            test::failOnQmlWarnings();
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            QQmlComponent component(&engine);
            // The view binds a fixed text, a text with an argument and two properties of L10n
            // itself, because a change of language has to reach each of these kinds of binding.
            component.setData(R"(
                import QtQml
                import Norva
                QtObject {
                    property string home: L10n.tr.home
                    property string days: L10n.tr.daysCount(5)
                    property string label: L10n.languageLabel
                    property int rows: L10n.languages.length
                })",
                              QUrl());
            // create() returns null when the source has an error, and the check below then prints
            // it. The view is declared after the engine and is therefore destroyed before it.
            std::unique_ptr<QObject> view(component.create());
            QVERIFY2(view, qPrintable(component.errorString()));
            QCOMPARE(view->property("home").toString(), QStringLiteral("Home"));
            QCOMPARE(view->property("days").toString(), QStringLiteral("5 days"));
            QCOMPARE(view->property("rows").toInt(), 6);

            f.container.read(appLocalizationProvider)->pickLanguage(QStringLiteral("ru"));
            // pickLanguage is not waited for as a task here, so this comparison repeats while
            // events are handled until the new text shows. 5 takes the "дней" form, so the call
            // with its argument was evaluated again, not just the fixed texts.
            QTRY_COMPARE(view->property("days").toString(), QStringLiteral("5 дней"));
            QCOMPARE(view->property("home").toString(), appL10nTable(L10nLanguage::ru).home());
            QCOMPARE(view->property("label").toString(), QStringLiteral("Русский"));
        }
        // The container belongs to the local fixture, so the setting is cleared before the fixture
        // goes at the end of the slot.
        setQmlContainer(nullptr);
    }
};

NORVA_TEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
