# Settings: the VPN options, the settings screen and the support dialog.
target_sources(norva_client PRIVATE
  settings/settings_screen.cpp settings/settings_screen.h
  settings/vpn_settings.cpp settings/vpn_settings.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/settings"
)
set_source_files_properties(
  settings/Support.qml
  PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(APPEND NORVA_QML_FILES
  settings/AccessKeyCard.qml
  settings/SettingsScreen.qml
  settings/SignOutConfirmation.qml
  settings/Support.qml
  settings/SupportContacts.qml
  settings/SupportLinkRow.qml
)
# The TV layout (only used when the client environment reports a TV).
list(APPEND NORVA_QML_FILES
  settings/tv/TvSettingsScreen.qml
)
