#include "views/Occlusion.h"

#include <bit>
#include <climits>
#include <optional>

namespace views::compositing {

namespace {

std::shared_ptr<const RowSpans> measureRows(cairo_surface_t* surface) {
    cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || !data) return nullptr;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<RowSpans::Span> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        RowSpans::Span& row = rows[static_cast<size_t>(y)];
        if (format == CAIRO_FORMAT_RGB24) {
            row = {0, w, 0, w};
            continue;
        }
        const auto* p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        int from = 0, to = w;
        while (from < to && (p[from] >> 24) == 0) ++from;
        while (to > from && (p[to - 1] >> 24) == 0) --to;
        row.inkFrom = from;
        row.inkTo = to;
        for (int x = from; x < to;) {
            if ((p[x] >> 24) != 255) {
                ++x;
                continue;
            }
            int start = x;
            while (x < to && (p[x] >> 24) == 255) ++x;
            if (x - start > row.solidTo - row.solidFrom) row.solidFrom = start, row.solidTo = x;
        }
    }
    auto spans = std::make_shared<RowSpans>();
    spans->height = h;
    for (int p = 0; p < kCoverCell; ++p) {
        for (int start = p - kCoverCell; start < h; start += kCoverCell) {
            RowSpans::Span window{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
            bool whole = start >= 0 && start + kCoverCell <= h;
            for (int y = std::max(start, 0); y < std::min(start + kCoverCell, h); ++y) {
                const RowSpans::Span& row = rows[static_cast<size_t>(y)];
                if (row.inkTo > row.inkFrom) {
                    window.inkFrom = std::min(window.inkFrom, row.inkFrom);
                    window.inkTo = std::max(window.inkTo, row.inkTo);
                }
                window.solidFrom = std::max(window.solidFrom, row.solidFrom);
                window.solidTo = std::min(window.solidTo, row.solidTo);
            }
            if (window.inkFrom >= window.inkTo) window.inkFrom = window.inkTo = 0;
            if (!whole || window.solidFrom >= window.solidTo) window.solidFrom = window.solidTo = 0;
            spans->windows[p].push_back(window);
        }
    }
    return spans;
}

// Cells of the target (squares of kCell device pixels) that opaque pixels drawn later paint over: a bit a
// cell, in rows of 64-bit words, for the cell rows [firstRow, lastRow).
class CoveredCells {
public:
    static constexpr int kCell = kCoverCell;
    CoveredCells(int width, int firstRow, int lastRow)
        : words_((width + kCell * 64 - 1) / (kCell * 64)),
          first_(firstRow),
          bits_(static_cast<size_t>(words_) * static_cast<size_t>(std::max(lastRow - firstRow, 0))) {}

