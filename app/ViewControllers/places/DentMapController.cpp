/*
 * Shows a record's place on a map panel laid over a host view, and lets the user remove the place
 * or put it back to its origin. The basic panel sends these changes to the backend and alters the
 * record after they are accepted. The draggable panel builds on it with a search field, a long
 * press that drops a pin and a "Choose" button; it moves a copy of the record and hands the chosen
 * coordinate to its delegate. Both are built once, hidden, into the host, then faded in by
 * `showDent` and out by `hideMap`.
 */
#include "ViewControllers/places/DentMapController.h"

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/places/LocationEditViewController.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "device/PlaceSearch.h"
#include "gfx/Font.h"
#include "model/BackendCommands.h"
#include "model/CurrentLocationToken.h"
#include "model/SearchedLocationToken.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

// A change of place is taken when the backend answers it at all.
bool locationAccepted(const StringVelloRetriever& request) {
    return request.response().has_value();
}

// A record on the map: its coordinate is the record's.
class DentAnnotation : public views::MapAnnotation {
public:
    explicit DentAnnotation(DentPtr dent) : dent(std::move(dent)) {}
    views::MapCoordinate coordinate() const override {
        auto c = dent->coordinate();
        return {c.latitude, c.longitude};
    }
    // Writes through to the record, so whoever moves the annotation moves the record too. In the
    // draggable panel that record is the copy.
    void setCoordinate(views::MapCoordinate c) override { dent->setCoordinate({c.latitude, c.longitude}); }
    DentPtr dent;
};

std::shared_ptr<views::Button> panelButton(const std::string& title, gfx::Color colour) {
    auto button = views::Button::create(views::ButtonType::System);
    button->setTitle(title, views::ControlState::Normal);
    button->setTitleColor(colour, views::ControlState::Normal);
    button->setTitleColor(Theme::color(ColorRole::disabledTitle), views::ControlState::Disabled);
    button->setBackgroundColor(gfx::Color::white());
    button->layer()->setCornerRadius(8);
    return button;
}

// A tolerance of 1e-9 degrees, about a tenth of a millimetre of latitude, absorbs rounding while
// still telling real places apart.
bool sameCoordinate(Coordinate a, Coordinate b) {
    return std::abs(a.latitude - b.latitude) < 1e-9 && std::abs(a.longitude - b.longitude) < 1e-9;
}

}  // namespace

DentMapController::DentMapController() = default;

DentMapController::~DentMapController() {
    // The host's view tree also holds the panel, so it would stay on screen if it were not taken
    // out here.
    if (container_) container_->removeFromSuperview();
}

// Building is a separate step after construction because `build` takes shared and weak handles to
// the controller, which exist once a shared pointer owns it.
std::shared_ptr<DentMapController> DentMapController::create(views::View& host) {
    auto controller = std::make_shared<DentMapController>();
    controller->build(host);
    return controller;
}

std::shared_ptr<DentMapController> DentMapController::present(const DentPtr& dent, views::View& host) {
    auto controller = create(host);
    controller->showDent(dent);
    return controller;
}

