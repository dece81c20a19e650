# Sign-in: the access-key and Telegram sign-in and their screens.
target_sources(norva_client PRIVATE
  sign_in/access_key_sign_in.cpp sign_in/access_key_sign_in.h
  sign_in/telegram_auth.cpp sign_in/telegram_auth.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/sign_in"
)
list(APPEND NORVA_QML_FILES
  sign_in/SignInScreen.qml
  sign_in/TelegramLoginCard.qml
  sign_in/TelegramLoginResult.qml
  sign_in/TelegramSignInScreen.qml
)
# The TV layout (only used when the client environment reports a TV).
list(APPEND NORVA_QML_FILES
  sign_in/tv/TvSignInScreen.qml
)
