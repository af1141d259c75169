/*
 * Runs a menu of round category buttons that flies out of a menu button and filters the main
 * views. updateAppearance builds one button, label and dot per category; opening lays them on the
 * menu button, records the filter in force and springs them out to a grid. Each tap updates the
 * selection flags and applies the resulting filter at once, and closing pushes a new primary view
 * if the selection really changed. The category table, the three view lists and the flag bits
 * share one index, so they have to be rebuilt together.
 */
#include "shell/CategoryFilterMenuView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/SharedSelf.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "model/PreferencesManager.h"
#include "services/MurvelMixpanel.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/LetterDiscView.h"
#include "ui/Theme.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Lengths here are meant for a menu 522 points high; adjustCategoryFilterItemsToDeviceSize scales
// the buttons down for lower ones.
constexpr double kReferenceHeight = 522;
constexpr double kButtonSide = 60;
constexpr double kMenuButtonSide = 48;

// Kept apart from the others because categoryTable can leave it out. Its filter name "music" is
// also what adjustCategoryFilterItemsToDeviceSize tests to draw the picture at half size.
const CategoryFilterMenuView::Entry kMusic{Theme::hex(ColorRole::categoryMusic), "Music", "music",
                                           "music_category"};
const CategoryFilterMenuView::Entry kOthers[] = {
    {Theme::hex(ColorRole::categoryMedia), "Images", "media", "typefilter_images_icon_button"},
    {Theme::hex(ColorRole::categoryDocument), "Documents", "document", "typefilter_documents_icon_button"},
    {Theme::hex(ColorRole::categoryMessage), "Commu..", "message", "commu_typefilter"},
    {Theme::hex(ColorRole::categoryEvent), "Events", "event", "typefilter_events_icon_button"},
    {Theme::hex(ColorRole::categoryContact), "Contacts", "contact", "typefilter_contacts_icon_button"},
};

gfx::AffineTransform dotSmall() {
    // A tenth of its size, shifted a little down and to the left.
    return gfx::AffineTransform(0.1, 0, 0, 0.1, -5, 5);
}

}  // namespace

CategoryFilterMenuView::CategoryFilterMenuView(const gfx::Rect& frame) : views::View(frame) {}

std::shared_ptr<CategoryFilterMenuView> CategoryFilterMenuView::create(const gfx::Rect& frame) {
    auto menu = std::make_shared<CategoryFilterMenuView>(frame);
    menu->setBackgroundColor(gfx::Color::clear());
    menu->setOpaque(false);
    return menu;
}

// Music is always offered, except that a "legacy" profile needs the preference "music" to hold the
// text "true"; a missing entry or any other text leaves it out. This shifts the flag bits: with
// music "media" is bit 1, without it bit 0, so flags mean something only beside the table they
// were made with.
std::vector<CategoryFilterMenuView::Entry> CategoryFilterMenuView::categoryTable() {
    auto& preferences = PreferencesManager::manager();
    bool music = true;
    if (preferences.accountProfile() == "legacy") {
        auto item = preferences.rawPreferences().getDictionary("music");
        const auto* value = item ? item->getString("value") : nullptr;
        music = value && std::string_view(*value) == "true";
    }
    std::vector<Entry> table;
    if (music) table.push_back(kMusic);
    table.insert(table.end(), std::begin(kOthers), std::end(kOthers));
    return table;
}

// Puts the menu into its closed state without animation, with both the menu and its button
// transparent, and then rebuilds the items.
void CategoryFilterMenuView::configureAppearance() {
    filterMenuVisible_ = false;
    setAlpha(0);
    if (auto button = filterMenuButton_.lock()) button->setAlpha(0);
    updateAppearance();
}

// Does nothing once the menu button is gone, as it is only weakly held here.
void CategoryFilterMenuView::setMenuButtonImage(const char* name) {
    if (auto button = filterMenuButton_.lock()) {
        button->setImage(
            gfx::Image::imageNamed(name, {kMenuButtonSide, kMenuButtonSide}, views::Screen::main().scale()),
            views::ControlState::Normal);
    }
}

