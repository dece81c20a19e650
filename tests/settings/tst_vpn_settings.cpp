// VPN options: the lenient read, the stored text after each setter, and the
// value published at once.

#include "core/settings_store.h"
#include "core/startup_providers.h"
#include "settings/vpn_settings.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norva;

// Checks that damaged or partial stored VPN options fall back field by field, and that a change is
// written as one complete JSON object. The cases seed a settings store with raw text under a
// single key, then read it through vpnSettingsProvider or change it through a VpnSettingsNotifier
// built on that store. Qt Test runs the _data slot before the slot of the same name, and the
// QFETCH names must match the columns declared there. Declaring the metatype lets a whole
// VpnSettings value be such a column.
Q_DECLARE_METATYPE(norva::VpnSettings)

namespace {

const QString kKey = QStringLiteral("vpn_settings");

// A null `stored` leaves the key out altogether, which stands for a first start; any other text is
// stored as it is, valid JSON or not. The preferences file lies inside `dir`, so the caller has to
// keep the directory for as long as the store is in use.
std::shared_ptr<SettingsStore> storeIn(const QTemporaryDir &dir, const QString &stored)
{
    OrderedJson values = OrderedJson::object();
    if (!stored.isNull())
        values[kKey.toStdString()] = stored.toStdString();
    return std::make_shared<SettingsStore>(
        std::make_shared<JsonFilePreferences>(dir.filePath(QStringLiteral("settings.json"))), values);
}

VpnSettings make(DnsOption dns, NetworkStack stack, bool memoryLimit)
{
    return VpnSettings{dns, stack, memoryLimit};
}

} // namespace

class TestVpnSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<VpnSettings>("expected");
        const VpnSettings defaults = make(DnsOption::google, NetworkStack::mixed, false);
        QTest::newRow("nothing stored") << QString() << defaults;
        QTest::newRow("not JSON") << "dns=adguard" << defaults;
        QTest::newRow("JSON text") << "\"adguard\"" << defaults;
        QTest::newRow("empty object") << "{}" << defaults;
        QTest::newRow("all set") << "{\"dns\":\"adguard\",\"networkStack\":\"system\",\"memoryLimit\":true}"
                                 << make(DnsOption::adguard, NetworkStack::system, true);
        QTest::newRow("other order, extra key")
            << "{\"memoryLimit\":true,\"x\":1,\"networkStack\":\"gvisor\",\"dns\":\"cloudflare\"}"
            << make(DnsOption::cloudflare, NetworkStack::gvisor, true);
        // A name outside the enum falls back to google, just like a missing one.
        QTest::newRow("unknown dns, others missing") << "{\"dns\":\"quad9\"}" << defaults;
        QTest::newRow("names are case-sensitive") << "{\"dns\":\"Cloudflare\",\"networkStack\":\"GVISOR\"}" << defaults;
        QTest::newRow("nulls") << "{\"dns\":null,\"networkStack\":null,\"memoryLimit\":null}" << defaults;
        QTest::newRow("wrong types") << "{\"dns\":1,\"networkStack\":[\"system\"],\"memoryLimit\":\"true\"}"
                                     << defaults;
        // One bad field does not discard the rest: adguard is kept, while the number 1 is not
        // taken as true and the flag stays false.
        QTest::newRow("a number for the flag")
            << "{\"dns\":\"adguard\",\"memoryLimit\":1}" << make(DnsOption::adguard, NetworkStack::mixed, false);
    }
    void read()
    {
        QFETCH(QString, stored);
        QFETCH(VpnSettings, expected);
        QTemporaryDir dir;
        // The override puts the seeded store under the provider. `dir` is declared first, so it is
        // removed only after the container is gone.
        ProviderContainer container({settingsStoreProvider.overrideWithValue(storeIn(dir, stored))});
        QCOMPARE(container.read(vpnSettingsProvider)->settings(), expected);
    }

    void settersPublishAtOnceAndStoreTheWholeValue_data()
    {
        QTest::addColumn<QString>("stored");
        // A small command: the word picks the setter and the number after the space is the index
        // passed to it.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        // Index 1 is cloudflare. The fields that were never stored are written too, with their
        // defaults.
        QTest::newRow("first start, DNS")
            << QString() << "dns 1"
            << "{\"dns\":\"cloudflare\",\"networkStack\":\"mixed\",\"memoryLimit\":false}";
        // The stored text has no networkStack and another field order. The result still lists dns,
        // networkStack and memoryLimit in that order, which matters because the test compares
        // plain text.
        QTest::newRow("stack keeps the others")
            << "{\"memoryLimit\":true,\"dns\":\"adguard\"}"
            << "stack 2"
            << "{\"dns\":\"adguard\",\"networkStack\":\"system\",\"memoryLimit\":true}";
        QTest::newRow("memory limit") << QString() << "memory"
                                      << "{\"dns\":\"google\",\"networkStack\":\"mixed\",\"memoryLimit\":true}";
        // Index 0 is google, already the default, yet one signal and one write are expected.
        QTest::newRow("the same value again still writes")
            << QString() << "dns 0"
            << "{\"dns\":\"google\",\"networkStack\":\"mixed\",\"memoryLimit\":false}";
        // The three choices have indexes 0 to 2, so 3 is the first invalid one. The null
        // expectation means no signal and no write.
        QTest::newRow("index out of range") << QString() << "dns 3" << QString();
    }
    void settersPublishAtOnceAndStoreTheWholeValue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, change);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        auto store = storeIn(dir, stored);
        VpnSettingsNotifier notifier(store);
        QSignalSpy changed(&notifier, &VpnSettingsNotifier::settingsChanged);
        // Takes what follows the first space: "stack 2" gives 2. "memory" has no second part and
        // gives 0, which its branch does not use.
        const int index = change.section(' ', 1).toInt();
        if (change.startsWith("dns"))
            notifier.setDnsOptionIndex(index);
        else if (change.startsWith("stack"))
            notifier.setNetworkStackIndex(index);
        else
            notifier.setMemoryLimit(true);
        if (expected.isNull()) {
            QCOMPARE(changed.size(), 0);
            // nullopt means the key is still absent, which an empty stored text would not satisfy.
            QCOMPARE(store->getString(kKey), std::nullopt);
            return;
        }
        // No event loop runs between the setter and this check, so the signal has to be emitted
        // within the setter call.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store->getString(kKey).value_or("<none>"), expected);
        // Reading the store back must give the notifier's value, so the written text and the
        // lenient read have to agree.
        QCOMPARE(notifier.settings(), VpnSettings::load(*store));
    }

    void optionsHaveTheirLabelsAddressesAndNames()
    {
        // The order is part of the contract, because the setters take a position in this list:
        // "dns 1" above stores cloudflare, the second entry.
        QCOMPARE(VpnSettingsNotifier::dnsChoices(),
                 (QStringList{QStringLiteral("Google · 8.8.8.8"), QStringLiteral("Cloudflare · 1.1.1.1"),
                              QStringLiteral("AdGuard · 94.140.14.14")}));
        QCOMPARE(VpnSettingsNotifier::networkStackChoices(), (QStringList{"mixed", "gvisor", "system"}));
        QCOMPARE(dnsOptionText(DnsOption::adguard), QStringLiteral("DnsOption.adguard"));
        QCOMPARE(networkStackText(NetworkStack::gvisor), QStringLiteral("NetworkStack.gvisor"));
    }
};

NORVA_TEST_GUILESS_MAIN(TestVpnSettings)
#include "tst_vpn_settings.moc"
