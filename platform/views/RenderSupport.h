// Drawing steps shared by the compositor and the full-repaint renderer.
#pragma once

#include <cairo.h>

#include <string>

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "views/Layer.h"

namespace gfx {
class Context;
}

namespace views::render {

// Replaces the current path with the rectangle, its corners rounded by `radius` (limited to half a side).
void roundedRectPath(cairo_t* cr, const gfx::Rect& r, double radius);
void setSource(cairo_t* cr, const gfx::Color& c, double alpha = 1);
// Where a contents image goes in the layer's bounds for a gravity name.
gfx::Rect placeContents(const std::string& gravity, gfx::Size image, gfx::Size box);
// Fills the layer's bounds `local` (rounded by `cornerRadius`) with its background colour, if it has one.
void fillBackground(cairo_t* cr, const gfx::Rect& local, const gfx::Color& color, double cornerRadius);
// Draws the layer's contents image placed by its gravity, clipped to `local` unless the gravity scales it in.
void drawContentsImage(gfx::Context& context, const Layer& layer, const gfx::Rect& local);
// Pixels per unit of the current user space.
double deviceScaleOf(cairo_t* cr);
// Blurs the pixels already drawn under `local` (the current user space) and paints them back inside the
// layer's rounded bounds. Only what is on the surface being drawn shows through: inside a group (a layer
// with opacity or a shadow) that is the group's own content.
void drawBackdrop(cairo_t* cr, const gfx::Rect& local, double cornerRadius, const Layer::Backdrop& backdrop);
// How far past its bounds the blur of a backdrop reads, in pixels at `scale`.
double backdropMargin(const Layer::Backdrop& backdrop, double scale);

}  // namespace views::render
