# Backend access: failures, remote configuration, pinning, access key, API client, endpoints.
target_sources(norva_client PRIVATE
  backend/access_key_sign_in.cpp backend/access_key_sign_in.h
  backend/access_key_store.cpp backend/access_key_store.h
  backend/api_client.cpp backend/api_client.h
  backend/api_headers.cpp backend/api_headers.h
  backend/backend_logging.cpp backend/backend_logging.h
  backend/certificate_pinner.cpp backend/certificate_pinner.h
  backend/endpoint_actualizer.cpp backend/endpoint_actualizer.h
  backend/endpoints.cpp backend/endpoints.h
  backend/failures.cpp backend/failures.h
  backend/probes.cpp backend/probes.h
  backend/relay_image.cpp backend/relay_image.h
  backend/remote_config.cpp backend/remote_config.h
  backend/router_provider.cpp backend/router_provider.h
  backend/subscription_profile.cpp backend/subscription_profile.h
  backend/telegram_auth.cpp backend/telegram_auth.h
  backend/telegram_links.cpp backend/telegram_links.h
)
# The QML types of the sign-in and the subscription profile are registered by
# their headers' base names.
target_include_directories(norva_client PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/backend")
# The sign-in screens, the subscription-expired screen and the account pieces.
list(APPEND NORVA_QML_FILES
  backend/SignInScreen.qml
  backend/TelegramSignInScreen.qml backend/TelegramLoginCard.qml backend/TelegramLoginResult.qml
  backend/screens/SubscriptionExpiredScreen.qml backend/screens/CopyableValue.qml
  backend/screens/AccessKeyCard.qml
  backend/tv/TvSubscriptionSection.qml backend/tv/SubscriptionCard.qml
  backend/tv/TvSignInScreen.qml
)
