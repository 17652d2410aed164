// The raster position of the pixel writes (bitmaps and images drawn through pixel zoom).
#pragma once

namespace tess::ogl {

// Places the raster at window position (x, y), counted from the bottom-left corner, and
// keeps it valid wherever it lies, so that a picture starting left of or below the window
// still shows its visible part. Through glWindowPos2f where the context has it; a 1.1
// context (the system's generic renderer) gets PlaceRasterByOffset.
void PlaceRaster(float x, float y);

// The same without glWindowPos: the raster at the viewport's centre, which is always
// valid, then moved by an empty glBitmap.
void PlaceRasterByOffset(float x, float y);

// Whether the current context offers glWindowPos2f.
bool HasWindowPos();

}  // namespace tess::ogl
