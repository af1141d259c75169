/*
 * Shows the current filter as a stack of lines, one for each subfilter, which folds into a single
 * row with a summary. setDentFilter rebuilds the lines, while closing one takes its part out of
 * the filter and keeps the rest. dentFilter_, dentFilters_ and the lines in the container describe
 * the same parts and have to change together; visuallyCompressed_ sets the heights. Separately,
 * the bar follows the selection offered up the responder chain, which drives the select-all button
 * and an arrow placed in the window. create builds the views; awakeFromNib then styles and
 * connects them and needs the bar's place in the responder chain.
 */
#include "ui/DentFiltersView.h"

#include <algorithm>

#include "base/SharedSelf.h"
#include "base/Text.h"
#include "ui/Theme.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"
#include "views/Window.h"

namespace murvel {

namespace {

constexpr double kTabSide = 30;
constexpr double kSelectAllSide = 44;
constexpr const char* kWhoIsThisValue = "murvel:who-is-this?";
constexpr const char* kWhoIsThisTitle = "Who is this?";

// A control inside `view` (at any depth) that lies under `point` and would take the touch.
bool hitsInteractiveControl(const views::View& view, gfx::Point point) {
    for (const auto& child : view.subviews()) {
        gfx::Point inChild = child->convertPointFrom(point, &view);
        // A child view may reach beyond its parent, so the children of a view that was missed are
        // searched as well.
        if (!child->bounds().contains(inChild)) {
            if (hitsInteractiveControl(*child, inChild)) return true;
            continue;
        }
        // A control that is disabled or takes no interaction does not count itself, but the search
        // goes on among its children.
        if (auto* control = dynamic_cast<const views::Control*>(child.get());
            control && control->isUserInteractionEnabled() && control->isEnabled())
            return true;
        if (hitsInteractiveControl(*child, inChild)) return true;
    }
    return false;
}

// Replaces each occurrence of the internal value and goes on behind the inserted title. In "A,
// murvel:who-is-this?" the match is at 3; the result is "A, Who is this?" and the search resumes
// at 3 + 12 = 15, the end of the text.
std::string withWhoIsThisShown(std::string title) {
    const std::string value = kWhoIsThisValue;
    for (auto at = title.find(value); at != std::string::npos; at = title.find(value, at)) {
        title.replace(at, value.size(), kWhoIsThisTitle);
        at += std::string(kWhoIsThisTitle).size();
    }
    return title;
}

}  // namespace

DentFiltersView::DentFiltersView(const gfx::Rect& frame) : views::View(frame) {}

// The arrow is a subview of the window and not of the bar, so it would stay on screen if it were
// not removed here.
DentFiltersView::~DentFiltersView() {
    countSubscription_.cancel();
    handlerSubscription_.cancel();
    if (auto arrow = selectAllArrow_.lock()) arrow->removeFromSuperview();
}

// Makes the views and the token template but leaves most of the styling to awakeFromNib, which has
// to follow. `provider` is kept as a plain pointer, so it must outlive the bar; null makes
// awakeFromNib take the shared FilterManager.
std::shared_ptr<DentFiltersView> DentFiltersView::create(const gfx::Rect& frame, long colorScheme,
                                                         FilterProvider* provider) {
    auto bar = std::make_shared<DentFiltersView>(frame);
    bar->colorScheme_ = colorScheme;
    bar->filterProvider_ = provider;

    // No height yet: layoutSubviews sets it from the number of parts.
    bar->filterViewsContainer_ = views::View::create({0, 0, frame.width(), 0});
    bar->filterViewsContainer_->setClipsToBounds(true);
    bar->addSubview(bar->filterViewsContainer_);
    bar->summaryLabel_ = std::make_shared<views::Label>();
    bar->addSubview(bar->summaryLabel_);
    bar->deleteButton_ = views::Button::create(views::ButtonType::Custom);
    bar->addSubview(bar->deleteButton_);
    bar->filterArrowButton_ = views::Button::create(views::ButtonType::Custom);
    bar->addSubview(bar->filterArrowButton_);
    bar->selectAllButton_ = views::Button::create(views::ButtonType::Custom);
    bar->selectAllButton_->setImage(gfx::Image::imageNamed("multitagging_pil"), views::ControlState::Normal);
    // The title follows the selected state, which refreshSelectAllButton switches on once
    // everything is selected.
    bar->selectAllButton_->setTitle("All", views::ControlState::Normal);
    bar->selectAllButton_->setTitle("None", views::ControlState::Selected);
    bar->selectAllButton_->titleLabel()->setFont(Theme::font(Theme::Regular, 13));
    bar->selectAllButton_->setTitleColor(Theme::brand(), views::ControlState::Normal);
    // Stays invisible until selectionHandlerChanged finds a selection and a filter that is
    // feasible for tagging.
    bar->selectAllButton_->setAlpha(0);
    std::weak_ptr<DentFiltersView> weak = bar;
    bar->selectAllButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->toggleSelectAll();
        },
        views::ControlEvent::TouchUpInside);
    bar->addSubview(bar->selectAllButton_);

    // The template of the lines' token buttons: a small rounded plate with the type icon before the name.
    auto token = views::Button::create(views::ButtonType::Custom);
    token->titleLabel()->setFont(Theme::font(Theme::Regular, 14));
    token->setTitleColor(colorScheme == 1 ? gfx::Color::white() : Theme::brand(),
                         views::ControlState::Normal);
    token->setBackgroundColor(colorScheme == 1 ? gfx::Color::white().withAlpha(0.15)
                                               : Theme::color(ColorRole::filterTokenBackground));
    token->setContentEdgeInsets({3, 6, 3, 6});
    token->titleEdgeInsets = {0, 4, 0, 0};
    bar->searchTokenButtonTemplate_ = token;
    return bar;
}

