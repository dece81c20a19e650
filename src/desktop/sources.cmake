target_sources(norva_client PRIVATE
  desktop/window_controller.cpp desktop/window_controller.h
)