void CategoryFilterMenuView::updateAppearance() {
    filterProperties_ = categoryTable();
    // Clearing this makes the next opening compute the fly-out again, which it must, because the
    // animation data emptied below refers to the old views.
    scaledAnimationsToDeviceSize_ = false;
    for (auto& v : categoryFilterLabels_) v->removeFromSuperview();
    for (auto& v : categoryFilterButtons_) v->removeFromSuperview();
    for (auto& v : categoryCheckmarkViews_) v->removeFromSuperview();
    categoryFilterLabels_.clear();
    categoryFilterButtons_.clear();
    categoryCheckmarkViews_.clear();
    filterMenuAnimationData_.clear();

    // The handlers are kept by buttons that this menu itself owns, so a strong reference to the
    // menu would form a cycle and keep both alive.
    auto weak = base::weakSelf(this);
    for (std::size_t i = 0; i < filterProperties_.size(); ++i) {
        const auto& entry = filterProperties_[i];
        const gfx::Color color = HTMLColor::constant(entry.color);
        auto button = views::Button::create(views::ButtonType::Custom);
        // The tag is the button's index in the table and the only link from a press back to its
        // category.
        button->setTag(static_cast<int>(i));
        // The pictures are discs of the entry's colour; the music picture is the bare glyph the action wheel
        // also uses, so every button lies on a disc of its colour and the glyph takes half of it.
        button->setBackgroundColor(color);
        button->layer()->setCornerRadius(kButtonSide / 2);
        button->setEnabled(true);
        button->addTarget(
            [weak](views::Control& sender) {
                if (auto me = weak.lock())
                    me->categoryFilterButtonPressed(static_cast<views::Button&>(sender));
            },
            views::ControlEvent::TouchUpInside);

        auto label = std::make_shared<views::Label>();
        label->setFont(Theme::font(Theme::Regular, 13));
        label->setTextAlignment(gfx::TextAlignment::center);
        label->setTextColor(gfx::Color::black());
        label->setText(entry.label);

        auto dot = std::make_shared<LetterDiscView>();
        dot->setText(std::nullopt);
        dot->setDiscColor(color);
        dot->setBackgroundColor(gfx::Color::clear());
        dot->setOpaque(false);

        categoryFilterButtons_.push_back(button);
        categoryFilterLabels_.push_back(label);
        categoryCheckmarkViews_.push_back(dot);
        addSubview(button);
        addSubview(label);
        addSubview(dot);
    }
}

// Gathers the items, at full size for this device, on the centre of the menu button. It has to run
// before each opening, because animateWithComponents adds its offsets to the current centres and
// nothing moves them back on closing; without this step the items would wander further out each
// time.
void CategoryFilterMenuView::adjustCategoryFilterItemsToDeviceSize() {
    // Menus higher than the reference are not enlarged. A height of 261 gives 0.5, so the buttons
    // shrink from 60 to 30 points.
    const double s = std::min(bounds().height() / kReferenceHeight, 1.0);
    gfx::Point origin;
    if (auto button = filterMenuButton_.lock()) {
        // The menu button may sit in another view, so its centre is converted into this menu's
        // coordinates. Without a button the origin keeps its default value.
        origin = convertPointFrom(button->center(), button->superview().get());
    }
    for (std::size_t i = 0; i < filterProperties_.size(); ++i) {
        auto& button = categoryFilterButtons_[i];
        const auto& entry = filterProperties_[i];
        // At full scale the music picture is drawn 30 points wide and the others 60, while the
        // disc behind them is 60 for all.
        const double imageSide = kButtonSide * s * (entry.filter == "music" ? 0.5 : 1);
        button->setImage(
            gfx::Image::imageNamed(entry.image, {imageSide, imageSide}, views::Screen::main().scale()),
            views::ControlState::Normal);
        button->setTransform(gfx::AffineTransform::identity());
        button->setBounds({0, 0, kButtonSide * s, kButtonSide * s});
        // The radius has to follow the scaled side, or the disc would stop being a circle.
        button->layer()->setCornerRadius(kButtonSide * s / 2);
        button->setCenter(origin);
        auto& label = categoryFilterLabels_[i];
        label->setTransform(gfx::AffineTransform::identity());
        label->setBounds({0, 0, 80, 21});
        label->setCenter({origin.x, origin.y + 40 * s});
        auto& dot = categoryCheckmarkViews_[i];
        dot->setTransform(gfx::AffineTransform::identity());
        dot->setBounds({0, 0, 18 * s, 18 * s});
        dot->setCenter({origin.x - 39 * s, origin.y - 24 * s});
        dot->setNeedsDisplay();
    }
    // The offsets are computed on the first opening after updateAppearance and reused by later
    // ones.
    if (!scaledAnimationsToDeviceSize_) computeFlyOut(s, origin);
}

