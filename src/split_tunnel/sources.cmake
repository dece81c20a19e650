# Split tunnelling: settings, site entries and split targets, rule-set files.
target_sources(norva_client PRIVATE
  split_tunnel/rule_set_manager.cpp split_tunnel/rule_set_manager.h
  split_tunnel/split_entries.cpp split_tunnel/split_entries.h
  split_tunnel/split_tunnel_logging.cpp split_tunnel/split_tunnel_logging.h
  split_tunnel/split_tunnel_settings.cpp split_tunnel/split_tunnel_settings.h
)
