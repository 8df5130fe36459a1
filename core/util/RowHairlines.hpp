#pragma once
#include "platform/ui/View.hpp"

// The rows' own separators: a clear background, a white hairline just above
// the row and a light grey one just below it, 5 pt in from either side.
void drawRowHairlines(platform::ui::DrawingContext& ctx, platform::ui::Rect rect);
