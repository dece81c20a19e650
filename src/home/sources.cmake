# Home screen: the power button, status, uptime, exit IP and selected location.
target_sources(norva_client PRIVATE
  home/exit_ip.cpp home/exit_ip.h
  home/exit_ip_lookup.cpp home/exit_ip_lookup.h
  home/home_screen_model.cpp home/home_screen_model.h
  home/home_status.cpp home/home_status.h
  home/zorudirion_uptime.cpp home/zorudirion_uptime.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/home"
)
list(APPEND NORVA_QML_FILES
  home/AnimatedSwitcher.qml
  home/HomeScreen.qml
  home/SelectedLocationCard.qml
  home/UptimeText.qml
  home/ZorudirionToggle.qml
)
# The TV layout (only used when the client environment reports a TV).
list(APPEND NORVA_QML_FILES
  home/tv/TvHomeScreen.qml
  home/tv/TvLocationTile.qml
  home/tv/TvZorudirionToggle.qml
)
