# Split tunnelling: settings, site entries and split targets, rule-set files,
# the application list, the screens and their dialogs.
target_sources(norva_client PRIVATE
  split_tunnel/app_icon_item.cpp split_tunnel/app_icon_item.h
  split_tunnel/app_list.cpp split_tunnel/app_list.h
  split_tunnel/app_picker_model.cpp split_tunnel/app_picker_model.h
  split_tunnel/apply_split_change.cpp split_tunnel/apply_split_change.h
  split_tunnel/rule_set_manager.cpp split_tunnel/rule_set_manager.h
  split_tunnel/rule_sets_status.cpp split_tunnel/rule_sets_status.h
  split_tunnel/split_entries.cpp split_tunnel/split_entries.h
  split_tunnel/split_tunnel_settings.cpp split_tunnel/split_tunnel_settings.h
  split_tunnel/split_tunnel_view.cpp split_tunnel/split_tunnel_view.h
  split_tunnel/tv/tv_app_picker_model.cpp split_tunnel/tv/tv_app_picker_model.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/split_tunnel"
  "${CMAKE_CURRENT_SOURCE_DIR}/split_tunnel/tv"
)
list(APPEND NORVA_QML_FILES
  split_tunnel/AddDomainDialog.qml
  split_tunnel/AppPickerList.qml
  split_tunnel/AppPickerScreen.qml
  split_tunnel/ApplySplitChange.qml
  split_tunnel/RemoveExceptionDialog.qml
  split_tunnel/RuleSetsStatusCard.qml
  split_tunnel/SplitAppRow.qml
  split_tunnel/SplitAppsTab.qml
  split_tunnel/SplitDomainsTab.qml
  split_tunnel/SplitEntryRow.qml
  split_tunnel/SplitListTab.qml
  split_tunnel/SplitModeDialog.qml
  split_tunnel/SplitRoutingCard.qml
  split_tunnel/SplitTunnelScreen.qml
)
# The TV layout (only used when the client environment reports a TV).
list(APPEND NORVA_QML_FILES
  split_tunnel/tv/SplitTunnelTvScreen.qml
  split_tunnel/tv/TvAddDomainPanel.qml
  split_tunnel/tv/TvAppPicker.qml
  split_tunnel/tv/TvApplySplitChange.qml
)
