// The pinmark screens as a person reaches them: the side menu's "Pinmarks" entry, a tap on a row (the
// detail),
// "+  Add a pinmark" (the categories, then a category's editor), and the editor's picture (the photo
// library).
#include <gtest/gtest.h>

#include "ViewControllers/pinmarks/PinmarksCategoriesViewController.h"
#include "ViewControllers/pinmarks/PinmarksCreateVehicleViewController.h"
#include "ViewControllers/pinmarks/PinmarksDetailViewController.h"
#include "ViewControllers/pinmarks/PinmarksListViewController.h"
#include "ViewControllers/pinmarks/PinmarksSetup.h"
#include "app/SideMenuNavigation.h"
#include "app/tags/TagsFixture.h"
#include "device/ImagePickerController.h"
#include "views/TableView.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Runs the whole app shell against canned backend answers and moves between screens by taps alone.
// After each tap the queues must settle before the next screen can be looked up.
class PinmarkNavigationTest : public TagsFixture {
protected:
    void SetUp() override {
        TagsFixture::SetUp();
        installPinmarkScreens();
        // The list and the detail are fetched by separate requests, so both need an answer
        // describing the same pinmark, id 1.
        fake->respond("GET", "/Vello/getpinmarks/", 200,
                      R"([{"id": 1, "name": "Volvo", "streamType": "vehicle"}])", {}, true);
        fake->respond("GET", "/Vello/querycount/", 200, "1", {}, true);
        fake->respond("GET", "/Vello/queryproviders/", 200, "1", {}, true);
        fake->respond("GET", "/Vello/getpinmarkinfo/", 200,
                      R"({"id": 1, "name": "Volvo", "streamType": "vehicle"})", {}, true);
        test::SideMenuNavigation::answerBackgroundRequests(*fake);
        // Comes last, so the screens are installed and the answers registered before start-up
        // sends its first request.
        app.start(window);
    }
    void TearDown() override {
        // The reverse of SetUp: the app stops while the base fixture's fake is still there.
        app.stop();
        TagsFixture::TearDown();
    }
    // The list is the outer container's rear child; the container presents for it.
    std::shared_ptr<PinmarksListViewController> openList() {
        // The cast gives null if the menu entry opened some other screen, so callers assert the
        // result before using it. Settling afterwards lets the list's request be answered and its
        // rows appear.
        auto list = std::dynamic_pointer_cast<PinmarksListViewController>(app.openFromSideMenu("Pinmarks"));
        settle();
        return list;
    }

    test::SideMenuNavigation app;
};

TEST_F(PinmarkNavigationTest, ARowOpensThePinmarksDetail) {
    auto list = openList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->pinmarks());
    // The canned answer holds exactly one pinmark, so row 0 of section 0 exists and can be tapped.
    ASSERT_EQ(list->pinmarks()->size(), 1u);
    auto cell = list->pinmarksView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    app.tap(*cell);
    settle();
    // The detail is looked up on the outer container, not on the list, because the container does
    // the presenting.
    auto detail =
        std::dynamic_pointer_cast<PinmarksDetailViewController>(app.outer->presentedViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->pinmark());
    EXPECT_EQ(detail->pinmark()->values().get("name").stringValue(), "Volvo");
}

TEST_F(PinmarkNavigationTest, AddingLeadsThroughTheCategoriesToTheEditorAndItsPhotoPicker) {
    auto list = openList();
    ASSERT_TRUE(list);
    auto add = test::SideMenuNavigation::buttonTitled(*list->view(), "+  Add a pinmark");
    ASSERT_TRUE(add);
    app.tap(*add);
    settle();
    auto categories =
        std::dynamic_pointer_cast<PinmarksCategoriesViewController>(app.outer->presentedViewController());
    ASSERT_TRUE(categories);
    // Fatal, since front() on an empty list of choices is undefined.
    ASSERT_FALSE(categories->choices().empty());
    app.tap(*categories->choices().front());  // a vehicle
    settle();
    // From here on the presenter changes: the editor is found on the categories screen, and the
    // photo picker in turn on the editor. The cast also checks that the first choice led to the
    // vehicle editor and not to another category's.
    auto editor =
        std::dynamic_pointer_cast<PinmarksCreateVehicleViewController>(categories->presentedViewController());
    ASSERT_TRUE(editor);
    app.tap(*editor->thumbnailView());
    settle();
    // A missing screen and a screen of another type both cast to null, so this one check covers
    // both.
    EXPECT_TRUE(std::dynamic_pointer_cast<device::ImagePickerController>(editor->presentedViewController()));
}

}  // namespace
}  // namespace murvel
