target_sources(norva_client PRIVATE
  core/app_config.cpp core/app_config.h
  core/async.cpp core/async.h core/async_value.h
  core/bounded_json.h
  core/client_environment.cpp core/client_environment.h
  core/clipboard.cpp core/clipboard.h
  core/external_link.cpp core/external_link.h
  core/device_id.cpp core/device_id.h
  core/logging.cpp core/logging.h
  core/provider.cpp core/provider.h
  core/router.cpp core/router.h
  core/splash.cpp core/splash.h
  core/settings_store.cpp core/settings_store.h
  core/startup_providers.cpp core/startup_providers.h
)

# Theme tokens and the UI kit.
target_sources(norva_client PRIVATE
  core/ui/arc_item.cpp core/ui/arc_item.h
  core/ui/concealed_text_accessible.cpp core/ui/concealed_text_accessible.h
  core/ui/asset_path.cpp core/ui/asset_path.h
  core/ui/fonts.cpp core/ui/fonts.h
  core/ui/image_cache.cpp core/ui/image_cache.h
  core/ui/qr_code_item.cpp core/ui/qr_code_item.h
  core/ui/radial_glow_item.cpp core/ui/radial_glow_item.h
  core/ui/svg_icon_item.cpp core/ui/svg_icon_item.h
  core/ui/svg_image_item.cpp core/ui/svg_image_item.h
  core/ui/kit_logging.cpp core/ui/kit_logging.h
  core/ui/motion.cpp core/ui/motion.h
  core/ui/tv/tv_globe_item.cpp core/ui/tv/tv_globe_item.h
)
# The generated QML type registration includes the kit headers by bare name.
target_include_directories(norva_client PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/core/ui" "${CMAKE_CURRENT_SOURCE_DIR}/core/ui/tv")
# The router and the links singleton are QML types too.
target_include_directories(norva_client PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/core")
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(norva_client PUBLIC Qt6::Svg)
# On Linux the QR library is loaded when the first code is encoded (QLibrary,
# by its soname's version), not bound before main; elsewhere it is linked.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  string(REGEX MATCH "^[0-9]+" norva_qrencode_soversion "${QRENCODE_VERSION}")
  # Set on the one source that uses it, so the other sources keep their flags.
  set_source_files_properties(core/ui/qr_code_item.cpp PROPERTIES
    COMPILE_DEFINITIONS "NORVA_QRENCODE_SOVERSION=${norva_qrencode_soversion}"
    INCLUDE_DIRECTORIES "${QRENCODE_INCLUDE_DIRS}")
else()
  target_link_libraries(norva_client PRIVATE PkgConfig::QRENCODE)
endif()

set(NORVA_UI_SINGLETONS
  core/ui/NorvaColors.qml core/ui/NorvaRadii.qml core/ui/NorvaSpacing.qml
  core/ui/NorvaTypography.qml core/ui/NorvaInsets.qml core/ui/NorvaDialogs.qml
  core/ui/NorvaFocus.qml core/ui/tv/TvFocus.qml)
set_source_files_properties(${NORVA_UI_SINGLETONS} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(APPEND NORVA_QML_FILES ${NORVA_UI_SINGLETONS}
  core/ui/TextStyle.qml core/ui/NorvaText.qml
  core/ui/FocusRing.qml core/ui/NorvaButton.qml core/ui/IconButton.qml core/ui/Spinner.qml
  core/ui/SheetBackground.qml core/ui/DialogCard.qml core/ui/IconDialog.qml
  core/ui/SettingsChangedPrompt.qml core/ui/EmptyStatePanel.qml
  core/ui/DialogHost.qml core/ui/ToastHost.qml
  core/ui/NorvaCheckbox.qml core/ui/NorvaRadio.qml core/ui/NorvaSwitch.qml
  core/ui/SegmentedTabs.qml core/ui/ChevronRow.qml core/ui/OptionList.qml
  core/ui/AppTextField.qml core/ui/SearchField.qml core/ui/SectionHeader.qml
  core/ui/SignalLevelBars.qml core/ui/SignalLevelIcon.qml core/ui/PulseDot.qml
  core/ui/OrbsBackground.qml core/ui/BlobBackground.qml core/ui/BlocksBackdrop.qml
  core/ui/SkeletonRow.qml core/ui/InfoChip.qml
  core/ui/NavItem.qml core/ui/NavBar.qml core/ui/CaptionButton.qml core/ui/DesktopCaptionBar.qml
  core/ui/CaptionButtons.qml core/ui/CaptionStripPopup.qml
  core/ui/NorvaLogo.qml core/ui/CountryFlag.qml core/ui/CachedSvgImage.qml
  core/ui/QrCodeView.qml core/ui/QrCard.qml
)
# The TV layout's kit (only used when the client environment reports a TV).
list(APPEND NORVA_QML_FILES
  core/ui/tv/FocusPressable.qml core/ui/tv/TvButton.qml core/ui/tv/MessagePanel.qml
  core/ui/tv/TvChoiceItem.qml core/ui/tv/TvChoiceList.qml core/ui/tv/TvListRow.qml
  core/ui/tv/TvTextField.qml core/ui/tv/TvSidebar.qml core/ui/tv/TvMaxWidthBox.qml
  core/ui/tv/TvPanel.qml
)

# Icons, brand images and flags, under :/assets/.
file(GLOB NORVA_ASSET_FILES RELATIVE "${CMAKE_SOURCE_DIR}"
  CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/assets/icons/*.svg"
  "${CMAKE_SOURCE_DIR}/assets/brand/*.svg"
  "${CMAKE_SOURCE_DIR}/assets/brand/*.ico"
  "${CMAKE_SOURCE_DIR}/assets/brand/*.png"
  "${CMAKE_SOURCE_DIR}/assets/flags/*.svg")
foreach(asset IN LISTS NORVA_ASSET_FILES)
  set_source_files_properties("${CMAKE_SOURCE_DIR}/${asset}" PROPERTIES QT_RESOURCE_ALIAS "${asset}")
endforeach()
list(TRANSFORM NORVA_ASSET_FILES PREPEND "${CMAKE_SOURCE_DIR}/" OUTPUT_VARIABLE NORVA_ASSET_PATHS)
qt_add_resources(norva_client "norva_assets" PREFIX "/" FILES ${NORVA_ASSET_PATHS})
target_sources(norva_client PRIVATE
  core/qml_bridge.cpp core/qml_bridge.h
  core/l10n/l10n.cpp core/l10n/l10n.h
  core/l10n/l10n_language.cpp core/l10n/l10n_language.h
)

# The texts of the six languages are generated from one side-by-side table.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(NORVA_L10N_OUT "${CMAKE_CURRENT_BINARY_DIR}/generated/core/l10n")
add_custom_command(
  OUTPUT "${NORVA_L10N_OUT}/app_l10n.h" "${NORVA_L10N_OUT}/app_l10n_data.cpp"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${NORVA_L10N_OUT}"
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/core/l10n/gen_l10n.py"
          "${CMAKE_CURRENT_SOURCE_DIR}/core/l10n/texts.tsv"
          "${NORVA_L10N_OUT}/app_l10n.h" "${NORVA_L10N_OUT}/app_l10n_data.cpp"
  DEPENDS core/l10n/gen_l10n.py core/l10n/texts.tsv
  COMMENT "Generating the localised text tables"
  VERBATIM)
target_sources(norva_client PRIVATE "${NORVA_L10N_OUT}/app_l10n.h" "${NORVA_L10N_OUT}/app_l10n_data.cpp")
# The QML type registrations include each header that declares a QML type by
# its base name alone, so the folders of such headers are include folders.
target_include_directories(norva_client PRIVATE "${NORVA_L10N_OUT}" "${CMAKE_CURRENT_SOURCE_DIR}/core/l10n")

target_sources(norva_client PRIVATE
  core/app_logger.cpp core/app_logger.h
  core/log_export.cpp core/log_export.h
  core/private_files.cpp core/private_files.h
  core/redactor.cpp core/redactor.h
)

# The router's views: the page for the current location, the shell with its
# navigation bar, and the start-up screens.
list(APPEND NORVA_QML_FILES
  core/screens/RouterView.qml core/screens/PageStack.qml
  core/screens/RouterErrorPage.qml core/screens/MainShell.qml
  core/screens/SplashScreen.qml core/screens/StartErrorView.qml core/screens/RetryScreen.qml
  core/screens/BackendUnreachableScreen.qml
)
# The TV layout's shell, its navigation scope and its error pages.
list(APPEND NORVA_QML_FILES
  core/screens/tv/TvMainShell.qml core/screens/tv/TvNavigationScope.qml
  core/screens/tv/TvErrorView.qml core/screens/tv/TvRetryPage.qml
)
