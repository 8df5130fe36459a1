#pragma once
#include "platform/services/ImageDecoder.hpp"
#include "platform/ui/Bitmap.hpp"

namespace platform {

// The largest whole factor a width x height picture can be divided by and
// still cover `fit` (1 when it cannot, or when fit has no size).
int coverFactor(int width, int height, PixelSize fit);

// The picture divided by `factor` on both sides, each pixel the average of
// the block it replaces (weighted by alpha, so transparent pixels lend no
// colour). Marked reduced when the factor is over 1.
ui::Bitmap shrinkBy(const ui::Bitmap& source, int factor);

}  // namespace platform