// Works out how far each item flies from the menu button and how long it waits. Rows stack upwards
// and columns run to the left, hence the negative offsets.
void CategoryFilterMenuView::computeFlyOut(double s, gfx::Point origin) {
    scaledAnimationsToDeviceSize_ = true;
    filterMenuAnimationData_.clear();
    const auto n = static_cast<long>(filterProperties_.size());
    // Rows that fit between the top of the menu and the button, at 92 scaled points each. An
    // origin 480 points down at full scale gives 5.
    const long rows = static_cast<long>(std::floor(origin.y / (92 * s)));
    // Rounds up, so 6 entries in 5 rows need 2 columns. With no room for even one row the division
    // is skipped, and the loop below then puts one item in each row.
    const long columns = rows == 0 ? 0 : (n + rows - 1) / rows;
    // Number of rows, counted from the button, that use every column. For 6 entries, 5 rows and 2
    // columns this is 6 - 5 = 1: entries 0 and 1 share the first row, and entries 2 to 5 get a row
    // each.
    const long lastRow = n - rows * (columns - 1);
    long m = 0, j = 0;
    for (long i = 0; i < n; ++i) {
        const double tx = -80 * static_cast<double>(m) * s;
        const double ty = -(86 + 92 * static_cast<double>(j) * s);
        // Falls from 0.25 for the first entry to 0 for the sixth. Opening therefore starts with
        // the last entries, which have the longest way to go, and closing turns the order round.
        const double delay = 0.25 - 0.05 * static_cast<double>(i);
        if (j < lastRow && m + 1 < columns) {
            ++m;
        } else {
            ++j;
            m = 0;
        }
        auto index = static_cast<std::size_t>(i);
        // The three views of an entry share offset and delay so that they travel as one. Only the
        // dot keeps its alpha, since that shows whether the category is selected.
        filterMenuAnimationData_.push_back({categoryCheckmarkViews_[index], tx, ty, delay, true});
        filterMenuAnimationData_.push_back({categoryFilterButtons_[index], tx, ty, delay, false});
        filterMenuAnimationData_.push_back({categoryFilterLabels_[index], tx, ty, delay, false});
    }
}

// The closed look of an item. Its centre stays at the outer position, and the transform alone
// draws it small on the menu button, so opening only has to animate to the identity.
gfx::AffineTransform CategoryFilterMenuView::smallAt(const Component& component) {
    // A tenth of the size about its centre, moved back onto the menu button.
    return gfx::AffineTransform(0.1, 0, 0, 0.1, -component.translateX, -component.translateY);
}

// --- Flags and the commit filter ---

std::uint32_t CategoryFilterMenuView::allEntriesFlags() const {
    // One bit per entry: 6 entries give 63, 5 give 31.
    return (1u << filterProperties_.size()) - 1u;
}

// Reads the selection from the filter in force. With no filter, no bit is set.
std::uint32_t CategoryFilterMenuView::getFilterFlagsFromFilter() const {
    auto filter = FilterManager::manager().dentFilter();
    std::uint32_t flags = 0;
    for (std::size_t i = 0; i < filterProperties_.size(); ++i) {
        if (filter && filter->includesCategory(filterProperties_[i].filter)) flags |= 1u << i;
    }
    return flags;
}

std::uint32_t CategoryFilterMenuView::getFilterFlagsFromButtons() const {
    std::uint32_t flags = 0;
    for (std::size_t i = 0; i < categoryFilterButtons_.size(); ++i) {
        if (categoryFilterButtons_[i]->isSelected()) flags |= 1u << i;
    }
    return flags;
}

