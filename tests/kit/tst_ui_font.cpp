// The UI font: found in every run, whatever the machine has installed, and
// able to draw every character of every text.

#include "core/l10n/l10n.h"
#include "kit/fonts.h"
#include "support/every_text.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;
using norva::test::everyText;

namespace {
// Where the CJK fallback comes from on Linux (fonts-noto-cjk); Windows has
// its own CJK fonts.
const QString kCjkFallback = QStringLiteral("Noto Sans CJK SC");

QString describe(char32_t character)
{
    return QStringLiteral("U+%1").arg(static_cast<uint>(character), 4, 16, QLatin1Char('0')).toUpper();
}
} // namespace

class TestUiFont : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A fresh profile: no font folder under the user's data folder nor
        // beside the executable, as in the demo's own profile.
        QVERIFY(m_emptyData.isValid());
        qputenv("XDG_DATA_HOME", m_emptyData.path().toLocal8Bit());
        qunsetenv("NORVA_FONT_DIR");
    }

    void registersThePlexMonoFamilyFromTheBuild()
    {
        const QString family = registerAppFonts();
        QCOMPARE(family, QStringLiteral("IBM Plex Mono"));
        QCOMPARE(registerAppFonts(), family);
        QVERIFY(QFontDatabase::families().contains(family));
        for (int weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
            QFont font(family, 14, weight);
            QCOMPARE(QFontInfo(font).family(), family);
            QCOMPARE(QFontInfo(font).weight(), weight);
        }
    }

    // Every character of every text in the font files built in, or for
    // Chinese in the CJK fallback; a missing glyph would be drawn from
    // whatever font the machine has, or as a box.
    void everyCharacterOfEveryTextIsInTheFont_data()
    {
        QTest::addColumn<int>("language");
        for (int i = 0; i < kLanguageCount; ++i)
            QTest::newRow(qPrintable(languageCode(static_cast<L10nLanguage>(i)))) << i;
    }
    void everyCharacterOfEveryTextIsInTheFont()
    {
        QFETCH(int, language);
        const AppL10n &table = appL10nTable(static_cast<L10nLanguage>(language));
        const QList<QRawFont> fonts = builtInFonts();
        QCOMPARE(fonts.size(), 4);
        QRawFont cjk;
        if (table.localeName() == QLatin1String("zh")) {
            cjk = QRawFont::fromFont(QFont(kCjkFallback));
            QVERIFY2(cjk.familyName().startsWith(QStringLiteral("Noto Sans CJK")), qPrintable(cjk.familyName()));
        }
        for (const auto &[key, text] : everyText(table)) {
            for (const char32_t character : text.toUcs4()) {
                if (character < 0x20)
                    continue; // a line break
                for (const QRawFont &font : fonts) {
                    const bool drawn = font.supportsCharacter(character)
                                       || (cjk.isValid() && cjk.supportsCharacter(character));
                    QVERIFY2(drawn, qPrintable(QStringLiteral("%1 %2: %3 of \"%4\" is not in %5 %6")
                                                   .arg(table.localeName(), key, describe(character), text,
                                                        font.familyName(), font.styleName())));
                }
            }
        }
    }

private:
    // Each weight of the font the build takes in.
    static QList<QRawFont> builtInFonts()
    {
        QList<QRawFont> fonts;
        const QDir dir(QString::fromUtf16(kAppFontResources));
        for (const QString &name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QRawFont font(file.readAll(), 14);
            if (font.isValid())
                fonts.append(font);
        }
        return fonts;
    }

    QTemporaryDir m_emptyData;
};

NORVA_TEST_MAIN(TestUiFont)
#include "tst_ui_font.moc"
