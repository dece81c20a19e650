# The framework: start-up values, the provider container, async helpers, the router,
# the settings store, logging, redaction, the QML bridge and the texts.
target_sources(norva_client PRIVATE
  core/app_config.cpp core/app_config.h
  core/accessible_item.cpp core/accessible_item.h
  core/app_logger.cpp core/app_logger.h
  core/async.cpp core/async.h
  core/async_value.h
  core/bounded_json.h
  core/client_environment.cpp core/client_environment.h
  core/clipboard.cpp core/clipboard.h
  core/concealed_text_accessible.cpp core/concealed_text_accessible.h
  core/device_id.cpp core/device_id.h
  core/expander_accessible.cpp core/expander_accessible.h
  core/external_link.cpp core/external_link.h
  core/l10n/l10n.cpp core/l10n/l10n.h
  core/l10n/l10n_language.cpp core/l10n/l10n_language.h
  core/log_export.cpp core/log_export.h
  core/modal_accessible.cpp core/modal_accessible.h
  core/private_files.cpp core/private_files.h
  core/provider.cpp core/provider.h
  core/qml_bridge.cpp core/qml_bridge.h
  core/redactor.cpp core/redactor.h
  core/router.cpp core/router.h
  core/settings_keys.h
  core/settings_store.cpp core/settings_store.h
  core/startup_providers.cpp core/startup_providers.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/core"
  "${CMAKE_CURRENT_SOURCE_DIR}/core/l10n"
)

# The texts of the six languages are generated from one side-by-side table.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(NORVA_L10N_OUT "${CMAKE_CURRENT_BINARY_DIR}/generated/core/l10n")
add_custom_command(
  OUTPUT "${NORVA_L10N_OUT}/app_l10n.h" "${NORVA_L10N_OUT}/app_l10n_data.cpp"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${NORVA_L10N_OUT}"
  COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/core/l10n/gen_l10n.py"
          "${CMAKE_CURRENT_SOURCE_DIR}/core/l10n/texts.tsv"
          "${NORVA_L10N_OUT}/app_l10n.h" "${NORVA_L10N_OUT}/app_l10n_data.cpp"
  DEPENDS core/l10n/gen_l10n.py core/l10n/texts.tsv
  COMMENT "Generating the localised text tables"
  VERBATIM)
target_sources(norva_client PRIVATE "${NORVA_L10N_OUT}/app_l10n.h" "${NORVA_L10N_OUT}/app_l10n_data.cpp")
# The QML type registrations include each header that declares a QML type by
# its base name alone, so the folders of such headers are include folders.
target_include_directories(norva_client PRIVATE "${NORVA_L10N_OUT}" "${CMAKE_CURRENT_SOURCE_DIR}/core/l10n")
