// Screens that open only several touches away from where a person starts, reached in the running application
// by its own controls: each case starts the application signed in to the sample account and touches what a
// person touches on the way, then looks for the screen's scene on the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RunningApplication.h"
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/people/ContactCardButton.h"
#include "ViewControllers/people/PeopleCollectionCell.h"
#include "ViewControllers/tags/TagResultView.h"
#include "ViewControllers/topics/TopicsDiscItem.h"
#include "ViewControllers/topics/TopicsViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelDiscButtons.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/SideMenuButton.h"
#include "shell/WheelsMenuViewController.h"

namespace murvel {
namespace {

class ScenesByTheirControlsTest : public test::RunningApplication {
public:
    // Touches, as a person makes them on the screen shown.
    void bottomBar(const std::string& id) {
        auto item = find<views::Button>(
            [&](const views::Button& button) { return button.accessibilityIdentifier() == id; });
        ASSERT_TRUE(item) << "the bottom bar's " << id;
        tap(*item, 4);
    }
    void button(const std::string& title) {
        auto found = find<views::Control>(titled(title));
        ASSERT_TRUE(found) << "a control \"" << title << "\"";
        tap(*found);
    }
    void sideMenu(const std::string& entry) {
        auto burger = find<AnimatedBurgerButton>();
        ASSERT_TRUE(burger);
        tap(*burger);
        auto item = find<SideMenuButton>(
            [&](const SideMenuButton& button) { return shows(button, entry); });
        ASSERT_TRUE(item) << "the side menu's \"" << entry << "\"";
        tap(*item, 3);
    }
    static std::shared_ptr<WheelsMenuViewController> root() {
        return WheelsMenuViewController::getSingletonInstance();
    }
    // The root container's multi-select bar of topics: share, edit, save, delete.
    void topicsBarButton(int index) {
        auto bar = root()->multiSelectBarButton(3, index);
        ASSERT_TRUE(bar->isEnabled()) << "the multi-select bar's button " << index;
        tap(*bar);
    }
    // The first topic of the category shown whose disc a touch reaches.
    void firstTopic() {
        auto topics = std::dynamic_pointer_cast<TopicsViewController>(root()->primaryViewController("topics"));
        ASSERT_TRUE(topics);
        for (const auto& topic : topics->topicsForCategory(topics->currentCategory())) {
            auto disc = topic->topicBubbleView;
            if (disc && find<views::View>([&](const views::View& v) { return &v == disc.get(); })) {
                tap(*disc);
                return;
            }
        }
        FAIL() << "no topic disc on the screen";
    }
    void passiveRow(const std::string& title) {
        auto row = find<AppsConfigurationPassiveCellView>(
            [&](const AppsConfigurationPassiveCellView& r) { return r.titleLabel->text() == title; });
        ASSERT_TRUE(row) << "the apps row " << title;
        if (row->addButton->alpha() > 0.5) {
            tap(*row->addButton);
            return;
        }
        // A type with accounts: its row opens, and its last line adds one more.
        tap(*row->openCloseButton);
        auto add = find<AppsConfigurationPassiveCellButtonView>(
            [](const AppsConfigurationPassiveCellButtonView& line) { return line.addType; });
        ASSERT_TRUE(add) << "the line that adds an account";
        tap(*add->button);
    }
};

using Touches = std::function<void(ScenesByTheirControlsTest&)>;
struct Way {
    std::string scene;
    std::vector<Touches> touches;
};

void PrintTo(const Way& way, std::ostream* out) {
    *out << way.scene;
}

Touches bottomBar(const char* id) {
    return [id](ScenesByTheirControlsTest& t) { t.bottomBar(id); };
}
Touches button(const char* title) {
    return [title](ScenesByTheirControlsTest& t) { t.button(title); };
}
Touches sideMenu(const char* entry) {
    return [entry](ScenesByTheirControlsTest& t) { t.sideMenu(entry); };
}
Touches apps(const char* row) {
    return [row](ScenesByTheirControlsTest& t) { t.passiveRow(row); };
}
const Touches theContactsCard = [](ScenesByTheirControlsTest& t) {
    auto card = t.find<ContactCardButton>([](const ContactCardButton& c) { return !c.data(); });
    ASSERT_TRUE(card);
    t.tap(*card);
};
// The first two persons of the grid.
const Touches twoPersons = [](ScenesByTheirControlsTest& t) {
    for (int i = 0; i < 2; ++i) {
        auto person = t.find<PeopleCollectionCell>(
            [](const PeopleCollectionCell& cell) { return !cell.selectedForActions(); });
        ASSERT_TRUE(person);
        t.tap(*person);
    }
};
const Touches theTagsStrip = [](ScenesByTheirControlsTest& t) {
    auto strip = t.find<TagResultView>();
    ASSERT_TRUE(strip);
    auto more = strip->goModalButton();
    ASSERT_TRUE(more);
    t.tap(*more);
};
const Touches selectTopic = [](ScenesByTheirControlsTest& t) {
    t.tap(*ScenesByTheirControlsTest::root()->multiSelectButton());
    t.firstTopic();
};
Touches topicsBar(int index) {
    return [index](ScenesByTheirControlsTest& t) { t.topicsBarButton(index); };
}
// A long press on the feed's first card opens the action wheel; its add disc, the add menu.
const Touches addMenuOfTheFirstCard = [](ScenesByTheirControlsTest& t) {
    auto card = t.find<FeedRegularCell>();
    ASSERT_TRUE(card);
    t.longPress(*card);
    auto wheel = t.find<views::View>([](const views::View& v) {
        auto* controller = v.viewController();
        return controller && dynamic_cast<WheelActionView2Controller*>(controller);
    });
    ASSERT_TRUE(wheel) << "the action wheel";
    auto add = static_cast<WheelActionView2Controller*>(wheel->viewController())
                   ->actionButtonWithTag(WheelActionView2Controller::AddTag);
    ASSERT_TRUE(add);
    t.tap(*add);
};

class ScenesByTheirControls : public ScenesByTheirControlsTest, public ::testing::WithParamInterface<Way> {};

TEST_P(ScenesByTheirControls, AreReachedFromTheStart) {
    int step = 0;
    for (const auto& touch : GetParam().touches) {
        touch(*this);
        picture(std::string(GetParam().scene).replace(GetParam().scene.find('/'), 1, " ") + " " +
                std::to_string(++step));
        ASSERT_FALSE(HasFailure()) << "at touch " << step;
    }
    EXPECT_TRUE(sceneShown(GetParam().scene));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScenesByTheirControls,
    ::testing::Values(
        Way{"PeopleView/MergeContactViewController",
            {bottomBar("feed"), theContactsCard, button("Select"), twoPersons, button("Merge")}},
        Way{"TagsView/TagViewController", {bottomBar("feed"), theTagsStrip}},
        Way{"TopicsView/ImageAndTitleChooserViewController", {bottomBar("topics"), selectTopic, topicsBar(1)}},
        Way{"TopicsView/TopicsSaveMessageBox", {bottomBar("topics"), selectTopic, topicsBar(2)}},
        Way{"TopicsView/TopicsDeleteMessageBox", {bottomBar("topics"), selectTopic, topicsBar(3)}},
        Way{"WheelsActionView/TopicsSavedViewController",
            {bottomBar("feed"), addMenuOfTheFirstCard, button("Create a topic"), button("Save")}},
        Way{"Main/EMailCredentialsViewController", {sideMenu("Apps"), apps("Mail")}},
        Way{"Main/ICloudCredentialsViewController", {sideMenu("Apps"), apps("iCloud")}}),
    [](const ::testing::TestParamInfo<Way>& info) {
        std::string name;
        for (char c : info.param.scene)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

}  // namespace
}  // namespace murvel
