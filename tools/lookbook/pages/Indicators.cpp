// The waits: the activity indicator with its glow over a screen, the full wait screen, and the two pull
// indicators of the lists.
#include "LookBook.h"
#include "model/HTMLColor.h"
#include "ui/MurvelRefreshControl.h"
#include "ui/MurvelReloadView.h"
#include "ui/MurvelWaitView.h"
#include "ui/MurvelWaitViewController.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/ScrollView.h"
#include "views/Storyboard.h"

namespace page_Indicators {

// A list of records in a scroll view filling the screen below a bar.
std::shared_ptr<views::ScrollView> recordList(lookbook::Stage& stage, const std::string& heading,
                                              const std::vector<murvel::DentPtr>& records) {
    // The layout counts on a screen of 390 by 844 points: the bar takes the top 100 and the scroll
    // view the 744 below it. The two heights have to change together, or a gap or an overlap
    // appears.
    auto screen = stage.root->view();
    auto bar = views::View::create({0, 0, 390, 100});
    bar->setBackgroundColor(*murvel::HTMLColor::colorWithHTMLColor("36314C"));
    auto title = std::make_shared<views::Label>(gfx::Rect{16, 56, 358, 30});
    title->setFont(gfx::Font("ProximaNova-Bold", 20));
    title->setTextColor(gfx::Color::white());
    title->setText(heading);
    bar->addSubview(title);
    auto scroll = views::ScrollView::create({0, 100, 390, 744});
    scroll->setBackgroundColor(gfx::Color::fromWhite(0.95));
    // Serves both as the top of the next row and, after the loop, as the content height. Rows are
    // 56 points high but step by 57, so a one-point line of the grey background shows between
    // them. They start at 0, 57, 114 and so on, and 18 records give a content height of 1026, more
    // than the 744 visible.
    double y = 0;
    for (const auto& record : records) {
        auto row = views::View::create({0, y, 390, 56});
        row->setBackgroundColor(gfx::Color::white());
        auto icon = std::make_shared<views::ImageView>(record->dentIcon());
        icon->setFrame({16, 18, 20, 20});
        row->addSubview(icon);
        auto label = std::make_shared<views::Label>(gfx::Rect{50, 8, 324, 40});
        label->setFont(gfx::Font("ProximaNova-Regular", 15));
        // The kind's string stands in only when the title is absent. A title that is present but
        // empty is shown as it is.
        label->setText(record->title().value_or(record->kindString()));
        row->addSubview(label);
        scroll->addSubview(row);
        y += 57;
    }
    scroll->setContentSize({390, y});
    screen->addSubview(scroll);
    // Added after the scroll view so that the bar lies above anything of the list that reaches
    // over y = 100.
    screen->addSubview(bar);
    return scroll;
}

lookbook::Page waitOverlay("wait-overlay", "The modal wait overlay: the logo indicator on its glow",
                           [](lookbook::Stage& stage) {
                               recordList(stage, "Feed", stage.variedRecords(18));
                               auto wait = murvel::MurvelWaitView::create(murvel::MurvelWaitView::Glow,
                                                                          murvel::MurvelWaitView::Modal);
                               // Goes in after the list, so it covers both the bar and the rows.
                               // The layout is forced before the clock moves, so the overlay
                               // already has its place when its animation runs.
                               stage.root->view()->addSubview(wait);
                               stage.root->view()->layoutIfNeeded();
                               stage.advance(0.3);
                           });

lookbook::Page waitScreen("wait-screen", "The wait screen over a blurred copy of the screen",
                          [](lookbook::Stage& stage) {
                              // The list must be on screen before the wait screen is presented,
                              // because it is what the blurred copy shows.
                              recordList(stage, "Feed", stage.variedRecords(18));
                              // The registry is static and so shared by the pages. Clearing it
                              // before and after keeps scenes of an earlier page out of this one
                              // and leaves none behind for the next.
                              views::Storyboard::clearRegistry();
                              auto wait =
                                  murvel::MurvelWaitViewController::createInstanceForLightAppearance();
                              stage.root->present(wait, false);
                              stage.advance(0.3);
                              views::Storyboard::clearRegistry();
                          });

lookbook::Page refresh("refresh-control", "A list pulled down: the refresh control's logo",
                       [](lookbook::Stage& stage) {
                           auto scroll = recordList(stage, "Feed", stage.variedRecords(18));
                           auto control = murvel::MurvelRefreshControl::create();
                           scroll->addSubview(control);
                           control->layoutIfNeeded();
                           // A negative offset moves the content down, as a finger would, and
                           // opens 80 points above the first row. The control is added and laid
                           // out beforehand so that it is in place when the offset changes.
                           scroll->setContentOffset({0, -80});
                           stage.advance(0.2);
                       });

// The people list pulled open by `pull` points, with the reload view in the gap.
std::shared_ptr<murvel::MurvelReloadView> pulledPeople(lookbook::Stage& stage, double pull) {
    auto scroll = recordList(stage, "People", stage.recordsOf("contact", 18));
    // The holder's top in content coordinates equals the content offset set below, so it lands
    // exactly on the scroll view's top edge. With a pull of 110 the gap runs from -110 to 0.
    auto holder = views::View::create({0, -pull, 390, 0});  // the gap above the first row
    auto view = murvel::MurvelReloadView::create();
    holder->addSubview(view);
    scroll->addSubview(holder);
    scroll->setContentOffset({0, -pull});
    // The offset was set in code and nothing here connects the view to the scroll view's events,
    // so it is told by hand. This has to follow setContentOffset, because the view is handed the
    // scroll view in its pulled state.
    view->controlDidScroll(*scroll);
    return view;
}

lookbook::Page reload("reload-view", "The people list pulled down and reloading: the logo pops",
                      [](lookbook::Stage& stage) {
                          pulledPeople(stage, 110)->startAnimation();
                          stage.advance(0.5);
                      });

// Neither starts the animation nor moves the clock, so the picture shows just what
// controlDidScroll made of a pull of 70 points.
lookbook::Page pulling("reload-view-pulling", "The people list being pulled: the super-ellipse grows",
                       [](lookbook::Stage& stage) { pulledPeople(stage, 70); });

}  // namespace page_Indicators
