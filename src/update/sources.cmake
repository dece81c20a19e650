# Updates: the offer, the installer's download and launch, the dialog.
target_sources(norva_client PRIVATE
  update/update_offer.cpp update/update_offer.h
  update/update_installer.cpp update/update_installer.h
  update/update_dialog.cpp update/update_dialog.h
  update/update_logging.cpp update/update_logging.h
)
list(APPEND NORVA_QML_FILES update/UpdateDialog.qml update/UpdateCheckHost.qml)
# The QML type registrations include the headers by their file name.
target_include_directories(norva_client PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/update")