// Everything selected and nothing selected both count as unfiltered. With 6 entries, going from 0
// to 63 is no change, while going from 0 to 1 is.
bool CategoryFilterMenuView::flagsDifferent() const {
    auto normal = [this](std::uint32_t flags) { return flags == allEntriesFlags() ? 0u : flags; };
    return normal(savedFilterFlags_) != normal(currentFilterFlags_);
}

// Turns the current flags into category names in table order. A filter already in force serves as
// the base; otherwise a new one is made from the names alone, and the list is empty when nothing
// is selected.
DentFilterPtr CategoryFilterMenuView::calculateCommitFilter() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < filterProperties_.size(); ++i) {
        if (currentFilterFlags_ & (1u << i)) names.push_back(filterProperties_[i].filter);
    }
    if (auto current = FilterManager::manager().dentFilter())
        return current->dentFilterBySettingCategories(names);
    return DentFilter::withCategories(names);
}

void CategoryFilterMenuView::updateButtonStatesWithFlags(std::uint32_t flags) {
    for (std::size_t i = 0; i < categoryFilterButtons_.size(); ++i)
        categoryFilterButtons_[i]->setSelected(flags & (1u << i));
}

// An empty selection shows every button at full size, as nothing is filtered then. With any
// selection the unselected buttons shrink to 0.8.
void CategoryFilterMenuView::updateCategoryButtonSizes() {
    for (std::size_t i = 0; i < categoryFilterButtons_.size(); ++i) {
        bool full = currentFilterFlags_ == 0 || (currentFilterFlags_ & (1u << i));
        categoryFilterButtons_[i]->setTransform(full ? gfx::AffineTransform::identity()
                                                     : gfx::AffineTransform::makeScale(0.8, 0.8));
    }
}

// Reads the selected state of the buttons, so that must be up to date before this is called.
void CategoryFilterMenuView::updateFilterCheckmarks() {
    for (std::size_t i = 0; i < categoryCheckmarkViews_.size(); ++i)
        categoryCheckmarkViews_[i]->setAlpha(categoryFilterButtons_[i]->isSelected() ? 1 : 0);
}

void CategoryFilterMenuView::hideFilterCheckmarks() {
    for (auto& dot : categoryCheckmarkViews_) dot->setAlpha(0);
}

// --- Opening and closing ---

void CategoryFilterMenuView::filterButtonPressed() {
    if (filterMenuVisible_)
        hideFilterMenu();
    else
        showFilterMenu();
}

void CategoryFilterMenuView::showFilterMenu() {
    if (filterMenuVisible_) return;
    // Set before the animation starts, so pointInside accepts touches on the buttons while they
    // are still flying out.
    filterMenuVisible_ = true;
    adjustCategoryFilterItemsToDeviceSize();
    // The saved flags and filter stay as they were at opening. They are what hideFilterMenu
    // compares against and hands on, while the current flags change with each tap.
    currentFilterFlags_ = savedFilterFlags_ = getFilterFlagsFromFilter();
    savedDentFilter_ = FilterManager::manager().dentFilter();
    updateButtonStatesWithFlags(currentFilterFlags_);
    // The dots keep their alpha during the fly-out, so they are hidden here first; the first
    // animation block then brings back those of the selected categories.
    hideFilterCheckmarks();
    if (auto outside = tapOutsideView_.lock()) outside->setUserInteractionEnabled(true);
    auto weak = base::weakSelf(this);
    animateWithComponents(
        filterMenuAnimationData_,
        [weak] {
            auto me = weak.lock();
            if (!me) return;
            if (auto shade = me->filterGradientView_.lock()) shade->setAlpha(1);
            me->updateFilterCheckmarks();
            me->setMenuButtonImage("filter_folddown_select");
        },
        [weak] {
            auto me = weak.lock();
            if (!me) return;
            if (auto button = me->filterMenuButton_.lock())
                button->setTransform(gfx::AffineTransform::makeScale(0.85, 0.85));
        });
}

