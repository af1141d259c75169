#include "ViewControllers/wheel/SlidingActionMenuViewController.h"

#include <algorithm>
#include <cstdio>

#include "base/Log.h"
#include <mutex>

#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "model/DentBlockEnumerator.h"
#include "model/ReverseGeolocationLookup.h"
#include "services/MurvelMixpanel.h"
#include "ViewControllers/wheel/ConfirmPlaylistNameViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuButton.h"
#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

constexpr double kSheetHeight = 388;
constexpr double kRowHeight = 72;

std::mutex hooksLock;
SlidingActionMenuViewController::TopicChooser& chooser() {
    static SlidingActionMenuViewController::TopicChooser installed;
    return installed;
}
std::function<std::string(const DentFilterPtr&)>& titleDescriber() {
    static std::function<std::string(const DentFilterPtr&)> installed;
    return installed;
}

std::string areaName(const DentFilterPtr& node) {
    std::optional<std::string> name = node->geoDescription();
    // Region naming's cache only: nothing is sent from here.
    auto topRight = node->regionTopRightPoint(), bottomLeft = node->regionBottomLeftPoint();
    if (ReverseGeolocationLookup::findInCache(topRight, bottomLeft)) {
        auto lookup = ReverseGeolocationLookup::withRegion(topRight, bottomLeft);
        if (lookup->hasCompleted()) name = lookup->selectedLocationName();
    }
    if (!name || name->empty()) return node->regionDescription();
    return *name;
}

}  // namespace

void SlidingActionMenuViewController::setTopicChooser(TopicChooser c) {
    std::lock_guard guard(hooksLock);
    chooser() = std::move(c);
}

void SlidingActionMenuViewController::setTitleDescriber(std::function<std::string(const DentFilterPtr&)> describer) {
    std::lock_guard guard(hooksLock);
    titleDescriber() = std::move(describer);
}

// ---- Description ----

void SlidingActionMenuViewController::filterComponentToPhrase(const DentFilterPtr& node, std::vector<Phrase>& result) {
    if (!node) return;
    if (auto name = node->displayName()) {
        result.push_back({*name, 1});
        return;
    }
    auto operation = node->operation().value_or("");
    if (operation == "and" || operation == "or") {
        for (const auto& sub : node->andOrSubfilters()) filterComponentToPhrase(sub, result);
    } else if (operation == "inPeriod") {
        result.push_back({node->periodDescription(), 3});
    } else if (operation == "inArea") {
        result.push_back({areaName(node), 2});
    } else if (operation == "inDentIds") {
        result.push_back({"selected items", 5});
    } else if (operation == "inSearchTokens") {
        std::string joined;
        for (const auto& token : node->deetSearchTokens().value_or(std::vector<base::Dictionary>{}))
            if (const auto* value = token.getString("displayValue")) joined += value->str();
        result.push_back({joined, 4});
    }
}

std::string SlidingActionMenuViewController::dentFilterToPlaylistDescription(const DentFilterPtr& filter) {
    if (!filter) return "";
    base::Log::info("Filter: %s", filter->description().c_str());
    std::vector<Phrase> phrases;
    filterComponentToPhrase(filter, phrases);
    std::stable_sort(phrases.begin(), phrases.end(), [](const Phrase& a, const Phrase& b) { return a.priority < b.priority; });
    std::string text;
    for (const auto& phrase : phrases) {
        if (text.empty()) text = phrase.phrase;
        else text += ", " + phrase.phrase;
    }
    return text;
}

// ---- The sheet ----

void SlidingActionMenuViewController::viewDidLoad() {
    ModalHalfSlideViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(gfx::Color::clear());
    double width = root->bounds().width();
    auto sheet = wheel::box({0, root->bounds().height() - kSheetHeight, width, kSheetHeight + 20}, 16);
    sheet->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleTopMargin);
    root->addSubview(sheet);

    auto grabber = views::View::create({width / 2 - 20, 8, 40, 5});
    grabber->setBackgroundColor(gfx::Color::white().withAlpha(0.3));
    grabber->layer()->setCornerRadius(2.5);
    sheet->addSubview(grabber);
    sheet->addSubview(wheel::label({20, 26, width - 40, 26}, "Create from these items", 20, true));
    filterDescriptionLabel = wheel::label({20, 56, width - 40, 22}, "", 15, false, gfx::Color::fromWhite(1, 0.7));
    sheet->addSubview(filterDescriptionLabel);

    std::weak_ptr<SlidingActionMenuViewController> weak =
        std::static_pointer_cast<SlidingActionMenuViewController>(shared_from_this());
    auto row = [&](double y, const char* title, const char* icon, void (SlidingActionMenuViewController::*action)()) {
        auto button = SlidingActionMenuButton::create({16, y, width - 32, kRowHeight});
        button->setAddIcon(wheel::icon("create_button"));
        button->setTitle(title);
        button->setSongCount("(calculating)");
        button->setActionIcon(wheel::icon(icon));
        button->addTarget([weak, action](views::Control&) { if (auto self = weak.lock()) ((*self).*action)(); },
                          views::ControlEvent::TouchUpInside);
        sheet->addSubview(button);
        return button;
    };
    createPlaylistButton = row(96, "Create a playlist in Spotify", "spotify_apps_icon",
                               &SlidingActionMenuViewController::createPlaylistButtonPressed);
    createTopicButton = row(96 + kRowHeight + 12, "Create a topic", "create_topic_icon",
                            &SlidingActionMenuViewController::createTopicButtonPressed);
    cancelButton = wheel::button({16, 96 + 2 * (kRowHeight + 12) + 12, width - 32, 48}, "Cancel", false);
    cancelButton->addTarget([weak](views::Control&) { if (auto self = weak.lock()) self->cancelButtonPressed(); },
                            views::ControlEvent::TouchUpInside);
    sheet->addSubview(cancelButton);
}