void DentFiltersView::awakeFromNib() {
    visuallyCompressed_ = true;
    if (filterProvider_) {
        // The provider's own scheme, when it has one, replaces the one given to create.
        if (auto scheme = filterProvider_->colorScheme()) colorScheme_ = *scheme;
    } else {
        filterProvider_ = &FilterManager::manager();
    }

    // The selection handler: the nearest responder up the chain that answers "dentsSelection".
    handlerSubscription_.cancel();
    selectionHandler_ = nullptr;
    // A target that is not a DentSelectionHandler turns into null in the cast; the bar then
    // observes nothing and the select-all button stays invisible.
    if (auto* next = nextResponder()) {
        selectionHandler_ =
            dynamic_cast<DentSelectionHandler*>(next->targetForAction(DentSelectionHandler::ActionName));
    }
    if (selectionHandler_) {
        auto weak = base::weakSelf(this);
        handlerSubscription_ = selectionHandler_->observeDentsSelection([weak] {
            if (auto me = weak.lock()) me->selectionHandlerChanged();
        });
        selectionHandlerChanged();  // the initial value
    }

    // The shadow falls outside the bar's bounds, and clipping would cut it off.
    setClipsToBounds(false);
    layer()->setShadowColor(Theme::color(ColorRole::filterBarShadow, 0.5));
    layer()->setShadowRadius(0.5);
    layer()->setShadowOffset({0, 2});

    summaryLabel_->setFont(Theme::font(Theme::Light, 15));
    summaryLabel_->setTextAlignment(gfx::TextAlignment::left);
    summaryLabel_->setAlpha(0);

    auto weak = base::weakSelf(this);
    deleteButton_->setImage(gfx::Image::imageNamed("CloseSearchIcon"), views::ControlState::Normal);
    deleteButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->deleteButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    deleteButton_->setHidden(false);

    filterArrowButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->toggleFilterSizeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    // The tab is 30 by 30 with a corner radius of 15, a full circle. The mask below lets through
    // the part from 10 to 30, so the top is cut flat and the tab seems to hang from the bar. The
    // inset of 6 moves the arrow image down into the visible part.
    filterArrowButton_->imageEdgeInsets = {6, 0, 0, 0};
    filterArrowButton_->layer()->setCornerRadius(15);
    filterArrowButton_->setClipsToBounds(true);
    filterArrowMask_ = views::View::create({0, 10, kTabSide, 20});
    filterArrowMask_->setBackgroundColor(gfx::Color::white());
    filterArrowButton_->setMaskView(filterArrowMask_);
    filterArrowButton_->setHidden(true);

    // A scheme other than 0 or 1 leaves the colours, the arrow image and the shadow opacity as
    // they were.
    if (colorScheme_ == 0) {
        layer()->setShadowOpacity(0.2);
        summaryLabel_->setTextColor(gfx::Color::black());
        filterArrowButton_->setImage(gfx::Image::imageNamed("filterpil_ikon"), views::ControlState::Normal);
        filterArrowButton_->setBackgroundColor(gfx::Color::white());
        filterArrowButton_->setTitleColor(gfx::Color::black(), views::ControlState::Normal);
        filterViewsContainer_->setBackgroundColor(gfx::Color::white());
    } else if (colorScheme_ == 1) {
        layer()->setShadowOpacity(1.0);
        filterViewsContainer_->setBackgroundColor(Theme::brand());
        summaryLabel_->setTextColor(gfx::Color::white());
        filterArrowButton_->setImage(gfx::Image::imageNamed("filterpil_ikon_dark"),
                                     views::ControlState::Normal);
        filterArrowButton_->setBackgroundColor(Theme::brand());
        filterArrowButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    }
    setNeedsLayout();
}

