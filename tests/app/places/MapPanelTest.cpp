// The map panel and the draggable panel against a scripted transport: the location tag's arguments, a
// removal or reset applied only once the backend accepted it (the add after the remove, nothing when the
// place is unchanged), taps behind the panel, the pin's long-press drop and drag, choosing, and the
// suggestions.
#include <gtest/gtest.h>

#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/places/LocationEditViewController.h"
#include "app/Vello/VelloFixture.h"
#include "app/model/FakeArchive.h"
#include "model/BackendCommands.h"
#include "model/CurrentLocationToken.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

DentPtr placedRecord(std::optional<Coordinate> at, std::optional<Coordinate> origin) {
    base::Dictionary values{{"dentId", 42}, {"category", "image"}};
    if (at)
        values.set("location", base::Dictionary{{"latitude", at->latitude}, {"longitude", at->longitude}});
    if (origin)
        values.set("searchTokens",
                   base::Array{base::Value(base::Dictionary{
                       {"name", "locationOrigin"},
                       {"value", BackendCommands::locationJSON(origin->latitude, origin->longitude)}})});
    return Dent::withDictionary(values);
}

class Chosen : public DraggableDentDelegate {
public:
    std::vector<Coordinate> coordinates;
    void setDentCoordinate(Coordinate c) override { coordinates.push_back(c); }
};

class MapPanelTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        // The map draws its tiles at up to twice the screen's scale; what is checked here is the same at
        // scale 1, with a quarter of the pixels to draw.
        views::Screen::main().setScale(1);
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            auto parts = testing_support::pathComponents(request.url.path());
            if (parts.size() < 3) return std::nullopt;
            commands.push_back(std::vector<std::string>(parts.begin() + 2, parts.end()));
            return support::FakeTransport::answer(accept ? 200 : 500, accept ? "ok" : "");
        });
        window = views::Window::create({0, 0, 390, 844});
        window->makeKeyAndVisible();
        host = views::View::create({0, 0, 390, 844});
        window->addSubview(host);
    }
    void TearDown() override {
        views::Screen::main().setScale(3);
        window.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        VelloFixture::TearDown();
    }
    void settle() {
        for (int i = 0; i < 30; ++i) {
            views::TestDriver::stepFrames(1);
            runUntilIdle();
        }
    }
    bool accept = true;
    std::vector<std::vector<std::string>> commands;
    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::View> host;
};

TEST_F(MapPanelTest, RemoveSendsTheLocationTagAndAppliesItOnlyWhenAccepted) {
    auto record = placedRecord(Coordinate{59.33, 18.07}, std::nullopt);
    auto panel = DentMapController::present(record, *host);
    settle();
    EXPECT_TRUE(panel->isShown());
    EXPECT_FALSE(panel->resetButton()->isEnabled());
    ASSERT_EQ(panel->mapView()->annotations().size(), 1u);
    EXPECT_NEAR(panel->mapView()->region().span.latitudeDelta, 0.2, 1e-3);

    accept = false;
    panel->removeLocation();
    settle();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0][0], "removetagfromdent");
    EXPECT_EQ(commands[0][2], "42");
    EXPECT_EQ(commands[0][3], "location");
    EXPECT_EQ(commands[0][4], "%7B%22latitude%22%3A59.33%2C%22longitude%22%3A18.07%7D");
    EXPECT_TRUE(record->hasLocation());  // refused: kept
    EXPECT_FALSE(panel->isShown());

    accept = true;
    panel->showDent(record);
    panel->removeLocation();
    settle();
    EXPECT_FALSE(record->hasLocation());
    panel->showDent(record);
    EXPECT_TRUE(panel->mapView()->annotations().empty());
}

