// The window host's frames: the window rendered into the frame buffer, what changed copied to the desktop
// window's surface, and pictures read back from the frame buffer and from the desktop window.
#include "views/WindowHost.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/ImageEffects.h"
#include "views/Animation.h"
#include "views/Layer.h"
#include "views/Window.h"
#include "views/WindowHostDesktop.h"

namespace views {

namespace {

// Copies `rects` of the frame to the same place on the desktop window's surface. The desktop's 32-bit
// surfaces lay out red, green and blue as the frame does: their rows are copied as they are (the window is
// opaque, and the byte above blue is padding on the desktop's side), where SDL's blit converts pixel by
// pixel.
void copyRects(SDL_Surface& frame, SDL_Surface& screen, const std::vector<SDL_Rect>& rects) {
    const SDL_PixelFormat& to = *screen.format;
    // The frame must also fit within the screen surface: the rectangles below are clipped to the
    // frame alone.
    bool sameLayout = to.BytesPerPixel == 4 && to.Rmask == 0x00FF0000u && to.Gmask == 0x0000FF00u &&
                      to.Bmask == 0x000000FFu && frame.w <= screen.w && frame.h <= screen.h;
    // The surface is locked only when the layouts match. If the lock fails, the blit does the
    // work, on a surface that is then not locked, as SDL requires.
    if (!sameLayout || SDL_LockSurface(&screen) != 0) {
        for (auto r : rects) {
            // SDL writes the clipped rectangle back into the destination it is given, hence a
            // copy.
            SDL_Rect at = r;
            SDL_BlitSurface(&frame, &r, &screen, &at);
        }
        return;
    }
    for (const SDL_Rect& r : rects) {
        SDL_Rect clipped{};
        SDL_Rect whole{0, 0, frame.w, frame.h};
        // memcpy checks no bounds, so a rectangle reaching outside is cut down first: x = -5 with
        // a width of 20 becomes x = 0 with 15, or 60 bytes a row.
        if (!SDL_IntersectRect(&r, &whole, &clipped)) continue;
        auto rowBytes = static_cast<size_t>(clipped.w) * 4;
        for (int y = clipped.y; y < clipped.y + clipped.h; ++y) {
            // The two surfaces may pad their rows differently, so each offset uses its own pitch:
            // row 2, x = 3 at a pitch of 1600 is byte 3212.
            auto offset = [&](const SDL_Surface& s) {
                return static_cast<size_t>(y) * static_cast<size_t>(s.pitch) +
                       static_cast<size_t>(clipped.x) * 4;
            };
            std::memcpy(static_cast<unsigned char*>(screen.pixels) + offset(screen),
                        static_cast<const unsigned char*>(frame.pixels) + offset(frame), rowBytes);
        }
    }
    SDL_UnlockSurface(&screen);
}

}  // namespace

// Shows a frame if there is something to show. frames_ grows only when one reached the desktop
// window, and processEvents and moveDue compare it before and after to learn that.
void WindowHost::presentFrame() {
    if (closed_) return;
    auto& account = desktop_->account;
    double start = currentMediaTime();
    window_->layoutIfNeeded();
    double laidOut = currentMediaTime();
    account.layout += laidOut - start;
    // Only what changed since the last frame is drawn again and copied to the desktop window.
    auto damage = desktop_->compositor.renderFrame(*window_->layer(), *desktop_->bitmap, gfx::Color::black());
    // Read after the rendering, so changes counted during layout and drawing belong to this frame
    // and do not ask for another.
    shownRedraws_ = Layer::redrawCounter();
    double rendered = currentMediaTime();
    account.render += rendered - laidOut;
    account.storesDrawn += desktop_->compositor.lastStats().storesDrawn;
    // The first frame and an exposed window are copied even when nothing was drawn anew.
    if (damage.empty() && frames_ > 0 && !desktop_->exposed) return;

    cairo_surface_t* target = cairo_get_target(desktop_->bitmap->cairo());
    // cairo may still hold drawing back; it must be in memory before SDL reads the pixels
    // directly.
    cairo_surface_flush(target);
    // Wraps the bitmap's own pixels without copying them, so the bitmap must outlive this surface;
    // freeing it below leaves the pixels alone.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(target), cairo_image_surface_get_width(target),
        cairo_image_surface_get_height(target), 32, cairo_image_surface_get_stride(target),
        SDL_PIXELFORMAT_ARGB8888);
    // Asked for at each frame, as SDL replaces it when the window's size changes. It belongs to
    // SDL and is not freed here.
    SDL_Surface* screen = SDL_GetWindowSurface(desktop_->sdlWindow);
    if (frame && screen) {
        // Without this the blit would mix the frame with the old picture by its alpha.
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        std::vector<SDL_Rect> rects;
        if (desktop_->exposed || frames_ == 0) {
            rects.push_back({0, 0, frame->w, frame->h});
        } else {
            for (auto& r : damage) rects.push_back({r.x, r.y, r.width, r.height});
        }
        copyRects(*frame, *screen, rects);
        SDL_UpdateWindowSurfaceRects(desktop_->sdlWindow, rects.data(), static_cast<int>(rects.size()));
        // Cleared only once the whole frame was copied; without a surface it stays set for the
        // next attempt.
        desktop_->exposed = false;
        ++frames_;
        long long area = 0;
        for (auto& r : rects) area += static_cast<long long>(r.w) * r.h;
        double shown = currentMediaTime();
        // Must precede logSlowFrame, which prints the account and then starts it afresh.
        account.present += shown - rendered;
        logLine("frame %llu %.6f %lld\n", static_cast<unsigned long long>(frames_), shown, area);
        logSlowFrame(shown);
    }
    if (frame) SDL_FreeSurface(frame);
}

