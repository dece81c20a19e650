# The UI kit: theme singletons, controls, and the C++ items they draw with;
# kit/tv/ holds the TV layout's kit (used only when the client runs on a TV).
target_sources(norva_client PRIVATE
  kit/arc_item.cpp kit/arc_item.h
  kit/asset_path.cpp kit/asset_path.h
  kit/fonts.cpp kit/fonts.h
  kit/glow_box_item.cpp kit/glow_box_item.h
  kit/image_cache.cpp kit/image_cache.h
  kit/motion.cpp kit/motion.h
  kit/qr_code_item.cpp kit/qr_code_item.h
  kit/radial_glow_item.cpp kit/radial_glow_item.h
  kit/svg_icon_item.cpp kit/svg_icon_item.h
  kit/svg_image_item.cpp kit/svg_image_item.h
  kit/tv/tv_globe_item.cpp kit/tv/tv_globe_item.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/kit"
  "${CMAKE_CURRENT_SOURCE_DIR}/kit/tv"
)
set_source_files_properties(
  kit/NorvaColors.qml
  kit/NorvaDialogs.qml
  kit/NorvaFocus.qml
  kit/NorvaInsets.qml
  kit/NorvaRadii.qml
  kit/NorvaSpacing.qml
  kit/NorvaTypography.qml
  kit/tv/TvFocus.qml
  PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(APPEND NORVA_KIT_QML_FILES
  kit/AppTextField.qml
  kit/BlobBackground.qml
  kit/BlocksBackdrop.qml
  kit/CachedSvgImage.qml
  kit/CaptionButton.qml
  kit/CaptionButtons.qml
  kit/CaptionStripPopup.qml
  kit/ChevronRow.qml
  kit/ChoiceButton.qml
  kit/ComponentHost.qml
  kit/CopyableValue.qml
  kit/CountryFlag.qml
  kit/DesktopCaptionBar.qml
  kit/DialogCard.qml
  kit/DialogHost.qml
  kit/EmptyStatePanel.qml
  kit/FocusRing.qml
  kit/IconButton.qml
  kit/IconDialog.qml
  kit/InfoChip.qml
  kit/ListLoadingIndicator.qml
  kit/NavBar.qml
  kit/NavItem.qml
  kit/NorvaButton.qml
  kit/NorvaCheckbox.qml
  kit/NorvaColors.qml
  kit/NorvaDialogs.qml
  kit/NorvaFocus.qml
  kit/NorvaInsets.qml
  kit/NorvaLogo.qml
  kit/NorvaRadii.qml
  kit/NorvaRadio.qml
  kit/NorvaSpacing.qml
  kit/NorvaSwitch.qml
  kit/NorvaText.qml
  kit/NorvaTypography.qml
  kit/OptionList.qml
  kit/OrbsBackground.qml
  kit/PulseDot.qml
  kit/QrCard.qml
  kit/QrCodeView.qml
  kit/SearchField.qml
  kit/SectionHeader.qml
  kit/SegmentedTabs.qml
  kit/SettingsChangedPrompt.qml
  kit/SheetBackground.qml
  kit/SignalLevelBars.qml
  kit/SignalLevelIcon.qml
  kit/SkeletonRow.qml
  kit/Spinner.qml
  kit/TextStyle.qml
  kit/ToastHost.qml
  kit/ValueToggle.qml
)
# The TV layout (only used when the client environment reports a TV).
list(APPEND NORVA_KIT_QML_FILES
  kit/tv/FocusPressable.qml
  kit/tv/MessagePanel.qml
  kit/tv/TvButton.qml
  kit/tv/TvChoiceItem.qml
  kit/tv/TvChoiceList.qml
  kit/tv/TvFocus.qml
  kit/tv/TvListRow.qml
  kit/tv/TvMaxWidthBox.qml
  kit/tv/TvPanel.qml
  kit/tv/TvSidebar.qml
  kit/tv/TvTextField.qml
)

find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(norva_client PUBLIC Qt6::Svg)
# On Linux the QR library is loaded when the first code is encoded (QLibrary,
# by its soname's version), not bound before main; elsewhere it is linked.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  string(REGEX MATCH "^[0-9]+" norva_qrencode_soversion "${QRENCODE_VERSION}")
  # Set on the one source that uses it, so the other sources keep their flags.
  set_source_files_properties(kit/qr_code_item.cpp PROPERTIES
    COMPILE_DEFINITIONS "NORVA_QRENCODE_SOVERSION=${norva_qrencode_soversion}"
    INCLUDE_DIRECTORIES "${QRENCODE_INCLUDE_DIRS}")
else()
  target_link_libraries(norva_client PRIVATE PkgConfig::QRENCODE)
endif()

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