TEST_F(MapPanelTest, ResetSendsTheAddAfterTheRemoveAndNothingWhenUnchanged) {
    auto record = placedRecord(Coordinate{40.0, -74.0}, Coordinate{59.33, 18.07});
    auto panel = DentMapController::present(record, *host);
    EXPECT_TRUE(panel->resetButton()->isEnabled());
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    panel->resetLocation();
    runUntilIdle();
    EXPECT_EQ(fake->requestCount(), 1u);  // the add waits for the remove's answer
    fake->deliverAll();
    settle();
    fake->deliverAll();
    settle();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0][0], "removetagfromdent");
    EXPECT_EQ(commands[1][0], "addtagtodent");
    EXPECT_EQ(commands[1].back(), "2");
    EXPECT_NEAR(record->coordinate().latitude, 59.33, 1e-9);

    // At its origin already: nothing is sent.
    panel->showDent(record);
    panel->resetLocation();
    fake->deliverAll();
    settle();
    EXPECT_EQ(commands.size(), 2u);

    // Without a place, only the add.
    auto unplaced = placedRecord(std::nullopt, Coordinate{1.0, 2.0});
    panel->showDent(unplaced);
    panel->resetLocation();
    fake->deliverAll();
    settle();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[2][0], "addtagtodent");
    EXPECT_EQ(unplaced->coordinate(), (Coordinate{1.0, 2.0}));
}

TEST_F(MapPanelTest, TapsInsideKeepThePanelAndATapBehindClosesIt) {
    auto panel = DentMapController::present(placedRecord(Coordinate{59.33, 18.07}, std::nullopt), *host);
    settle();
    gfx::Point inMap = panel->mapView()->convertPointTo({20, 20}, nullptr);
    panel->handleTapBehind(inMap);
    EXPECT_TRUE(panel->isShown());
    gfx::Point inStrip = panel->editView()->convertPointTo({5, 5}, nullptr);
    panel->handleTapBehind(inStrip);
    EXPECT_TRUE(panel->isShown());
    // Landscape swaps the point before the test.
    panel->handleTapBehind({inMap.y, inMap.x}, true);
    EXPECT_TRUE(panel->isShown());
    // Behind it lies a list that takes taps of its own: the tap does what it does there and closes the panel.
    auto list = views::View::create({0, 780, 390, 64});
    host->insertSubview(list, 0);
    int listTaps = 0;
    list->addGestureRecognizer(
        std::make_shared<views::TapGestureRecognizer>([&](views::GestureRecognizer& g) {
            if (g.state() == views::GestureState::Ended) ++listTaps;
        }));
    views::TestDriver(window).tap({200, 830});
    settle();
    EXPECT_EQ(listTaps, 1);
    EXPECT_FALSE(panel->isShown());
    panel->hideMap();  // twice: harmless
    EXPECT_FALSE(panel->isShown());
}

TEST_F(MapPanelTest, DraggablePanelDropsDragsAndChoosesOnACopy) {
    auto chosen = std::make_shared<Chosen>();
    auto record = placedRecord(std::nullopt, std::nullopt);
    auto panel = DraggableDentMapController::present(record, *host, chosen);
    settle();
    panel->chooseLocation();
    EXPECT_TRUE(chosen->coordinates.empty());  // never placed: nothing sent

    // A long press on the map drops the pin there.
    auto map = panel->mapView();
    gfx::Point press = map->convertPointTo({150, 150}, nullptr);
    views::TestDriver driver(window);
    auto touch = driver.touchDown(press);
    advance(1.0);
    settle();
    driver.touchUp(touch);
    settle();
    ASSERT_EQ(map->annotations().size(), 1u);
    auto placed = map->convertCoordinate(map->annotations()[0]->coordinate());
    EXPECT_NEAR(placed.x, 150, 1);
    EXPECT_NEAR(placed.y, 150, 1);
    EXPECT_FALSE(record->hasLocation());  // the copy moved, not the record

    // Dragging the pin moves the copy; choose sends where it stands.
    auto pin = map->viewForAnnotation(map->annotations()[0]);
    ASSERT_TRUE(pin && pin->isDraggable());
    gfx::Point grab = pin->convertPointTo({pin->bounds().width() / 2, pin->bounds().height() / 2}, nullptr);
    driver.drag(grab, {grab.x + 40, grab.y + 30}, 0.3);
    settle();
    panel->chooseLocation();
    ASSERT_EQ(chosen->coordinates.size(), 1u);
    auto moved = map->convertCoordinate({chosen->coordinates[0].latitude, chosen->coordinates[0].longitude});
    EXPECT_NEAR(moved.x, 190, 1.5);
    EXPECT_NEAR(moved.y, 180, 1.5);
    EXPECT_TRUE(panel->isShown());
}

