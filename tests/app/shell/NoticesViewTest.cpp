// The notice strip and the notice controller: which notice shows, the shut-and-reopen on every change, close
// buttons and taps, category indicators and the notice button of the navigation item.
#include <filesystem>

#include "ShellFixture.h"
#include "model/HTMLColor.h"
#include "services/NoticesManager.h"
#include "shell/NoticesController.h"
#include "shell/NoticesView.h"
#include "support/TestPictures.h"
#include "views/Renderer.h"
#include "views/TestDriver.h"

namespace murvel::test {
namespace {

// Puts notices into a queue of the test's own and watches the displays that follow it: the strip
// in every test, and in the last one a controller beside it on the same queue. post() and
// suppress() change the queue and let the display take up the change without moving time, so a
// test can look at the strip while it is still shutting. settledHeight() then lets the shutting
// and reopening run out before it reads the height.
NoticePtr notice(const char* text, std::int64_t priority = Notice::DefaultPriority) {
    auto made = Notice::noticeWithMessage(gfx::AttributedString(text));
    made->setPriority(priority);
    return made;
}

std::string shownText(const NoticeDisplay& display) {
    return display.displayedNotice ? display.displayedNotice->message().string() : "<none>";
}

// The queue is made anew for each test and handed to the strip, so notices left over from one test
// cannot show in the next.
class NoticesViewTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        queue = NoticesManager::make();
        strip = NoticesView::create(390, queue);
        host = views::View::create({0, 0, 390, 200});
        host->addSubview(strip);
        // Takes the place of the window the base fixture holds; the tap driver and the rendered
        // picture work on this one.
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 200});
        window->addSubview(host);
    }
    void post(const NoticePtr& n) {
        queue->postNotice(n);
        advance(0);
    }
    void suppress(const NoticePtr& n) {
        queue->suppressNotice(n);
        advance(0);
    }
    // The strip's height after the animations have run.
    double settledHeight() {
        // The strip shuts and reopens within about 0.31 seconds each, so 0.7 outlasts a full
        // change.
        advance(0.7);
        return strip->noticeConstraint->constant();
    }

    std::shared_ptr<NoticesManager> queue;
    std::shared_ptr<NoticesView> strip;
    std::shared_ptr<views::View> host;
};

TEST_F(NoticesViewTest, TheHighestPriorityThenTheNewestNoticeShows) {
    EXPECT_EQ(settledHeight(), 0);
    auto high = notice("saved", Notice::RaisedPriority);
    post(notice("older"));
    post(high);
    EXPECT_EQ(shownText(*strip), "saved");
    EXPECT_EQ(settledHeight(), NoticesView::OpenHeight);
    EXPECT_DOUBLE_EQ(strip->frame().height(), NoticesView::OpenHeight);

    // With "saved" gone, "older" and "newer" have the same priority, so only their age can decide
    // between them.
    suppress(high);
    advance(1);
    post(notice("newer"));
    EXPECT_EQ(shownText(*strip), "newer");
}

TEST_F(NoticesViewTest, EveryChangeShutsTheStripAndReopensItEvenForTheSameNotice) {
    // The raised priority keeps this notice on display when "lower" arrives, so the shutting that
    // follows cannot come from a change of notice.
    auto shown = notice("shown", Notice::RaisedPriority);
    shown->setColor(*HTMLColor::colorWithHTMLColor("1b1824"));
    post(shown);
    advance(0.7);
    post(notice("lower"));
    EXPECT_EQ(strip->displayedNotice, shown);
    EXPECT_FALSE(strip->isOpen());  // shutting first
    advance(0.31);
    EXPECT_TRUE(strip->isOpen());  // then open again with the same notice
    EXPECT_EQ(strip->noticeMessage->superview()->backgroundColor(), *HTMLColor::colorWithHTMLColor("1b1824"));
    advance(0.31);
    if (auto path = support::keptPicture("notify", "notice-strip.png"))
        views::Renderer::renderToPNG(*window, *path, 2);

    suppress(shown);
    EXPECT_EQ(shownText(*strip), "lower");
    EXPECT_EQ(settledHeight(), NoticesView::OpenHeight);
    suppress(strip->displayedNotice);
    EXPECT_EQ(shownText(*strip), "<none>");
    EXPECT_EQ(settledHeight(), 0);
}

