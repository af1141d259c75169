// Contact merge (choices, dimming, the command and its notices), the people popup's hosting, and the contact
// strip (card positions, paging at 30, the empty report, a page that does not arrive).
#include <gtest/gtest.h>

#include "ViewControllers/people/ContactResultView.h"
#include "ViewControllers/people/MergeContactViewController.h"
#include "ViewControllers/people/PeoplePopupViewController.h"
#include "ViewControllers/people/PeopleSetup.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "app/Vello/VelloFixture.h"
#include "base/Json.h"
#include "model/FilterManager.h"
#include "model/Notice.h"
#include "services/NoticesManager.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Drives the merge screen, the people popup and the contact strip from the outside, with a
// scripted backend in place of the server and frames stepped by hand. The base fixture resets the
// process-wide state and puts an empty root controller into a visible window, on which each screen
// is presented or added. A test scripts the answers first, then acts, then calls settle() so that
// animations and queued callbacks have run before it checks. Requests are checked by their paths,
// outcomes by what the views show and by delegates that count their calls.
std::shared_ptr<PeopleCellData> someone(const std::string& id, const std::string& name,
                                        std::string phones = R"(["tel:+46 70 1"])") {
    // The values are pasted in unescaped, so id and name must hold no quotes or backslashes, and
    // phones must itself be a JSON array.
    auto json = R"({"id":")" + id + R"(","fullName":")" + name + R"(","displayName":")" + name +
                R"(","abbreviatedName":"X","phones":)" + phones + R"(,"emails":[]})";
    return PeopleCellData::PeopleCellDataWithData(*base::Json::parse(json).value().getDictionary());
}

class Owner : public MergePeopleDelegate {
public:
    // A count rather than a flag, so that a second report would show up in the checks.
    void mergeCompleted() override { ++completed; }
    int completed = 0;
};

class UiFixture : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        // The registry is emptied before installPeople(), not after, because the tests instantiate
        // their scenes from it once both have run.
        views::Storyboard::clearRegistry();
        installPeople();
        // The filter belongs to a shared manager, so it is cleared here and again in TearDown() to
        // keep one test's filter out of the next.
        FilterManager::manager().setDentFilter(nullptr);
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Notices outlive a test too: the one for a failed merge has no timer and would still be
        // listed in the next test. value_or returns a vector by value, so suppressing notices does
        // not disturb the loop over it.
        for (const auto& n : NoticesManager::manager().notices().value_or(std::vector<NoticePtr>{}))
            NoticesManager::manager().suppressNotice(n);
        window.reset();
        root.reset();
        views::Storyboard::clearRegistry();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        FilterManager::manager().setDentFilter(nullptr);
        VelloFixture::TearDown();
    }
    // Steps 60 single frames for each second asked for, so the default makes 60 steps and
    // settle(3) makes 180. Queued work is drained only after the last frame; an animation started
    // by that work needs another settle() to play out.
    void settle(double seconds = 1) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) views::TestDriver::stepFrames(1);
        runUntilIdle();
    }
    // An absent list reads as an empty one, so a check for no notices holds in both cases.
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> out;
        for (const auto& n : NoticesManager::manager().notices().value_or(std::vector<NoticePtr>{}))
            out.push_back(n->message().string());
        return out;
    }
    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::ViewController> root;
};

