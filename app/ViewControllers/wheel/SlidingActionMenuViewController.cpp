/*
 * Builds the sheet in code and runs the two ways out of it: a dialog for the playlist, and a
 * chooser followed by a backend request for the topic. setFilter() is the entry point: it loads
 * the view, starts a count for each row and writes the description, which later serves as the
 * proposed playlist name. The buttons then read the stored filter. Cancelling a dialog leaves the
 * sheet up, while a finished playlist or the "Done" of the saved-topic screen closes it.
 */
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"

#include <algorithm>
#include <cstdio>

#include "base/Format.h"
#include "base/Log.h"

#include "ViewControllers/wheel/ConfirmPlaylistNameViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuButton.h"
#include "ViewControllers/wheel/TopicsSavedViewController.h"
#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/DispatchQueue.h"
#include "base/NavigationFaults.h"
#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "model/DentBlockEnumerator.h"
#include "services/MurvelMixpanel.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

// The content ends at 324 (cancel button at 276, 48 high), which leaves 64 free above the bottom
// edge of the screen.
constexpr double kSheetHeight = 388;
constexpr double kRowHeight = 72;

}  // namespace

// ---- Description ----

std::string SlidingActionMenuViewController::dentFilterToPlaylistDescription(const DentFilterPtr& filter) {
    // No filter gives an empty description, and returning here also keeps the log line from
    // reading through a null pointer.
    if (!filter) return "";
    base::Log::info("Filter: %s", filter->description().c_str());
    return ImageAndTitleChooserViewController::dentFilterToTitleDescription(filter);
}

// ---- The sheet ----

void SlidingActionMenuViewController::viewDidLoad() {
    ModalHalfSlideViewController::viewDidLoad();
    auto me = base::weakSelf(this);
    // The name must be the one TopicsSavedViewController declares for its unwind, since that
    // string is what ties its "Done" to this sheet.
    setAction(TopicsSavedViewController::DoneAction, [me](views::Responder*) {
        if (auto sheet = me.lock()) sheet->unwindToSlidingActionMenu_Done();
    });
    auto root = view();
    root->setBackgroundColor(gfx::Color::clear());
    double width = root->bounds().width();
    // The box is 20 taller than its visible part, so its lower end lies below the screen edge. The
    // flexible top margin keeps it at the bottom when the root view changes height.
    auto sheet = wheel::box({0, root->bounds().height() - kSheetHeight, width, kSheetHeight + 20}, 16);
    sheet->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleTopMargin);
    root->addSubview(sheet);

    auto grabber = views::View::create({width / 2 - 20, 8, 40, 5});
    grabber->setBackgroundColor(gfx::Color::white().withAlpha(0.3));
    grabber->layer()->setCornerRadius(2.5);
    sheet->addSubview(grabber);
    sheet->addSubview(wheel::label({20, 26, width - 40, 26}, "Create from these items", 20, true));
    filterDescriptionLabel =
        wheel::label({20, 56, width - 40, 22}, "", 15, false, gfx::Color::white().withAlpha(0.7));
    filterDescriptionLabel->adjustsFontSizeToFitWidth = true;  // a place, a period and people: shown whole
    filterDescriptionLabel->minimumScaleFactor = 0.7;
    sheet->addSubview(filterDescriptionLabel);

    auto weak = base::weakSelf(this);
    // The helper captures by reference because it is used only inside this method. The tap handler
    // it installs outlives the method, so that one copies the weak pointer and the method pointer;
    // a strong pointer there would make the sheet, the row and the handler keep each other alive.
    auto row = [&](double y, const char* title, const char* icon,
                   void (SlidingActionMenuViewController::*action)()) {
        auto button = SlidingActionMenuButton::create({16, y, width - 32, kRowHeight});
        button->setAddIcon(wheel::icon("create_button"));
        button->setTitle(title);
        // Stands until showCount() replaces it with the answer of the count started in
        // setFilter().
        button->setSongCount("(calculating)");
        button->setActionIcon(wheel::icon(icon));
        button->addTarget(
            [weak, action](views::Control&) {
                if (auto self = weak.lock()) ((*self).*action)();
            },
            views::ControlEvent::TouchUpInside);
        sheet->addSubview(button);
        return button;
    };
    createPlaylistButton = row(96, "Create a playlist in Spotify", "spotify_apps_icon",
                               &SlidingActionMenuViewController::createPlaylistButtonPressed);
    // The second row starts at 96 + 72 + 12 = 180, and the cancel button below it at 96 + 2 * 84 +
    // 12 = 276.
    createTopicButton = row(96 + kRowHeight + 12, "Create a topic", "create_topic_icon",
                            &SlidingActionMenuViewController::createTopicButtonPressed);
    cancelButton = wheel::button({16, 96 + 2 * (kRowHeight + 12) + 12, width - 32, 48}, "Cancel", false);
    cancelButton->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->cancelButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    sheet->addSubview(cancelButton);
}