// Taps go through the window at the centre of the target, so the views themselves decide who
// receives them. The close button must take its tap alone: the notice leaves the queue and its
// click handler stays silent.
TEST_F(NoticesViewTest, TheCloseButtonClosesWithoutTappingThePlate) {
    auto fixed = notice("fixed");
    fixed->setClosableByUser(false);
    post(fixed);
    EXPECT_TRUE(strip->closeButton->isHidden());
    suppress(fixed);

    int clicks = 0;
    auto clickable = notice("clickable");
    clickable->setOnClick([&](views::View*) { ++clicks; });
    post(clickable);
    advance(0.7);
    EXPECT_FALSE(strip->closeButton->isHidden());
    views::TestDriver driver(window);
    auto close = strip->closeButton->convertPointTo(strip->closeButton->bounds().center(), nullptr);
    driver.tap(close);
    advance(0.7);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(queue->notices()->size());

    // A notice that was closed can be posted again. This time the tap lands on the message, and
    // the handler counts its first click.
    post(clickable);
    advance(0.7);
    driver.tap(strip->noticeMessage->convertPointTo(strip->noticeMessage->bounds().center(), nullptr));
    advance(0.5);
    EXPECT_EQ(clicks, 1);
}

TEST_F(NoticesViewTest, TheControllerMarksCategoriesAndAddsTheNoticeButton) {
    auto controller = NoticesController::create(queue);
    auto view = views::View::create({0, 0, 390, 50});
    auto plate = views::View::create({0, 0, 390, 50});
    view->addSubview(plate);
    controller->noticeMessage = std::make_shared<views::Label>();
    plate->addSubview(controller->noticeMessage);
    // The constant stays at 50 here: the controller opens and shuts by changing the priority of
    // this constraint, where the strip changes the constant.
    controller->noticeConstraint = views::LayoutConstraint::create(
        view, views::LayoutAttribute::Height, nullptr, views::LayoutAttribute::Height, 1, 50);
    auto indicator = views::View::create();
    // The tag ties the indicator to a category: it shows while a notice of category 1 is posted.
    indicator->setTag(1);
    controller->noticeIndicators = {indicator};
    controller->closeButtons = {views::Button::create(), views::Button::create()};
    controller->navigationItem = std::make_shared<views::NavigationItem>();
    host->addSubview(view);
    // The view comes last, when the label, constraint, indicators, buttons and navigation item are
    // in place for the controller to use.
    controller->setView(view);
    advance(0.7);
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_EQ(controller->noticeConstraint->priority(), NoticesController::ShutPriority);
    EXPECT_TRUE(controller->navigationItem->leftBarButtonItems().empty());

    int clicks = 0;
    auto account = notice("attach an account");
    account->setCategory(1);
    account->setClosableByUser(false);
    // Adds 1 only if the handler is given the host, the view that contains the controller's own
    // view; any other view leaves the count at 0.
    account->setOnClick([&](views::View* v) { clicks += v == host.get(); });
    post(account);
    advance(0.7);
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_EQ(controller->noticeConstraint->priority(), NoticesController::OpenPriority);
    EXPECT_TRUE(controller->closeButtons[0]->isHidden() && controller->closeButtons[1]->isHidden());
    ASSERT_EQ(controller->navigationItem->leftBarButtonItems().size(), 1u);
    auto holder = controller->navigationItem->leftBarButtonItems()[0]->customView();
    EXPECT_DOUBLE_EQ(holder->bounds().height(), 30);
    auto button = std::dynamic_pointer_cast<NoticeButton>(holder->subviews().at(0));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->notice, account);
    // The navigation item is in no window, so the action is sent to the button directly instead of
    // by a tap.
    button->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_EQ(clicks, 1);

    suppress(account);
    advance(0.7);
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_TRUE(controller->navigationItem->leftBarButtonItems().empty());
}

}  // namespace
}  // namespace murvel::test
