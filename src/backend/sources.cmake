# Backend access: failures, remote configuration, pinning, the access key, the API
# client, endpoints and relays, the subscription profile.
target_sources(norva_client PRIVATE
  backend/access_key_store.cpp backend/access_key_store.h
  backend/api_client.cpp backend/api_client.h
  backend/api_headers.cpp backend/api_headers.h
  backend/certificate_pinner.cpp backend/certificate_pinner.h
  backend/endpoint_actualizer.cpp backend/endpoint_actualizer.h
  backend/endpoints.cpp backend/endpoints.h
  backend/failures.cpp backend/failures.h
  backend/probes.cpp backend/probes.h
  backend/relay_image.cpp backend/relay_image.h
  backend/remote_config.cpp backend/remote_config.h
  backend/subscription_profile.cpp backend/subscription_profile.h
  backend/telegram_links.cpp backend/telegram_links.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/backend"
)