// Reads the frame buffer, in points of the window, at scale pixels per point. Gives null before
// the first frame, or unless each pixel of the result averages a whole block of the frame's: at a
// window scale of 2 and a scale of 1 the blocks are 2 by 2, x = 10.5 is pixel 21 and works, and x
// = 10.25 is refused.
std::shared_ptr<gfx::Image> WindowHost::presentedPicture(const gfx::Rect& rect, double scale) const {
    if (frames_ == 0 || !(scale > 0)) return nullptr;
    double factor = options_.scale / scale;
    // Allows for rounding in the products; lround below then gives the exact pixel.
    auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-6; };
    double x = rect.minX() * options_.scale, y = rect.minY() * options_.scale;
    double width = rect.width() * options_.scale, height = rect.height() * options_.scale;
    if (!whole(factor) || factor < 1 || !whole(x) || !whole(y) || !whole(width) || !whole(height))
        return nullptr;
    gfx::Image frame(cairo_get_target(desktop_->bitmap->cairo()), options_.scale);
    return gfx::ImageEffects::averagedDown(frame, static_cast<int>(std::lround(factor)),
                                           static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                                           static_cast<int>(std::lround(width)),
                                           static_cast<int>(std::lround(height)));
}

// Reads the desktop window's surface instead of the frame buffer, so it shows what was really
// copied there, converted from whatever format the desktop uses.
std::shared_ptr<gfx::Image> WindowHost::screenshot() const {
    if (frames_ == 0) return nullptr;
    SDL_Surface* screen = SDL_GetWindowSurface(desktop_->sdlWindow);
    if (!screen) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(screen, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return nullptr;
    auto image = gfx::Image::create(argb->w, argb->h, options_.scale);
    if (image) {
        cairo_surface_t* surface = image->surface();
        // cairo needs the flush before its pixels are written directly and the mark_dirty after,
        // or it may go on using what it had.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        SDL_LockSurface(argb);
        for (int y = 0; y < argb->h; ++y) {
            auto* to =
                reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
            auto* from = reinterpret_cast<const std::uint32_t*>(
                static_cast<const unsigned char*>(argb->pixels) +
                static_cast<size_t>(y) * static_cast<size_t>(argb->pitch));
            // The window is opaque.
            for (int x = 0; x < argb->w; ++x) to[x] = from[x] | 0xFF000000u;
        }
        SDL_UnlockSurface(argb);
        cairo_surface_mark_dirty(surface);
    }
    // The converted copy is the caller's to free, whether or not an image could be made; screen
    // stays SDL's.
    SDL_FreeSurface(argb);
    return image;
}

}  // namespace views