// --- Showing a filter ---

std::vector<std::shared_ptr<DentFilterView>> DentFiltersView::lines() const {
    // Goes through the subviews from back to front, which is also top to bottom on screen. Since
    // setDentFilter inserts each line at index 0, the parts A, B, C come out as C, B, A.
    std::vector<std::shared_ptr<DentFilterView>> out;
    for (const auto& child : filterViewsContainer_->subviews()) {
        if (auto line = std::dynamic_pointer_cast<DentFilterView>(child)) out.push_back(line);
    }
    return out;
}

// A null filter leaves the bar without lines. lines() returns a list of its own, so lines can be
// taken out of the container while that list is walked.
void DentFiltersView::setDentFilter(DentFilterPtr filter) {
    dentFilter_ = std::move(filter);
    dentFilters_ = dentFilter_ ? dentFilter_->subfilters() : std::vector<DentFilterPtr>{};
    for (const auto& line : lines()) line->removeFromSuperview();
    auto weak = base::weakSelf(this);
    for (const auto& part : dentFilters_) {
        // The frame stays empty until layoutLines gives the line its place.
        auto line = DentFilterView::create({}, base::strongSelf(this));
        line->setSearchTokenButtonTemplate(searchTokenButtonTemplate_);
        line->setBackgroundColor(gfx::Color::white());
        // Must come after the template is set, since a token part copies it into its tokens view
        // here. The line is not in the container yet, so the summary refresh that setFilter sets
        // off leaves it out; the one at the end of this method takes it in.
        line->setFilter(part);
        filterViewsContainer_->insertSubview(line, 0);
        auto tap =
            std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
                if (auto me = weak.lock()) me->toggleFilterSize(recognizer);
            });
        // Makes shouldReceiveTouch decide whether a touch may count as a tap on the line.
        tap->delegate = base::strongSelf(this);
        line->addGestureRecognizer(tap);
        line->addGestureRecognizer(
            std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
                if (auto me = weak.lock()) me->longPressFilterLine(recognizer);
            }));
    }
    setNeedsLayout();
    refreshSummary();
}

void DentFiltersView::refreshSummary() {
    std::string summary;
    for (const auto& line : lines()) {
        std::string piece;
        // A token part has no description, and a text can be empty; both use the filter's title
        // instead, and a line without a filter shows "?". The pieces follow the order of the
        // lines, topmost first.
        if (auto text = line->filterDescription(); text && !text->empty())
            piece = *text;
        else
            piece = line->filter() ? withWhoIsThisShown(line->filter()->title()) : "?";
        if (!summary.empty()) summary += ", ";
        summary += piece;
    }
    summaryLabel_->setText(summary);
}

