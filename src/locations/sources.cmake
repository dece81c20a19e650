# Locations: the screen, its rows, its model and the gateway ping.
target_sources(norva_client PRIVATE
  locations/gateway_ping.cpp locations/gateway_ping.h
  locations/locations_view.cpp locations/locations_view.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/locations"
)
list(APPEND NORVA_QML_FILES
  locations/GatewayRow.qml
  locations/LocationGroupRow.qml
  locations/LocationRow.qml
  locations/LocationsScreen.qml
)
# The TV layout (only used when the client environment reports a TV).
list(APPEND NORVA_QML_FILES
  locations/tv/TvGatewayPicker.qml
  locations/tv/TvLocationsPanel.qml
)
