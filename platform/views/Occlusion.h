// What opaque pixels drawn later paint over, left out of a frame's drawing list: the row spans of the bitmaps
// frames show (measured once a bitmap has shown for a few frames) and the covered cells of the target.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "views/Compositor.h"
#include "views/DrawList.h"

namespace views::compositing {

// The side of the target's cells that opaque pixels are known to cover, in device pixels.
constexpr int kCoverCell = 4;

// A bitmap's pixels by windows of kCoverCell rows: where all rows of a window are opaque (each row's widest
// run of opaque pixels, in common) [solidFrom, solidTo), and where any of them is not blank [inkFrom, inkTo).
// Windows start at every row less a multiple of kCoverCell (rows outside the bitmap are blank), so that the
// rows any cell of the target shows are one window wherever the bitmap is placed.
struct RowSpans {
    struct Span {
        int inkFrom = 0, inkTo = 0, solidFrom = 0, solidTo = 0;
    };
    int height = 0;
    std::vector<Span> windows[kCoverCell];  // [p][j]: rows [p - kCoverCell + j * kCoverCell, + kCoverCell)

    // The window of rows [y, y + kCoverCell), for -kCoverCell < y < height.
    const Span& window(int y) const {
        int p = ((y % kCoverCell) + kCoverCell) % kCoverCell;
        return windows[p][static_cast<size_t>((y - p + kCoverCell) / kCoverCell)];
    }
};

// The row spans of the bitmaps the frames show, by their stores' serials (a serial names one bitmap, whose
// pixels stay as they were made). A bitmap is measured the third frame it shows in: one made again every
// frame or two (a layer settling) is not worth it. Those of bitmaps let go, or not shown for a while, are
// dropped.
class SpanCache {
public:
    // The spans of the bitmap `op` places, once measured.
    const RowSpans* find(const Op& op);
    // Ends a frame; now and then drops what is no longer shown.
    void frameDone();

private:
    static constexpr uint64_t kSweepEvery = 60;  // frames
    static constexpr int kMeasuredAt = 3;        // frames
    struct Entry {
        std::weak_ptr<gfx::Image> image;
        std::shared_ptr<const RowSpans> spans;
        uint64_t used = 0;
        int frames = 0;  // shown in, up to kMeasuredAt
    };
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t frame_ = 0;
};

// What hideCovered needs of a frame, found once before the bands are drawn: the row spans of the bitmaps
// (from the SpanCache, which only the thread walking the layers uses) by operation, and the pixels each clip
// lets through wholly, and exactly (clips of whole pixels). Nothing known: none.
struct Covering {
    std::vector<const RowSpans*> rows;
    std::vector<std::optional<Box>> clipInside, clipExact;
};

// Gets `covering` ready for the operations that reach `repainted` (within `full`, the target), and marks
// those of them composited straight onto the target (Op::direct).
void prepareCovering(List& list, const Box& full, const Box& repainted, SpanCache& spans, Covering& covering);

// Leaves out of `band` (whole rows of the target `full`) what opaque pixels drawn later paint over, the
// pixels staying the same (an opaque pixel drawn over replaces what was there): `shown` gets what is drawn of
// each operation there. From the top operation down, each is drawn only in the cells not yet covered (not at
// all when none is left): bitmaps placed by whole pixels and fills of whole pixels in boxes of the rows of
// cells their ink reaches, anything else whole as long as some cell of its box shows. Those bitmaps and
// opaque fills then cover the cells they paint wholly with opaque pixels, unfaded and within clips that are
// plain rectangles. Bands are independent of each other (cells are rows of the target): each thread drawing
// one finds its own. Returns whether every pixel of `band` is painted over so.
bool hideCovered(const List& list, const Covering& covering, const Box& full, const Box& band, Shown& shown);

}  // namespace views::compositing
