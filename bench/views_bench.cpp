// Animation tick for 1,000 animating layers; a 390 x 844 window at scale 3 with 200 layers rendered; and, at
// the same size and scale, the compositing renderer against full repaints (the "Old" benchmarks, drawn by the
// full-repaint path in the same run): a collection view of image-and-two-label cells (a frame where nothing
// changed, scrolling 3 points a frame, a page jump that rebinds every cell, the first frame with empty
// caches) and 2,000 animated discs, each a bitmap and a label. Each frame benchmark reports the median of
// 50 frames (run with --benchmark_repetitions or read the per-iteration mean; see kFrames).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ManualTime.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/ManualClock.h"
#include "gfx/Context.h"
#include "views/AnimationEngine.h"
#include "views/CollectionView.h"
#include "views/CollectionViewCell.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/Compositor.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Renderer.h"
#include "views/View.h"

namespace {

using bench::ManualTime;

// Lays the views out 30 to a row and animates two properties of each, opacity and position. Only
// the loop is timed: building the views and starting the animations happen before it.
void AnimationTick1000Layers(benchmark::State& state) {
    ManualTime time;
    auto root = views::View::create({0, 0, 390, 844});
    std::vector<std::shared_ptr<views::View>> views;
    for (int i = 0; i < 1000; ++i) {
        auto v = views::View::create({double(i % 30) * 12, double(i / 30) * 20, 10, 10});
        root->addSubview(v);
        views.push_back(v);
    }
    // Long animations, so that every tick has all 1,000 running; each tick also reads what is on screen.
    views::View::animate(1e6, [&] {
        // At 1/60 s a tick, 1e6 seconds last for 60 million ticks, far more than a run makes.
        for (auto& v : views) {
            v->setAlpha(0.2);
            v->setCenter({v->center().x + 100, v->center().y});
        }
    });
    double sum = 0;
    for (auto _ : state) {
        // The clock moves before the tick, so that each tick has a new time to work out values
        // for.
        time.clock->advance(1.0 / 60);
        views::AnimationEngine::shared().tick();
        for (auto& v : views) sum += v->layer()->presentation().opacity;
    }
    // Using the sum keeps the compiler from dropping the opacity reads above.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(AnimationTick1000Layers)->Unit(benchmark::kMillisecond);

void RenderWindow200Layers(benchmark::State& state) {
    ManualTime time;
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    for (int i = 0; i < 200; ++i) {
        // Ten across and twenty down: the last view ends at 380 x 840 points, so all 200 lie
        // inside the window and none is skipped for being off screen.
        auto v = views::View::create({double(i % 10) * 38 + 4, double(i / 10) * 42 + 4, 34, 38});
        v->setBackgroundColor(gfx::Color(double(i % 7) / 7, double(i % 5) / 5, double(i % 3) / 3, 1));
        // Odd views are rounded. Borders go to multiples of four, which are even, so a bordered
        // view always has square corners; every tenth view is also translucent.
        v->layer()->setCornerRadius(i % 2 ? 6 : 0);
        if (i % 4 == 0) {
            v->layer()->setBorderWidth(1);
            v->layer()->setBorderColor(gfx::Color::black());
        }
        if (i % 10 == 0) v->setAlpha(0.7);
        root->addSubview(v);
    }
    gfx::BitmapContext bitmap({390, 844}, 3, true);
    // Nothing changes between rounds, so the full-repaint path is asked for by name to have the
    // whole window drawn each time.
    for (auto _ : state) views::Renderer::render(*root->layer(), bitmap, views::Renderer::Path::FullRepaint);
}
BENCHMARK(RenderWindow200Layers)->Unit(benchmark::kMillisecond);

// Sizes are in points; at scale 3 this is a frame of 1,170 x 2,532 pixels.
constexpr gfx::Size kPhone{390, 844};
constexpr double kScale = 3;
constexpr int kFrames = 50;

// Runs `frame` kFrames times per benchmark iteration and reports the median frame time (manual timing).
template <class Frame>
void medianOfFrames(benchmark::State& state, Frame&& frame) {
    std::vector<double> times;
    // One benchmark iteration stands for a whole batch of frames, and whatever `frame` changes
    // carries over from one call to the next. Scene setup belongs before the call, where it is not
    // timed.
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < kFrames; ++i) {
            auto start = std::chrono::steady_clock::now();
            frame();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // Only the middle element has to be in its sorted place, so a full sort is not needed.
        // With 50 frames this is index 25, the upper of the two middle times.
        std::nth_element(times.begin(), times.begin() + kFrames / 2, times.end());
        // This time counts only for benchmarks registered with UseManualTime; without it the
        // library would report its own measurement of the whole batch.
        state.SetIterationTime(times[kFrames / 2]);
    }
    state.counters["frames"] = kFrames;
}

// Photo-like bitmaps for the cells and discs: a few gradients with a spot, at 96 x 96 pixels.
std::vector<std::shared_ptr<gfx::Image>> samplePhotos() {
    std::vector<std::shared_ptr<gfx::Image>> photos;
    for (int i = 0; i < 8; ++i) {
        gfx::BitmapContext bitmap({96, 96}, 1, true);
        gfx::Gradient gradient;
        // The steps keep each colour component between 0 and 1 for all eight pictures: at i = 7
        // the first blue is 0.24 and the second green 0.35. The spot's right edge reaches 55 + 40
        // = 95, just inside the bitmap.
        gradient.colors = {gfx::Color(0.1 * i, 0.4, 0.8 - 0.08 * i, 1),
                           gfx::Color(0.9, 0.7 - 0.05 * i, 0.2, 1)};
        gradient.locations = {0, 1};
        bitmap.drawLinearGradient(gradient, {0, 0}, {96, 96});
        bitmap.setFillColor(gfx::Color(1, 1, 1, 0.6));
        bitmap.fillEllipse({20.0 + i * 5, 24, 40, 40});
        photos.push_back(bitmap.makeImage());
    }
    return photos;
}

// Cells of a thumbnail and two lines of text, 6 across and 35 down on a phone screen.
struct PhotoCell : views::CollectionViewCell {
    std::shared_ptr<views::ImageView> image = std::make_shared<views::ImageView>();
    std::shared_ptr<views::Label> title = std::make_shared<views::Label>();
    std::shared_ptr<views::Label> detail = std::make_shared<views::Label>();
    // Subviews and fixed styling are set up once per cell; the data source changes only the
    // picture and the two texts, so a reused cell costs no new views.
    PhotoCell() {
        setBackgroundColor(gfx::Color::white());
        image->setContentMode(views::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        image->layer()->setCornerRadius(3);
        title->setFont(gfx::Font::systemFont(8));
        detail->setFont(gfx::Font::systemFont(7));
        detail->setTextColor(gfx::Color::fromWhite(0.45));
        contentView()->addSubview(image);
        contentView()->addSubview(title);
        contentView()->addSubview(detail);
    }
    // Places everything from the cell's height. In a cell of 64 x 23.1 points the thumbnail is
    // 21.1 square, the text starts at x = 24.1 and is 38.9 wide, and each line is 10.6 high.
    void layoutSubviews() override {
        views::CollectionViewCell::layoutSubviews();
        gfx::Rect b = bounds();
        image->setFrame({1, 1, b.height() - 2, b.height() - 2});
        double x = b.height() + 1;
        title->setFrame({x, 1, b.width() - x - 1, b.height() / 2 - 1});
        detail->setFrame({x, b.height() / 2, b.width() - x - 1, b.height() / 2 - 1});
    }
};

// A page is 6 x 35 = 210 cells, the number in the benchmark names, and 20 pages make 4,200 items.
constexpr int kColumns = 6, kRows = 35, kPages = 20;

struct Photos : views::CollectionViewDataSource {
    std::vector<std::shared_ptr<gfx::Image>> photos = samplePhotos();
    int numberOfItemsInSection(views::CollectionView&, int) override { return kColumns * kRows * kPages; }
    std::shared_ptr<views::CollectionViewCell> cellForItemAtIndexPath(views::CollectionView& cv,
                                                                      views::IndexPath path) override {
        // The cast is unchecked, so the identifier must stay registered for PhotoCell, as
        // CollectionScene does.
        auto cell = std::static_pointer_cast<PhotoCell>(cv.dequeueReusableCell("Photo", path));
        int item = path.item();
        // 210 is a multiple of neither 8 nor 28, so a page jump changes all the content at a given
        // place: item 0 has picture 0 and "1 May 2019", item 210 has picture 2 and "15 May 2019".
        cell->image->setImage(photos[static_cast<size_t>(item) % photos.size()]);
        cell->title->setText("Photo " + std::to_string(item));
        cell->detail->setText(std::to_string(item % 28 + 1) + " May 2019");
        return cell;
    }
};

struct CollectionScene {
    // Declared first, so the manual time is in place before the views are made and goes away after
    // them.
    ManualTime time;
    std::shared_ptr<views::View> root = views::View::create({{0, 0}, kPhone});
    std::shared_ptr<Photos> photos = std::make_shared<Photos>();
    std::shared_ptr<views::CollectionView> collection;
    gfx::BitmapContext target{kPhone, kScale, true};
    views::Compositor compositor;
    double rowHeight = kPhone.height / kRows;