void DentMapController::build(views::View& host) {
    gfx::Rect bounds = host.bounds();
    // In a host of 375 by 667 the map is 351 wide and 333.5 high. The panel adds 56 for the edit
    // strip and starts at y = 126.75, a little above the middle.
    double width = bounds.width() - 24, height = std::min(360.0, bounds.height() * 0.5);
    container_ =
        views::View::create({12, std::max(60.0, (bounds.height() - height) / 2 - 40), width, height + 56});
    container_->setBackgroundColor(gfx::Color::white());
    container_->layer()->setCornerRadius(14);
    container_->setClipsToBounds(true);
    // Starts invisible but in place. The alpha is also what `isShown` and `hideMap` go by.
    container_->setAlpha(0);
    mapView_ = views::MapView::create({0, 0, width, height});
    mapView_->delegate = base::strongSelf(this);
    container_->addSubview(mapView_);
    editView_ = views::View::create({0, height, width, 56});
    editView_->setBackgroundColor(Theme::color(ColorRole::placePanel));
    container_->addSubview(editView_);
    // The button and tap handlers below hold the controller weakly, so that views it owns do not
    // keep it alive in turn.
    auto weak = base::weakSelf(this);
    editButton_ = panelButton("Edit", Theme::color(ColorRole::placeAction));
    editButton_->setFrame({8, 10, 70, 36});
    editButton_->addTarget(
        [weak](views::Control&) {
            if (auto c = weak.lock()) c->toggleEdit();
        },
        views::ControlEvent::TouchUpInside);
    editView_->addSubview(editButton_);
    removeButton_ = panelButton("Remove place", Theme::color(ColorRole::placeRemove));
    removeButton_->addTarget(
        [weak](views::Control&) {
            if (auto c = weak.lock()) c->removeLocation();
        },
        views::ControlEvent::TouchUpInside);
    editView_->addSubview(removeButton_);
    resetButton_ = panelButton("Reset to origin", Theme::color(ColorRole::placeAction));
    resetButton_->addTarget(
        [weak](views::Control&) {
            if (auto c = weak.lock()) c->resetLocation();
        },
        views::ControlEvent::TouchUpInside);
    editView_->addSubview(resetButton_);
    layoutEditStrip();
    host.addSubview(container_);
    hideGestureRecognizer_ =
        std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& g) {
            auto controller = weak.lock();
            if (!controller || g.state() != views::GestureState::Recognized) return;
            controller->handleTapBehind(g.locationInView(nullptr));
        });
    // Touches still reach the views below, so a tap that closes the panel can also act on what it
    // hits.
    hideGestureRecognizer_->setCancelsTouchesInView(false);
    // The screen below has taps of its own (a list's cards): a tap behind the panel closes it as well.
    hideGestureRecognizer_->delegate = tapBehindDelegate_;
}

void DentMapController::layoutEditStrip() {
    // In: only the edit button shows; out: the two actions slide in beside it.
    double width = editView_->bounds().width();
    double x = editStripOut_ ? 86 : width + 10;
    // With a strip 351 wide each button is 124.5 wide: out, they span 86 to 210.5 and 218.5 to
    // 343. In, they start at 361, past the edge, where the panel's clipping hides them.
    double buttonWidth = (width - 86 - 16) / 2;
    removeButton_->setFrame({x, 10, buttonWidth, 36});
    resetButton_->setFrame({x + buttonWidth + 8, 10, buttonWidth, 36});
}

bool DentMapController::isShown() const {
    return container_ && container_->alpha() > 0;
}

void DentMapController::showDent(const DentPtr& dent) {
    dent_ = dent;
    // The map is reused between shows, so the last record's pin goes first. A record without a
    // place leaves the map empty, with the region it had.
    mapView_->removeAnnotations(mapView_->annotations());
    if (dent_ && dent_->hasLocation()) {
        mapView_->addAnnotation(std::make_shared<DentAnnotation>(dent_));
        auto c = dent_->coordinate();
        mapView_->setRegion({{c.latitude, c.longitude}, {0.2, 0.2}}, false);
    }
    resetButton_->setEnabled(dent_ && dent_->hasLocationOrigin());
    if (auto host = container_->superview()) {
        // One recognizer, on the host, whatever the number of shows.
        auto& list = host->gestureRecognizers();
        if (std::find(list.begin(), list.end(), hideGestureRecognizer_) == list.end())
            host->addGestureRecognizer(hideGestureRecognizer_);
    }
    // Each show starts with the strip closed, even if the last one ended with it open.
    editButton_->setSelected(false);
    editStripOut_ = false;
    layoutEditStrip();
    // The animation holds the view itself and so does not depend on the controller.
    auto container = container_;
    views::View::animate(0.3, [container] { container->setAlpha(1); });
    ScreenHooks::installed().hideTabBar();
}

