# Tunnel engine: records, the engine interface, the simulated engine, the
# client of the local tunnel service, the start request and the connection
# controller, the gateway ping and the locations screen.
target_sources(norva_client PRIVATE
  engine/backend_retry.cpp engine/backend_retry.h
  engine/clock.cpp engine/clock.h
  engine/daemon_connection.cpp engine/daemon_connection.h
  engine/daemon_errors.cpp engine/daemon_errors.h
  engine/daemon_vpn_engine.cpp engine/daemon_vpn_engine.h
  engine/engine_logging.cpp engine/engine_logging.h
  engine/engine_records.cpp engine/engine_records.h
  engine/gateway_ping.cpp engine/gateway_ping.h
  engine/locations_view.cpp engine/locations_view.h
  engine/secrets_hold.cpp engine/secrets_hold.h
  engine/server_locations.cpp engine/server_locations.h
  engine/server_pick.cpp engine/server_pick.h
  engine/simulated_vpn_engine.cpp engine/simulated_vpn_engine.h
  engine/start_request.cpp engine/start_request.h engine/start_request_build.cpp
  engine/status_watch.cpp engine/status_watch.h
  engine/vpn_engine.cpp engine/vpn_engine.h
  engine/vpn_engine_provider.cpp engine/vpn_engine_provider.h
  engine/vpn_zorudirion_controller.cpp engine/vpn_zorudirion_controller.h
  engine/vpn_zorudirion_providers.cpp engine/vpn_zorudirion_providers.h
)
# The generated QML type registration includes the controller's header by bare name.
target_include_directories(norva_client PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/engine")

# The locations screen and its rows; ListLoadingIndicator is shared with the
# other list screens.
list(APPEND NORVA_QML_FILES
  engine/ListLoadingIndicator.qml
  engine/LocationRow.qml engine/LocationGroupRow.qml engine/GatewayRow.qml
  engine/LocationsScreen.qml
  engine/tv/TvLocationTile.qml
  engine/tv/TvLocationsPanel.qml engine/tv/TvGatewayPicker.qml
)
