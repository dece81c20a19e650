# Updates: the offer, the installer's download and launch, the dialog.
target_sources(norva_client PRIVATE
  update/update_offer.cpp update/update_offer.h
  update/update_installer.cpp update/update_installer.h
)
