target_sources(norva_client PRIVATE
  core/app_config.cpp core/app_config.h
  core/async.cpp core/async.h core/async_value.h
  core/client_environment.cpp core/client_environment.h
  core/device_id.cpp core/device_id.h
  core/logging.cpp core/logging.h
  core/provider.cpp core/provider.h
  core/settings_store.cpp core/settings_store.h
  core/startup_providers.cpp core/startup_providers.h
)