// --- Looks the lines ask for ---

bool DentFiltersView::isCompressed() const {
    // A single part does not count as folded, so its text and close button stay visible although
    // visuallyCompressed_ is set.
    return visuallyCompressed_ && dentFilters_.size() > 1;
}

double DentFiltersView::compressionFactor() const {
    // Three folded parts give 3; an open bar gives 1, and so does a bar without parts.
    return visuallyCompressed_ ? static_cast<double>(std::max<std::size_t>(1, dentFilters_.size())) : 1;
}

bool DentFiltersView::hideDelimiterBar(const DentFilterView& line) const {
    const auto& children = filterViewsContainer_->subviews();
    // The last subview is the bottom line, because layoutLines places the subviews from the top
    // down.
    return !children.empty() && children.back().get() == &line;
}

void DentFiltersView::dentFilterViewUpdated(DentFilterView&) {
    refreshSummary();
}

// --- Layout ---

double DentFiltersView::containerHeight() const {
    if (dentFilters_.empty()) return 0;
    // With a LineHeight of 36, three parts take 36 when folded and 108 when open.
    return visuallyCompressed_ ? LineHeight : LineHeight * static_cast<double>(dentFilters_.size());
}

double DentFiltersView::preferredHeight() const {
    // From two parts on there is something to fold, so room is added below the lines for the tab.
    return containerHeight() + (dentFilters_.size() >= 2 ? TabHang : 0);
}

void DentFiltersView::layoutSubviews() {
    views::View::layoutSubviews();
    const std::size_t n = dentFilters_.size();
    const double width = bounds().width(), height = bounds().height();
    // The clear-all button and the summary sit on the folded row: sized by the container as it is now laid
    // out (never taller than that one row, so that a first layout does not leave them at nothing).
    const double c = std::max(0.0, std::min(containerHeight(), LineHeight) - 4);
    // The summary and the clear-all button stand in for the lines' own contents, which hide under
    // the same condition (see isCompressed).
    const bool foldedWithParts = visuallyCompressed_ && n >= 2;

    filterArrowButton_->setHidden(n < 2);
    if (auto image = filterArrowButton_->imageView()) {
        // Scaling by -1 in both directions turns the arrow half round while the lines are open.
        image->setTransform(visuallyCompressed_ ? gfx::AffineTransform::identity()
                                                : gfx::AffineTransform::makeScale(-1, -1));
    }
    // Hangs from the bottom edge of the bar: a bar 50 high puts the tab's frame at 20, and the
    // mask shows it from 30 down.
    filterArrowButton_->setFrame({8, height - kTabSide, kTabSide, kTabSide});
    filterArrowMask_->setFrame({0, 10, kTabSide, 20});

    deleteButton_->setFrame({filterViewsContainer_->frame().width() - c - 8, 2, c, c});
    deleteButton_->setAlpha(foldedWithParts ? 1 : 0);
    // In a bar 320 wide with c = 32 the summary is 255 wide and ends at 275, short of a clear-all
    // button that starts at 320 - 32 - 8 = 280.
    summaryLabel_->setFrame({20, 2, std::max(0.0, width - 33 - c), 34});
    summaryLabel_->setAlpha(foldedWithParts ? 1 : 0);

    // This order matters: layoutLines reads the container's width, and placeSelectAllArrow centres
    // the arrow on the select-all button, so both frames have to be set first.
    filterViewsContainer_->setFrame({0, 0, width, containerHeight()});
    selectAllButton_->setFrame(
        {width - kSelectAllSide - 52, 0, kSelectAllSide, std::max(containerHeight(), LineHeight)});
    layoutLines(nullptr);
    placeSelectAllArrow();
}