void CategoryFilterMenuView::hideFilterMenu() {
    if (!filterMenuVisible_) return;
    // Cleared first, so the buttons stop taking touches at once, while they are still visibly
    // flying back.
    filterMenuVisible_ = false;
    if (auto outside = tapOutsideView_.lock()) outside->setUserInteractionEnabled(false);
    auto weak = base::weakSelf(this);
    animateReverseWithComponents(
        filterMenuAnimationData_,
        [weak] {
            auto me = weak.lock();
            if (!me) return;
            if (auto shade = me->filterGradientView_.lock()) shade->setAlpha(0);
            me->hideFilterCheckmarks();
            me->setMenuButtonImage("typefilter_button_icon");
        },
        [weak] {
            auto me = weak.lock();
            if (!me) return;
            if (auto button = me->filterMenuButton_.lock())
                button->setTransform(gfx::AffineTransform::identity());
        });

    auto root = WheelsMenuViewController::getSingletonInstance();
    // The taps have already applied the filter to the main views; this decides only whether a new
    // primary view is pushed as well. That is skipped when the selection amounts to the one at
    // opening, and in drilldown mode.
    if (!root || !flagsDifferent() || root->isDrilldownMode()) return;
    auto commit = calculateCommitFilter();
    const std::string view = root->currentPrimaryViewId();
    MurvelMixpanel::trackFilter("category-type", false, view, commit);
    // The feed is pushed by name, any other view through the call for the current one. Both get
    // the new filter together with the one from opening.
    if (view == "feed")
        root->pushNewPrimaryView("feed", commit, savedDentFilter_);
    else
        root->pushCurrentPrimaryViewWithNewFilter(commit, savedDentFilter_);
}

// Sets the starting state directly and then springs to the open state. The extra block shares the
// timing of the menu's own fade, while springy gets a looser spring for the menu button.
void CategoryFilterMenuView::animateWithComponents(const std::vector<Component>& components,
                                                   std::function<void()> extra,
                                                   std::function<void()> springy) {
    for (const auto& component : components) {
        auto& element = *component.element;
        // The centre goes to its final place at once, and smallAt cancels the move on screen, so
        // the item still appears to lie on the menu button.
        element.setCenter(
            {element.center().x + component.translateX, element.center().y + component.translateY});
        element.setTransform(smallAt(component));
        if (!component.keepAlpha) element.setAlpha(0.5);
    }
    setAlpha(0);
    auto weak = base::weakSelf(this);
    // This empty animation serves only for its completion, which starts the springs after the
    // starting state has been set. The components are captured by value because updateAppearance
    // may empty the member list before then.
    views::View::animate(
        0.001, [] {},
        [weak, components, extra = std::move(extra), springy = std::move(springy)](bool) {
            auto me = weak.lock();
            if (!me) return;
            views::View::animateWithSpring(0.45, 0, 0.6, 0.7, views::AnimationOption::None, [weak, extra] {
                auto me = weak.lock();
                if (!me) return;
                me->setAlpha(1);
                if (auto outside = me->tapOutsideView_.lock()) outside->setAlpha(1);
                if (extra) extra();
            });
            views::View::animateWithSpring(0.65, 0, 0.25, 0.7, views::AnimationOption::None, [springy] {
                if (springy) springy();
            });
            for (const auto& component : components) {
                // The first of six entries waits 0.25 * 0.5 + 0.1 = 0.225 and the sixth only 0.1.
                views::View::animateWithSpring(
                    0.45, component.delay * 0.5 + 0.1, 0.6, 0.7, views::AnimationOption::None,
                    [weak, component] {
                        auto me = weak.lock();
                        if (!me) return;
                        auto& element = *component.element;
                        element.setTransform(gfx::AffineTransform::identity());
                        auto* button = dynamic_cast<views::Button*>(&element);
                        // Applies the size rule of updateCategoryButtonSizes again, because the
                        // identity set just above would leave unselected buttons at full size.
                        if (button && !button->isSelected() && me->currentFilterFlags_ != 0)
                            element.setTransform(gfx::AffineTransform::makeScale(0.8, 0.8));
                        if (!component.keepAlpha) element.setAlpha(1);
                    });
            }
        });
}