void DentMapController::hideMap() {
    // Comes before the alpha check, so that the recognizer leaves the host even when the panel is
    // already invisible.
    if (auto host = container_->superview()) host->removeGestureRecognizer(hideGestureRecognizer_.get());
    // Without this return, hiding a hidden panel would bring the tab bar back a second time.
    if (container_->alpha() <= 0) return;
    auto container = container_;
    views::View::animate(0.3, [container] { container->setAlpha(0); });
    ScreenHooks::installed().showTabBar();
}

void DentMapController::toggleEdit() {
    editStripOut_ = !editStripOut_;
    editButton_->setSelected(editStripOut_);
    views::View::animate(0.3, [this] { layoutEditStrip(); });
}

// The areas where a tap must not close the panel. A subclass that adds views outside the panel
// extends this list.
std::vector<std::shared_ptr<views::View>> DentMapController::interactiveViews() const {
    std::vector<std::shared_ptr<views::View>> views{mapView_};
    if (editView_) views.push_back(editView_);
    return views;
}

// `point` belongs to no particular view and is converted into each one's own coordinates.
// `landscape` swaps its axes first. A hit in any interactive view keeps the panel open.
void DentMapController::handleTapBehind(gfx::Point point, bool landscape) {
    if (landscape) point = {point.y, point.x};
    for (const auto& view : interactiveViews())
        if (view && view->pointInside(view->convertPointFrom(point, nullptr), nullptr)) return;
    hideMap();
}

// Needs a current record, which the callers check. `then` is told false when no request could be
// built, so it hears of that failure as well.
void DentMapController::sendRemove(Coordinate coordinate, std::function<void(bool accepted)> then) {
    // Lets go of the previous request's observation before a new one takes its place.
    removeLocationRetriever_.observation = {};
    auto request = BackendCommands::removeLocationFromDent(dent_->dentId().stringValue(), coordinate.latitude,
                                                           coordinate.longitude);
    if (!request) {
        if (then) then(false);
        return;
    }
    removeLocationRetriever_.observation =
        deliverOnMain(request, shared_from_this(), &DentMapController::removeLocationRetriever_,
                      parseOff(locationAccepted), [then](DentMapController& controller, bool accepted) {
                          // Cleared before `then` runs, so that a request which `then` might start
                          // in the same holder would not be wiped out afterwards.
                          controller.removeLocationRetriever_.reset();
                          if (then) then(accepted);
                      });
    removeLocationRetriever_.request = request;
    // Fetched last, when the observation is in place and the request is held, so that an early
    // answer finds its listener.
    request->fetch();
}

void DentMapController::sendAdd(Coordinate coordinate) {
    addLocationRetriever_.observation = {};
    auto request = BackendCommands::addLocationToDent(dent_->dentId().stringValue(), coordinate.latitude,
                                                      coordinate.longitude);
    if (!request) return;
    request->setUserInfo(base::Dictionary{{"location", base::Dictionary{{"longitude", coordinate.longitude},
                                                                        {"latitude", coordinate.latitude}}}});
    // The answer is applied to the record that was current at sending, even if the panel shows
    // another one by then.
    DentPtr dent = dent_;
    addLocationRetriever_.observation = deliverOnMain(
        request, shared_from_this(), &DentMapController::addLocationRetriever_, parseOff(locationAccepted),
        [dent, coordinate](DentMapController& controller, bool accepted) {
            controller.addLocationRetriever_.reset();
            // The place changes here only once the backend has taken it.
            if (accepted) dent->setCoordinate(coordinate);
        });
    addLocationRetriever_.request = request;
    request->fetch();
}

// The panel closes without waiting for the answer. With no place to remove, closing is all that
// happens.
void DentMapController::removeLocation() {
    if (!dent_ || !dent_->hasLocation()) {
        hideMap();
        return;
    }
    DentPtr dent = dent_;
    sendRemove(dent_->coordinate(), [dent](bool accepted) {
        // The place leaves the record here only once the backend has removed it.
        if (accepted) dent->removeLocation();
    });
    hideMap();
}

