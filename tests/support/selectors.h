#pragma once

// The object names of the controls the tests look up, so a name that more
// than one test uses is written once. Grouped by the screen (or kit
// control) that gives the name; each converts to QString where a lookup
// takes one.

#include <QLatin1StringView>

namespace sel {

// Names that more than one screen uses for its own control.
namespace shared {
// find() returns the first match in the whole window, so where two views with this name are loaded
// together, search from the wanted one with findIn().
inline constexpr QLatin1StringView needHelpButton{"needHelpButton"};
inline constexpr QLatin1StringView signOutButton{"signOutButton"};
} // namespace shared

// Shared controls (dialogs, fields, toasts, TV panels).
namespace kit {
// The views point at string literals, which last for the whole run, so the constants own nothing
// and can be used at any time, static initialisation included.
inline constexpr QLatin1StringView copyBox{"copyBox"};
inline constexpr QLatin1StringView dialogCardClose{"dialogCardClose"};
// QmlFixture::dialogs() reads the "count" property of this item. Without the item it returns -1,
// so waitForDialogs(0) fails in a view that has no host rather than passing as "none open".
inline constexpr QLatin1StringView dialogHost{"dialogHost"};
inline constexpr QLatin1StringView fieldBox{"fieldBox"};
// A view with several fields can hold this name more than once. Find the wanted field first, then
// call findIn() on it to reach its own input.
inline constexpr QLatin1StringView fieldInput{"fieldInput"};
inline constexpr QLatin1StringView fieldVisibilityToggle{"fieldVisibilityToggle"};
inline constexpr QLatin1StringView flagImage{"flagImage"};
inline constexpr QLatin1StringView iconDialogClose{"iconDialogClose"};
inline constexpr QLatin1StringView iconDialogPrimary{"iconDialogPrimary"};
inline constexpr QLatin1StringView iconDialogTertiary{"iconDialogTertiary"};
inline constexpr QLatin1StringView messagePanelMessage{"messagePanelMessage"};
inline constexpr QLatin1StringView messagePanelPrimary{"messagePanelPrimary"};
inline constexpr QLatin1StringView messagePanelSecondary{"messagePanelSecondary"};
inline constexpr QLatin1StringView messagePanelTitle{"messagePanelTitle"};
inline constexpr QLatin1StringView searchClear{"searchClear"};
inline constexpr QLatin1StringView sectionHeaderTitle{"sectionHeaderTitle"};
// Names are compared whole and with case, so "toast" matches neither "toastHost" nor "toastText".
inline constexpr QLatin1StringView toast{"toast"};
inline constexpr QLatin1StringView toastHost{"toastHost"};
inline constexpr QLatin1StringView toastText{"toastText"};
inline constexpr QLatin1StringView tvSidebar{"tvSidebar"};
inline constexpr QLatin1StringView tvSidebarLogout{"tvSidebarLogout"};
inline constexpr QLatin1StringView tvSidebarProfile{"tvSidebarProfile"};
inline constexpr QLatin1StringView tvTextFieldInput{"tvTextFieldInput"};
inline constexpr QLatin1StringView tvToast{"tvToast"};
} // namespace kit

// The window shell and its full-window states.
namespace shell {
// A state that appears after some turns of the event loop needs waitShown(); shown() looks once
// and does not wait.
inline constexpr QLatin1StringView backendUnreachableScreen{"backendUnreachableScreen"};
inline constexpr QLatin1StringView logoutPanel{"logoutPanel"};
inline constexpr QLatin1StringView navBar{"navBar"};
inline constexpr QLatin1StringView renewButton{"renewButton"};
inline constexpr QLatin1StringView retryButton{"retryButton"};
inline constexpr QLatin1StringView startErrorMessage{"startErrorMessage"};
inline constexpr QLatin1StringView subscriptionExpiredScreen{"subscriptionExpiredScreen"};
inline constexpr QLatin1StringView tvMainShell{"tvMainShell"};
inline constexpr QLatin1StringView websiteButton{"websiteButton"};
} // namespace shell

// Sign-in and the messenger sign-in.
namespace signIn {
// type() sends its keys to the window, not to a named item, so a field must have the focus before
// text is typed.
inline constexpr QLatin1StringView accessKeyField{"accessKeyField"};
inline constexpr QLatin1StringView continueButton{"continueButton"};
inline constexpr QLatin1StringView telegramCancelButton{"telegramCancelButton"};
inline constexpr QLatin1StringView telegramLoginCard{"telegramLoginCard"};
inline constexpr QLatin1StringView telegramLoginResult{"telegramLoginResult"};
inline constexpr QLatin1StringView telegramResultPrimary{"telegramResultPrimary"};
inline constexpr QLatin1StringView telegramResultTitle{"telegramResultTitle"};
inline constexpr QLatin1StringView telegramSignInButton{"telegramSignInButton"};
} // namespace signIn

// Home.
namespace home {
// click() presses the centre of the named item, so the name has to sit on an item whose centre
// takes the press.
inline constexpr QLatin1StringView connectionToggle{"connectionToggle"};
// text() reads the property of the named item itself and does not look into its children, so the
// name belongs on the item that holds the text.
inline constexpr QLatin1StringView exitIpText{"exitIpText"};
inline constexpr QLatin1StringView locationName{"locationName"};
inline constexpr QLatin1StringView locationSecondLine{"locationSecondLine"};
inline constexpr QLatin1StringView selectedLocationCard{"selectedLocationCard"};
inline constexpr QLatin1StringView statusLabel{"statusLabel"};
// The "tv" prefix is part of the string, so a lookup of "connectionToggle" does not find this one.
inline constexpr QLatin1StringView tvConnectionToggle{"tvConnectionToggle"};
inline constexpr QLatin1StringView tvHomeLocationTile{"tvHomeLocationTile"};
} // namespace home

// Locations.
namespace locations {
inline constexpr QLatin1StringView gatewayPing{"gatewayPing"};
// Where several groups carry this name, find() gives the first in tree order; start findIn() at a
// group to reach its own toggle.
inline constexpr QLatin1StringView locationGroupToggle{"locationGroupToggle"};
inline constexpr QLatin1StringView locationsScreen{"locationsScreen"};
} // namespace locations

// Split tunnelling (desktop and TV).
namespace splitTunnel {
inline constexpr QLatin1StringView addAppsButton{"addAppsButton"};
inline constexpr QLatin1StringView addDomainButton{"addDomainButton"};
inline constexpr QLatin1StringView addDomainField{"addDomainField"};
inline constexpr QLatin1StringView addDomainSubmit{"addDomainSubmit"};
inline constexpr QLatin1StringView addRussianSitesButton{"addRussianSitesButton"};
inline constexpr QLatin1StringView appPickerAdd{"appPickerAdd"};
inline constexpr QLatin1StringView appPickerBack{"appPickerBack"};
// Lookups see only items that exist, so a row that a list has not created yet is not found by
// name.
inline constexpr QLatin1StringView appPickerList{"appPickerList"};
inline constexpr QLatin1StringView appPickerSearch{"appPickerSearch"};
inline constexpr QLatin1StringView splitModeRow{"splitModeRow"};
inline constexpr QLatin1StringView splitSwitch{"splitSwitch"};
inline constexpr QLatin1StringView splitTabs{"splitTabs"};
inline constexpr QLatin1StringView tvAddDomainField{"tvAddDomainField"};
inline constexpr QLatin1StringView tvAppPicker{"tvAppPicker"};
inline constexpr QLatin1StringView tvRoutingAddAppButton{"tvRoutingAddAppButton"};
inline constexpr QLatin1StringView tvRoutingAddDomainButton{"tvRoutingAddDomainButton"};
inline constexpr QLatin1StringView tvRoutingSwitchRow{"tvRoutingSwitchRow"};
} // namespace splitTunnel

// Settings (desktop and TV).
namespace settings {
inline constexpr QLatin1StringView accessKeyCardCopy{"accessKeyCardCopy"};
inline constexpr QLatin1StringView accessKeyCardText{"accessKeyCardText"};
inline constexpr QLatin1StringView clearLogsButton{"clearLogsButton"};
inline constexpr QLatin1StringView dnsServerRow{"dnsServerRow"};
inline constexpr QLatin1StringView languageRow{"languageRow"};
// As the name says nothing about which options are listed, a test that needs one option has to
// search below this item.
inline constexpr QLatin1StringView optionList{"optionList"};
inline constexpr QLatin1StringView sendLogsButton{"sendLogsButton"};
inline constexpr QLatin1StringView settingsSupportIcon{"settingsSupportIcon"};
inline constexpr QLatin1StringView signOutConfirmation{"signOutConfirmation"};
inline constexpr QLatin1StringView supportDialogBody{"supportDialogBody"};
inline constexpr QLatin1StringView tvDnsRow{"tvDnsRow"};
inline constexpr QLatin1StringView tvLanguageRow{"tvLanguageRow"};
inline constexpr QLatin1StringView tvLogsRow{"tvLogsRow"};
} // namespace settings

// Update prompt.
namespace update {
inline constexpr QLatin1StringView tvUpdateDialog{"tvUpdateDialog"};
// shown() is false both for a hidden dialog and for one that was never created. To tell them
// apart, check whether find() returns nullptr.
inline constexpr QLatin1StringView updateDialog{"updateDialog"};
inline constexpr QLatin1StringView updateNewVersion{"updateNewVersion"};
} // namespace update

} // namespace sel
