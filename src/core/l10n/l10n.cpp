/*
 * Decides which language table the client uses and keeps the views in step with it.
 * l10nForOverride makes the choice from the stored override or the platform's locale list, for
 * AppLocalization and nonViewL10n alike. A pick runs from pickLanguage through chooseLanguage to
 * LocaleOverrideNotifier, which saves first and signals afterwards. That signal, a replaced
 * notifier and a platform locale change all end in resolve(), which swaps the table pointer and
 * emits only when the table differs.
 */
#include "core/l10n/l10n.h"

#include "core/async.h"
#include "core/core_logging.h"
#include "core/qml_bridge.h"
#include "core/settings_store.h"
#include "core/startup_providers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QLocale>
#include <QVariantMap>

#include <array>

namespace norva {

AppL10n::AppL10n(L10nLanguage language, QObject *parent) : QObject(parent), m_language(language) {}

QString AppL10n::localeName() const
{
    return languageCode(m_language);
}

const AppL10n &appL10nTable(L10nLanguage language)
{
    // Built on first use and kept for the process; owned by C++, never by QML.
    static const std::array<AppL10n *, kLanguageCount> tables = [] {
        // The enum value is the index into this array, so the order here must match L10nLanguage;
        // a swap would hand out the wrong table.
        std::array<AppL10n *, kLanguageCount> all{
            new AppL10nDe, new AppL10nEn, new AppL10nEs, new AppL10nFr, new AppL10nRu, new AppL10nZh,
        };
        // A QML engine can claim an object that has no parent and delete it during garbage
        // collection, which would leave a dangling pointer in this shared array.
        for (AppL10n *table : all)
            QJSEngine::setObjectOwnership(table, QJSEngine::CppOwnership);
        return all;
    }();
    return *tables[static_cast<std::size_t>(language)];
}

const AppL10n &lookupAppL10n(const LocaleId &locale)
{
    return appL10nTable(languageForLocale(locale));
}

const AppL10n &l10nForOverride(const std::optional<LocaleId> &localeOverride, const QList<LocaleId> &platformLocales)
{
    // The regional format (QLocale::system().name()) is not asked: on
    // Windows it can differ from the display language the views follow.
    const QList<LocaleId> preferred = localeOverride ? QList<LocaleId>{*localeOverride} : platformLocales;
    // An override replaces the platform's list instead of heading it, so the platform's languages
    // are not consulted while one is set. Resolving against the supported locales first keeps
    // lookupAppL10n() from meeting a language without a table.
    return lookupAppL10n(localeListResolution(preferred, supportedLocales()));
}

QCoro::Task<bool> putLocaleOverride(SettingsStore &store, const QString &code)
{
    return store.setString(settings_keys::localeOverride, code);
}

// ------------------------------------------------------ LocaleOverrideNotifier

std::optional<LocaleId> readLocaleOverride(const SettingsStore &store)
{
    // A read that throws counts as no choice, so the notifier can still be constructed and the
    // client follows the platform.
    try {
        const std::optional<QString> stored = store.getString(settings_keys::localeOverride);
        if (!stored)
            return std::nullopt;
        if (stored->trimmed().isEmpty()) {
            qCWarning(lcCore) << "ignoring an empty stored language choice";
            return std::nullopt;
        }
        // Only the language is filled in, from the trimmed text: " ru " gives "ru".
        return LocaleId{stored->trimmed(), {}, {}};
    } catch (const std::exception &error) {
        qCWarning(lcCore) << "ignoring the stored language choice:" << error.what();
        return std::nullopt;
    }
}

LocaleOverrideNotifier::LocaleOverrideNotifier(std::shared_ptr<SettingsStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
    // Without a store the value stays empty, and setLocaleOverride() throws later.
    if (m_store)
        m_value = readLocaleOverride(*m_store);
}

QCoro::Task<> LocaleOverrideNotifier::setLocaleOverride(LocaleId locale)
{
    // The notifier may be destroyed while the save is awaited. The coroutine therefore holds its
    // own reference to the store and tests this guard before it touches a member again.
    QPointer<LocaleOverrideNotifier> self(this);
    std::shared_ptr<SettingsStore> store = m_store;
    if (!store)
        throw std::runtime_error("the language choice cannot be saved: no settings store");
    const QString code = canonicalLanguageCode(locale.language);
    const bool saved = co_await putLocaleOverride(*store, code);
    if (!saved)
        throw std::runtime_error("the language choice could not be saved");
    if (!self)
        co_return;
    // The value must be set before the signal, because resolve() runs from it and reads value().
    m_value = LocaleId{code, {}, {}};
    Q_EMIT localeOverrideChanged();
}

// ------------------------------------------------------------ AppLocalization

AppLocalization::AppLocalization(LocaleOverrideNotifier *localeOverride, PlatformLocalesSource platformLocales,
                                 QObject *parent)
    : QObject(parent), m_platformLocales(std::move(platformLocales)), m_table(&appL10nTable(L10nLanguage::en))
{
    // The list must be filled before followOverride(), whose resolve() reads it. The table already
    // points at English, so it is never null; if the language resolves to English, nothing is
    // emitted.
    if (m_platformLocales)
        m_platformList = m_platformLocales();
    followOverride(localeOverride);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

AppLocalization::~AppLocalization()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

AppLocalization *AppLocalization::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(qmlEngine)
    return qmlSingleton(appLocalizationProvider, jsEngine);
}

QString AppLocalization::languageLabel() const
{
    return appLanguageInfo(appLanguageFromCode(localeName())).label;
}

QVariantList AppLocalization::languages() const
{
    QVariantList rows;
    for (const AppLanguageInfo &info : appLanguages())
        rows.append(QVariantMap{{QStringLiteral("code"), info.code}, {QStringLiteral("label"), info.label}});
    return rows;
}

QCoro::Task<> AppLocalization::chooseLanguage(const QString &code)
{
    // The comparison is with the language in effect, not with the stored choice. On a German
    // system without an override, picking "de" stores nothing, and the client goes on following
    // the platform.
    if (canonicalLanguageCode(code) == localeName())
        co_return;
    QPointer<LocaleOverrideNotifier> notifier = m_override;
    if (!notifier)
        throw std::runtime_error("the language choice cannot be saved now");
    co_await notifier->setLocaleOverride(LocaleId{code, {}, {}});
}

void AppLocalization::pickLanguage(const QString &code)
{
    // The save is asynchronous, so this object may be gone when it ends; the guard is tested at
    // the start and again before the failure signal. The exception is handled inside the task
    // because the QML caller has already returned.
    QPointer<AppLocalization> self(this);
    tasksOf(this).spawn(QStringLiteral("language choice"), [self, code]() -> QCoro::Task<> {
        try {
            if (self)
                co_await self->chooseLanguage(code);
        } catch (const std::exception &error) {
            qCWarning(lcCore) << "language choice failed:" << error.what();
            if (self)
                Q_EMIT self->languageChoiceFailed();
        }
    });
}

void AppLocalization::refreshPlatformLocales()
{
    if (!m_platformLocales)
        return;
    m_platformList = m_platformLocales();
    resolve();
}

bool AppLocalization::eventFilter(QObject *watched, QEvent *event)
{
    // The platform sends this to the application and its windows when the
    // user changes the system's languages; a repeated answer changes nothing.
    Q_UNUSED(watched)
    if (event->type() == QEvent::LocaleChange)
        refreshPlatformLocales();
    // The base class returns false, so the event still reaches its receiver. That matters because
    // a filter on the application sees the events of all objects in its thread.
    return QObject::eventFilter(watched, event);
}

void AppLocalization::followOverride(LocaleOverrideNotifier *notifier)
{
    // The same notifier keeps its existing connection, so resolve() is not connected twice. For a
    // different one the old connection is dropped first; a null notifier leaves no override, and
    // the platform's list decides.
    if (notifier != m_override) {
        QObject::disconnect(m_overrideConnection);
        m_override = notifier;
        if (notifier) {
            m_overrideConnection = connect(notifier, &LocaleOverrideNotifier::localeOverrideChanged, this,
                                           &AppLocalization::resolve);
        }
    }
    // Needed even without a signal, since a new notifier may already hold another value.
    resolve();
}

void AppLocalization::resolve()
{
    const std::optional<LocaleId> localeOverride = m_override ? m_override->value() : std::nullopt;
    const AppL10n *table = &l10nForOverride(localeOverride, m_platformList);
    // Each language has exactly one table for the whole process, so comparing pointers compares
    // languages. A change from one override to another that resolves to the same table stays
    // silent.
    if (table == m_table)
        return;
    m_table = table;
    qCInfo(lcCore) << "language ->" << localeName();
    Q_EMIT languageChanged();
}

// ------------------------------------------------------------------ providers

const NotifierProvider<LocaleOverrideNotifier> localeOverrideProvider("localeOverrideProvider", [](Ref ref) {
    return std::make_unique<LocaleOverrideNotifier>(ref.read(settingsStoreProvider));
});

const Provider<PlatformLocalesSource> platformLocalesProvider("platformLocalesProvider",
                                                              [](Ref) -> PlatformLocalesSource {
                                                                  // The provider holds the function, not its result,
                                                                  // so each call of it asks the platform anew.
                                                                  return &platformPreferredLocales;
                                                              });

const NotifierProvider<AppLocalization> appLocalizationProvider("appLocalizationProvider", [](Ref ref) {
    // Views hold this object for their whole life, so it is built once
    // and follows the override instead of being rebuilt with it.
    auto localization = std::make_unique<AppLocalization>(ref.read(localeOverrideProvider),
                                                          ref.read(platformLocalesProvider));
    // The listener gets a guarded pointer because it may be called after the localization object
    // has been destroyed.
    QPointer<AppLocalization> target = localization.get();
    ref.listen(localeOverrideProvider, [target](LocaleOverrideNotifier *notifier) {
        if (target)
            target->followOverride(notifier);
    });
    return localization;
});

const AppL10n &nonViewL10n(ProviderContainer &container)
{
    // Nothing is cached here: each call asks for the platform's locales and the override again, so
    // callers should fetch the table when they need a text instead of keeping it. An empty source
    // counts as an empty list.
    const PlatformLocalesSource platformLocales = container.read(platformLocalesProvider);
    return l10nForOverride(container.read(localeOverrideProvider)->value(),
                           platformLocales ? platformLocales() : QList<LocaleId>{});
}

} // namespace norva
