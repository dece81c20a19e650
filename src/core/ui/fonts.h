#pragma once
// The UI font. IBM Plex Mono is not bundled: scripts/setup.sh installs its TTF
// files into a font folder, and the client registers them at start.

#include <QString>
#include <QStringList>

namespace norva {

// The folders searched for the font files, in order: $NORVA_FONT_DIR, the
// "fonts" folder beside the executable, and
// <generic data location>/norva-zorudir/fonts (~/.local/share/... on Linux).
QStringList appFontFolders();

// Registers every .ttf/.otf file of the first folder that holds any, and
// returns the family name they register ("IBM Plex Mono"), or an empty text
// when no font was found (the platform's default font is then used and a
// warning is logged). Safe to call more than once.
QString registerAppFonts();

} // namespace norva
