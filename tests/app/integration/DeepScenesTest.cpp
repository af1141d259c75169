// The table of deep scenes and the navigation tests that reach them belong together: each scene of the table
// names a test of this program that takes its way (the fixture checks that the test shows the scene), and is
// a scene the application registers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AppDelegate.h"
#include "app/DeepScenes.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Storyboard.h"

namespace murvel::test {
namespace {

TEST(DeepScenesTest, EachSceneIsNamedOnceAndItsNavigationTestExists) {
    std::set<std::string> tests;
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const auto& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            tests.insert(std::string(suite.name()) + "." + suite.GetTestInfo(j)->name());
    }
    std::set<std::string_view> scenes;
    for (const auto& entry : DeepScenes) {
        EXPECT_TRUE(scenes.insert(entry.scene).second) << entry.scene << " is in the table twice";
        EXPECT_TRUE(tests.count(std::string(entry.test)))
            << entry.scene << ": no test " << entry.test << " in this program";
        EXPECT_FALSE(entry.way.empty()) << entry.scene;
    }
}

TEST(DeepScenesTest, EachSceneIsRegistered) {
    // The scenes of the main storyboard and the root container's register as the program starts them.
    AppDelegate delegate;
    WheelsMenuViewController::registerScenes();
    for (const auto& entry : DeepScenes) {
        const std::string scene(entry.scene);
        const auto slash = scene.find('/');
        ASSERT_NE(slash, std::string::npos) << scene;
        EXPECT_TRUE(views::Storyboard::hasScene(scene.substr(0, slash), scene.substr(slash + 1)))
            << "the table of deep scenes names " << scene << ", which no storyboard registers";
    }
}

}  // namespace
}  // namespace murvel::test