// The plural just adds an "s", so the noun has to be one that takes it. Zero counts as plural: "-
// 0 songs". The cast makes the argument match %lld where std::int64_t is a plain long.
std::string SlidingActionMenuViewController::countText(const char* noun, std::int64_t count) {
    return base::format("- %lld %s%s", static_cast<long long>(count), noun, count == 1 ? "" : "s");
}

// Sets text, enabled state and opacity together, so a row emptied by one filter comes back when a
// later count is above zero. A count of -1 shows as 0 and turns the row off.
void SlidingActionMenuViewController::showCount(SlidingActionMenuButton& row, const char* noun,
                                                std::int64_t count) {
    // A count that failed reads as 0.
    auto shown = std::max<std::int64_t>(count, 0);
    row.setSongCount(countText(noun, shown));
    row.setEnabled(shown > 0);
    row.setAlpha(shown > 0 ? 1 : 0.5);
}

void SlidingActionMenuViewController::setFilter(DentFilterPtr filter) {
    // The rows and the description label are made in viewDidLoad(), so the view has to be loaded
    // before anything below touches them.
    loadViewIfNeeded();
    dentFilter_ = std::move(filter);
    // Counting needs a real filter, so null becomes the empty one, while dentFilter_ stays null
    // and its description stays blank. The local name does not get in the way of base::weakSelf
    // below, because a name before :: is looked up among namespaces and types only.
    auto base = dentFilter_ ? dentFilter_ : DentFilter::emptyFilter();
    auto weak = base::weakSelf(this);
    // A playlist can use music only, so its count is narrowed to that category. The topic row
    // below counts the filter as it is, so the two numbers may differ.
    DentBlockEnumerator::withDentFilter(base->dentFilterByNarrowingWithCategories({"music"}))
        ->countWithCompletionHandler([weak](std::int64_t count) {
            if (auto self = weak.lock()) self->showCount(*self->createPlaylistButton, "song", count);
        });
    DentBlockEnumerator::withDentFilter(base)->countWithCompletionHandler([weak](std::int64_t count) {
        if (auto self = weak.lock()) self->showCount(*self->createTopicButton, "item", count);
    });
    // createPlaylistButtonPressed() reads this text back as the default playlist name, so a change
    // to what the label shows changes the proposed name too.
    filterDescriptionLabel->setText(dentFilterToPlaylistDescription(dentFilter_));
}

void SlidingActionMenuViewController::createPlaylistButtonPressed() {
    std::shared_ptr<ConfirmPlaylistNameViewController> dialog;
    if (views::Storyboard::hasScene(kStoryboard, ConfirmPlaylistNameViewController::kSceneIdentifier))
        dialog = std::dynamic_pointer_cast<ConfirmPlaylistNameViewController>(
            views::Storyboard(kStoryboard).instantiate(ConfirmPlaylistNameViewController::kSceneIdentifier));
    // The dialog can do without a storyboard scene and is then made directly; the topic chooser
    // below cannot, and its button does nothing when the scene is absent.
    if (!dialog) dialog = std::make_shared<ConfirmPlaylistNameViewController>();
    dialog->defaultPlaylistName = filterDescriptionLabel->text();
    dialog->dentFilter = dentFilter_;
    auto weak = base::weakSelf(this);
    // Runs when the dialog reports completion and takes the sheet away too. The weak pointer lets
    // the sheet go even if the dialog outlives it.
    dialog->completionHandler = [weak] {
        if (auto self = weak.lock()) self->dismiss(true);
    };
    // The qualified name calls the base class's present() itself, past whatever classes in between
    // may define under that name.
    views::ViewController::present(dialog, true);
    MurvelMixpanel::trackActOnContent(mixpanelView, "create playlist");
}

