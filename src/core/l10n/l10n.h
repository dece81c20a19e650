#pragma once
// The client's texts: the table of the current language for views (the QML
// singleton L10n) and for other code, and the user's language choice stored
// under "locale_override".
//
// Views bind to `L10n.tr.<key>` (and `L10n.tr.<key>(args)` for texts with
// arguments). `tr` is the current AppL10n table; a change of language swaps
// it and emits `languageChanged`, so every binding that read it re-evaluates.

#include "core/l10n/app_l10n.h"
#include "core/l10n/l10n_language.h"
#include "core/provider.h"
#include "core/settings_keys.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace norva {

class SettingsStore;

inline constexpr const char *kLocaleOverrideKey = settings_keys::localeOverride.name;

// The six tables live for the whole process.
const AppL10n &appL10nTable(L10nLanguage language);
// The table whose code equals the locale's canonical language code; throws
// L10nLookupError for any other language.
const AppL10n &lookupAppL10n(const LocaleId &locale);
// The table of the language in effect: the override when set, else the first
// of the platform's preferred locales that has a table (else English), as
// localeListResolution() picks it. Views (AppLocalization) and the code that
// is not a view (tray, notification texts) both take their table from here,
// so they never speak different languages.
const AppL10n &l10nForOverride(const std::optional<LocaleId> &localeOverride, const QList<LocaleId> &platformLocales);

// The stored language choice: none when absent, and (logged) when it is not
// a non-empty text, as after a hand edit of the settings file.
std::optional<LocaleId> readLocaleOverride(const SettingsStore &store);

// Writes the language code under "locale_override"; completes with the
// store's success once saved.
QCoro::Task<bool> putLocaleOverride(SettingsStore &store, const QString &code);

// The language the user picked, or none while the client follows the platform.
class LocaleOverrideNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localeOverride READ localeOverrideCode NOTIFY localeOverrideChanged)
public:
    // Reads the stored choice; a value that is not a non-empty text is
    // ignored (and logged).
    explicit LocaleOverrideNotifier(std::shared_ptr<SettingsStore> store, QObject *parent = nullptr);

    std::optional<LocaleId> value() const { return m_value; }
    QString localeOverrideCode() const { return m_value ? m_value->language : QString(); }

    // Saves the canonical language code of `locale`, then takes it as the
    // value. A failed save throws and leaves the value unchanged.
    QCoro::Task<> setLocaleOverride(LocaleId locale);

Q_SIGNALS:
    void localeOverrideChanged();

private:
    std::shared_ptr<SettingsStore> m_store;
    std::optional<LocaleId> m_value;
};

// The platform's preferred locales, asked again whenever the platform
// reports a change of locale. Tests override it.
using PlatformLocalesSource = std::function<QList<LocaleId>()>;

// The effective language and its table; the QML singleton L10n.
class AppLocalization : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(norva::AppL10n *tr READ tr NOTIFY languageChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
public:
    AppLocalization(LocaleOverrideNotifier *localeOverride, PlatformLocalesSource platformLocales,
                    QObject *parent = nullptr);
    ~AppLocalization() override;

    static AppLocalization *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const AppL10n &current() const { return *m_table; }
    AppL10n *tr() const { return const_cast<AppL10n *>(m_table); }
    L10nLanguage language() const { return m_table->tableLanguage(); }
    QString localeName() const { return m_table->localeName(); }
    // The picker's label of the current language.
    QString languageLabel() const;
    // The picker's rows, in AppLanguage order: {"code": "ru", "label": "Русский"}, ...
    QVariantList languages() const;

    // A pick in a language row: nothing happens when `code` is the language
    // in effect; otherwise it becomes the stored override.
    QCoro::Task<> chooseLanguage(const QString &code);
    // The same for views; a failure is logged and reported by languageChoiceFailed().
    Q_INVOKABLE void pickLanguage(const QString &code);

    // Follows this notifier's value from now on (the provider's listener
    // hands over a rebuilt one).
    void followOverride(LocaleOverrideNotifier *notifier);

    // Asks the platform for its locales again (done on the platform's
    // locale-change event).
    void refreshPlatformLocales();

Q_SIGNALS:
    void languageChanged();
    void languageChoiceFailed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resolve();

    QPointer<LocaleOverrideNotifier> m_override;
    QMetaObject::Connection m_overrideConnection;
    PlatformLocalesSource m_platformLocales;
    QList<LocaleId> m_platformList;
    const AppL10n *m_table;
};

extern const NotifierProvider<LocaleOverrideNotifier> localeOverrideProvider;
extern const Provider<PlatformLocalesSource> platformLocalesProvider;
extern const NotifierProvider<AppLocalization> appLocalizationProvider;

// The table non-view code uses now: l10nForOverride() of the container's
// localeOverrideProvider and platformLocalesProvider, the views' own.
const AppL10n &nonViewL10n(ProviderContainer &container);

} // namespace norva
