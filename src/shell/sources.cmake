# The shell: the router's views, the main shell and its navigation, the start-up
# screens, the route table and the backend-unreachable retry.
target_sources(norva_client PRIVATE
  shell/backend_retry.cpp shell/backend_retry.h
  shell/router_provider.cpp shell/router_provider.h
  shell/routes.cpp shell/routes.h
  shell/splash.cpp shell/splash.h
)
# The generated QML type registration includes these headers by bare name.
target_include_directories(norva_client PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/shell"
)
list(APPEND NORVA_QML_FILES
  shell/BackendUnreachableScreen.qml
  shell/BranchStacks.qml
  shell/MainShell.qml
  shell/PageStack.qml
  shell/RetryScreen.qml
  shell/RouterErrorPage.qml
  shell/RouterView.qml
  shell/SplashScreen.qml
  shell/StartErrorView.qml
  shell/SubscriptionExpiredScreen.qml
)
# The TV layout (only used when the client environment reports a TV).
list(APPEND NORVA_QML_FILES
  shell/tv/SubscriptionCard.qml
  shell/tv/TvErrorView.qml
  shell/tv/TvMainShell.qml
  shell/tv/TvNavigationScope.qml
  shell/tv/TvRetryPage.qml
  shell/tv/TvSubscriptionSection.qml
)