    // The first and last cells of [c0, c1) in cell row `r` that are not covered; false when all are.
    bool open(int r, int c0, int c1, int& first, int& last) const {
        const uint64_t* row = &bits_[static_cast<size_t>(r - first_) * words_];
        int w0 = c0 >> 6, w1 = (c1 - 1) >> 6;
        int w = w0;
        for (; w <= w1; ++w) {
            if (uint64_t gaps = ~row[w] & mask(w, c0, c1)) {
                first = w * 64 + std::countr_zero(gaps);
                break;
            }
        }
        if (w > w1) return false;
        for (w = w1;; --w) {
            if (uint64_t gaps = ~row[w] & mask(w, c0, c1)) {
                last = w * 64 + 63 - std::countl_zero(gaps);
                return true;
            }
        }
    }
    // Calls `run(first, last)` for each stretch of cells of [c0, c1) in cell row `r` that are not covered,
    // left to right; stretches parted by fewer than `gap` covered cells are one.
    template <class Run>
    void openRuns(int r, int c0, int c1, int gap, Run&& run) const {
        const uint64_t* row = &bits_[static_cast<size_t>(r - first_) * words_];
        // The first cell of [c, c1) that is open (`wanted` true) or covered, else c1.
        auto next = [&](int c, bool wanted) {
            while (c < c1) {
                int w = c >> 6;
                uint64_t bits = (wanted ? ~row[w] : row[w]) & mask(w, c, c1);
                if (bits) return w * 64 + std::countr_zero(bits);
                c = (w + 1) * 64;
            }
            return c1;
        };
        int start = next(c0, true);
        while (start < c1) {
            int end = next(start, false);
            int after = next(end, true);
            while (after < c1 && after - end < gap) {
                end = next(after, false);
                after = next(end, true);
            }
            run(start, end - 1);
            start = after;
        }
    }
    // Whether the first `columns` cells of rows [r0, r1) are all covered.
    bool all(int r0, int r1, int columns) const {
        for (int r = r0; r < r1; ++r)
            for (int w = 0; w < words_; ++w)
                if (~bits_[static_cast<size_t>(r - first_) * words_ + static_cast<size_t>(w)] &
                    mask(w, 0, columns))
                    return false;
        return true;
    }
    void cover(int r, int c0, int c1) {
        uint64_t* row = &bits_[static_cast<size_t>(r - first_) * words_];
        for (int w = c0 >> 6; w <= (c1 - 1) >> 6; ++w) row[w] |= mask(w, c0, c1);
    }

private:
    // The bits of word `w` for cells [c0, c1).
    static uint64_t mask(int w, int c0, int c1) {
        int lo = std::max(c0 - w * 64, 0), hi = std::min(c1 - w * 64, 64);
        uint64_t below = hi >= 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1;
        return below & (~uint64_t(0) << lo);
    }
    int words_, first_;
    std::vector<uint64_t> bits_;
};

// The pixels `r` through `m` (turned by no more than right angles) covers wholly.
Box innerBox(const Matrix& m, const gfx::Rect& r) {
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
    return {clampToInt(std::ceil(std::min(x0, x1))), clampToInt(std::ceil(std::min(y0, y1))),
            clampToInt(std::floor(std::max(x0, x1))), clampToInt(std::floor(std::max(y0, y1)))};
}

bool axisAligned(const Matrix& m) {
    return std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9;
}

}  // namespace

const RowSpans* SpanCache::find(const Op& op) {
    auto [it, inserted] = entries_.try_emplace(op.serial);
    Entry& entry = it->second;
    if (inserted || entry.image.lock() != op.image) {
        entry = {op.image, nullptr, frame_, 1};
    } else if (entry.frames < kMeasuredAt && entry.used != frame_ && ++entry.frames == kMeasuredAt) {
        entry.spans = measureRows(op.image->surface());
    }
    entry.used = frame_;
    return entry.spans.get();
}
void SpanCache::frameDone() {
    if (++frame_ % kSweepEvery) return;
    std::erase_if(entries_, [&](const auto& e) {
        return e.second.image.expired() || e.second.used + kSweepEvery < frame_;
    });
}