// Stacks the lines from the top. Folded, they share one row: with a LineHeight of 36, three parts
// get 12 each at 0, 12 and 24. `leaving` is a line on its way out, which keeps its frame and takes
// no space; null places them all. The count comes from dentFilters_, where the leaving part is
// still present.
void DentFiltersView::layoutLines(const DentFilterView* leaving) {
    const double count = static_cast<double>(std::max<std::size_t>(1, dentFilters_.size()));
    const double lineHeight = visuallyCompressed_ ? LineHeight / count : LineHeight;
    const double width = filterViewsContainer_->bounds().width();
    double y = 0;
    for (const auto& line : lines()) {
        if (line.get() == leaving) continue;
        line->setFrame({0, y, width, lineHeight});
        line->setNeedsLayout();
        // Laid out at once, so that the line's inner views move in the same animation as the line
        // itself.
        line->layoutIfNeeded();
        y += lineHeight;
    }
}

// The bar's own rectangle does not count, just its visible children. Beside the hanging tab, and
// over the select-all button while its alpha is 0, a touch goes through to what lies beneath.
bool DentFiltersView::pointInside(gfx::Point point, const views::Event*) const {
    if (isHidden() || alpha() <= 0) return false;
    for (const auto& child : subviews()) {
        if (child->isHidden() || child->alpha() <= 0) continue;
        if (child->frame().contains(point)) return true;
    }
    return false;
}

// --- Folding ---

void DentFiltersView::animateSuperviewLayout(double duration) {
    auto parent = superview();
    views::View::animate(duration, [this, parent] {
        // The parent goes first, because it may give the bar a new height, and the bar then lays
        // itself out within that.
        if (parent) parent->layoutIfNeeded();
        layoutIfNeeded();
    });
}

// Folding changes preferredHeight, so the parent is marked for layout along with the bar. Nothing
// happens when the state is already the wanted one, which spares a needless animation.
void DentFiltersView::setVisuallyCompressed(bool compressed, bool animated) {
    if (compressed == visuallyCompressed_) return;
    visuallyCompressed_ = compressed;
    // The summary is seen while the bar is folded, so it is brought up to date just before it
    // fades in.
    if (compressed) refreshSummary();
    auto parent = superview();
    if (parent) parent->setNeedsLayout();
    setNeedsLayout();
    auto apply = [this, parent] {
        if (parent) parent->layoutIfNeeded();
        layoutIfNeeded();
    };
    if (!animated)
        apply();
    else
        views::View::animateWithSpring(0.5, 0, 0.5, 0.4, views::AnimationOption::None, apply);
}

void DentFiltersView::toggleFilterSizeButtonPressed() {
    setVisuallyCompressed(!visuallyCompressed_, true);
}

void DentFiltersView::toggleFilterSize(views::GestureRecognizer& recognizer) {
    // A bar with one part has no folded look, so the tap does nothing there.
    if (recognizer.state() != views::GestureState::Ended || dentFilters_.size() <= 1) return;
    auto line = recognizer.view();
    if (!line) return;
    // Checked again where the tap ended, which need not be where shouldReceiveTouch saw it begin.
    if (hitsInteractiveControl(*line, recognizer.locationInView(line.get()))) return;
    setVisuallyCompressed(!visuallyCompressed_, true);
}

bool DentFiltersView::shouldReceiveTouch(views::GestureRecognizer& recognizer, const views::Touch& touch) {
    auto line = recognizer.view();
    // A touch on a line's close button is refused here, so that closing a part does not also fold
    // or open the bar.
    return !line || !hitsInteractiveControl(*line, touch.locationInView(line.get()));
}

void DentFiltersView::longPressFilterLine(views::GestureRecognizer& recognizer) {
    // The later states of the same press are ignored, so the delegate hears of it once. It gets
    // the whole filter and not the part of the pressed line.
    if (recognizer.state() != views::GestureState::Began) return;
    if (auto owner = delegate.lock()) owner->dentFiltersViewLongPressedFilter(*this, dentFilter_);
}

// --- Closing and clearing ---

