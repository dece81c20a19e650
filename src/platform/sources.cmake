# Each facility has one interface and an implementation per platform.
target_sources(norva_client PRIVATE
  platform/connectivity.cpp platform/connectivity.h
  platform/device_info.h
  platform/digest.cpp platform/digest.h
  platform/endpoint_file.h
  platform/file_share.h
  platform/file_sync.h
  platform/haptics.cpp platform/haptics.h
  platform/installer_file.h
  platform/link_opener.h platform/link_opener_desktop.cpp platform/scheme_handler.h
  platform/program_data.cpp platform/program_data.h
  platform/running_processes.cpp platform/running_processes.h
  platform/secure_store.h platform/secure_store_keychain.cpp
  platform/shutdown_signals.cpp platform/shutdown_signals.h
  platform/tcp_handshake.h
  platform/tray_icon.cpp platform/tray_icon.h
  platform/update_launcher.h
)
if(WIN32)
  set(norva_windows_sources
    platform/device_info_windows.cpp platform/device_info_win32.cpp platform/device_info_win32.h
    platform/digest_windows.cpp platform/digest_win32.cpp platform/digest_win32.h
    platform/file_share_windows.cpp platform/file_share_win32.cpp platform/file_share_win32.h
    platform/file_sync_windows.cpp platform/file_sync_win32.cpp platform/file_sync_win32.h
    platform/program_data_windows.cpp
    platform/endpoint_file_windows.cpp platform/endpoint_file_win32.cpp platform/endpoint_file_win32.h
    platform/scheme_handler_windows.cpp platform/scheme_handler_win32.cpp platform/scheme_handler_win32.h
    platform/update_launcher_windows.cpp
    platform/installer_file_windows.cpp platform/installer_file_win32.cpp platform/installer_file_win32.h
    platform/elevated_launch_win32.cpp platform/elevated_launch_win32.h
    platform/running_processes_windows.cpp platform/running_processes_win32.cpp platform/running_processes_win32.h
    platform/tcp_handshake_win32.cpp)
  target_sources(norva_client PRIVATE ${norva_windows_sources})
  # Compiled one by one, never in a unity batch: a Win32 unit sets the
  # Windows header switches (WIN32_LEAN_AND_MEAN, _WIN32_WINNT) before its
  # first Windows header, which another file of a batch would include first;
  # and a batch of Windows files could only be checked on Windows, while each
  # file alone is checked here (tests/platform).
  set_source_files_properties(${norva_windows_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # The Win32 units call the system libraries directly.
  target_link_libraries(norva_client PRIVATE wintrust crypt32 psapi version shell32 user32 ole32 gdiplus shlwapi bcrypt advapi32 ws2_32)
else()
  target_sources(norva_client PRIVATE
    platform/device_info_linux.cpp platform/digest_openssl.cpp platform/endpoint_file_linux.cpp
    platform/file_share_linux.cpp platform/file_sync_linux.cpp platform/installer_file_linux.cpp
    platform/program_data_linux.cpp platform/running_processes_linux.cpp platform/scheme_handler_linux.cpp
    platform/tcp_handshake_linux.cpp platform/update_launcher_linux.cpp
    platform/xdg_entry_file.h platform/xdg_entry_file_linux.cpp)
  # The digest: OpenSSL's libcrypto (EVP), the library Qt's TLS loads too.
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  target_link_libraries(norva_client PRIVATE OpenSSL::Crypto)
endif()