class MergeTest : public UiFixture {
protected:
    // Delegate and selection are set before present(), so the screen has its persons by the time
    // it is shown.
    std::shared_ptr<MergeContactViewController> open(std::vector<std::shared_ptr<PeopleCellData>> persons) {
        auto selection = std::make_shared<PeopleSelection>();
        for (const auto& p : persons) selection->togglePerson(p);
        auto merge = std::dynamic_pointer_cast<MergeContactViewController>(
            views::Storyboard(PeopleViewController::StoryboardName)
                .instantiate(MergeContactViewController::kSceneIdentifier));
        merge->setDelegate(owner);
        merge->setSelection(selection);
        root->present(merge, true);
        settle();
        return merge;
    }
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

TEST_F(MergeTest, ChoicesDimTheOthersAndEnableMergeWhichSendsOneCommandAndPostsTheNotice) {
    // Both have the same name, so only the ids tell them apart, and the slash in the second id
    // shows whether ids are escaped in the path.
    auto anna = someone("p1", "Anna Berg"), annaWork = someone("p/2", "Anna Berg");
    auto merge = open({anna, annaWork});
    const auto& persons = merge->persons();
    ASSERT_EQ(persons.size(), 2u);
    EXPECT_EQ(merge->numberOfContactsView()->text(), "Merge 2 contacts");
    EXPECT_FALSE(merge->mergeButton()->isEnabled());

    merge->selectForPicture(persons[0]);
    // Choosing a picture dims the other person's picture only; names stay undimmed until a name is
    // chosen.
    EXPECT_TRUE(merge->shouldDimPictureForPerson(persons[1]));
    EXPECT_FALSE(merge->shouldDimPictureForPerson(persons[0]));
    EXPECT_FALSE(merge->shouldDimNameForPerson(persons[0]));
    settle();
    // One choice is not enough: the button waits for both a picture and a name, which may come
    // from different persons.
    EXPECT_FALSE(merge->mergeButton()->isEnabled());
    merge->selectForName(persons[1]);
    settle();
    EXPECT_TRUE(merge->mergeButton()->isEnabled());
    auto row = std::static_pointer_cast<PersonCell>(merge->peopleView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    // Row 0 shows persons[0], while the name was chosen from persons[1], so this row's name is at
    // half strength.
    EXPECT_EQ(row->nameView()->alpha(), persons[0] == persons[1] ? 1 : 0.5);
    EXPECT_EQ(PersonCell::infoText(*persons[0]), "+46 70 1 \n");  // one entry keeps a second, empty line

    // Only the start of the path is given, because the rest depends on the order of the rows.
    fake->respond("", "/Vello/mergecontacts/", 200, "ok");
    merge->mergeButtonPressed();
    merge->mergeButtonPressed();  // pending: nothing more
    settle();
    ASSERT_EQ(fake->requests("", "/Vello/mergecontacts/").size(), 1u);
    // Every id is escaped; the order is the rows' order.
    auto path = fake->requests("", "/Vello/mergecontacts/")[0].url.path();
    // The joining comma is escaped as %2C and the slash in "p/2" as %2F. After the ids come the
    // name choice, persons[1], and the picture choice, persons[0]. With anna in the first row the
    // path ends in "p1%2Cp%2F2/p%2F2/p1".
    const std::string ids = persons[0] == anna ? "p1%2Cp%2F2" : "p%2F2%2Cp1";
    EXPECT_EQ(path, "/Vello/mergecontacts/session-1234/" + ids + "/" + (persons[1] == anna ? "p1" : "p%2F2") +
                        "/" + (persons[0] == anna ? "p1" : "p%2F2"));
    settle();
    EXPECT_EQ(owner->completed, 1);
    EXPECT_EQ(noticeTexts(), (std::vector<std::string>{"2 contacts merged into one."}));
    advance(5.1);
    EXPECT_TRUE(noticeTexts().empty());
}

TEST_F(MergeTest, AFailedMergeSaysSoWithoutATimerAndASinglePersonCanBeMerged) {
    auto merge = open({someone("p9", "Bo")});
    EXPECT_EQ(merge->numberOfContactsView()->text(), "Merge 1 contact");
    merge->selectForName(merge->persons()[0]);
    merge->selectForPicture(merge->persons()[0]);
    // With one person the id fills all three places: the list of ids, the name choice and the
    // picture choice.
    fake->respond("", "/Vello/mergecontacts/session-1234/p9/p9/p9", 500, "");
    merge->mergeButtonPressed();
    settle();
    // mergeCompleted reports that the command has ended, not that it succeeded, so a failure is
    // counted as well.
    EXPECT_EQ(owner->completed, 1);
    EXPECT_EQ(noticeTexts(), (std::vector<std::string>{"The contacts could not be merged."}));
    // Well past the 5.1 after which the success notice was gone; the failure notice must still be
    // there.
    advance(10);
    EXPECT_EQ(noticeTexts().size(), 1u);

    // Cancel closes without a request and without mergeCompleted.
    auto other = open({someone("p1", "A"), someone("p2", "B")});
    other->cancelButtonPressed();
    settle();
    // Both counts still stand at one from the failed merge above.
    EXPECT_EQ(owner->completed, 1);
    EXPECT_EQ(fake->requests("", "/Vello/mergecontacts/").size(), 1u);
}

TEST_F(UiFixture, ThePopupHostsThePeopleViewAndDrillsDownAfterClosing) {
    std::vector<std::string> drilled;
    // The target is static and captures a local by reference, so it has to be cleared before this
    // test returns, which the last line does.
    PeoplePopupViewController::setDrilldownTarget(
        [&](const std::string& viewId, DentFilterPtr) { drilled.push_back(viewId); });
    // One person for the list; every other request gets an empty list, so nothing else the view
    // asks for fails.
    fake->setResponder([](const net::Request& request) -> std::optional<net::Result> {
        if (request.url.path().find("/who/list/") != std::string::npos)
            return FakeTransport::answer(
                200, R"([{"id":"p1","fullName":"Anna","displayName":"Anna","partition":"1"}])");
        return FakeTransport::answer(200, "[]");
    });
    auto popup = std::dynamic_pointer_cast<PeoplePopupViewController>(
        views::Storyboard(PeopleViewController::StoryboardName)
            .instantiate(PeoplePopupViewController::kSceneIdentifier));
    root->present(popup, true);
    settle();
    auto people = popup->peopleViewController();
    ASSERT_TRUE(people);
    EXPECT_EQ(people->primaryHost(), popup.get());
    // The link back to the popup is a weak pointer, so the hosted view does not keep its popup
    // alive.
    EXPECT_EQ(people->popupController.lock(), popup);
    EXPECT_EQ(people->sortOrder(), PeopleViewController::MostCommon);
    EXPECT_EQ(people->data().sumOfElements(), 1);

    // One selected person is enough for the popup's merge button.
    popup->multiSelectBeginButtonPressed();
    settle();
    // Which top bar shows is expressed as a layout priority: the selection bar has 750 while
    // selecting, the regular bar has it again afterwards.
    EXPECT_EQ(popup->showSelectionTopBarPriority(), 750);
    EXPECT_FALSE(popup->mergeButton()->isEnabled());
    // While selecting, a tap only selects; the check on drilled further down would also catch a
    // drill-down started here.
    people->didSelectItemAtIndexPath(*people->collection(), {0, 0});
    EXPECT_TRUE(popup->mergeButton()->isEnabled());
    popup->multiSelectEndButtonPressed();
    settle();
    EXPECT_EQ(popup->showRegularTopBarPriority(), 750);

    people->didSelectItemAtIndexPath(*people->collection(), {0, 0});
    EXPECT_TRUE(drilled.empty());  // only once the popup has closed
    settle();
    EXPECT_EQ(drilled, (std::vector<std::string>{"feed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    PeoplePopupViewController::setDrilldownTarget(nullptr);
}

class StripOwner : public ContactResultViewDelegate {
public:
    void contactResultFinishedEmpty() override { ++empty; }
    void goModalButtonPressedForPeopleResultView(ContactResultView&) override { ++modal; }
    int empty = 0, modal = 0;
};

// Builds a page with the ids p<first> up to p<first+count-1>: strip(0, 30) gives p0 to p29, and a
// count of 0 gives "[]". The digest is appended along with the picture's address, so a person
// without a picture has a null imageURL and no imageDigest key.
std::string strip(int first, int count, bool pictures = false) {
    std::string out = "[";
    for (int i = first; i < first + count; ++i) {
        if (i > first) out += ",";
        out += R"({"id":"p)" + std::to_string(i) + R"(","fullName":"P )" + std::to_string(i) +
               R"(","displayName":"P )" + std::to_string(i) + R"(","abbreviatedName":"P","imageURL":)" +
               (pictures ? R"("https://a.example:8443/content/d","imageDigest":"d")" : std::string("null")) +
               "}";
    }
    return out + "]";
}

TEST_F(UiFixture, TheStripPlacesCardsPagesByThirtyAndReportsEmptyOnce) {
    std::vector<std::string> pages;
    std::vector<std::string> answers{strip(0, 30), "[]"};
    fake->setResponder([&](const net::Request& request) -> std::optional<net::Result> {
        if (request.url.path().find("/who/list/") == std::string::npos) return std::nullopt;
        pages.push_back(request.url.path());
        // The path has already been recorded, so the n-th request reads answers[n-1]. Requests
        // beyond the scripted answers get an empty list.
        auto body = pages.size() <= answers.size() ? answers[pages.size() - 1] : std::string("[]");
        return FakeTransport::answer(200, body);
    });
    auto owner = std::make_shared<StripOwner>();
    auto view = ContactResultView::create({0, 0, 390, 100});
    root->view()->addSubview(view);
    view->setResultDelegate(owner);
    view->updateWithFilter(DentFilter::withCategories({"message"}), false);
    settle();
    ASSERT_EQ(pages.size(), 1u);
    // Offset 0, 30 persons, ordered by time.
    EXPECT_NE(pages[0].find("/0/30/time"), std::string::npos);
    ASSERT_EQ(view->cards().size(), 30u);
    EXPECT_EQ(view->goModalButton()->frame().origin.x, 10);
    EXPECT_EQ(view->cards()[0]->frame().origin.x, 108);
    // Cards are 70 wide with a gap of 10, so the second starts at 108 + 70 + 10 = 188.
    EXPECT_EQ(view->cards()[1]->frame().origin.x, 188);
    EXPECT_EQ(view->cards()[0]->frame().size, (gfx::Size{70, 90}));
    EXPECT_EQ(view->contentSize().width, view->cards().back()->frame().maxX() + 10 + 80);
    // A full page of 30 may have more behind it, so the wait stays visible and the end dot hidden.
    EXPECT_FALSE(view->activityIndicator()->isHidden());
    EXPECT_EQ(view->endDotView()->alpha(), 0);
    // A card without a picture keeps the green disc with the initials.
    EXPECT_EQ(view->cards()[0]->viewWithTag(ContactCardButton::InitialsTag)->alpha(), 1);

    // Near the end the next page is asked for, once; the empty page ends the list without an empty report.
    view->setContentOffset({view->contentSize().width - 390 - 40, 0});
    // This second scroll comes before settle() has run, while the first request is still open, and
    // must not send another.
    view->setContentOffset({view->contentSize().width - 390 - 30, 0});
    settle();
    ASSERT_EQ(pages.size(), 2u);
    // The next offset is the number of persons already loaded.
    EXPECT_NE(pages[1].find("/30/30/time"), std::string::npos);
    EXPECT_EQ(view->endDotView()->alpha(), 1);
    EXPECT_TRUE(view->activityIndicator()->isHidden());
    // Scrolling right to the end asks for nothing more, because the empty page has closed the
    // list.
    view->setContentOffset({view->contentSize().width - 390, 0});
    settle();
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(owner->empty, 0);

    // A filter that matches nobody: the "Contacts" card, the end dot, and the report given once.
    answers = {"[]"};
    // Cleared together with the answers, since the responder picks its answer by the length of
    // this list.
    pages.clear();
    view->updateWithFilter(DentFilter::withCategories({"music"}), false);
    settle();
    EXPECT_TRUE(view->cards().empty());
    EXPECT_TRUE(view->goModalButton());
    EXPECT_EQ(owner->empty, 1);
    view->goModalButton()->buttonPressed();
    EXPECT_EQ(owner->modal, 1);
}

// A page that does not arrive (a failed request, an answer that is no list) leaves nothing turning: the wait
// stops, and the next scroll to the end asks again, with the wait shown until that page is placed.
TEST_F(UiFixture, AStripPageThatDoesNotArriveStopsItsWaitAndTheNextScrollAsksAgain) {
    // Two kinds of failure with the same outcome: an error status, and a successful answer whose
    // body is an object instead of a list.
    for (const auto& failed : std::vector<std::pair<int, std::string>>{{500, "oops"}, {200, "{}"}}) {
        SCOPED_TRACE(failed.second);
        int asked = 0;
        fake->setResponder([&](const net::Request& request) -> std::optional<net::Result> {
            if (request.url.path().find("/who/list/") == std::string::npos) return std::nullopt;
            // Only the first request of each pass fails; the counter starts at zero again for the
            // next pair.
            return ++asked == 1 ? FakeTransport::answer(failed.first, failed.second)
                                : FakeTransport::answer(200, strip(0, 3));
        });
        auto view = ContactResultView::create({0, 0, 390, 100});
        root->view()->addSubview(view);
        view->updateWithFilter(DentFilter::withCategories({"message"}), false);
        EXPECT_FALSE(view->activityIndicator()->isHidden());
        // Three times the usual wait, so that the check for a single request also shows that the
        // strip does not retry by itself.
        settle(3);
        ASSERT_EQ(asked, 1);
        EXPECT_TRUE(view->cards().empty());
        EXPECT_TRUE(view->activityIndicator()->isHidden()) << "the wait kept turning with nothing on its way";

        // With no cards placed, even an offset of 5 counts as near the end and triggers the new
        // request.
        view->setContentOffset({5, 0});
        EXPECT_FALSE(view->activityIndicator()->isHidden());
        settle();
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(view->cards().size(), 3u);
        // Three persons are fewer than a page of 30, so the wait ends here, unlike after the full
        // first page in the test above.
        EXPECT_TRUE(view->activityIndicator()->isHidden());
        // The root view is shared by both passes, so the strip is taken out before the next one is
        // added.
        view->removeFromSuperview();
    }
}

TEST(ContactStripFilterTest, APersonsFilterCarriesItsToken) {
    auto filter = ContactResultView::dentFilterFromData(
        base::Dictionary{{"id", "p4"}, {"fullName", "Anna Berg"}, {"imageDigest", "abc"}});
    // The written text is compared, so the order of the keys counts as well as their values.
    // fullName becomes the token's displayValue.
    EXPECT_EQ(
        base::Json::write(base::Value(*filter->filter())).value_or(""),
        R"({"operation":"inSearchTokens","tokens":[{"name":"person","value":"p4","displayValue":"Anna Berg","imageDigest":"abc"}]})");
    auto plain = ContactResultView::dentFilterFromData(
        base::Dictionary{{"id", "p4"}, {"fullName", "A"}, {"imageDigest", nullptr}});
    // A null digest leaves its key out of the token instead of being written as null.
    EXPECT_EQ(
        base::Json::write(base::Value(*plain->filter())).value_or(""),
        R"({"operation":"inSearchTokens","tokens":[{"name":"person","value":"p4","displayValue":"A"}]})");
}

}  // namespace
}  // namespace murvel
