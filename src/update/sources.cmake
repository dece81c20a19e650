# Updates: the offer, the installer's download and launch, the dialog.
target_sources(norva_client PRIVATE
  update/update_dialog.cpp update/update_dialog.h
  update/update_installer.cpp update/update_installer.h
  update/update_offer.cpp update/update_offer.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/update"
)
list(APPEND NORVA_QML_FILES
  update/UpdateCheckHost.qml
  update/UpdateDialog.qml
)