    CollectionScene() {
        root->setBackgroundColor(gfx::Color::fromWhite(0.95));
        auto flow = std::make_shared<views::CollectionViewFlowLayout>();
        // One point is taken off each side of the grid step. Six items of 64 points fit across 390
        // and a seventh does not; down the screen the line spacing gives the point back, so 35
        // rows fill exactly one page.
        flow->itemSize = {kPhone.width / kColumns - 1, rowHeight - 1};
        flow->minimumInteritemSpacing = 0;
        flow->minimumLineSpacing = 1;
        collection = views::CollectionView::create({{0, 0}, kPhone}, flow);
        collection->registerClass<PhotoCell>("Photo");
        collection->dataSource = photos;
        root->addSubview(collection);
        // The cells are made here, so the first draw of a scene finds them already laid out.
        root->layoutIfNeeded();
    }
    // Draws a frame the new way (kept stores, damage only) or the old way (everything again).
    void draw(bool old) {
        // Both paths lay out first, so that cells brought in by a scroll are in place before
        // drawing and the two timings differ only in the renderer.
        root->layoutIfNeeded();
        if (old) {
            views::Renderer::render(*root->layer(), target, views::Renderer::Path::FullRepaint);
        } else {
            // The compositor and the target must be the same from frame to frame, since only the
            // damaged part is painted over what the target already holds.
            compositor.renderFrame(*root->layer(), target);
        }
    }
    void scrollBy(double points) {
        // The limit is the offset of the last page, 844 x 19 = 16,036 points; a scroll beyond it
        // goes back to the top, so no frame shows blank space below the items.
        double limit = rowHeight * kRows * (kPages - 1);
        double y = collection->contentOffset().y + points;
        collection->setContentOffset({0, y > limit ? 0 : y});
    }
};

void collectionUnchanged(benchmark::State& state, bool old) {
    CollectionScene scene;
    // The untimed first draw fills the kept stores, so the timed frames show the cost of an
    // unchanged scene alone.
    scene.draw(old);
    medianOfFrames(state, [&] { scene.draw(old); });
    state.counters["cells"] = double(scene.collection->visibleCells().size());
}

void collectionScroll(benchmark::State& state, bool old) {
    CollectionScene scene;
    scene.draw(old);
    medianOfFrames(state, [&] {
        // Rows are about 24 points apart, so a new row comes into view only about every eighth
        // frame; the 50 frames cover 150 points and never reach the wrap.
        scene.scrollBy(3);
        scene.draw(old);
    });
}

void collectionPageJump(benchmark::State& state, bool old) {
    CollectionScene scene;
    scene.draw(old);
    medianOfFrames(state, [&] {
        // A jump of one full page leaves no cell of the previous frame on screen.
        scene.scrollBy(scene.rowHeight * kRows);
        scene.draw(old);
    });
    // The full-repaint path never uses the scene's compositor, so it has no statistics to report.
    if (old) return;
    state.counters["stores"] = double(scene.compositor.lastStats().storesDrawn);
    // The last frame as a picture, to compare the pixels of two builds.
    if (const char* path = std::getenv("MURVEL_BENCH_FRAME_PNG"))
        cairo_surface_write_to_png(cairo_get_target(scene.target.cairo()), path);
}

// The same page jump without drawing: rebinding and layout alone.
void Collection210CellsPageJumpLayoutOnly(benchmark::State& state) {
    // Set against Collection210CellsPageJump, this shows how much of that frame is spent on
    // drawing.
    CollectionScene scene;
    scene.draw(false);
    medianOfFrames(state, [&] {
        scene.scrollBy(scene.rowHeight * kRows);
        scene.root->layoutIfNeeded();
    });
}
// One iteration already holds 50 frames, so the count is fixed at one instead of letting the
// library repeat the batch until it has enough time.
BENCHMARK(Collection210CellsPageJumpLayoutOnly)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A new collection view and renderer each frame: no backing store, no reused cell (text layout caches of
// the font library stay warm).
void collectionFirstFrame(benchmark::State& state, bool old) {
    // Does not use medianOfFrames, because each frame needs a new scene and building it must stay
    // outside the timed part.
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < kFrames; ++i) {
            // Construction, including the first layout, ends before the clock is read, and the
            // scene is destroyed after its time is stored. Only the first draw is measured.
            auto scene = std::make_unique<CollectionScene>();
            auto start = std::chrono::steady_clock::now();
            scene->draw(old);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::nth_element(times.begin(), times.begin() + kFrames / 2, times.end());
        state.SetIterationTime(times[kFrames / 2]);
    }
}

// Each pair of wrappers runs the same scene code; false selects the compositor, true the full
// repaint.
void Collection210CellsUnchangedFrame(benchmark::State& s) {
    collectionUnchanged(s, false);
}
void Collection210CellsUnchangedFrameOld(benchmark::State& s) {
    collectionUnchanged(s, true);
}
void Collection210CellsScroll3Points(benchmark::State& s) {
    collectionScroll(s, false);
}
void Collection210CellsScroll3PointsOld(benchmark::State& s) {
    collectionScroll(s, true);
}
void Collection210CellsPageJump(benchmark::State& s) {
    collectionPageJump(s, false);
}
void Collection210CellsPageJumpOld(benchmark::State& s) {
    collectionPageJump(s, true);
}
void Collection210CellsFirstFrame(benchmark::State& s) {
    collectionFirstFrame(s, false);
}
void Collection210CellsFirstFrameOld(benchmark::State& s) {
    collectionFirstFrame(s, true);
}
BENCHMARK(Collection210CellsUnchangedFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Collection210CellsUnchangedFrameOld)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Collection210CellsScroll3Points)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Collection210CellsScroll3PointsOld)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Collection210CellsPageJump)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Collection210CellsPageJumpOld)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Collection210CellsFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Collection210CellsFirstFrameOld)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Discs of the timeline's kind: a round bitmap with a short label under it, all moving at once.
void discs(benchmark::State& state, bool old) {
    ManualTime time;
    auto photos = samplePhotos();
    auto root = views::View::create({{0, 0}, kPhone});
    root->setBackgroundColor(gfx::Color::white());
    std::vector<std::shared_ptr<views::View>> discs;
    for (int i = 0; i < 2000; ++i) {
        // Scatters the discs so that they overlap, yet no two share a position: the pair of
        // remainders repeats only after 7,200 discs. The largest offsets, 359 and 799, still leave
        // a whole disc inside the window.
        auto disc = views::View::create({double(i * 37 % 360), double(i * 53 % 800), 28, 36});
        auto image = std::make_shared<views::ImageView>(photos[static_cast<size_t>(i) % photos.size()]);
        image->setFrame({2, 0, 24, 24});
        image->setContentMode(views::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        // Half of the 24-point side, which makes the picture a circle.
        image->layer()->setCornerRadius(12);
        auto label = std::make_shared<views::Label>();
        label->setFrame({0, 25, 28, 10});
        label->setFont(gfx::Font::systemFont(7));
        label->setTextAlignment(gfx::TextAlignment::center);
        label->setText(std::to_string(1990 + i % 35));
        disc->addSubview(image);
        disc->addSubview(label);
        root->addSubview(disc);
        discs.push_back(disc);
    }
    gfx::BitmapContext target{kPhone, kScale, true};
    views::Compositor compositor;
    auto draw = [&] {
        if (old) {
            views::Renderer::render(*root->layer(), target, views::Renderer::Path::FullRepaint);
        } else {
            compositor.renderFrame(*root->layer(), target);
        }
    };
    // Fills the stores before anything moves, so the timed frames do not include drawing each disc
    // for the first time.
    draw();
    // Long animations: every frame has all discs moving.
    views::View::animate(1e6, 0, views::AnimationOption::CurveLinear, [&] {
        for (size_t i = 0; i < discs.size(); ++i) {
            auto c = discs[i]->center();
            // Neighbouring discs move apart sideways. Spread over 1e6 seconds the distance is 0.04
            // points a second, so in the 50 frames the discs stay practically where they started,
            // inside the window.
            discs[i]->setCenter({c.x + 40000.0 * (i % 2 ? 1 : -1), c.y + 30000});
        }
    });
    medianOfFrames(state, [&] {
        // The animation step is timed together with the drawing, so both variants carry the same
        // cost for moving 2,000 discs.
        time.clock->advance(1.0 / 60);
        views::AnimationEngine::shared().tick();
        draw();
    });
}
void Discs2000Animated(benchmark::State& s) {
    discs(s, false);
}
void Discs2000AnimatedOld(benchmark::State& s) {
    discs(s, true);
}
BENCHMARK(Discs2000Animated)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Discs2000AnimatedOld)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
