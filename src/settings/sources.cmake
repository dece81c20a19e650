# Settings: the VPN options.
target_sources(norva_client PRIVATE
  settings/vpn_settings.cpp settings/vpn_settings.h
)