void prepareCovering(List& list, const Box& full, const Box& repainted, SpanCache& spans,
                     Covering& covering) {
    // The pixels each clip lets through wholly; nothing known (a rounded or turned clip): none.
    // Those of whole pixels, which let through exactly these.
    covering.clipInside.assign(list.clips.size(), std::nullopt);
    covering.clipExact.assign(list.clips.size(), std::nullopt);
    for (size_t c = 0; c < list.clips.size(); ++c) {
        const Clip& clip = list.clips[c];
        auto up = [&](const std::vector<std::optional<Box>>& boxes) {
            return clip.parent < 0 ? std::optional<Box>(full) : boxes[static_cast<size_t>(clip.parent)];
        };
        if (clip.radius > 0 || !axisAligned(clip.m)) continue;
        Box box = innerBox(clip.m, clip.rect);
        if (auto parent = up(covering.clipInside)) covering.clipInside[c] = box.intersect(*parent);
        if (auto parent = up(covering.clipExact); parent && box == deviceBox(clip.m, clip.rect))
            covering.clipExact[c] = box.intersect(*parent);
    }
    covering.rows.assign(list.ops.size(), nullptr);
    for (size_t i = list.ops.size(); i-- > 0;) {
        Op& op = list.ops[i];
        if (op.box.intersect(repainted).empty()) continue;
        if (op.kind == Op::Image && !op.smooth) covering.rows[i] = spans.find(op);
        std::optional<Box> exact =
            op.clip < 0 ? std::optional<Box>(full) : covering.clipExact[static_cast<size_t>(op.clip)];
        if (op.kind == Op::Image && !op.smooth && op.alpha >= 1 && exact &&
            cairo_image_surface_get_format(op.image->surface()) == CAIRO_FORMAT_ARGB32) {
            op.direct = true;
            op.clipBox = *exact;
        }
    }
    spans.frameDone();
}

