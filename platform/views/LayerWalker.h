// Walks a layer tree into the compositor's drawing list: each shown layer's background, kept bitmap, border
// and frosted backdrop as operations in device pixels, the layers whose opacity, shadow or mask apply to
// their subtree drawn as one bitmap. Bitmaps that must be made are made as the walk goes or, for layers that
// may draw concurrently, all at once on the band pool (flush). Runs on the thread that draws the frame.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "views/BackingStores.h"
#include "views/Compositor.h"
#include "views/DrawList.h"
#include "views/LayerState.h"

namespace views::compositing {

class LayerWalker {
    struct Pending;

public:
    // The memory of a walk's list of bitmaps to make, kept from one frame to the next by whoever draws them
    // (a page of new cells makes hundreds: a list made anew each frame faults in fresh pages every time).
    struct Scratch {
        std::vector<Pending> pending;
    };

    // `followsMotion`: the frames are drawn one after another (a compositor's), so bitmaps of layers that
    // keep moving may be shown stretched until they rest; else every bitmap is exact. `scratch`: memory
    // kept between walks (none: the walk's own).
    LayerWalker(double now, double scale, Compositor::Stats& stats, bool followsMotion = false,
                Scratch* scratch = nullptr)
        : pending_(scratch ? scratch->pending : own_.pending),
          now_(now),
          scale_(scale),
          stats_(stats),
          followsMotion_(followsMotion) {}

    // The layers given a bitmap (or shown with theirs) in this walk.
    std::vector<const Layer*> holders;

    // Adds `layer` (hidden and transparent ones are not) and its sublayers to `out`, through `parent`
    // (`asRoot`: its own position and transform not applied), within clip `clip` and device box `cull`.
    void walk(const Layer& layer, const Matrix& parent, int clip, const Box& cull, bool asRoot, bool moving,
              List& out);
    // walk()'s flags, by name.
    static constexpr bool AsRoot = true, AsSublayer = false;
    static constexpr bool Moving = true, NotMoving = false;
    // Signatures of the operations: everything that decides their pixels, and what was drawn before them.
    static void sign(List& list);
    // Draws the backing stores waiting to be made, in parallel, and places their operations.
    void flush();

private:
    static void push(List& out, Op op);
    // The layer's background, own drawing, sublayers and border, with `alpha`.
    void content(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull,
                 bool moving, double alpha, List& out);
    void storeOp(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull,
                 bool moving, double alpha, List& out);

    // What a group's bitmap shows when its layer's points are taken to the bitmap's space by `raster`.
    struct GroupContent {
        List inner, mask;
        Box box;
        uint64_t hash = 0;
    };
    GroupContent groupContent(const Layer& layer, const LayerState& s, const Matrix& raster, const Box& limit,
                              bool moving, int reach, const gfx::Color& shadowColor, bool hasShadow);
    void drawGroup(const Layer& layer, const LayerState& s, const Matrix& m, int clip, const Box& cull,
                   bool moving, bool hasShadow, List& out);
    std::shared_ptr<GroupStore> rasterizeGroup(const LayerState& s, const GroupContent& g, bool hasShadow,
                                               const gfx::Color& shadowColor);

    static constexpr size_t kNone = SIZE_MAX;
    struct Pending {
        const Layer* layer;
        LayerState state;
        bool aligned;
        double scale, fx, fy;
        Matrix m;
        Box cull;
        List* list;
        size_t index;
        std::shared_ptr<Store> store;
        std::optional<PictureKey> picture;  // when the picture may be shared
        size_t sameAs = kNone;              // a job of this frame that draws the same picture
        Placement placement;
    };
    Scratch own_;
    std::vector<Pending>& pending_;
    std::unordered_map<PictureKey, size_t, PictureKeyHash> pendingPictures_;

    double now_;
    double scale_;
    Compositor::Stats& stats_;
    bool followsMotion_;
};

}  // namespace views::compositing
