/*
 * Exercises the life of view controllers from loading to leaving the screen: presentation,
 * containment, navigation stacks, storyboard segues and the responder chain. Screens write their
 * appearance callbacks to a journal that the fixture points at its own log, so a test clears the
 * log, makes one change and compares the exact order of entries. Animations move when a test calls
 * advance(), which lets it look at the state before, during and after a transition. FadeAnimator
 * plays the custom transitions and also hands itself out as the animator, so its presenting flag
 * has to be set before the animation is asked for.
 */
#include <gtest/gtest.h>

#include "base/NavigationFaults.h"
#include "base/SharedSelf.h"

#include <string>
#include <type_traits>
#include <vector>

#include "ViewsFixture.h"
#include "views/NavigationController.h"
#include "views/PercentDrivenInteractiveTransition.h"
#include "views/Storyboard.h"
#include "views/TransitionContext.h"
#include "views/ViewController.h"
#include "views/Window.h"

using namespace views;

namespace {

// Null unless a fixture is set up. Screens test it before writing, so callbacks that arrive during
// teardown are dropped instead of reaching a log that is going away.
std::vector<std::string>* journal = nullptr;

// Leaves the animated flag at the default of SegueDefinition; a test that wants a segue to finish
// at once clears it on the result.
SegueDefinition segueDefinition(std::string identifier, SegueKind kind, std::string destination,
                                std::string unwindAction = {}) {
    SegueDefinition d;
    d.identifier = std::move(identifier);
    d.kind = kind;
    d.destination = std::move(destination);
    d.unwindAction = std::move(unwindAction);
    return d;
}

// Turns appearance callbacks into entries of the form "name event", for example "popup
// willAppear". The animated argument is ignored, so animated and immediate changes give the same
// entries and can be compared alike.
struct Screen : ViewController {
    // Inside the initializer, name means the parameter, which hides the member; the body is empty,
    // so nothing reads the moved-from string.
    explicit Screen(std::string name) : name(std::move(name)) {}
    std::string name;
    void note(const std::string& what) {
        if (journal) journal->push_back(name + " " + what);
    }
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
};

// A fade in and out, like the popups' cross-fade.
struct FadeAnimator : AnimatedTransitioning,
                      TransitioningDelegate,
                      std::enable_shared_from_this<FadeAnimator> {
    // Picks the branch of animateTransition. The two delegate methods below set it just before
    // returning the animator; a navigation delegate that reuses the animator has to set it itself.
    bool presenting = true;
    double transitionDuration(TransitionContext*) override { return 0.25; }
    // Both completions keep the context by raw pointer, so it must live until the fade has ended.
    // They have to call completeTransition in either outcome, with false after a cancellation,
    // because that call is what closes the transition.
    void animateTransition(TransitionContext& context) override {
        auto ctx = &context;
        if (presenting) {
            auto to = context.viewForKey(TransitionKey::To);
            EXPECT_EQ(context.viewForKey(TransitionKey::From), nullptr);  // custom style: no from-view
            // Set outside the animation block, so the fade has 0 as its start. Inside the block it
            // would be part of the animated change.
            to->setAlpha(0);
            context.containerView()->addSubview(to);
            View::animate(
                0.25, [to] { to->setAlpha(1); },
                [ctx](bool) { ctx->completeTransition(!ctx->transitionWasCancelled()); });
        } else {
            auto from = context.viewForKey(TransitionKey::From);
            View::animate(
                0.25, [from] { from->setAlpha(0); },
                [ctx, from](bool) {
                    // The view leaves the container only when the dismissal went through. After a
                    // cancelled one it must stay in the window, since the controller is still
                    // presented.
                    bool done = !ctx->transitionWasCancelled();
                    if (done) from->removeFromSuperview();
                    ctx->completeTransition(done);
                });
        }
    }
    // shared_from_this needs an owning shared_ptr, so the animator has to be created with
    // make_shared; on a plain local object this would throw std::bad_weak_ptr.
    std::shared_ptr<AnimatedTransitioning> animationControllerForPresented(ViewController&, ViewController&,
                                                                           ViewController&) override {
        presenting = true;
        return shared_from_this();
    }
    std::shared_ptr<AnimatedTransitioning> animationControllerForDismissed(ViewController&) override {
        presenting = false;
        return shared_from_this();
    }
    // Null lets a dismissal run by the clock alone. Once set, the dismissal follows the progress
    // fed to this object until it is finished or cancelled.
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction;
    std::shared_ptr<InteractiveTransitioning> interactionControllerForDismissal(
        const std::shared_ptr<AnimatedTransitioning>&) override {
        return interaction;
    }
};

class ViewControllerTest : public views::test::ViewsTest {
protected:
    std::vector<std::string> log;
    std::shared_ptr<Window> window = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    std::shared_ptr<Screen> root = std::make_shared<Screen>("root");
    // The journal is connected before the root controller is installed, so the log already holds
    // the root's load and appearance when a test body starts. Tests interested in later events
    // clear it first.
    void SetUp() override {
        ViewsTest::SetUp();
        journal = &log;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        journal = nullptr;
        // Scene and segue registrations are static, not part of the fixture, so they would carry
        // over into the next test.
        Storyboard::clearRegistry();
        ViewsTest::TearDown();
    }
};

TEST_F(ViewControllerTest, LoadsLazilyAndAppearsWithTheWindow) {
    // These entries come from SetUp. One load, placed before the appearance pair, shows that the
    // view was made for the window and not loaded again by showing it.
    EXPECT_EQ(log, (std::vector<std::string>{"root load", "root willAppear", "root didAppear"}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(Application::shared().keyWindow(), window);
    EXPECT_EQ(root->view()->frame(), window->bounds());
    // The chain goes from a view to its controller and then to the window; actions sent without a
    // target rely on this order.
    EXPECT_EQ(root->view()->nextResponder(), root.get());
    EXPECT_EQ(root->nextResponder(), window.get());
}

// A controller names itself by its own class (const from a const one); the weak name is empty while nothing
// owns the controller.
TEST_F(ViewControllerTest, SharedSelfHasTheClassOfThis) {
    const Screen* constant = root.get();
    // Checked at compile time: the pointer type given to the helper decides the class and
    // constness of the result, so no cast is needed at the call.
    static_assert(std::is_same_v<decltype(base::strongSelf(root.get())), std::shared_ptr<Screen>>);
    static_assert(std::is_same_v<decltype(base::weakSelf(constant)), std::weak_ptr<const Screen>>);
    EXPECT_EQ(base::strongSelf(root.get()), root);
    EXPECT_EQ(base::weakSelf(constant).lock(), root);
    // Lives on the stack with no shared_ptr owner, so its weak name is expired from the start and
    // asking for a strong one throws.
    Screen loose("loose");
    EXPECT_TRUE(base::weakSelf(&loose).expired());
    EXPECT_THROW(base::strongSelf(&loose), std::bad_weak_ptr);
}

TEST_F(ViewControllerTest, PresentAndDismissWithCustomAnimator) {
    auto popup = std::make_shared<Screen>("popup");
    auto animator = std::make_shared<FadeAnimator>();
    popup->setModalPresentationStyle(ModalPresentationStyle::Custom);
    popup->setTransitioningDelegate(animator);
    log.clear();
    bool presented = false;
    // The model is final as soon as present returns, while the presentation layer still shows
    // opacity 0. The completion waits until the 0.25 s fade has been played.
    root->present(popup, true, [&] { presented = true; });
    EXPECT_EQ(root->presentedViewController(), popup);
    EXPECT_EQ(popup->presentingViewController(), root);
    EXPECT_TRUE(popup->isBeingPresented());
    EXPECT_EQ(popup->view()->alpha(), 1);                          // model already at the end
    EXPECT_EQ(popup->view()->layer()->presentation().opacity, 0);  // screen still at the start
    advance(0.25);
    EXPECT_TRUE(presented);
    // Custom style: the screen underneath stays and does not disappear.
    EXPECT_EQ(log, (std::vector<std::string>{"popup load", "popup willAppear", "popup didAppear"}));
    EXPECT_TRUE(root->view()->window());
    EXPECT_TRUE(popup->view()->isDescendantOf(window.get()));

    // A second presentation while one is up is refused.
    auto other = std::make_shared<Screen>("other");
    // The refusal is silent: no exception, and the popup already shown stays in place.
    root->present(other, false);
    EXPECT_EQ(root->presentedViewController(), popup);

    bool dismissed = false;
    popup->dismiss(true, [&] { dismissed = true; });  // the presented controller asks its presenter
    // The two steps add up to the fade's length, 0.1 + 0.15 = 0.25, so the completion must still
    // be pending after the first and have run after the second.
    advance(0.1);
    EXPECT_FALSE(dismissed);
    advance(0.15);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(popup->view()->superview(), nullptr);
    EXPECT_EQ(log.back(), "popup didDisappear");
}

TEST_F(ViewControllerTest, FullScreenPresentationHidesThePresenterUntilDismissed) {
    auto sheet = std::make_shared<Screen>("sheet");
    log.clear();
    // No style is set, so this covers the default one, which is full screen. Without animation the
    // whole sequence is over when present returns, and no advance is needed.
    root->present(sheet, false);
    // Both "will" callbacks come before both "did" callbacks, and in each pair the arriving screen
    // is told first.
    EXPECT_EQ(log, (std::vector<std::string>{"sheet load", "sheet willAppear", "root willDisappear",
                                             "sheet didAppear", "root didDisappear"}));
    EXPECT_EQ(root->view()->window(), nullptr);
    log.clear();
    sheet->dismiss(true);
    // The presenter's view is back in the window before any time has passed, because it has to be
    // visible while the sheet moves off it.
    EXPECT_TRUE(root->view()->window());
    advance(0.35);
    EXPECT_EQ(log, (std::vector<std::string>{"sheet willDisappear", "root willAppear", "sheet didDisappear",
                                             "root didAppear"}));
    EXPECT_EQ(sheet->view()->window(), nullptr);
}

TEST_F(ViewControllerTest, InteractiveDismissalCanBeCancelledAndFinished) {
    auto popup = std::make_shared<Screen>("popup");
    auto animator = std::make_shared<FadeAnimator>();
    popup->setModalPresentationStyle(ModalPresentationStyle::Custom);
    popup->setTransitioningDelegate(animator);
    // Presented without animation and before an interaction exists, so the popup is fully shown
    // when the interactive part begins.
    root->present(popup, false);

    animator->interaction = std::make_shared<PercentDrivenInteractiveTransition>();
    bool dismissed = false;
    root->dismiss(true, [&] { dismissed = true; });
    animator->interaction->updateInteractiveTransition(0.4);
    // The progress is a share of the duration and still goes through the timing curve. The fade
    // runs from 1 to 0, so at 0.4 the opacity is 1 minus the curve's value at 0.4, not simply 0.6.
    EXPECT_NEAR(popup->view()->layer()->presentation().opacity,
                1 - TimingFunction::easeInEaseOut().evaluate(0.4), 1e-9);
    advance(1);  // held while the finger is down
    EXPECT_FALSE(dismissed);
    animator->interaction->cancelInteractiveTransition();
    // At progress 0.4 of 0.25 s, 0.1 s of the fade has been played, and the same 0.1 s is enough
    // to run it back.
    advance(0.1);
    // The caller's completion belongs to a dismissal that happened; a cancelled one does not call
    // it.
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(root->presentedViewController(), popup);
    EXPECT_EQ(popup->view()->alpha(), 1);  // put back
    EXPECT_TRUE(popup->view()->isDescendantOf(window.get()));
    EXPECT_FALSE(popup->isBeingDismissed());

    // The same interaction object drives a second dismissal, so a cancellation must leave nothing
    // behind in it or in the popup.
    root->dismiss(true, [&] { dismissed = true; });
    animator->interaction->updateInteractiveTransition(0.5);
    animator->interaction->finishInteractiveTransition();
    // Finishing at 0.5 leaves half of the fade, 0.5 * 0.25 = 0.125 s, to play by the clock.
    advance(0.125);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, ContainmentForwardsAppearanceToChildren) {
    auto child = std::make_shared<Screen>("child");
    // Adding a child takes three steps: register it with the parent, put its view in the parent's
    // view, then tell it that the move is done. The removal further down mirrors them, with the
    // announcement first and the unregistering last.
    root->addChild(child);
    root->view()->addSubview(child->view());
    child->didMoveToParent(root.get());
    EXPECT_EQ(child->parent(), root.get());
    log.clear();
    // Begin yields the "will" callbacks and end the "did" ones. In both phases the parent hears
    // before its child.
    root->beginAppearanceTransition(views::Disappearing, views::NotAnimated);
    root->endAppearanceTransition();
    EXPECT_EQ(log, (std::vector<std::string>{"root willDisappear", "child willDisappear", "root didDisappear",
                                             "child didDisappear"}));
    child->willMoveToParent(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParent();
    EXPECT_TRUE(root->children().empty());
    EXPECT_EQ(child->parent(), nullptr);
}

TEST_F(ViewControllerTest, NavigationPushAndPopWithAppearance) {
    auto first = std::make_shared<Screen>("first");
    auto nav = std::make_shared<NavigationController>(first);
    auto host = std::make_shared<Window>(gfx::Rect{0, 0, 390, 844});
    host->setRootViewController(nav);
    host->makeKeyAndVisible();
    auto second = std::make_shared<Screen>("second");
    log.clear();
    // The stack changes at once: the new top and its navigation controller can be read before the
    // slide has moved. The covered view leaves the hierarchy once the slide is over.
    nav->pushViewController(second, true);
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(second->navigationController(), nav.get());
    EXPECT_NE(second->view()->layer()->presentation().position.x, second->view()->center().x);  // sliding in
    advance(0.35);
    EXPECT_EQ(log, (std::vector<std::string>{"second load", "second willAppear", "first willDisappear",
                                             "second didAppear", "first didDisappear"}));
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->frame(), nav->view()->bounds());
    // Without animation the pop is complete on return: the controller is handed back already
    // without a parent, and the first view is in the hierarchy again.
    auto popped = nav->popViewController(false);
    EXPECT_EQ(popped, second);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(second->parent(), nullptr);
    EXPECT_TRUE(first->view()->isDescendantOf(nav->view().get()));
}

TEST_F(ViewControllerTest, CancelledInteractivePopKeepsTheStack) {
    struct PopDelegate : NavigationControllerDelegate {
        std::shared_ptr<FadeAnimator> fade = std::make_shared<FadeAnimator>();
        std::shared_ptr<PercentDrivenInteractiveTransition> interaction =
            std::make_shared<PercentDrivenInteractiveTransition>();
        std::shared_ptr<AnimatedTransitioning> animationControllerForOperation(NavigationController&,
                                                                               NavigationOperation,
                                                                               ViewController&,
                                                                               ViewController&) override {
            // A pop uses the animator's dismissal branch, which fades the outgoing view and
            // removes it unless the transition was cancelled.
            fade->presenting = false;
            return fade;
        }
        std::shared_ptr<InteractiveTransitioning> interactionControllerFor(
            NavigationController&, const std::shared_ptr<AnimatedTransitioning>&) override {
            return interaction;
        }
    };
    auto first = std::make_shared<Screen>("first");
    auto second = std::make_shared<Screen>("second");
    auto nav = std::make_shared<NavigationController>(first);
    window->setRootViewController(nav);
    // Pushed without animation before the delegate is set, so the interactive pop below starts
    // from a settled stack of two.
    nav->pushViewController(second, false);
    auto swipe = std::make_shared<PopDelegate>();
    nav->delegate = swipe;
    // The popped controller is returned when the transition starts. It is no proof that the
    // controller has left, as the cancellation here shows.
    EXPECT_EQ(nav->popViewController(true), second);
    swipe->interaction->updateInteractiveTransition(0.3);
    swipe->interaction->cancelInteractiveTransition();
    // Progress 0.3 of 0.25 s is 0.075 s of fade to undo, so half a second leaves ample room for
    // the return.
    advance(0.5);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{first, second}));
    EXPECT_EQ(second->parent(), nav.get());
    // Besides the stack itself, the passing flags have to be restored too: a leftover "moving from
    // parent" or "transitioning" state would misreport a controller that stayed.
    EXPECT_FALSE(second->isMovingFromParentViewController());
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(nav->isTransitioning());
    // A later pop still works.
    nav->delegate.reset();
    EXPECT_EQ(nav->popViewController(false), second);
    EXPECT_EQ(second->parent(), nullptr);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(ViewControllerTest, StoryboardScenesAndSegues) {
    struct Source : Screen {
        using Screen::Screen;
        // Holds the latest segue alone, overwritten by the next one, so it has to be checked
        // before another segue is performed.
        std::string prepared;
        bool awoke = false;
        void awakeFromNib() override { awoke = true; }
        void prepareForSegue(StoryboardSegue& segue, Responder*) override {
            // The unchecked cast is valid because the scenes that Source leads to in this test are
            // registered with factories that make a Screen.
            prepared = segue.identifier() + "->" + static_cast<Screen&>(*segue.destination()).name;
        }
    };
    Storyboard::registerScene("Main", "source", [] { return std::make_shared<Source>("source"); });
    Storyboard::registerScene("Main", "detail", [] { return std::make_shared<Screen>("detail"); });
    Storyboard::registerScene("Main", "embedded", [] { return std::make_shared<Screen>("embedded"); });
    auto showDetail = segueDefinition("showDetail", SegueKind::Present, "detail");
    // The presentation is then complete when performSegue returns, so the checks after it need no
    // advance. The segue "back" keeps the default and is given time below.
    showDetail.animated = false;
    Storyboard::registerSegue("Main", "source", showDetail);
    Storyboard::registerSegue("Main", "source", segueDefinition("embed", SegueKind::Embed, "embedded"));
    Storyboard::registerSegue("Main", "detail",
                              segueDefinition("back", SegueKind::Unwind, "", "unwindToSource:"));
    // An unknown scene gives null rather than an exception, so a caller has to test the result
    // before using it.
    EXPECT_EQ(Storyboard("Main").instantiate("missing"), nullptr);

    auto source = std::static_pointer_cast<Source>(Storyboard("Main").instantiate("source"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->awoke);
    EXPECT_EQ(source->storyboardIdentifier(), "source");
    window->setRootViewController(source);
    ASSERT_EQ(source->children().size(), 1u);  // embedded when the view loaded
    EXPECT_EQ(source->prepared, "embed->embedded");

    source->performSegue("showDetail", nullptr);
    EXPECT_EQ(source->prepared, "showDetail->detail");
    auto detail = source->presentedViewController();
    ASSERT_TRUE(detail);

    bool unwound = false;
    // The action is found by its exact name, colon included; it must match the unwindAction given
    // to the segue definition.
    source->setAction("unwindToSource:", [&](Responder*) { unwound = true; });
    // The action runs within performSegue, before the presented screen is gone; the dismissal
    // itself takes the following 0.35 s.
    detail->performSegue("back", nullptr);
    EXPECT_TRUE(unwound);
    advance(0.35);
    EXPECT_EQ(source->presentedViewController(), nullptr);

    // A child presents through its parent; the unwind still finds the child's action and closes the box.
    Storyboard::registerSegue("Main", "embedded", showDetail);
    // This child was created before its segue was registered, yet it can perform it: a segue may
    // be added after the controller exists.
    auto embedded = source->children().front();
    bool childUnwound = false;
    Storyboard::registerSegue("Main", "detail",
                              segueDefinition("toChild", SegueKind::Unwind, "", "unwindToEmbedded:"));
    embedded->setAction("unwindToEmbedded:", [&](Responder*) { childUnwound = true; });
    embedded->performSegue("showDetail", nullptr);
    // The child asked for the presentation, but its parent is the one that holds the presented
    // controller.
    ASSERT_TRUE(source->presentedViewController());
    source->presentedViewController()->performSegue("toChild", nullptr);
    EXPECT_TRUE(childUnwound);
    advance(0.35);
    EXPECT_EQ(source->presentedViewController(), nullptr);
}

// A scene of one storyboard that refers to another storyboard's scene answers that scene's controller, which
// performs that storyboard's segues. A segue or scene that is not there, and an unwind nobody takes, are
// faults.
TEST_F(ViewControllerTest, AReferencedSceneKeepsItsStoryboardAndMissingLinksAreFaults) {
    Storyboard::registerScene("Other", "screen", [] { return std::make_shared<Screen>("screen"); });
    Storyboard::registerScene("Other", "next", [] { return std::make_shared<Screen>("next"); });
    // The factory of one scene instantiates a scene of another storyboard. The inner call names
    // the controller, and the outer one must leave that storyboard name and identifier alone, or
    // the controller's segues would be looked up in the wrong place.
    Storyboard::registerScene("Main", "Other", [] { return Storyboard("Other").instantiate("screen"); });
    auto define = [](std::string identifier, SegueKind kind, std::string destination,
                     std::string unwindAction = {}) {
        auto d =
            segueDefinition(std::move(identifier), kind, std::move(destination), std::move(unwindAction));
        d.animated = false;
        return d;
    };
    Storyboard::registerSegue("Other", "screen", define("next", SegueKind::Present, "next"));
    Storyboard::registerSegue("Other", "screen", define("broken", SegueKind::Present, "nowhere"));
    Storyboard::registerSegue("Other", "next", define("back", SegueKind::Unwind, "", "unwindToNobody:"));

    // The observer hears of the scene made and of the reference that made it.
    std::vector<std::string> told;
    // The observer is shared by all storyboards and captures a local vector by reference, so it is
    // removed right after the call it is meant to watch.
    Storyboard::setInstantiationObserver([&](const std::string& board, const std::string& id,
                                             ViewController&) { told.push_back(board + "/" + id); });
    auto screen = Storyboard("Main").instantiate("Other");
    Storyboard::setInstantiationObserver(nullptr);
    ASSERT_TRUE(screen);
    // The inner scene comes first because the outer instantiate reports only after its factory has
    // returned.
    EXPECT_EQ(told, (std::vector<std::string>{"Other/screen", "Main/Other"}));
    EXPECT_EQ(screen->storyboardName(), "Other");
    EXPECT_EQ(screen->storyboardIdentifier(), "screen");
    window->setRootViewController(screen);
    screen->performSegue("next", nullptr);
    auto next = screen->presentedViewController();
    ASSERT_TRUE(next);

    // Collects the faults raised from here on as texts, so the test can compare them and their
    // order.
    base::NavigationFaults::Capture faults;
    next->performSegue("back", nullptr);
    screen->performSegue("missing", nullptr);
    // This segue exists but its destination does not, so it gives a different message from the
    // unknown identifier above.
    screen->performSegue("broken", nullptr);
    EXPECT_EQ(
        faults.faults(),
        (std::vector<std::string>{
            "No controller handles the unwind action 'unwindToNobody:'",
            "No segue with identifier 'missing' from the scene 'screen' of the storyboard 'Other'",
            "The segue 'broken' leads to the scene 'nowhere', which the storyboard 'Other' does not have"}));
    // None of the three faults changed the screen: the unwind that nobody took did not dismiss,
    // and the broken segue presented nothing.
    EXPECT_EQ(screen->presentedViewController(), next);
}

TEST_F(ViewControllerTest, ActionsWithoutTargetTravelTheResponderChain) {
    auto leaf = View::create({0, 0, 10, 10});
    root->view()->addSubview(leaf);
    std::vector<std::string> got;
    root->setAction("closeButtonPressed:", [&](Responder*) { got.push_back("root"); });
    struct Field : View {
        using View::View;
        // The override lets this plain view accept first responder status, which the action below
        // needs as its starting point.
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto field = std::make_shared<Field>(gfx::Rect{0, 0, 10, 10});
    leaf->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder());
    // With no target the search starts at the first responder and climbs: field, leaf, the root's
    // view, then the root controller, which has the action.
    EXPECT_TRUE(Application::shared().sendAction("closeButtonPressed:", nullptr, nullptr));
    EXPECT_EQ(got, std::vector<std::string>{"root"});
    {
        // The inner scope limits the capture to the unhandled action, which both returns false and
        // raises one fault.
        base::NavigationFaults::Capture faults;
        EXPECT_FALSE(Application::shared().sendAction("unknown:", nullptr, nullptr));
        EXPECT_EQ(faults.faults(), std::vector<std::string>{"No responder handles the action 'unknown:'"});
    }
    field->removeFromSuperview();  // a first responder that leaves the window resigns
    EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
