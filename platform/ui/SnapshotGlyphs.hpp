#pragma once
#include <string>

#include "platform/ui/Geometry.hpp"
#include "platform/ui/SnapshotPainter.hpp"

namespace platform::ui::snapshot {

// A simple line drawing of what a picture-only button does, by the role
// the outline names it with ("back": a chevron, "settings": a gear, "scan":
// a scan frame...), for a button whose picture is not at hand. False when
// the role has no glyph (the caller writes the name instead).
bool drawRoleGlyph(SnapshotPainter& p, const std::string& role, Rect r, Color c, double alpha = 1);

}  // namespace platform::ui::snapshot
