# Backend access: failures, remote configuration, pinning, access key, API client, endpoints.
target_sources(norva_client PRIVATE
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
)
# The subscription profile's QML type is registered by its header's base name.
target_include_directories(norva_client PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/backend")
# The subscription-expired screen and the account pieces.
list(APPEND NORVA_QML_FILES
  backend/screens/SubscriptionExpiredScreen.qml backend/screens/CopyableValue.qml
  backend/screens/AccessKeyCard.qml
)
