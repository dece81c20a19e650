# Settings: the VPN options.
target_sources(norva_client PRIVATE
  settings/vpn_settings.cpp settings/vpn_settings.h
)
# The support dialog's entry point (a QML singleton).
set_source_files_properties(settings/Support.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(APPEND NORVA_QML_FILES settings/Support.qml)
