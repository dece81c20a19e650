# Tunnel engine: records, the engine interface, the simulated engine and the
# client of the local tunnel service.
target_sources(norva_client PRIVATE
  engine/daemon_connection.cpp engine/daemon_connection.h
  engine/daemon_errors.cpp engine/daemon_errors.h
  engine/daemon_vpn_engine.cpp engine/daemon_vpn_engine.h
  engine/engine_logging.cpp engine/engine_logging.h
  engine/engine_records.cpp engine/engine_records.h
  engine/server_locations.cpp engine/server_locations.h
  engine/simulated_vpn_engine.cpp engine/simulated_vpn_engine.h
  engine/vpn_engine.cpp engine/vpn_engine.h
  engine/vpn_engine_provider.cpp engine/vpn_engine_provider.h
)
