#pragma once
// Asset names as the views give them ("assets/icons/close.svg") and the file
// names Qt opens (":/assets/icons/close.svg").

#include <QString>

namespace norva {

// "assets/..." and "/assets/..." → ":/assets/..."; "qrc:/x" → ":/x";
// "file:///x" → "/x"; anything else is returned unchanged.
QString resolveAssetPath(const QString &path);

} // namespace norva