void DentFiltersView::dentFilterViewWantToClose(DentFilterView& closing) {
    // Holds the line through the animation. A line that is no longer in the container has been
    // closed or replaced, and the request is dropped.
    auto line = std::static_pointer_cast<DentFilterView>(closing.shared_from_this());
    if (line->superview() != filterViewsContainer_) return;
    // Puts the leaving line behind the others, so that it slides up underneath them as they close
    // the gap.
    filterViewsContainer_->sendSubviewToBack(line.get());
    // The leaving line is still counted, so two subviews mean that one line stays and the tab is
    // no longer needed.
    const bool lastButOne = filterViewsContainer_->subviews().size() <= 2;
    auto me = base::strongSelf(this);
    views::View::animate(
        0.3,
        [me, line, lastButOne] {
            // Only frames move during the animation; the filter and its parts stay unchanged until
            // the completion, so the count used by layoutLines still includes this line.
            auto frame = line->frame();
            line->setFrame(frame.offsetBy(0, -LineHeight));
            auto container = me->filterViewsContainer_->frame();
            container.size.height = std::max(0.0, container.height() - LineHeight);
            me->filterViewsContainer_->setFrame(container);
            me->filterArrowButton_->setFrame(me->filterArrowButton_->frame().offsetBy(0, -LineHeight));
            if (lastButOne) me->filterArrowButton_->setAlpha(0);
            me->layoutLines(line.get());
        },
        [weak = std::weak_ptr<DentFiltersView>(me), line, lastButOne](bool) {
            auto me = weak.lock();
            if (!me) return;
            // The fade was for the animation alone. The alpha is restored and the tab hidden
            // instead, so that it is visible again as soon as a later layout unhides it.
            me->filterArrowButton_->setAlpha(1);
            if (lastButOne) me->filterArrowButton_->setHidden(true);
            // A filter set meanwhile rebuilt the lines: this close no longer applies.
            if (line->superview() != me->filterViewsContainer_) return;
            // The test above also stops a second completion when close was pressed twice, since
            // the first has taken the line out. The remaining lines are kept and not rebuilt; the
            // filter may become null here, which leaves no parts. The delegate is told last, with
            // the state already consistent.
            me->dentFilter_ =
                me->dentFilter_ ? me->dentFilter_->dentFilterByRemovingFilter(line->filter()) : nullptr;
            me->dentFilters_ = me->dentFilter_ ? me->dentFilter_->subfilters() : std::vector<DentFilterPtr>{};
            line->removeFromSuperview();
            me->setNeedsLayout();
            if (auto parent = me->superview()) parent->setNeedsLayout();
            me->refreshSummary();
            me->animateSuperviewLayout(0.5);
            if (auto owner = me->delegate.lock()) owner->dentFiltersViewChangedFilter(*me, me->dentFilter_);
        });
}

void DentFiltersView::deleteButtonPressed() {
    // Keeps the bar alive to the end of the method, even if the delegate lets go of it when told
    // of the change.
    auto keep = base::strongSelf(this);
    // Filter, parts and lines are emptied together before the summary and layout are refreshed, so
    // that neither works with leftovers.
    dentFilter_ = nullptr;
    dentFilters_.clear();
    for (const auto& line : lines()) line->removeFromSuperview();
    refreshSummary();
    setNeedsLayout();
    if (auto parent = superview()) parent->setNeedsLayout();
    animateSuperviewLayout(0.5);
    if (auto owner = delegate.lock()) owner->dentFiltersViewChangedFilter(*this, nullptr);
}

// --- Select-all ---

