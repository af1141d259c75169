// Views, layers and the picture cache are main thread only: a change from another thread stops the program
// with the check's message, in every test build; the same change on the main queue goes through.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "base/ThreadChecks.h"
#include "gfx/ImageCache.h"
#include "views/Layer.h"
#include "views/View.h"

namespace {

void onAnotherThread(const std::function<void()>& work) {
    std::thread(work).join();
}

TEST(ThreadChecksTest, ChangesFromAnotherThreadStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = views::View::create({0, 0, 10, 10});
    auto child = views::View::create({0, 0, 5, 5});
    auto layer = views::Layer::create();
    gfx::ImageCache cache(1024);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"views::View",
         [&] {
             view->setFrame({0, 0, 20, 20});
         }},
        {"views::View", [&] { view->addSubview(child); }},
        {"views::View", [&] { view->setNeedsLayout(); }},
        {"views::Layer", [&] { layer->setOpacity(0.5); }},
        {"views::Layer", [&] { view->layer()->addSublayer(layer); }},
        {"gfx::ImageCache", [&] { cache.find("digest"); }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(onAnotherThread(c.change), std::string(c.what) + " runs on the main queue") << c.what;
        c.change();  // the main queue may
    }
    EXPECT_TRUE(base::threadChecksOn());
}

}  // namespace
