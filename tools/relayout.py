#!/usr/bin/env python3
"""Lays the source tree out by feature and applies the naming rules.

Run from anywhere inside a checkout of the old layout (core/ui, core/screens,
sign-in screens in backend/, the locations screen in engine/):

    python3 tools/relayout.py [--dry-run]

It moves files with `git mv` (history follows), rewrites the paths that
name them (includes, CMake lists, docs, scripts), regenerates the areas'
sources.cmake files, the area lists of src/CMakeLists.txt and
tests/CMakeLists.txt and the layer check, moves tests to the folders of
what they test, renames our own identifiers that break the naming rules,
and writes the layout map into docs/architecture.md.

Files are placed by rules (folder -> folder, an explicit map for the files
that leave their folder); a file that no rule places stays in its folder
and is reported as "unplaced" so that it can be checked. Running it on a
tree that is already laid out does nothing.
"""

import os
import re
import subprocess
import sys

ROOT = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True, capture_output=True,
                      text=True).stdout.strip()
DRY = "--dry-run" in sys.argv
WARNINGS = []


def warn(text):
    WARNINGS.append(text)
    print("warning: " + text, file=sys.stderr)


def die(text):
    print("relayout: " + text, file=sys.stderr)
    sys.exit(1)


def path(*parts):
    return os.path.join(ROOT, *parts)


def read(rel):
    with open(path(rel), encoding="utf-8") as f:
        return f.read()