// Mirror of animateWithComponents: the items shrink back by transform alone and keep their outer
// centres until the next opening lays them out again.
void CategoryFilterMenuView::animateReverseWithComponents(const std::vector<Component>& components,
                                                          std::function<void()> extra,
                                                          std::function<void()> springy) {
    // The longest delay turns the waiting times round. With six entries the first starts at 0 and
    // the sixth at (0.25 - 0) * 0.5 = 0.125, so the item nearest the button returns first.
    double longest = 0;
    for (const auto& component : components) longest = std::max(longest, component.delay);
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.001, [] {},
        [weak, components, longest, extra = std::move(extra), springy = std::move(springy)](bool) {
            auto me = weak.lock();
            if (!me) return;
            for (const auto& component : components) {
                views::View::animateWithSpring(0.45, (longest - component.delay) * 0.5, 0.6, 0.7,
                                               views::AnimationOption::None, [component] {
                                                   component.element->setTransform(smallAt(component));
                                                   if (!component.keepAlpha) component.element->setAlpha(0.5);
                                               });
            }
            views::View::animateWithSpring(0.45, 0.1, 0.6, 0.7, views::AnimationOption::None, [weak, extra] {
                auto me = weak.lock();
                if (!me) return;
                me->setAlpha(0);
                if (auto outside = me->tapOutsideView_.lock()) outside->setAlpha(0);
                if (extra) extra();
            });
            views::View::animateWithSpring(0.65, 0.1, 0.25, 0.7, views::AnimationOption::None, [springy] {
                if (springy) springy();
            });
        });
}

// --- Choosing ---

void CategoryFilterMenuView::categoryFilterButtonPressed(views::Button& button) {
    toggleFilterCategory(static_cast<std::size_t>(button.tag()));
}

// Flips one category and applies the result straight away. The button has to change first, because
// the flags are read back from the buttons and both the filter and the sizes are derived from the
// flags.
void CategoryFilterMenuView::toggleFilterCategory(std::size_t index) {
    // Also catches a negative tag, which becomes a huge number when converted to an unsigned
    // index.
    if (index >= categoryFilterButtons_.size()) return;
    auto& button = categoryFilterButtons_[index];
    button->setSelected(!button->isSelected());
    currentFilterFlags_ = getFilterFlagsFromButtons();

    auto& dot = categoryCheckmarkViews_[index];
    const bool selected = button->isSelected();
    // Starting pose for the dot: a newly selected one begins small and grows, a deselected one
    // begins at full size and shrinks. The sizes and dot alphas are set inside the block below so
    // that they animate along with it.
    dot->setTransform(selected ? dotSmall() : gfx::AffineTransform::identity());
    auto weak = base::weakSelf(this);
    views::View::animate(0.15, [weak, dot, selected] {
        auto me = weak.lock();
        if (!me) return;
        dot->setTransform(selected ? gfx::AffineTransform::identity() : dotSmall());
        me->updateCategoryButtonSizes();
        me->updateFilterCheckmarks();
    });

    auto root = WheelsMenuViewController::getSingletonInstance();
    // The main views follow each tap while the menu is still open; without a root controller only
    // the menu itself changes.
    if (root) root->updateAllMainViewsWithFilter(calculateCommitFilter());

    // The menu button turns a quarter to show that closing will push a new view. Tapping back to
    // the selection from opening makes flagsDifferent false, and the button returns to its plain
    // reduced size.
    const bool turn = flagsDifferent() && !(root && root->isDrilldownMode());
    views::View::animate(0.15, [weak, turn] {
        auto me = weak.lock();
        if (!me) return;
        auto button = me->filterMenuButton_.lock();
        if (!button) return;
        auto scale = gfx::AffineTransform::makeScale(0.85, 0.85);
        button->setTransform(turn ? gfx::AffineTransform::makeRotation(-std::numbers::pi / 2).concat(scale)
                                  : scale);
    });
}

// Only the buttons take touches, and only while the menu is open. Labels, dots and the gaps
// between them are reported as outside, so touches there can reach the views behind, such as the
// one that catches taps outside the menu.
bool CategoryFilterMenuView::pointInside(gfx::Point point, const views::Event*) const {
    if (!filterMenuVisible_ || isHidden()) return false;
    for (const auto& button : categoryFilterButtons_) {
        if (button->frame().contains(point)) return true;
    }
    return false;
}

}  // namespace murvel
