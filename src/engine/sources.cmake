# Tunnel engine: records, the engine interface, the simulated engine, the client of
# the local tunnel service, the start request, the Zorudirion controller and the
# server locations.
target_sources(norva_client PRIVATE
  engine/clock.cpp engine/clock.h
  engine/daemon_errors.cpp engine/daemon_errors.h
  engine/daemon_vpn_engine.cpp engine/daemon_vpn_engine.h
  engine/daemon_zorudirion.cpp engine/daemon_zorudirion.h
  engine/engine_records.cpp engine/engine_records.h
  engine/secrets_hold.cpp engine/secrets_hold.h
  engine/server_locations.cpp engine/server_locations.h
  engine/server_pick.cpp engine/server_pick.h
  engine/simulated_vpn_engine.cpp engine/simulated_vpn_engine.h
  engine/start_request.cpp engine/start_request.h
  engine/start_request_build.cpp
  engine/start_request_safe.cpp
  engine/tunnel_config_schema.cpp engine/tunnel_config_schema.h
  engine/status_watch.cpp engine/status_watch.h
  engine/vpn_engine.cpp engine/vpn_engine.h
  engine/vpn_engine_provider.cpp engine/vpn_engine_provider.h
  engine/vpn_zorudirion_controller.cpp engine/vpn_zorudirion_controller.h
  engine/vpn_zorudirion_providers.cpp engine/vpn_zorudirion_providers.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/engine"
)