void SlidingActionMenuViewController::createTopicButtonPressed() {
    using Chooser = ImageAndTitleChooserViewController;
    std::shared_ptr<Chooser> chooser;
    if (views::Storyboard::hasScene(Chooser::kStoryboard, Chooser::kSceneIdentifier))
        chooser = std::dynamic_pointer_cast<Chooser>(
            views::Storyboard(Chooser::kStoryboard).instantiate(Chooser::kSceneIdentifier));
    if (!chooser) return;
    // The handler keeps its own copy of the filter, so a later setFilter() on the sheet does not
    // change what this chooser was opened for.
    auto filter = dentFilter_;
    chooser->dentFilter = filter;
    chooser->chosenTitle = Chooser::dentFilterToTitleDescription(filter);
    chooser->commandTitle = "Create Topic";
    auto weak = base::weakSelf(this);
    chooser->completionHandler = [weak, filter](bool saved, Chooser& answered) {
        auto self = weak.lock();
        if (!self || !saved) return;  // cancelled: the sheet stays
        std::optional<std::string> title;
        // An empty name field becomes "no title" rather than an empty title, and the request is
        // then made without one.
        if (!answered.chosenTitle.empty()) title = answered.chosenTitle;
        // The filter held by the chooser wins; the copy taken when it was opened stands in if the
        // chooser has none.
        self->createTopicFromChooser(answered.dentFilter ? answered.dentFilter : filter,
                                     {true, std::move(title), answered.chosenImageDigest});
    };
    views::ViewController::present(chooser, true);
    MurvelMixpanel::trackActOnContent(mixpanelView, "create topic");
}

void SlidingActionMenuViewController::createTopicFromChooser(const DentFilterPtr& filter,
                                                             const ChooserResult& result) {
    MurvelMixpanel::trackActOnContent(mixpanelView, "create topic");
    auto retriever = BackendCommands::createTopic(filter ? filter : DentFilter::emptyFilter(), result.title,
                                                  result.imageDigest);
    // Without a retriever there is nothing to send, and the slot keeps its former content.
    if (!retriever) return;
    // The slot holds the request and its observation for as long as the answer is awaited. Both
    // are in place before fetch() at the end, so an answer cannot come before there is someone to
    // take it.
    topicRequest_.request = retriever;
    // Used only for the confirmation screen; the backend gets the missing title as it is.
    std::string name = result.title.value_or("(no title)");
    // A failure is reported by the request layer; the sheet stays as it is.
    topicRequest_.observation = deliverOnMain(
        retriever, base::strongSelf(this), &SlidingActionMenuViewController::topicRequest_,
        [name](SlidingActionMenuViewController& self, const std::shared_ptr<StringVelloRetriever>& r) {
            if (!r->response()) return;
            self.topicRequest_.reset();
            // Posted before the confirmation scene is looked up, so listeners hear of the new
            // topic even if that screen cannot be shown.
            base::NotificationCenter::defaultCenter().post(RequestTopicsUpdateNotification);
            // The saved-topic screen names the topic; leaving it closes the sheet too.
            std::shared_ptr<TopicsSavedViewController> saved;
            if (views::Storyboard::hasScene(kStoryboard, kTopicsSavedScene))
                saved = std::dynamic_pointer_cast<TopicsSavedViewController>(
                    views::Storyboard(kStoryboard).instantiate(kTopicsSavedScene));
            if (!saved) {
                base::NavigationFaults::report("Add menu: no scene '%s' is registered", kTopicsSavedScene);
                return;
            }
            // Has to be set before presenting, since the screen builds its message and measures
            // its box from the name while its view loads.
            saved->topicName = name;
            self.views::ViewController::present(saved, true);
        });
    retriever->fetch();
}

// Reports the press to analytics and does nothing else.
void SlidingActionMenuViewController::playPlaylistButtonPressed() {
    MurvelMixpanel::trackActOnContent(mixpanelView, "play playlist");
}

void SlidingActionMenuViewController::cancelButtonPressed() {
    dismiss(true);
}

void SlidingActionMenuViewController::unwindToSlidingActionMenu_Done() {
    // The sheet closes with whatever it shows over itself (the saved-topic screen).
    if (auto presenter = presentingViewController()) {
        // Dismissing from the presenter takes down the sheet and everything above it in one step;
        // the sheet asks for its own dismissal only when it has no presenter.
        presenter->dismiss(true);
    } else {
        dismiss(true);
    }
}

}  // namespace murvel