// Without an origin nothing happens and the panel stays open. Otherwise it closes, and what is
// sent depends on the record: a missing place is only added, a place already at the origin sends
// nothing, and a different place is removed and then added at the origin.
void DentMapController::resetLocation() {
    if (!dent_ || !dent_->hasLocationOrigin()) return;
    Coordinate origin = dent_->locationOrigin();
    hideMap();
    if (!origin.isValid()) return;
    if (!dent_->hasLocation()) {
        sendAdd(origin);
        return;
    }
    // Already at its origin: nothing to send.
    if (sameCoordinate(dent_->coordinate(), origin)) return;
    auto weak = base::weakSelf(this);
    // The add waits for the removal to be accepted. If the backend refuses, the record keeps the
    // coordinate it has, because this callback does not touch it.
    sendRemove(dent_->coordinate(), [weak, origin](bool accepted) {
        auto controller = weak.lock();
        if (controller && accepted) controller->sendAdd(origin);
    });
}

// ---- the draggable panel ----

std::shared_ptr<DraggableDentMapController> DraggableDentMapController::create(views::View& host) {
    auto controller = std::make_shared<DraggableDentMapController>();
    controller->build(host);
    return controller;
}

std::shared_ptr<DraggableDentMapController> DraggableDentMapController::present(
    const DentPtr& dent, views::View& host, std::weak_ptr<DraggableDentDelegate> delegate) {
    auto controller = create(host);
    // Set before the record is shown, so the delegate is in place by the time the user can choose.
    controller->delegate = std::move(delegate);
    controller->showDent(dent);
    return controller;
}

void DraggableDentMapController::build(views::View& host) {
    // The base comes first, since the code below places its views by the container and the edit
    // strip.
    DentMapController::build(host);
    auto self = base::strongSelf(this);
    std::weak_ptr<DraggableDentMapController> weak = self;
    gfx::Rect frame = container_->frame();
    // The search field above the panel; its list of places opens below it, over the map.
    searchField_ = AutocompleteView::create({frame.x(), std::max(4.0, frame.y() - 52), frame.width(), 44});
    searchField_->delegate = std::static_pointer_cast<AutocompleteViewDelegate>(self);
    // Goes into the host and not the panel: the field lies above the panel's top edge, where
    // clipping would hide it.
    if (auto host = container_->superview()) host->addSubview(searchField_);
    chooseButton_ = panelButton("Choose", Theme::color(ColorRole::placeChoose));
    chooseButton_->setFrame({editView()->bounds().width() - 88, 10, 80, 36});
    chooseButton_->addTarget(
        [weak](views::Control&) {
            if (auto c = weak.lock()) c->chooseLocation();
        },
        views::ControlEvent::TouchUpInside);
    editView()->addSubview(chooseButton_);
    pinRecognizer_ = std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (auto c = weak.lock()) c->pinLocation(g);
    });
    mapView_->addGestureRecognizer(pinRecognizer_);
    userLocation_ = std::make_shared<device::UserLocation>();
}

void DraggableDentMapController::showDent(const DentPtr& dent) {
    // Dragging, pinning and searching change this copy, and the caller's record stays as it was.
    // `dent` may be a reference to `draggableDent_` itself, as after a search, so it must not be
    // taken for the old record once this line has run.
    draggableDent_ = dent ? dent->copy() : nullptr;
    DentMapController::showDent(draggableDent_);
    auto where = mapView_->userLocation()->location;
    // Takes the user's position as the map knows it now. Without one the location is cleared, and
    // the search list then offers no current place.
    userLocation_->setLocation(
        where ? std::optional<device::Location>(device::Location{where->latitude, where->longitude})
              : std::nullopt);
    currentLocation_ = std::make_shared<CurrentLocationToken>(userLocation_);
}

std::vector<std::shared_ptr<views::View>> DraggableDentMapController::interactiveViews() const {
    auto views = DentMapController::interactiveViews();
    if (searchField_) views.push_back(searchField_);
    return views;
}

// Hands the copy's coordinate to the delegate and does nothing more: no request is sent and the
// panel is not closed. An invalid or missing place is not passed on.
void DraggableDentMapController::chooseLocation() {
    if (!draggableDent_) return;
    Coordinate c = draggableDent_->coordinate();
    if (!c.isValid() || !draggableDent_->hasLocation()) return;
    if (auto d = delegate.lock()) d->setDentCoordinate(c);
}