void DentFiltersView::selectionHandlerChanged() {
    auto fresh = selectionHandler_ ? selectionHandler_->dentsSelection() : nullptr;
    auto old = dentsSelection_.lock();
    const bool hadOld = hadSelection_;
    // No selection before and none now, or the same one reported again: nothing changes. What
    // remains is a selection that appears, one that goes, or one that replaces another.
    if (!hadOld && !fresh) return;
    if (fresh == old && hadOld) return;
    auto weak = base::weakSelf(this);
    if (hadOld) {
        // The count of the old selection must not drive the button any more, whether or not a new
        // one follows.
        countSubscription_.cancel();
        dentsSelection_.reset();
        hadSelection_ = false;
        if (!fresh) {
            // Without a new selection the button and arrow fade out, and the arrow is taken from
            // the window once it is invisible.
            views::View::animate(
                0.3,
                [weak] {
                    if (auto me = weak.lock()) {
                        me->selectAllButton_->setAlpha(0);
                        if (auto arrow = me->selectAllArrow_.lock()) arrow->setAlpha(0);
                    }
                },
                [weak](bool) {
                    auto me = weak.lock();
                    if (!me) return;
                    if (auto arrow = me->selectAllArrow_.lock()) arrow->removeFromSuperview();
                });
            return;
        }
    }
    dentsSelection_ = fresh;
    hadSelection_ = true;
    // A change in the number of selected items can change whether all are selected, and with it
    // the button's title.
    countSubscription_ = fresh->observe("count", [weak] {
        if (auto me = weak.lock()) me->refreshSelectAllButton();
    });
    // Fading in is for a selection that appears where there was none. When one replaces another,
    // the button and arrow stay as they are and just the state below is refreshed.
    if (!hadOld) {
        auto arrow = selectAllArrow_.lock();
        if (!arrow || !arrow->superview()) {
            arrow = std::make_shared<views::ImageView>(gfx::Image::imageNamed("multitagging_pil"));
            arrow->setAlpha(0);
            arrow->setUserInteractionEnabled(false);
            // The window's hold is what keeps the arrow alive after this block, because
            // selectAllArrow_ is a weak reference.
            if (auto* host = window()) host->addSubview(arrow);
            selectAllArrow_ = arrow;
            placeSelectAllArrow();
        }
        // The button and arrow stay transparent when there is no filter or it is not feasible for
        // tagging.
        const bool feasible = dentFilter_ && dentFilter_->isFeasibleForTagging();
        views::View::animate(0.3, [weak, feasible] {
            auto me = weak.lock();
            if (!me) return;
            me->selectAllButton_->setAlpha(feasible ? 1 : 0);
            if (auto arrow = me->selectAllArrow_.lock()) arrow->setAlpha(feasible ? 1 : 0);
        });
    }
    refreshSelectAllButton();
}

void DentFiltersView::placeSelectAllArrow() {
    auto arrow = selectAllArrow_.lock();
    auto* host = window();
    // Both points are converted to window coordinates, since the arrow lies in the window. For a
    // button centred at 246 and a bar whose top is at 100, an arrow of 24 by 24 goes to x = 234
    // and y = 76.
    if (!arrow || !host) return;
    // Its horizontal centre on the select-all button's, its bottom on the bar's top.
    gfx::Point buttonCenter =
        selectAllButton_->superview()
            ? selectAllButton_->convertPointTo({selectAllButton_->bounds().midX(), 0}, nullptr)
            : gfx::Point{};
    gfx::Point top = convertPointTo({0, 0}, nullptr);
    auto size = arrow->image() ? arrow->image()->size() : gfx::Size{24, 24};
    arrow->setFrame({buttonCenter.x - size.width / 2, top.y - size.height, size.width, size.height});
}

void DentFiltersView::refreshSelectAllButton() {
    auto selection = dentsSelection_.lock();
    // A selection that is gone counts as not fully selected, so the button goes back to "All".
    selectAllButton_->setSelected(selection && selection->isAllSelected());
}

void DentFiltersView::toggleSelectAll() {
    auto selection = dentsSelection_.lock();
    if (!selection) return;
    // With everything selected the button reads "None" and null is passed. Otherwise the filter
    // comes from the provider, not from the bar's own dentFilter_.
    if (selection->isAllSelected())
        selection->selectAllForFilter(nullptr);
    else
        selection->selectAllForFilter(filterProvider_ ? filterProvider_->dentFilter() : nullptr);
}

}  // namespace murvel