TEST_F(MapPanelTest, SuggestionsStartWithThePresentLocation) {
    auto panel =
        DraggableDentMapController::present(placedRecord(Coordinate{59.33, 18.07}, std::nullopt), *host, {});
    std::vector<std::string> titles;
    auto collect = [&](std::optional<std::vector<SearchTokenPtr>> tokens) {
        titles.clear();
        for (const auto& t : tokens.value_or(std::vector<SearchTokenPtr>{}))
            titles.push_back(t->displayValue().value_or(""));
    };
    panel->autocompletionsForString(*panel->searchField(), "", collect);
    EXPECT_TRUE(titles.empty());  // no present location known
    panel->mapView()->setUserLocation(views::MapCoordinate{59.86, 17.64});
    panel->showDent(panel->dent());
    panel->autocompletionsForString(*panel->searchField(), "", collect);
    EXPECT_EQ(titles.size(), 1u);
    panel->autocompletionsForString(*panel->searchField(), "Uppsa", collect);
    runUntilIdle();
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], panel->currentLocation()->displayValue().value_or(""));
    EXPECT_NE(titles[1].find("Uppsala"), std::string::npos);
}

// The feed's location screen: the record's place at a 0.1-degree span with a draggable red pin whose drag
// moves only the screen's own coordinate; Done closes it. A record without a place shows no pin.
TEST_F(MapPanelTest, LocationScreenShowsTheRecordAndItsPinMovesOnlyTheScreen) {
    auto root = std::make_shared<views::ViewController>();
    window->setRootViewController(root);
    auto record = placedRecord(Coordinate{59.33, 18.07}, std::nullopt);
    auto screen = LocationEditViewController::create();
    screen->setDent(record);
    root->present(screen, false);
    settle();
    auto map = screen->mapView();
    EXPECT_NEAR(map->centerCoordinate().latitude, 59.33, 1e-6);
    EXPECT_NEAR(map->centerCoordinate().longitude, 18.07, 1e-6);
    EXPECT_NEAR(std::min(map->region().span.latitudeDelta, map->region().span.longitudeDelta), 0.1, 1e-3);
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0].get(), static_cast<views::MapAnnotation*>(screen.get()));
    auto pin =
        std::dynamic_pointer_cast<views::MapPinAnnotationView>(map->viewForAnnotation(map->annotations()[0]));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->reuseIdentifier(), "1");
    EXPECT_TRUE(pin->isDraggable() && pin->isSelected());

    gfx::Point grab = pin->convertPointTo({pin->bounds().width() / 2, pin->bounds().height() / 2}, nullptr);
    views::TestDriver(window).drag(grab, {grab.x - 50, grab.y + 20}, 0.3);
    settle();
    auto moved = map->convertCoordinate(screen->coordinate());
    auto start = map->convertCoordinate({59.33, 18.07});
    EXPECT_NEAR(moved.x - start.x, -50, 1.5);
    EXPECT_NEAR(moved.y - start.y, 20, 1.5);
    EXPECT_EQ(record->coordinate(), (Coordinate{59.33, 18.07}));  // neither stored nor sent
    EXPECT_TRUE(commands.empty());

    screen->doneButton()->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(map->annotations().empty());  // gone with the screen

    auto unplaced = LocationEditViewController::create();
    unplaced->setDent(placedRecord(std::nullopt, std::nullopt));
    root->present(unplaced, false);
    settle();
    EXPECT_TRUE(unplaced->mapView()->annotations().empty());
}

}  // namespace
}  // namespace murvel
