#include "shell/PrimaryPlaceholderViewController.h"

#include <utility>

#include "model/CheckPointSupervisor.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace murvel {

void PrimaryPlaceholderViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(*HTMLColor::colorWithHTMLColor("f4f3f7"));
    auto make = [&](double size, const char* color) {
        auto label = std::make_shared<views::Label>();
        label->setFont(Theme::font(Theme::Regular, size));
        label->setTextColor(*HTMLColor::colorWithHTMLColor(color));
        label->setTextAlignment(gfx::TextAlignment::center);
        label->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                   views::Autoresizing::FlexibleTopMargin |
                                   views::Autoresizing::FlexibleBottomMargin);
        root->addSubview(label);
        return label;
    };
    nameLabel_ = make(26, "36314c");
    // The name spans y 382 to 416 and the filter title starts at 422, so the pair sits around the
    // middle of the 844 point height; the flexible top and bottom margins keep it there when the
    // root is resized.
    nameLabel_->setFrame({20, 844 / 2.0 - 40, 350, 34});
    filterLabel_ = make(16, "8a8699");
    filterLabel_->setFrame({20, 844 / 2.0, 350, 22});
    setView(root);
    refresh();
}

void PrimaryPlaceholderViewController::viewDidAppear(bool) {
    if (auto* host = primaryHost()) host->primaryViewChanged(*this);
    // All it shows is there at once: start-up may take the launch screen away.
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
}

void PrimaryPlaceholderViewController::updateWithFilter(DentFilterPtr filter, bool zoomToContent) {
    myFilter = std::move(filter);
    ++filterUpdates;
    lastZoom = zoomToContent;
    refresh();
}

void PrimaryPlaceholderViewController::refresh() {
    // A filter may arrive before loadView has made the labels. It is then only stored, and
    // loadView's closing refresh() shows it.
    if (!nameLabel_) return;
    nameLabel_->setText(viewName_);
    std::string title = myFilter ? myFilter->title() : std::string();
    filterLabel_->setText(title.empty() ? "Everything" : title);
}

void registerPrimaryPlaceholders() {
    static const std::pair<const char*, const char*> scenes[] = {
        {"TopicsView", "Topics"},     {"FeedV2View", "Feed"},   {"PlacesView", "Places"},
        {"TimelineView", "Timeline"}, {"PeopleView", "People"}, {"TagsView", "Tags"}};
    for (const auto& [storyboard, name] : scenes) {
        if (views::Storyboard::hasInitialScene(storyboard)) continue;
        // The factory runs later, so it captures its own string by value.
        std::string viewName = name;
        views::Storyboard::registerScene(storyboard, "PrimaryPlaceholder", [viewName] {
            return std::make_shared<PrimaryPlaceholderViewController>(viewName);
        });
        views::Storyboard::setInitialScene(storyboard, "PrimaryPlaceholder");
    }
}

}  // namespace murvel
