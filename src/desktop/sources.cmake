# The desktop window and the tray.
target_sources(norva_client PRIVATE
  desktop/tray.cpp desktop/tray.h
  desktop/window_controller.cpp desktop/window_controller.h
)