def write(rel, text):
    if DRY:
        return
    os.makedirs(os.path.dirname(path(rel)), exist_ok=True)
    with open(path(rel), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def tracked(prefix):
    out = subprocess.run(["git", "ls-files", "-z", "--", prefix], cwd=ROOT, check=True,
                         capture_output=True, text=True).stdout
    return sorted(p for p in out.split("\0") if p)


# ---------------------------------------------------------------------------
# The rules. Paths are relative to src/ (or tests/ for the tests' rules).

# Whole folders that move (longest first wins).
SRC_FOLDERS = {
    "core/ui/tv": "kit/tv",
    "core/ui": "kit",
    "core/screens/tv": "shell/tv",
    "core/screens": "shell",
    "backend/screens": "sign_in",
    "backend/tv": "sign_in/tv",
    "engine/tv": "locations/tv",
}

# Single files that leave their folder, or take another name.
SRC_FILES = {
    # The accessibility hook the QML bridge installs is framework, not kit.
    "core/ui/concealed_text_accessible.cpp": "core/concealed_text_accessible.cpp",
    "core/ui/concealed_text_accessible.h": "core/concealed_text_accessible.h",
    # The start-up route and the route table belong to the shell.
    "core/splash.cpp": "shell/splash.cpp",
    "core/splash.h": "shell/splash.h",
    "backend/router_provider.cpp": "shell/router_provider.cpp",
    "backend/router_provider.h": "shell/router_provider.h",
    "engine/backend_retry.cpp": "shell/backend_retry.cpp",
    "engine/backend_retry.h": "shell/backend_retry.h",
    # Sign-in: the screens and their models.
    "backend/SignInScreen.qml": "sign_in/SignInScreen.qml",
    "backend/TelegramSignInScreen.qml": "sign_in/TelegramSignInScreen.qml",
    "backend/TelegramLoginCard.qml": "sign_in/TelegramLoginCard.qml",
    "backend/TelegramLoginResult.qml": "sign_in/TelegramLoginResult.qml",
    "backend/access_key_sign_in.cpp": "sign_in/access_key_sign_in.cpp",
    "backend/access_key_sign_in.h": "sign_in/access_key_sign_in.h",
    "backend/telegram_auth.cpp": "sign_in/telegram_auth.cpp",
    "backend/telegram_auth.h": "sign_in/telegram_auth.h",
    # Only the settings screen shows the access key card.
    "backend/screens/AccessKeyCard.qml": "settings/AccessKeyCard.qml",
    # The TV sidebar's subscription section is part of the TV shell.
    "backend/tv/TvSubscriptionSection.qml": "shell/tv/TvSubscriptionSection.qml",
    "backend/tv/SubscriptionCard.qml": "shell/tv/SubscriptionCard.qml",
    # Locations: the screen, its rows, its model and its measurement.
    "engine/LocationsScreen.qml": "locations/LocationsScreen.qml",
    "engine/LocationRow.qml": "locations/LocationRow.qml",
    "engine/LocationGroupRow.qml": "locations/LocationGroupRow.qml",
    "engine/GatewayRow.qml": "locations/GatewayRow.qml",
    "engine/locations_view.cpp": "locations/locations_view.cpp",
    "engine/locations_view.h": "locations/locations_view.h",
    "engine/gateway_ping.cpp": "locations/gateway_ping.cpp",
    "engine/gateway_ping.h": "locations/gateway_ping.h",
    # Shared by the list screens of several features.
    "engine/ListLoadingIndicator.qml": "kit/ListLoadingIndicator.qml",
    # Files named after the class they hold.
    "engine/daemon_connection.cpp": "engine/daemon_zorudirion.cpp",
    "engine/daemon_connection.h": "engine/daemon_zorudirion.h",
    "home/connection_uptime.cpp": "home/zorudirion_uptime.cpp",
    "home/connection_uptime.h": "home/zorudirion_uptime.h",
    # TV names carry the Tv prefix.
    "split_tunnel/tv/ApplySplitChangeTv.qml": "split_tunnel/tv/TvApplySplitChange.qml",
}

# Files of the layers' own folders that stay where they are. Anything else
# found there is new since these rules were written: it stays, with a warning.
LAYER_FILES = {
    "core": """app_config.cpp app_config.h app_logger.cpp app_logger.h async.cpp async.h
        async_value.h bounded_json.h client_environment.cpp client_environment.h clipboard.cpp
        clipboard.h device_id.cpp device_id.h external_link.cpp external_link.h log_export.cpp
        log_export.h logging.cpp logging.h private_files.cpp private_files.h provider.cpp
        provider.h qml_bridge.cpp qml_bridge.h redactor.cpp redactor.h router.cpp router.h
        settings_keys.h settings_store.cpp settings_store.h sources.cmake startup_providers.cpp
        startup_providers.h""",
    "backend": """access_key_store.cpp access_key_store.h api_client.cpp api_client.h
        api_headers.cpp api_headers.h backend_logging.cpp backend_logging.h
        certificate_pinner.cpp certificate_pinner.h endpoint_actualizer.cpp
        endpoint_actualizer.h endpoints.cpp endpoints.h failures.cpp failures.h probes.cpp
        probes.h relay_image.cpp relay_image.h remote_config.cpp remote_config.h sources.cmake
        subscription_profile.cpp subscription_profile.h telegram_links.cpp telegram_links.h""",
    "engine": """clock.cpp clock.h daemon_errors.cpp daemon_errors.h
        daemon_vpn_engine.cpp daemon_vpn_engine.h engine_logging.cpp engine_logging.h
        engine_records.cpp engine_records.h secrets_hold.cpp secrets_hold.h
        server_locations.cpp server_locations.h server_pick.cpp server_pick.h
        simulated_vpn_engine.cpp simulated_vpn_engine.h sources.cmake start_request.cpp
        start_request.h start_request_build.cpp status_watch.cpp status_watch.h vpn_engine.cpp
        vpn_engine.h vpn_engine_provider.cpp vpn_engine_provider.h
        vpn_zorudirion_controller.cpp vpn_zorudirion_controller.h
        vpn_zorudirion_providers.cpp vpn_zorudirion_providers.h""",
}
LAYER_FILES = {k: set(v.split()) for k, v in LAYER_FILES.items()}

# Tests follow what they test. Paths relative to tests/.
TEST_FOLDERS = {
    "core/gallery": "kit/gallery",
}
TEST_FILES = {
    "core/tst_kit_gallery.cpp": "kit/tst_kit_gallery.cpp",
    "core/tst_ui_kit.cpp": "kit/tst_ui_kit.cpp",
    "core/tst_kit_keyboard.cpp": "kit/tst_kit_keyboard.cpp",
    "core/tst_tv_kit.cpp": "kit/tst_tv_kit.cpp",
    "core/tst_image_cache.cpp": "kit/tst_image_cache.cpp",
    "core/tst_ui_font.cpp": "kit/tst_ui_font.cpp",
    "core/tst_navigation_views.cpp": "shell/tst_navigation_views.cpp",
    "core/tst_tv_shell.cpp": "shell/tst_tv_shell.cpp",
    "core/tst_splash.cpp": "shell/tst_splash.cpp",
    "backend/tst_sign_in.cpp": "sign_in/tst_sign_in.cpp",
    "backend/tst_telegram_auth.cpp": "sign_in/tst_telegram_auth.cpp",
    "backend/tst_sign_in_screens.cpp": "sign_in/tst_sign_in_screens.cpp",
    "backend/tst_tv_sign_in.cpp": "sign_in/tst_tv_sign_in.cpp",
    "engine/tst_gateway_ping.cpp": "locations/tst_gateway_ping.cpp",
    "engine/tst_locations_screen.cpp": "locations/tst_locations_screen.cpp",
    "engine/tst_tv_locations.cpp": "locations/tst_tv_locations.cpp",
    "engine/locations_stack.h": "locations/locations_stack.h",
    "engine/scripted_probe.h": "locations/scripted_probe.h",
    "engine/tst_connection_e2e.cpp": "engine/tst_zorudirion_e2e.cpp",
    "engine/tst_connection_soak.cpp": "engine/tst_zorudirion_soak.cpp",
    "split_tunnel/tst_split_tunnel_tv.cpp": "split_tunnel/tst_tv_split_tunnel.cpp",
}
# CMake statements of a test folder that are not one test's: a marker they
# contain -> the area they go to.
TEST_STATEMENTS = {"NORVA_GALLERY_DIR": "kit"}

# Test files that now share a unity batch with a file of the same helper
# names: the moved file's helper takes a name of its own (new paths).
TEST_HELPER_RENAMES = {
    "tests/kit/tst_tv_kit.cpp": {"kPage": "kTvKitPage"},
    "tests/shell/tst_tv_shell.cpp": {"kView": "kTvShellView"},
}

# Sentences of the docs that the path rewriting alone leaves untrue.
DOC_FIXES = {
    "docs/navigation.md": [(
        "defined in\nshell/router_provider.cpp, because it reads the access-key store.",
        "defined in\nshell/router_provider.cpp with the route table; it reads the access-key\nstore.")],
    "docs/tv.md": [(
        "`TvSubscriptionSection` and `SubscriptionCard` (src/sign_in/tv/)",
        "`TvSubscriptionSection` and `SubscriptionCard` (src/shell/tv/)")],
    "docs/backend.md": [(
        "| `access_key_sign_in.h`, `telegram_auth.h`, `telegram_links.h` | the two ways of signing in and the "
        "Telegram links (see [sign-in.md](sign-in.md)) |",
        "| `telegram_links.h` | the Telegram links; the two ways of signing in are in src/sign_in/ "
        "(see [sign-in.md](sign-in.md)) |")],
    "docs/engine.md": [
        ("| `gateway_ping.h` |", "| `gateway_ping.h` (in src/locations/) |"),
        ("| `locations_view.h`, `server_pick.h` | the locations screen's model (QML singleton `Locations`) "
         "and `pickServer` |",
         "| `server_pick.h`, and `locations_view.h` in src/locations/ | `pickServer`, and the locations "
         "screen's model (QML singleton `Locations`) |"),
    ],
}

BENCH_FILES = {"bench/connection_bench.cpp": "bench/zorudirion_bench.cpp"}

# Our own identifiers that break the naming rules (whole words). The names
# the product's design gives are never in this list.
IDENTIFIERS = {
    # TV names: one form, the Tv prefix.
    "ApplySplitChangeTv": "TvApplySplitChange",
    "tst_split_tunnel_tv": "tst_tv_split_tunnel",
    "TestSplitTunnelTv": "TestTvSplitTunnel",
    # "Zorudirion" is the VPN link the user switches; "connection" a transport.
    "connectionTimingsProvider": "zorudirionTimingsProvider",
    "ConnectionUptime": "ZorudirionUptime",
    "connectionState": "zorudirionState",
    "m_connectionState": "m_zorudirionState",
    "onConnectionState": "onZorudirionState",
    "onConnectionStateChanged": "onZorudirionStateChanged",
    "noteConnectionStateChanged": "noteZorudirionStateChanged",
    "tst_connection_e2e": "tst_zorudirion_e2e",
    "tst_connection_soak": "tst_zorudirion_soak",
    "TestConnectionEndToEnd": "TestZorudirionEndToEnd",
    "TestConnectionSoak": "TestZorudirionSoak",
    "soak_connection": "soak_zorudirion",
    "bench_connection": "bench_zorudirion",
    "connection_bench": "zorudirion_bench",
    # File names spelt without their folder (docs, comments).
    "connection_uptime": "zorudirion_uptime",
    "daemon_connection": "daemon_zorudirion",
}
# Texts that are keys (object names, text keys) or the user's: never renamed.
NO_RENAME_FILES = {"src/core/l10n/texts.tsv", "tools/relayout.py"}

# The areas, in the layer order. Features come after the layers.
LAYERS = ["core", "kit", "backend", "engine"]
FEATURES = ["sign_in", "home", "locations", "split_tunnel", "settings", "update", "shell", "desktop"]
SRC_AREAS = ["core", "platform", "kit", "backend", "engine"] + FEATURES + ["app"]
TEST_AREAS = ["layering", "core", "kit", "platform", "app", "backend", "engine"] + FEATURES + ["e2e"]
# Includes between features that the layer check allows: the home screen
# shows the split-tunnelling state (its mode, rule sets and entry count).
FEATURE_EXCEPTIONS = ["home:split_tunnel"]

# What each area's sources.cmake says it holds.
AREA_TITLES = {
    "core": "The framework: start-up values, the provider container, async helpers, the router,\n"
            "# the settings store, logging, redaction, the QML bridge and the texts.",
    "kit": "The UI kit: theme singletons, controls, and the C++ items they draw with;\n"
           "# kit/tv/ holds the TV layout's kit (used only when the client runs on a TV).",
    "backend": "Backend access: failures, remote configuration, pinning, the access key, the API\n"
               "# client, endpoints and relays, the subscription profile.",
    "engine": "Tunnel engine: records, the engine interface, the simulated engine, the client of\n"
              "# the local tunnel service, the start request, the Zorudirion controller and the\n"
              "# server locations.",
    "sign_in": "Sign-in: the access-key and Telegram sign-in and their screens, the\n"
               "# subscription-expired screen.",
    "home": "Home screen: the power button, status, uptime, exit IP and selected location.",
    "locations": "Locations: the screen, its rows, its model and the gateway ping.",
    "split_tunnel": "Split tunnelling: settings, site entries and split targets, rule-set files,\n"
                    "# the application list, the screens and their dialogs.",
    "settings": "Settings: the VPN options, the settings screen and the support dialog.",
    "update": "Updates: the offer, the installer's download and launch, the dialog.",
    "shell": "The shell: the router's views, the main shell and its navigation, the start-up\n"
             "# screens, the route table and the backend-unreachable retry.",
    "desktop": "The desktop window and the tray.",
}

# Statements of the old sources.cmake files that are not file lists, by area.
AREA_EXTRAS = {
    "core": r'''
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
''',
    "kit": r'''
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(norva_client PUBLIC Qt6::Svg)
# On Linux the QR library is loaded when the first code is encoded (QLibrary,
# by its soname's version), not bound before main; elsewhere it is linked.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  string(REGEX MATCH "^[0-9]+" norva_qrencode_soversion "${QRENCODE_VERSION}")
  # Set on the one source that uses it, so the other sources keep their flags.
  set_source_files_properties(kit/qr_code_item.cpp PROPERTIES
    COMPILE_DEFINITIONS "NORVA_QRENCODE_SOVERSION=${norva_qrencode_soversion}"
    INCLUDE_DIRECTORIES "${QRENCODE_INCLUDE_DIRS}")
else()
  target_link_libraries(norva_client PRIVATE PkgConfig::QRENCODE)
endif()

# Icons, brand images and flags, under :/assets/.
file(GLOB NORVA_ASSET_FILES RELATIVE "${CMAKE_SOURCE_DIR}"
  CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/assets/icons/*.svg"
  "${CMAKE_SOURCE_DIR}/assets/brand/*.svg"
  "${CMAKE_SOURCE_DIR}/assets/brand/*.ico"
  "${CMAKE_SOURCE_DIR}/assets/brand/*.png"
  "${CMAKE_SOURCE_DIR}/assets/flags/*.svg")
foreach(asset IN LISTS NORVA_ASSET_FILES)
  set_source_files_properties("${CMAKE_SOURCE_DIR}/${asset}" PROPERTIES QT_RESOURCE_ALIAS "${asset}")
endforeach()
list(TRANSFORM NORVA_ASSET_FILES PREPEND "${CMAKE_SOURCE_DIR}/" OUTPUT_VARIABLE NORVA_ASSET_PATHS)
qt_add_resources(norva_client "norva_assets" PREFIX "/" FILES ${NORVA_ASSET_PATHS})
''',
}
# Areas whose sources.cmake is kept (only its paths are rewritten): per-OS lists.
KEEP_SOURCES = {"platform", "app"}

# ---------------------------------------------------------------------------


def place(rel, files, folders):
    """New path of rel (relative to its tree) or None when it does not move."""
    if rel in files:
        return files[rel]
    for old in sorted(folders, key=len, reverse=True):
        if rel.startswith(old + "/"):
            return folders[old] + rel[len(old):]
    return None


def plan_moves():
    moves = {}  # repo-relative old -> new
    for f in tracked("src"):
        rel = f[len("src/"):]
        new = place(rel, SRC_FILES, SRC_FOLDERS)
        if new:
            moves[f] = "src/" + new
            continue
        parts = rel.split("/")
        if parts[0] in LAYER_FILES and len(parts) == 2 and parts[1] not in LAYER_FILES[parts[0]]:
            warn(f"unplaced: {f} stays in src/{parts[0]}/ (no rule names it; check where it belongs)")
    for f in tracked("tests"):
        rel = f[len("tests/"):]
        new = place(rel, TEST_FILES, TEST_FOLDERS)
        if new:
            moves[f] = "tests/" + new
    for old, new in BENCH_FILES.items():
        if os.path.exists(path(old)):
            moves[old] = new
    for old, new in list(SRC_FILES.items()):
        if "src/" + old not in moves:
            warn(f"the rule for src/{old} found no such file")
    for old in TEST_FILES:
        if "tests/" + old not in moves:
            warn(f"the rule for tests/{old} found no such file")
    return moves


def already_done():
    have_new = os.path.isdir(path("src/kit"))
    have_old = os.path.isdir(path("src/core/ui"))
    if have_new and not have_old:
        return True
    if have_new and have_old:
        die("both src/kit/ and src/core/ui/ exist: the tree is half laid out; reset it and run again")
    return False


# --- path rewriting ---------------------------------------------------------

def pairs(moves, tree):
    """Old -> new paths relative to tree/ ('src' or 'tests'), files and folders."""
    out = {}
    for old, new in moves.items():
        if old.startswith(tree + "/"):
            out[old[len(tree) + 1:]] = new[len(tree) + 1:]
    if tree == "tests":
        # Tests are also named without their extension (docs, ctest).
        for old, new in list(out.items()):
            if old.endswith(".cpp"):
                out[old[:-4]] = new[:-4]
    folders = SRC_FOLDERS if tree == "src" else TEST_FOLDERS
    out.update(folders)
    return out


def make_rewriter(moves):
    src = pairs(moves, "src")
    tests = pairs(moves, "tests")
    both = set(src) & set(tests)
    if both:
        die(f"paths in both src/ and tests/: {sorted(both)}")
    keys = sorted(set(src) | set(tests), key=len, reverse=True)
    rx = re.compile(r"(?<![\w.-])(src/|tests/)?(" + "|".join(map(re.escape, keys)) + r")(?![\w])")

    def rewrite(rel, text):
        in_tests = rel.startswith("tests/")

        def sub(m):
            prefix, key = m.group(1) or "", m.group(2)
            table = src if prefix == "src/" else tests if prefix == "tests/" else None
            if table is None:
                table = src if key in src else tests if in_tests else {}
            if key not in table:
                return m.group(0)
            # A folder key must end at a path boundary, not inside a word.
            return prefix + table[key]
        return rx.sub(sub, text)
    return rewrite


def bare_include_fixes(moves):
    """Test files include helpers of their own folder by bare name: where the
    includer and the helper end up apart, the include names the folder."""
    fixes = {}  # new path of includer -> {bare: replacement}
    inverse = {}
    for f in tracked("tests"):
        inverse[f] = moves.get(f, f)
    for f in tracked("tests"):
        if not f.endswith((".cpp", ".h")):
            continue
        text = read(f)
        old_dir = os.path.dirname(f)
        new_dir = os.path.dirname(inverse[f])
        for name in set(re.findall(r'#\s*include\s+"([\w.]+)"', text)):
            helper = old_dir + "/" + name
            if helper not in inverse:
                continue
            helper_new = inverse[helper]
            if os.path.dirname(helper_new) != new_dir:
                spelt = os.path.relpath(helper_new, "tests")
                fixes.setdefault(inverse[f], {})[name] = spelt
    return fixes


# --- tests' CMake lists -----------------------------------------------------

def cmake_statements(text):
    """Splits a CMake list file into statements, each with its leading comments."""
    out, pending, current, depth = [], [], [], 0
    for line in text.splitlines(keepends=True):
        if depth == 0 and not current:
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                pending.append(line)
                continue
        current.append(line)
        depth += line.split("#", 1)[0].count("(") - line.split("#", 1)[0].count(")")
        if depth <= 0:
            out.append("".join(pending + current))
            pending, current, depth = [], [], 0
    if current or pending:
        out.append("".join(pending + current))
    return out


def move_test_statements(moves):
    """Moves each test's norva_add_test() to the CMake list of its new folder."""
    appended = {}
    for cm in tracked("tests"):
        parts = cm.split("/")
        if len(parts) != 3 or parts[2] != "CMakeLists.txt" or parts[1] in ("fakes", "support"):
            continue
        area = parts[1]
        stmts = cmake_statements(read(cm))
        # norva_test_target(<var>) goes with the statements that use ${<var>}.
        groups, i = [], 0
        while i < len(stmts):
            group = [stmts[i]]
            m = re.search(r"norva_test_target\((\w+)\)", stmts[i])
            if m:
                var = "${" + m.group(1) + "}"
                while i + 1 < len(stmts) and var in stmts[i + 1]:
                    i += 1
                    group.append(stmts[i])
            groups.append(group)
            i += 1
        keep = []
        for group in groups:
            text = "".join(group)
            dest = area
            m = re.search(r"norva_add_test\(\s*(\w+)", text)
            if m:
                source = f"tests/{area}/{m.group(1)}.cpp"
                if source in moves:
                    dest = moves[source].split("/")[1]
            else:
                for marker, target in TEST_STATEMENTS.items():
                    if marker in text:
                        dest = target
            if dest == area:
                keep.append(text)
                continue

            def respell(m2):
                token = m2.group(0)
                old = f"tests/{area}/{token}"
                if not os.path.exists(path(old)):
                    return token
                new = moves.get(old, old)
                return os.path.relpath(new, f"tests/{dest}")
            moved = re.sub(r"(?<![\w/.${}-])[\w.-]+\.(?:cpp|h)\b", respell, text)
            moved = re.sub(rf"\b{area}_tests\b", f"{dest}_tests", moved)
            appended.setdefault(dest, []).append(moved)
        write(cm, "".join(keep))
    return appended


# --- generated CMake files ----------------------------------------------------

QML_TYPE = re.compile(r"\bQML_(?:ELEMENT|NAMED_ELEMENT|SINGLETON|UNCREATABLE|ANONYMOUS)\b")


def area_files(area):
    base = path("src", area)
    out = []
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames.sort()
        for name in sorted(filenames):
            out.append(os.path.relpath(os.path.join(dirpath, name), path("src")).replace(os.sep, "/"))
    return out


def generate_sources(area):
    files = area_files(area)
    cxx = [f for f in files if f.endswith((".cpp", ".h"))]
    qml = [f for f in files if f.endswith(".qml")]
    lines = ["# Generated layout (tools/relayout.py); add files to the lists by hand.",
             "# " + AREA_TITLES.get(area, area)]
    if cxx:
        lines.append("target_sources(norva_client PRIVATE")
        by_stem = {}
        for f in cxx:
            by_stem.setdefault(os.path.splitext(f)[0], []).append(f)
        for stem in sorted(by_stem):
            lines.append("  " + " ".join(sorted(by_stem[stem])))
        lines.append(")")
    dirs = sorted({os.path.dirname(f) for f in cxx
                   if f.endswith(".h") and QML_TYPE.search(read("src/" + f))})
    if dirs:
        lines.append("# The generated QML type registration includes these headers by bare name.")
        lines.append("target_include_directories(norva_client PRIVATE")
        lines += [f'  "${{CMAKE_CURRENT_SOURCE_DIR}}/{d}"' for d in dirs]
        lines.append(")")
    if qml:
        singletons = [f for f in qml if re.search(r"^\s*pragma\s+Singleton", read("src/" + f), re.M)]
        if singletons:
            lines.append("set_source_files_properties(")
            lines += ["  " + f for f in singletons]
            lines.append("  PROPERTIES QT_QML_SINGLETON_TYPE TRUE)")
        desktop = [f for f in qml if "/tv/" not in f]
        tv = [f for f in qml if "/tv/" in f]
        lines.append("list(APPEND NORVA_QML_FILES")
        lines += ["  " + f for f in desktop]
        lines.append(")")
        if tv:
            lines.append("# The TV layout (only used when the client environment reports a TV).")
            lines.append("list(APPEND NORVA_QML_FILES")
            lines += ["  " + f for f in tv]
            lines.append(")")
    text = "\n".join(lines) + "\n" + AREA_EXTRAS.get(area, "")
    return text


def normalise(stmt):
    body = "\n".join(l for l in stmt.splitlines() if not l.strip().startswith("#"))
    return " ".join(body.split())


FILE_TOKEN = re.compile(r"(?<![\w/.$}-])([a-z_]+(?:/[\w]+)*/[\w.-]+\.(?:cpp|h|qml))\b")


def check_sources(old_cmake, rewrite, new_cmake):
    """Every file the old lists built is in the new ones; every other statement survives."""
    old_files, new_files, new_stmts = set(), set(), set()
    for rel, text in new_cmake.items():
        new_files |= set(FILE_TOKEN.findall(text))
        new_stmts |= {normalise(s) for s in cmake_statements(text)}
    list_cmd = re.compile(r"^\s*(target_sources\(norva_client PRIVATE|list\(APPEND NORVA_QML_FILES|"
                          r"set\(NORVA_UI_SINGLETONS|set_source_files_properties\(|"
                          r"target_include_directories\(norva_client PRIVATE \"\$\{CMAKE_CURRENT_SOURCE_DIR\}/)")
    for rel, text in old_cmake.items():
        text = rewrite(rel, text)
        old_files |= set(FILE_TOKEN.findall(text))
        for stmt in cmake_statements(text):
            n = normalise(stmt)
            if not n or list_cmd.match(n) or n in new_stmts:
                continue
            if n.startswith("list(APPEND NORVA_QML_FILES ${NORVA_UI_SINGLETONS}"):
                continue
            warn(f"{rel}: statement not carried into the new sources.cmake files, check it:\n    {n[:300]}")
    for f in sorted(old_files - new_files):
        if not f.startswith(("platform/", "app/")):
            warn(f"built before, not listed now: src/{f}")
    for f in sorted(new_files - old_files):
        warn(f"listed now, not built before: src/{f}")


LAYERING = r'''cmake_minimum_required(VERSION 3.25)
# Generated by tools/relayout.py. Fails when a source file includes against
# the layer order:
#   core <- kit <- backend <- engine <- features (@FEATURES@)
# An area includes only from areas before it; a feature includes from the
# layers, never from another feature (FEATURE_EXCEPTIONS lists the allowed
# pairs "from:to"); platform/ includes none of them; app/ may include all.
# Usage: cmake -DSRC=<src folder> -P check_layering.cmake

set(layers @LAYERS@)
set(features @FEATURES@)
set(FEATURE_EXCEPTIONS @EXCEPTIONS@)
set(rank 0)
foreach(area IN LISTS layers)
  set(rank_${area} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
foreach(area IN LISTS features)
  set(rank_${area} ${rank})
endforeach()
set(areas ${layers} ${features})

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
set(violations "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" area "${file}")
  if(area STREQUAL "app")
    continue()
  endif()
  file(STRINGS "${SRC}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[\"<]([a-z_]+)/" _ "${line}")
    set(target "${CMAKE_MATCH_1}")
    if(NOT target OR NOT target IN_LIST areas OR target STREQUAL area)
      continue()
    endif()
    if(area STREQUAL "platform" OR rank_${target} GREATER rank_${area})
      list(APPEND violations "${file}: ${line}")
    elseif(area IN_LIST features AND target IN_LIST features AND NOT "${area}:${target}" IN_LIST FEATURE_EXCEPTIONS)
      list(APPEND violations "${file}: ${line} (one feature includes another)")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes against the layer order:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "layering: ${count} files follow the layer order")
'''


def rewrite_area_list(rel, canonical, comment_old, comment_new):
    text = read(rel)
    m = re.search(r"foreach\(area ([\w ]+)\)", text)
    if not m:
        die(f"{rel}: no foreach(area ...) list found")
    old = m.group(1).split()
    extra = [a for a in old if a not in canonical]
    for a in extra:
        warn(f"{rel}: area {a} is not in the new order; kept at the end")
    present = [a for a in canonical if a in old or os.path.isdir(path(os.path.dirname(rel), a))]
    text = text[:m.start()] + "foreach(area " + " ".join(present + extra) + ")" + text[m.end():]
    if comment_old:
        if comment_old in text:
            text = text.replace(comment_old, comment_new)
        else:
            warn(f"{rel}: the comment on the area order was not found; update it by hand")
    write(rel, text)


DOCS_LAYOUT = '''## Layers

```
src/core/          the framework: start-up values, provider container, async helpers,
                   router, settings store, logging, redaction, QML bridge, texts (l10n/)
src/kit/           the UI kit: theme singletons, controls, drawn items; kit/tv/ for the TV
src/backend/       HTTP API client, pinning, failures, remote configuration, endpoints,
                   relays, access key, subscription profile
src/engine/        tunnel-service client, engines, Zorudirion controller, server locations
src/platform/      one interface per facility the client takes from the OS
src/<feature>/     the features, each with its screens, its screen models and a tv/ folder
src/app/           the composition root: start-up (Client), AppRoot, main.cpp
```

Dependencies point one way: `core ← kit ← backend ← engine ← features`, and
`app/` may use all of them. A file never includes from an area later in
that order, and a feature never includes from another feature, with one
allowed exception: home/ reads split_tunnel/ (the home screen shows the
split-tunnelling mode, the rule sets' state and the entry count). Where an
earlier area must react to a later one it exposes a signal or takes a
callback, and `app/` connects them. `platform/` is usable from every area
and includes none of them. The `layering` test
(tests/layering/check_layering.cmake) checks the includes.

Where a file goes: a screen, its rows and dialogs and the C++ model behind
them go to the feature that shows them (desktop layout in the feature's
folder, TV layout in its `tv/`); C++ data and logic that several features
use (the subscription profile, the server locations, the Zorudirion
controller, the settings store) stays in its layer; QML used by the screens
of several features is kit. tests/ mirrors src/: a test lives in the folder
of what it tests, one test executable per folder (`tests_<folder>`).

### Feature map

| Feature | Folder | Screen model (C++) | Desktop layout | TV layout |
|---|---|---|---|---|
| Sign-in | src/sign_in/ | access_key_sign_in, telegram_auth | SignInScreen, TelegramSignInScreen, TelegramLoginCard, TelegramLoginResult, SubscriptionExpiredScreen, CopyableValue | tv/TvSignInScreen |
| Home | src/home/ | home_screen_model, home_status, zorudirion_uptime, exit_ip | HomeScreen, ZorudirionToggle, SelectedLocationCard, UptimeText, AnimatedSwitcher | tv/TvHomeScreen, tv/TvZorudirionToggle |
| Locations | src/locations/ | locations_view, gateway_ping | LocationsScreen, LocationRow, LocationGroupRow, GatewayRow | tv/TvLocationsPanel, tv/TvLocationTile, tv/TvGatewayPicker |
| Split tunnelling | src/split_tunnel/ | split_tunnel_view, app_picker_model, apply_split_change, rule_sets_status | SplitTunnelScreen, AppPickerScreen, ApplySplitChange, the tabs, rows and dialogs | tv/SplitTunnelTvScreen (the design's name), tv/TvApplySplitChange, tv/TvAddDomainPanel, tv/TvAppPicker (model: tv_app_picker_model) |
| Settings | src/settings/ | settings_screen, vpn_settings | SettingsScreen, AccessKeyCard, SignOutConfirmation, Support, SupportContacts, SupportLinkRow | tv/TvSettingsScreen |
| Updates | src/update/ | update_offer, update_installer, update_dialog | UpdateDialog, UpdateCheckHost | the same files |
| Shell | src/shell/ | router_provider (the route table), splash, backend_retry | MainShell, PageStack, RouterView, RouterErrorPage, SplashScreen, StartErrorView, RetryScreen, BackendUnreachableScreen | tv/TvMainShell, tv/TvNavigationScope, tv/TvErrorView, tv/TvRetryPage, tv/TvSubscriptionSection, tv/SubscriptionCard |
| Desktop window | src/desktop/ | window_controller, tray | (the window is app/qml/Main.qml) | none |

### Naming rules

- Kit components: the `Norva` prefix marks the theme singletons
  (`NorvaColors`, `NorvaRadii`, `NorvaSpacing`, `NorvaTypography`,
  `NorvaInsets`, `NorvaDialogs`, `NorvaFocus`), the brand (`NorvaLogo`) and
  the controls that stand in for a Qt Quick control of the same kind
  (`NorvaButton`, `NorvaText`, `NorvaSwitch`, `NorvaCheckbox`,
  `NorvaRadio`); every other component has a plain name. Names the
  product's design gives are kept as given, even where they read against
  this rule (`AppTextField`).
- TV names: a TV component or class starts with `Tv` (`TvApplySplitChange`,
  `TvFocus`), a C++ file or test with `tv_` (`tv_app_picker_model`,
  `tst_tv_split_tunnel`), and lives in a `tv/` folder. The design's names
  `SplitTunnelTvScreen`, `FocusPressable`, `MessagePanel` and
  `SubscriptionCard` are kept as given.
- "Zorudirion" names the VPN link the user switches on and off: its state,
  controller, timings, uptime and toggle (`VpnZorudirionState`,
  `zorudirionTimingsProvider`, `ZorudirionUptime`). "connection" is kept for
  transports (the socket to the tunnel service, HTTP, Qt's signal
  connections). Names the design gives keep their word (`DaemonZorudirion`
  for the tunnel-service socket, `connectionUptimeProvider`,
  `connectionApiProvider`), and object names the tests and the
  accessibility tree use (`connectionToggle`) do not change.
- A C++ file is named after the class it holds (`daemon_zorudirion.h`
  holds `DaemonZorudirion`).

The layout and these renames were made by tools/relayout.py.
'''


def rewrite_docs_layers():
    rel = "docs/architecture.md"
    text = read(rel)
    m = re.search(r"^## Layers\n.*?(?=^## )", text, re.M | re.S)
    if not m:
        warn(f"{rel}: no '## Layers' section; the layout map was not written")
        return
    write(rel, text[:m.start()] + DOCS_LAYOUT + "\n" + text[m.end():])


TEXT_EXT = (".cpp", ".h", ".qml", ".cmake", ".txt", ".md", ".py", ".sh", ".in", ".json", ".tsv", ".yml",
            ".yaml", ".js")


def main():
    os.chdir(ROOT)
    if already_done():
        print("relayout: the tree is already laid out by feature; nothing to do")
        return
    if subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], capture_output=True,
                      text=True, check=True).stdout.strip() and not DRY:
        die("the working tree has uncommitted changes; commit or stash them first")

    moves = plan_moves()
    rewrite = make_rewriter(moves)
    old_cmake = {f: read(f) for f in tracked("src") if f.endswith("/sources.cmake")}
    bare = bare_include_fixes(moves)
    appended = move_test_statements(moves) if not DRY else {}

    for old, new in sorted(moves.items()):
        print(f"move {old} -> {new}")
        if not DRY:
            os.makedirs(path(os.path.dirname(new)), exist_ok=True)
            subprocess.run(["git", "mv", old, new], check=True)
    if DRY:
        return

    for area, stmts in appended.items():
        rel = f"tests/{area}/CMakeLists.txt"
        text = read(rel) if os.path.exists(path(rel)) else ""
        if text and not text.endswith("\n"):
            text += "\n"
        write(rel, text + "".join(stmts))
        subprocess.run(["git", "add", rel], check=True)

    # Paths, identifiers and bare includes in every text file.
    word = re.compile(r"\b(" + "|".join(sorted(map(re.escape, IDENTIFIERS), key=len, reverse=True)) + r")\b")
    scopes = ["src", "tests", "bench", "fuzz", "tools", "docs", "scripts", "cmake", "README.md",
              "CMakeLists.txt", ".ci"]
    for f in tracked("."):
        if not (f.endswith(TEXT_EXT) or os.path.basename(f) == "CMakeLists.txt"):
            continue
        if not any(f == s or f.startswith(s + "/") for s in scopes):
            continue
        if f in NO_RENAME_FILES or f.startswith("docs/screens/"):
            continue
        try:
            text = read(f)
        except UnicodeDecodeError:
            continue
        new = rewrite(f, text)
        new = word.sub(lambda m: IDENTIFIERS[m.group(1)], new)
        for old_text, new_text in DOC_FIXES.get(f, []):
            if old_text in new:
                new = new.replace(old_text, new_text)
            else:
                warn(f"{f}: a sentence to correct was not found; check: {old_text[:80]}")
        for old_name, new_name in TEST_HELPER_RENAMES.get(f, {}).items():
            new = re.sub(rf"\b{old_name}\b", new_name, new)
        for name, spelt in bare.get(f, {}).items():
            new = re.sub(r'(#\s*include\s+")' + re.escape(name) + '"', r"\g<1>" + spelt + '"', new)
        if new != text:
            write(f, new)

    # The areas' sources.cmake files.
    new_cmake = {}
    for area in SRC_AREAS:
        if area in KEEP_SOURCES or not os.path.isdir(path("src", area)):
            continue
        rel = f"src/{area}/sources.cmake"
        new_cmake[rel] = generate_sources(area)
        write(rel, new_cmake[rel])
    for area in KEEP_SOURCES:
        new_cmake[f"src/{area}/sources.cmake"] = read(f"src/{area}/sources.cmake")
    check_sources(old_cmake, rewrite, new_cmake)

    rewrite_area_list(
        "src/CMakeLists.txt", SRC_AREAS,
        "# In dependency order: core <- backend <- engine <- home, settings, desktop,\n"
        "# update, split_tunnel; app/ is the composition root that may use them all.",
        "# In dependency order: core <- kit <- backend <- engine <- the features;\n"
        "# app/ is the composition root that may use them all (docs/architecture.md).")
    rewrite_area_list("tests/CMakeLists.txt", TEST_AREAS, None, None)
    write("tests/layering/check_layering.cmake",
          LAYERING.replace("@LAYERS@", " ".join(LAYERS)).replace("@FEATURES@", " ".join(FEATURES))
          .replace("@EXCEPTIONS@", " ".join(FEATURE_EXCEPTIONS)))
    rewrite_docs_layers()

    # Old words that are left in the docs are for a person to read.
    for f in tracked("docs") + ["README.md"]:
        if f.endswith(".md") and os.path.exists(path(f)):
            for n, line in enumerate(read(f).splitlines(), 1):
                if re.search(r"\b(core/ui|core/screens|backend/screens|backend/tv|engine/tv)\b", line):
                    warn(f"{f}:{n} still names an old folder: {line.strip()[:120]}")

    # Remove the folders left empty.
    for top in ("src", "tests"):
        for dirpath, dirnames, filenames in os.walk(path(top), topdown=False):
            if not os.listdir(dirpath):
                os.rmdir(dirpath)
    subprocess.run(["git", "add", "-u"], check=True)
    subprocess.run(["git", "add", "--"] + sorted(new_cmake) + ["tests/layering/check_layering.cmake"],
                   check=True)
    print(f"relayout: {len(moves)} files moved, {len(WARNINGS)} warnings")


if __name__ == "__main__":
    main()
