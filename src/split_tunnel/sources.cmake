# Split tunnelling: settings, site entries and split targets, rule-set files.
target_sources(norva_client PRIVATE
  split_tunnel/rule_set_manager.cpp split_tunnel/rule_set_manager.h
  split_tunnel/rule_sets_status.cpp split_tunnel/rule_sets_status.h
  split_tunnel/split_change.cpp split_tunnel/split_change.h
  split_tunnel/split_entries.cpp split_tunnel/split_entries.h
  split_tunnel/split_tunnel_logging.cpp split_tunnel/split_tunnel_logging.h
  split_tunnel/split_tunnel_settings.cpp split_tunnel/split_tunnel_settings.h
)
# The generated QML type registration includes the area's headers by bare name.
target_include_directories(norva_client PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/split_tunnel")
list(APPEND NORVA_QML_FILES split_tunnel/RuleSetsStatusCard.qml)
