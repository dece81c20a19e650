# Sources of this area: target_sources(norva_client PRIVATE ...)
