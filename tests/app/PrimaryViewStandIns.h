// Primary views for a shell shown without its screens: tests and look-book pages that clear the storyboard
// registry and register only the main storyboard (and the screens they are about). A stand-in names the view
// it stands in for and the title of the filter it was given, and reports itself shown as the real views do,
// so that the shell's start-up and switching run as in the application.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "model/CheckPointSupervisor.h"
#include "model/HTMLColor.h"
#include "shell/MainViewBaseViewController.h"
#include "ui/Theme.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace murvel::test {

class PrimaryViewStandIn : public MainViewBaseViewController {
public:
    explicit PrimaryViewStandIn(std::string name) : name_(std::move(name)) {}

    void loadView() override {
        auto root = views::View::create({0, 0, 390, 844});
        root->setBackgroundColor(*HTMLColor::colorWithHTMLColor("f4f3f7"));
        nameLabel_ = label(*root, 26, Theme::brand(), {20, 844 / 2.0 - 40, 350, 34});
        filterLabel_ = label(*root, 16, *HTMLColor::colorWithHTMLColor("8a8699"), {20, 844 / 2.0, 350, 22});
        setView(root);
        show();
    }
    void viewDidAppear(bool) override {
        if (auto* host = primaryHost()) host->primaryViewChanged(*this);
        // All it shows is there at once: start-up may take the launch screen away.
        CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
    }
    std::string queryNavigationBarTitle() override { return name_; }
    void updateWithFilter(DentFilterPtr filter, bool) override {
        myFilter = std::move(filter);
        show();
    }

private:
    static std::shared_ptr<views::Label> label(views::View& root, double size, const gfx::Color& color,
                                               const gfx::Rect& frame) {
        auto label = std::make_shared<views::Label>();
        label->setFont(Theme::font(Theme::Regular, size));
        label->setTextColor(color);
        label->setTextAlignment(gfx::TextAlignment::center);
        label->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                   views::Autoresizing::FlexibleTopMargin |
                                   views::Autoresizing::FlexibleBottomMargin);
        label->setFrame(frame);
        root.addSubview(label);
        return label;
    }
    void show() {
        if (!nameLabel_) return;
        nameLabel_->setText(name_);
        std::string title = myFilter ? myFilter->title() : std::string();
        filterLabel_->setText(title.empty() ? "Everything" : title);
    }

    std::string name_;
    std::shared_ptr<views::Label> nameLabel_, filterLabel_;
};

// A stand-in as the initial scene of each primary view's storyboard that has none.
inline void registerPrimaryViewStandIns() {
    static const std::pair<const char*, const char*> storyboards[] = {
        {"TopicsView", "Topics"},     {"FeedV2View", "Feed"},   {"PlacesView", "Places"},
        {"TimelineView", "Timeline"}, {"PeopleView", "People"}, {"TagsView", "Tags"}};
    for (const auto& [storyboard, name] : storyboards) {
        if (views::Storyboard::hasInitialScene(storyboard)) continue;
        std::string viewName = name;
        views::Storyboard::registerScene(storyboard, "PrimaryViewStandIn", [viewName] {
            return std::make_shared<PrimaryViewStandIn>(viewName);
        });
        views::Storyboard::setInitialScene(storyboard, "PrimaryViewStandIn");
    }
}

}  // namespace murvel::test
