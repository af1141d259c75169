// The mail, note and contact viewers on screen, and the off-screen renderer of the feed's cards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../ui/UiFixture.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "ViewControllers/viewers/ContactDentViewController.h"
#include "ViewControllers/viewers/MailDentViewController.h"
#include "ViewControllers/viewers/WebViewRenderer.h"
#include "base/Crypto.h"
#include "base/TimeZone.h"
#include "gfx/ImageComparison.h"
#include "model/DentPreviewItem.h"
#include "support/SourceTree.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {
namespace {

// Starts from the source tree and not from the working directory, so the tests can run from
// anywhere and new references land beside the committed ones.
std::string sourcePath(const std::string& relative) {
    return (support::sourceTree() / "tests/app/viewers" / relative).string();
}

// Read as binary so that the line ends reach the parser as they are in the file. A file that
// cannot be opened gives an empty string, which shows up only in the checks that follow.
std::string fixtureText(const std::string& name) {
    std::ifstream in(sourcePath("fixtures/" + name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares with the committed reference; MURVEL_UPDATE_REFERENCES=1 writes it anew (look at it first).
void expectMatchesReference(const gfx::Image& picture, const std::string& name) {
    std::string path = sourcePath("reference/" + name);
    // Any value turns this on, even 0. The comparison still runs afterwards, but against the
    // picture just written, so such a run says nothing about whether the look is right.
    if (std::getenv("MURVEL_UPDATE_REFERENCES")) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(picture.writePng(path));
    }
    auto reference = gfx::Image::fromFile(path);
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(reference) << path;
    // Gives the figures for the message, while matches() decides. Both take the same tolerance of
    // 24, so that the message describes the verdict it stands beside.
    auto result = gfx::ImageComparison::compare(picture, *reference, 24);
    EXPECT_TRUE(gfx::ImageComparison::matches(picture, *reference, 24, 0.02))
        << name << ": " << result.description();
}

// Records each call of the status bar and rotation hooks in order, so a test can compare the whole
// history and notice a call too many as well as a missing one.
class ViewersTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // replace() hands back the hook that was installed, which is kept for TearDown. Both new
        // hooks hold a pointer to this fixture and must not outlive it.
        startedStatusBar = ScreenHooks::installed().setStatusBarVisible.replace(
            [this](bool visible) { statusBar.push_back(visible); });
        DentViewerBaseViewController::setAllowDeviceRotationHook(
            [this](bool allow) { rotation.push_back(allow); });
    }
    // The hooks are taken out before the base fixture shuts down, so nothing done there is
    // recorded. The status bar hook gets its earlier function back; the rotation hook is simply
    // cleared.
    void TearDown() override {
        ScreenHooks::installed().setStatusBarVisible = startedStatusBar;
        DentViewerBaseViewController::setAllowDeviceRotationHook(nullptr);
        UiTest::TearDown();
    }
    // Presents without animation and lays out at once, so sizes and insets can be read on return.
    template <class Controller>
    std::shared_ptr<Controller> present() {
        auto controller = std::make_shared<Controller>();
        root->present(controller, false);
        runUntilIdle();
        controller->view()->layoutIfNeeded();
        return controller;
    }
    std::vector<bool> statusBar;
    std::function<void(bool)> startedStatusBar;  // the start-up's, put back after each test
    std::vector<bool> rotation;
};

TEST_F(ViewersTest, MailViewerShowsTheHeaderTableAboveTheMessage) {
    auto viewer = present<MailDentViewController>();
    // The mail viewer hides the status bar, whereas the note viewer below shows it; their top
    // insets differ too, 60 against 20.
    EXPECT_EQ(statusBar, std::vector<bool>{false});
    EXPECT_EQ(viewer->webView->scrollView()->contentInset().top, 60);
    viewer->extractMailBodyToView(base::Data(fixtureText("sample-mail.eml")));
    runUntilIdle();
    auto& webView = *viewer->webView;
    EXPECT_FALSE(webView.isLoading());
    EXPECT_FALSE(viewer->loadIndicator.lock()->isAnimating());
    EXPECT_EQ(webView.bounds().size.width, 390);
    EXPECT_GT(webView.pageHeight(), 1500);
    EXPECT_EQ(webView.renderer().loadedImageCount(), 2u);  // both inline images, from the message itself
    EXPECT_TRUE(webView.renderer().refusedURLs().empty());
    // A fixed size and a scale of 1 keep the picture comparable with its reference, whatever the
    // full height of the page.
    auto picture = webView.snapshot(gfx::Size{390, 900}, 1);
    ASSERT_TRUE(picture);
    expectMatchesReference(*picture, "mail-390.png");

    // A tapped link opens outside only when it is http, https or mailto.
    webView.activateLink("javascript:alert(1)");
    // The refused link comes first, so the list below would show it if it had been let through.
    webView.activateLink("https://example.com/news");
    EXPECT_EQ(views::Application::shared().openedURLs(),
              std::vector<std::string>{"https://example.com/news"});

    viewer->closeButtonPressed();
    // Unlike the presentation, closing is animated, so frames have to pass before the viewer is
    // gone.
    stepFrames(60);
    runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Closing shows the status bar again. The rotation hook was called just once over the viewer's
    // whole life.
    EXPECT_EQ(statusBar, (std::vector<bool>{false, true}));
    EXPECT_EQ(rotation, std::vector<bool>{false});
}

TEST_F(ViewersTest, NoteViewerShowsTheNoteAndTheStatusBar) {
    auto viewer = present<HtmlDentViewController>();
    EXPECT_EQ(statusBar, std::vector<bool>{true});
    EXPECT_EQ(viewer->webView->scrollView()->contentInset().top, 20);
    viewer->extractHtmlBodyToView(base::Data(fixtureText("sample-note.html")));
    runUntilIdle();
    auto picture = viewer->webView->snapshot(gfx::Size{390, 520}, 1);
    ASSERT_TRUE(picture);
    expectMatchesReference(*picture, "note-390.png");

    // Bytes that are not valid UTF-8 give an empty page, not the readable part "ok", and so does a
    // note without content.
    EXPECT_EQ(HtmlDentViewController::pageForNote(base::Data("ok \xFF")), "");
    EXPECT_EQ(HtmlDentViewController::pageForNote(std::nullopt), "");

    // With its record, the note opens under its date and source (escaped); a record without either adds
    // nothing.
    base::TimeZone::setCurrent(base::TimeZone::utc());
    // The page shows local time, so the zone is fixed to UTC first: 1710408600 is then 14 Mar
    // 2024, 09:30. The source name holds markup characters to show that it is escaped.
    auto note = Dent::withDictionary(
        base::Dictionary{{"category", "note"}, {"date", 1710408600.0}, {"providerTypeName", "Notes <&>"}});
    // The heading goes directly after the body tag, ahead of the note's own text.
    EXPECT_EQ(HtmlDentViewController::pageForNote(base::Data("<html><body><p>Milk</p></body></html>"), note),
              "<html><body><div style=\"font-size:80%; color:#808080; margin-bottom:8px\">14 Mar 2024, 09:30 "
              "\u00b7 Notes &lt;&amp;&gt;</div>"
              "<p>Milk</p></body></html>");
    // The zone is shared, so it is put back before anything else runs.
    base::TimeZone::setCurrent(std::nullopt);
    EXPECT_EQ(HtmlDentViewController::pageForNote(
                  base::Data("<p>x</p>"), Dent::withDictionary(base::Dictionary{{"category", "note"}})),
              "<p>x</p>");
}

TEST_F(ViewersTest, ContactViewerShowsPictureNameAndDetails) {
    const char* png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    // Presents a viewer for a record with these values. The picture and the content are given as
    // base64 text, and the record is set before the view is shown.
    auto contact = [&](base::Dictionary values) {
        auto viewer = std::make_shared<ContactDentViewController>();
        viewer->dent = Dent::withDictionary(values);
        root->present(viewer, false);
        runUntilIdle();
        viewer->view()->layoutIfNeeded();
        return viewer;
    };
    auto five =
        contact({{"title", "Ann Example"},
                 {"imageType", "image/png"},
                 {"image", png},
                 {"contentType", "text/plain"},
                 {"content", base::Crypto::base64Encode("Ann Example\nphone 1\nphone 2\nmail\nnote")}});
    EXPECT_EQ(five->nameLabel.lock()->text(), "Ann Example");
    // The first line of the content is left out of the details, because the name already stands
    // above them.
    EXPECT_EQ(five->contactTextView.lock()->text(), "phone 1\nphone 2\nmail\nnote");
    auto picture = five->personImageView.lock();
    EXPECT_FALSE(picture->isHidden());
    // Half the height as corner radius rounds the ends off completely.
    EXPECT_EQ(picture->layer()->cornerRadius(), picture->bounds().size.height / 2);
    EXPECT_GT(five->textViewHeight, 40);
    // The root presents one controller at a time, so the first viewer has to go before the next is
    // shown.
    root->dismiss(false);
    runUntilIdle();

    auto bare =
        contact({{"contentType", "text/plain"}, {"content", base::Crypto::base64Encode("only one line")}});
    EXPECT_EQ(bare->nameLabel.lock()->text(), "");
    // With a single line nothing is left after the first is taken off. The name stays empty as
    // well, since it comes from the title and not from the content.
    EXPECT_EQ(bare->contactTextView.lock()->text(), "");
    EXPECT_TRUE(bare->personImageView.lock()->isHidden());
    // One invalid byte empties the whole text, even though the first line is valid.
    EXPECT_EQ(ContactDentViewController::contactText(base::Data("a\n\xFF")), "");
}

// Notes the data of each job as it starts. When stalled it notes the job but loads nothing, so the
// job can end only by its time-out or by a failure the test reports itself.
class RecordingRenderer : public WebViewRenderer {
public:
    bool stall = false;
    std::vector<std::string> loads;

protected:
    void loadJob(const base::Data& data) override {
        loads.push_back(data.toString());
        if (!stall) WebViewRenderer::loadJob(data);
    }
};

TEST_F(ViewersTest, RendererRunsJobsInOrderAfterAWarmUp) {
    auto renderer = std::make_shared<RecordingRenderer>();
    std::vector<std::pair<std::string, gfx::Size>> done;
    auto completion = [&](const base::Data&, const std::any& object, std::shared_ptr<gfx::Image> image) {
        done.emplace_back(std::any_cast<std::string>(object), image ? image->size() : gfx::Size{});
    };
    renderer->configureMimeType("text/html");
    renderer->addRenderRequest(base::Data("<p>one</p>"), std::string("one"), completion);
    renderer->configureImageWidth(400);
    renderer->addRenderRequest(base::Data("<p>two</p>"), std::string("two"), completion);
    EXPECT_TRUE(renderer->queueRunning());
    // Two requests make three jobs: the first request also brings in a warm-up job, seen below as
    // the load of a single space. It reports to no completion.
    EXPECT_EQ(renderer->queuedJobs(), 3u);
    runUntilIdle();
    EXPECT_EQ(renderer->loads, (std::vector<std::string>{" ", "<p>one</p>", "<p>two</p>"}));
    // Each job's picture is sized by the width in force when it started, 10 points narrower, 200 high.
    ASSERT_EQ(done.size(), 2u);
    // This job was requested before the width was set to 400, but it started afterwards, so it too
    // is 390 wide.
    EXPECT_EQ(done[0].first, "one");
    EXPECT_EQ(done[0].second, (gfx::Size{390, 200}));
    EXPECT_EQ(done[1].second, (gfx::Size{390, 200}));
    renderer->configureImageWidth(200);
    renderer->addRenderRequest(base::Data("<p>three</p>"), std::string("three"), completion);
    runUntilIdle();
    EXPECT_EQ(done[2].second, (gfx::Size{190, 200}));
    EXPECT_FALSE(renderer->queueRunning());

    auto fresh = std::make_shared<RecordingRenderer>();
    fresh->addRenderRequest(base::Data("x"), std::string("default"), completion);
    runUntilIdle();
    // With no width set the picture is 290 wide, so the default in force is 300.
    EXPECT_EQ(done.back(), (std::pair<std::string, gfx::Size>{"default", gfx::Size{290, 200}}));
}

TEST_F(ViewersTest, AFailedOrStalledRenderCompletesWithNoImage) {
    auto renderer = std::make_shared<RecordingRenderer>();
    std::vector<std::pair<std::string, bool>> done;
    auto completion = [&](const base::Data&, const std::any& object, std::shared_ptr<gfx::Image> image) {
        done.emplace_back(std::any_cast<std::string>(object), image != nullptr);
    };
    renderer->stall = true;
    renderer->addRenderRequest(base::Data("a"), std::string("stalled"), completion);
    renderer->addRenderRequest(base::Data("b"), std::string("failed"), completion);
    runUntilIdle();
    EXPECT_TRUE(done.empty());
    // Jobs run one at a time and each gets its own time-out. The first advance ends only the
    // warm-up and lets "stalled" begin; the second ends that one and lets "failed" begin.
    advance(WebViewRenderer::kJobTimeout);  // the warm-up job times out
    runUntilIdle();
    EXPECT_TRUE(done.empty());
    advance(WebViewRenderer::kJobTimeout);
    runUntilIdle();
    EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{{"stalled", false}}));
    // The load was stalled, so the failure is reported by hand. It completes the job at once, with
    // no need to run the loop, and leaves the queue empty.
    renderer->webViewDidFailNavigation(*renderer->htmlView(), base::Error{"test", 1, "failed", {}});
    EXPECT_EQ(done.back(), (std::pair<std::string, bool>{"failed", false}));
    EXPECT_FALSE(renderer->queueRunning());
    // A late time-out of a finished job changes nothing.
    advance(WebViewRenderer::kJobTimeout);
    runUntilIdle();
    // The time-out set for "failed" runs out only now, and it must not call the completion a
    // second time.
    EXPECT_EQ(done.size(), 2u);
}

TEST(DentPreviewItemTest, AnswersItselfForEveryIndex) {
    auto item = std::make_shared<DentPreviewItem>("/tmp/preview/plan.pdf", "Plan");
    // The count is one, yet the index is not checked: 7 gives the same item as 0.
    EXPECT_EQ(item->numberOfPreviewItems(), 1);
    EXPECT_EQ(item->previewItemAtIndex(0), item);
    EXPECT_EQ(item->previewItemAtIndex(7), item);
    EXPECT_EQ(item->previewItemTitle(), "Plan");
}

}  // namespace
}  // namespace murvel
