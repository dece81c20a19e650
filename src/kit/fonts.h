#pragma once
// The UI font. IBM Plex Mono is built into the resources (cmake/ui_font.cmake
// takes its checked TTF files into :/fonts/), and the client registers it
// from there at start: every build and every run draws the same text,
// whatever fonts the machine has.

#include <QString>

namespace norva {

// The resource folder that holds the font files.
inline constexpr char16_t kAppFontResources[] = u":/fonts";

// Registers every .ttf file under :/fonts/ and returns the family name they
// register ("IBM Plex Mono"), or an empty text when none could be registered
// (the platform's default font is then used and a warning is logged). Safe to
// call more than once.
QString registerAppFonts();

} // namespace norva