void DraggableDentMapController::pinLocation(views::GestureRecognizer& recognizer) {
    // A long press reports further states after it begins; acting on the first gives one pin per
    // press.
    if (recognizer.state() != views::GestureState::Began || recognizer.view() != mapView_ || !draggableDent_)
        return;
    auto c = mapView_->convertPoint(recognizer.locationInView(mapView_.get()));
    // Asks for the drop animation once; `viewForAnnotation` uses the flag up when it makes the
    // pin's view.
    dropPin_ = true;
    draggableDent_->setCoordinate({c.latitude, c.longitude});
    auto weak = base::weakSelf(this);
    // The pin is replaced in a later turn of the main queue, so the controller is looked up again
    // there and may be gone.
    base::DispatchQueue::main()->async([weak] {
        auto controller = weak.lock();
        if (!controller) return;
        auto map = controller->mapView();
        map->removeAnnotations(map->annotations());
        map->addAnnotation(std::make_shared<DentAnnotation>(controller->draggableDent_));
    });
}

std::shared_ptr<views::MapAnnotationView> DraggableDentMapController::viewForAnnotation(
    views::MapView& map, const std::shared_ptr<views::MapAnnotation>& annotation) {
    // The user's own position gets no draggable pin.
    if (!annotation || annotation->isUserLocation()) return nullptr;
    auto view = std::dynamic_pointer_cast<ImmediateDragPinAnnotationView>(
        map.dequeueReusableAnnotationView("DraggableAnnotationView"));
    if (!view) view = std::make_shared<ImmediateDragPinAnnotationView>(annotation, "DraggableAnnotationView");
    view->setAnnotation(annotation);
    view->setDraggable(true);
    // Set on reused views too, so a pin that once dropped does not drop again when it is shown for
    // another reason.
    view->animatesDrop = dropPin_;
    dropPin_ = false;
    return view;
}

void DraggableDentMapController::autocompletionsForString(AutocompleteView&, const std::string& text,
                                                          CompletionHandler handler) {
    // Held by value, so an answer that comes after another `showDent` still uses the token from
    // the time of the question.
    auto current = currentLocation_;
    auto withCurrent = [current](std::vector<SearchTokenPtr> tokens) {
        if (current && current->hasLocation()) tokens.insert(tokens.begin(), current);
        return tokens;
    };
    // An empty field is answered at once, with the current place or an empty list, and without a
    // search.
    if (text.empty()) {
        handler(withCurrent({}));
        return;
    }
    device::PlaceSearch::completions(
        text, [handler, withCurrent](std::vector<device::LocalSearchCompletion> completions) {
            std::vector<SearchTokenPtr> tokens;
            for (auto& completion : completions)
                tokens.push_back(std::make_shared<SearchedLocationToken>(std::move(completion)));
            handler(withCurrent(std::move(tokens)));
        });
}

// Tokens that are not places are ignored.
void DraggableDentMapController::didAddToken(AutocompleteView&, const SearchTokenPtr& token) {
    auto place = std::dynamic_pointer_cast<LocationToken>(token);
    if (!place || !draggableDent_) return;
    auto weak = base::weakSelf(this);
    place->requestLocationWithCompletion([weak](std::optional<device::Location> location) {
        auto controller = weak.lock();
        // A place without a position moves nothing.
        if (!controller || !location || !controller->draggableDent_) return;
        controller->draggableDent_->setCoordinate({location->latitude, location->longitude});
        base::DispatchQueue::main()->async([weak] {
            auto c = weak.lock();
            if (!c) return;
            // Showing the copy again moves the map and the pin to the new place. It is copied once
            // more on the way, with its new coordinate, and then the field is emptied for the next
            // search.
            c->showDent(c->draggableDent_);
            c->searchField_->removeAllTokens();
            c->searchField_->textField()->resignFirstResponder();
        });
    });
}

}  // namespace murvel