void SlidingActionMenuViewController::showCount(SlidingActionMenuButton& row, const char* format, std::int64_t count) {
    // A count that failed reads as 0.
    auto shown = std::max<std::int64_t>(count, 0);
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<long long>(shown));
    row.setSongCount(text);
    row.setEnabled(shown > 0);
    row.setAlpha(shown > 0 ? 1 : 0.5);
}

void SlidingActionMenuViewController::setFilter(DentFilterPtr filter) {
    loadViewIfNeeded();
    dentFilter_ = std::move(filter);
    auto base = dentFilter_ ? dentFilter_ : DentFilter::emptyFilter();
    std::weak_ptr<SlidingActionMenuViewController> weak =
        std::static_pointer_cast<SlidingActionMenuViewController>(shared_from_this());
    DentBlockEnumerator::withDentFilter(base->dentFilterByNarrowingWithCategories({"music"}))
        ->countWithCompletionHandler([weak](std::int64_t count) {
            if (auto self = weak.lock()) self->showCount(*self->createPlaylistButton, "- %lld songs", count);
        });
    DentBlockEnumerator::withDentFilter(base)->countWithCompletionHandler([weak](std::int64_t count) {
        if (auto self = weak.lock()) self->showCount(*self->createTopicButton, "- %lld items", count);
    });
    filterDescriptionLabel->setText(dentFilterToPlaylistDescription(dentFilter_));
}

void SlidingActionMenuViewController::createPlaylistButtonPressed() {
    std::shared_ptr<ConfirmPlaylistNameViewController> dialog;
    if (views::Storyboard::hasScene(kStoryboard, ConfirmPlaylistNameViewController::kSceneIdentifier))
        dialog = std::dynamic_pointer_cast<ConfirmPlaylistNameViewController>(
            views::Storyboard(kStoryboard).instantiate(ConfirmPlaylistNameViewController::kSceneIdentifier));
    if (!dialog) dialog = std::make_shared<ConfirmPlaylistNameViewController>();
    dialog->defaultPlaylistName = filterDescriptionLabel->text();
    dialog->dentFilter = dentFilter_;
    std::weak_ptr<SlidingActionMenuViewController> weak =
        std::static_pointer_cast<SlidingActionMenuViewController>(shared_from_this());
    dialog->completionHandler = [weak] {
        if (auto self = weak.lock()) self->dismiss(true);
    };
    views::ViewController::present(dialog, true);
    MurvelMixpanel::trackActOnContent(mixpanelView, "create playlist");
}

void SlidingActionMenuViewController::createTopicButtonPressed() {
    TopicChooser presentChooser;
    std::function<std::string(const DentFilterPtr&)> describe;
    {
        std::lock_guard guard(hooksLock);
        presentChooser = chooser();
        describe = titleDescriber();
    }
    MurvelMixpanel::trackActOnContent(mixpanelView, "create topic");
    if (!presentChooser) return;
    std::weak_ptr<SlidingActionMenuViewController> weak =
        std::static_pointer_cast<SlidingActionMenuViewController>(shared_from_this());
    auto filter = dentFilter_;
    presentChooser(*this, filter, describe ? describe(filter) : dentFilterToPlaylistDescription(filter), "Create Topic",
                   [weak, filter](ChooserResult result) {
                       auto self = weak.lock();
                       if (!self || !result.saved) return;  // cancelled: the sheet stays
                       self->createTopicFromChooser(filter, result);
                   });
}

void SlidingActionMenuViewController::createTopicFromChooser(const DentFilterPtr& filter, const ChooserResult& result) {
    MurvelMixpanel::trackActOnContent(mixpanelView, "create topic");
    auto retriever = BackendCommands::createTopic(filter ? filter : DentFilter::emptyFilter(), result.title, result.imageDigest);
    if (!retriever) return;
    retriever_ = retriever;
    std::weak_ptr<SlidingActionMenuViewController> weak =
        std::static_pointer_cast<SlidingActionMenuViewController>(shared_from_this());
    retriever->setSuccessHandler([weak](const std::string&) {
        base::DispatchQueue::main()->async([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->retriever_.reset();
            base::NotificationCenter::defaultCenter().post(RequestTopicsUpdateNotification);
            if (views::Storyboard::hasScene(kStoryboard, kTopicsSavedScene))
                if (auto saved = views::Storyboard(kStoryboard).instantiate(kTopicsSavedScene)) self->views::ViewController::present(saved, true);
        });
    });
    retriever->fetch();
}

void SlidingActionMenuViewController::playPlaylistButtonPressed() {
    MurvelMixpanel::trackActOnContent(mixpanelView, "play playlist");
}

void SlidingActionMenuViewController::cancelButtonPressed() { dismiss(true); }

void SlidingActionMenuViewController::unwindToSlidingActionMenu_Done() { dismiss(true); }

}  // namespace murvel