bool hideCovered(const List& list, const Covering& covering, const Box& full, const Box& band, Shown& shown) {
    constexpr int K = CoveredCells::kCell;
    // Rows of cells whose boxes are joined into one when that draws no more than this many pixels more:
    // each box costs about as much as that many pixels.
    constexpr int64_t kJoinedWaste = 384;
    // Covered cells a row's box is parted at: as many as the pixels of that waste in a row of cells.
    constexpr int kSkippedCells = static_cast<int>(kJoinedWaste / (K * K));
    CoveredCells covered(full.x1, band.y0 / K, (band.y1 + K - 1) / K);
    const int columns = (full.x1 + K - 1) / K, cellRows = (full.y1 + K - 1) / K;
    // The cells [c0, c1) within [x0, x1) (a cell cut by the target's edge counts as whole).
    auto inner = [&](int x0, int x1, int& c0, int& c1) {
        c0 = (x0 + K - 1) / K;
        c1 = x1 >= full.x1 ? columns : x1 / K;
        return c0 < c1;
    };
    auto coverBox = [&](const Box& solid) {
        int c0, c1;
        if (!inner(solid.x0, solid.x1, c0, c1)) return;
        int r1 = solid.y1 >= full.y1 ? cellRows : solid.y1 / K;
        for (int r = (solid.y0 + K - 1) / K; r < r1; ++r) covered.cover(r, c0, c1);
    };
    shown.ops.assign(list.ops.size(), {});
    shown.visible.clear();
    shown.pixelsPlaced = 0;
    std::vector<Box>& visible = shown.visible;
    for (size_t i = list.ops.size(); i-- > 0;) {
        const Op& op = list.ops[i];
        Box b = op.box.intersect(band);
        if (b.empty()) continue;
        const RowSpans* rows = covering.rows[i];
        int tx = clampToInt(op.m.x0), ty = clampToInt(op.m.y0);
        if (rows && (b.y0 < ty || b.y1 - ty > rows->height)) rows = nullptr;
        bool filled = op.kind == Op::Fill && axisAligned(op.m);
        Box fill = filled ? innerBox(op.m, op.rect) : Box{};
        filled = filled && fill == deviceBox(op.m, op.rect);  // whole pixels
        bool inPieces = rows || filled;

        size_t firstBox = visible.size();
        size_t previousRuns = 0;  // boxes of the last cell row drawn in pieces
        Box drawn;
        bool cut = false;
        for (int r = b.y0 / K; r * K < b.y1; ++r) {
            int y0 = std::max(b.y0, r * K), y1 = std::min(b.y1, r * K + K);
            int x0 = b.x0, x1 = b.x1;
            if (rows) {
                // The cell's rows of the bitmap (with more of its rows where the box cuts the cell: inked
                // pixels covered anyway are drawn, which changes nothing).
                const RowSpans::Span& window = rows->window(r * K - ty);
                x0 = std::max(x0, window.inkFrom + tx), x1 = std::min(x1, window.inkTo + tx);
                if (x0 >= x1) continue;  // blank
            }
            int c0 = x0 / K, c1 = (x1 + K - 1) / K;
            if (!inPieces) {
                int first = 0, last = 0;
                if (!covered.open(r, c0, c1, first, last)) {
                    cut = true;
                    continue;
                }
                Box part{std::max(x0, first * K), y0, std::min(x1, (last + 1) * K), y1};
                cut = cut || part.x0 != x0 || part.x1 != x1;
                drawn = drawn.unite(part);
                continue;
            }
            // Drawn in the stretches that show: a covered stretch wide enough to cost more than a box of
            // its own is left out.
            size_t rowFrom = visible.size();
            covered.openRuns(r, c0, c1, kSkippedCells, [&](int first, int last) {
                Box part{std::max(x0, first * K), y0, std::min(x1, (last + 1) * K), y1};
                cut = cut || part.x0 != x0 || part.x1 != x1;
                drawn = drawn.unite(part);
                visible.push_back(part);
            });
            size_t runs = visible.size() - rowFrom;
            cut = cut || runs != 1;
            // The row's boxes join those of the row above, one to one, when there are as many, each joined
            // box draws few pixels more and they stay apart (overlapping, they would draw pixels twice).
            bool join = runs > 0 && runs == previousRuns && rowFrom - firstBox >= runs;
            for (size_t i = 0; join && i < runs; ++i) {
                const Box &above = visible[rowFrom - runs + i], &part = visible[rowFrom + i];
                Box joined = above.unite(part);
                join = above.y1 == part.y0 && joined.area() - above.area() - part.area() <= kJoinedWaste &&
                       (i + 1 == runs || joined.x1 <= std::min(visible[rowFrom - runs + i + 1].x0,
                                                               visible[rowFrom + i + 1].x0));
            }
            previousRuns = runs;
            if (!join) continue;
            for (size_t i = 0; i < runs; ++i) {
                Box& above = visible[rowFrom - runs + i];
                above = above.unite(visible[rowFrom + i]);
            }
            visible.resize(rowFrom);
        }
        Shown::Piece& part = shown.ops[i];
        if (inPieces && cut && !drawn.empty()) {
            part.visibleFrom = static_cast<int>(firstBox);
            part.visibleCount = static_cast<int>(visible.size() - firstBox);
            for (size_t v = firstBox; v < visible.size(); ++v) shown.pixelsPlaced += visible[v].area();
        } else {
            visible.resize(firstBox);
            if (inPieces) shown.pixelsPlaced += drawn.area();
        }
        part.box = drawn;

        // What it paints over.
        std::optional<Box> inside =
            op.clip < 0 ? std::optional<Box>(full) : covering.clipInside[static_cast<size_t>(op.clip)];
        if (!inside || op.alpha < 1) continue;
        if (op.kind == Op::Fill && op.color.alpha >= 1 && axisAligned(op.m)) {
            coverBox(innerBox(op.m, op.rect).intersect(b).intersect(*inside));
        } else if (rows) {
            Box limit = b.intersect(*inside);
            int r1 = limit.y1 >= full.y1 ? cellRows : limit.y1 / K;
            for (int r = (limit.y0 + K - 1) / K; r < r1; ++r) {
                const RowSpans::Span& window = rows->window(r * K - ty);  // rows past the bitmap: none opaque
                int x0 = std::max(limit.x0, window.solidFrom + tx),
                    x1 = std::min(limit.x1, window.solidTo + tx);
                int c0, c1;
                if (inner(x0, x1, c0, c1)) covered.cover(r, c0, c1);
            }
        }
    }
    // (A cell row the band's rows cut is covered by nothing.)
    return band.y0 % K == 0 && covered.all(band.y0 / K, (band.y1 + K - 1) / K, columns);
}

}  // namespace views::compositing
