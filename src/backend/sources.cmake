# Backend access: failures, remote configuration, pinning, access key, API client, endpoints.
target_sources(norva_client PRIVATE
  backend/certificate_pinner.cpp backend/certificate_pinner.h
  backend/failures.cpp backend/failures.h
  backend/remote_config.cpp backend/remote_config.h
)
