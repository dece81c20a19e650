target_sources(norva_client PRIVATE
  app/app_root.cpp app/app_root.h
  app/caption_wiring.cpp app/caption_wiring.h
  app/client.cpp app/client.h
  app/tunnel_options.cpp app/tunnel_options.h
)
list(APPEND NORVA_QML_FILES app/qml/Main.qml app/qml/OverlayHosts.qml)
