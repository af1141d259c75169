/*
 * Turns one filter part into what a line shows. setFilter picks the colour and then one way to
 * describe the part: its own name, a description, token buttons, a place name or provider names.
 * The last two show a provisional text first and replace it on the main thread once the answer is
 * in. hasText_ and the tokens view are kept in step, so that a line can change from one kind of
 * part to another. The delegate is asked for the colour scheme at creation and for folding at each
 * layout.
 */
#include "ui/DentFilterView.h"

#include <algorithm>

#include "Providers/ProvidersManager.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/DeetSearchToken.h"
#include "model/TextSearchToken.h"
#include "ui/Theme.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Holds a function rather than a manager, so the singleton is not fetched before names are needed
// and a test can put another in its place.
std::function<ProvidersManager&()>& providersRegistry() {
    static std::function<ProvidersManager&()> registry = []() -> ProvidersManager& {
        return ProvidersManager::getSingletonInstance();
    };
    return registry;
}

gfx::Color darkLineColor() {
    return Theme::color(ColorRole::brand);
}

}  // namespace

void DentFilterView::setProvidersManagerForTesting(std::function<ProvidersManager&()> registry) {
    // An empty function brings the singleton back.
    providersRegistry() = registry ? std::move(registry) : []() -> ProvidersManager& {
        return ProvidersManager::getSingletonInstance();
    };
}

DentFilterView::DentFilterView(const gfx::Rect& frame, std::weak_ptr<DentFilterAppearanceDelegate> delegate)
    : views::View(frame), delegate_(std::move(delegate)) {}

std::shared_ptr<DentFilterView> DentFilterView::create(const gfx::Rect& frame,
                                                       std::weak_ptr<DentFilterAppearanceDelegate> delegate) {
    auto line = std::make_shared<DentFilterView>(frame, std::move(delegate));
    auto owner = line->delegate_.lock();
    // The scheme is read once, here; a later change in the delegate does not restyle the line.
    // Without a delegate the line is light.
    line->colorScheme_ = owner ? owner->colorScheme() : 0;
    line->setClipsToBounds(true);

    line->backgroundView_ = views::View::create();
    line->colorBar_ = views::View::create();
    line->filterDescriptionLabel_ = std::make_shared<views::Label>();
    line->filterDescriptionLabel_->setFont(Theme::font(Theme::Light, 15));
    line->filterDescriptionLabel_->setTextAlignment(gfx::TextAlignment::left);
    line->deleteButton_ = views::Button::create(views::ButtonType::Custom);
    line->deleteButton_->setImage(gfx::Image::imageNamed("CloseSearchIcon"), views::ControlState::Normal);
    std::weak_ptr<DentFilterView> weak = line;
    line->deleteButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->deleteButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    line->deleteButton_->setHidden(false);
    line->delimiterBar_ = views::View::create();
    // Added from back to front, so the colour bar lies over the background view.
    for (const auto& part : {line->backgroundView_, line->colorBar_,
                             std::static_pointer_cast<views::View>(line->filterDescriptionLabel_),
                             std::static_pointer_cast<views::View>(line->deleteButton_), line->delimiterBar_})
        line->addSubview(part);

    if (line->colorScheme_ == 1) {
        line->backgroundView_->setBackgroundColor(darkLineColor());
        line->delimiterBar_->setBackgroundColor(Theme::color(ColorRole::filterDelimiterDark, 0.5));
    } else if (line->colorScheme_ == 0) {
        line->backgroundView_->setBackgroundColor(gfx::Color::white());
        line->delimiterBar_->setBackgroundColor(Theme::color(ColorRole::filterDelimiterLight, 0.5));
    }
    return line;
}

DentFilterView::~DentFilterView() = default;

std::optional<std::string> DentFilterView::filterDescription() const {
    if (!hasText_) return std::nullopt;
    return filterDescriptionLabel_->text();
}

// A missing text and an empty one look the same in the label; hasText_ keeps them apart for
// filterDescription.
void DentFilterView::showText(std::optional<std::string> text) {
    hasText_ = text.has_value();
    filterDescriptionLabel_->setText(text.value_or(""));
}

void DentFilterView::addTokensView() {
    if (searchTokensView_) return;
    searchTokensView_ = TokensView::create();
    searchTokensView_->setUserInteractionEnabled(false);
    // The template is handed over when the tokens view is made, so it has to be set on the line
    // before setFilter.
    searchTokensView_->templateButton = searchTokenButtonTemplate_;
    searchTokensView_->templateButtonPredefined = searchTokenButtonTemplate_;
    addSubview(searchTokensView_);
}

void DentFilterView::removeTokensView() {
    if (!searchTokensView_) return;
    searchTokensView_->removeFromSuperview();
    searchTokensView_.reset();
}

// Shows `filter`, which may be null: the colour bar then takes the brand colour and the text is
// empty. The filter is kept as given in filter_, while colour and text come from its positive
// form. A display name wins over the operation, so a token part that has a name shows as plain
// text. The delegate is told last, when the new text can already be read.
void DentFilterView::setFilter(DentFilterPtr filter) {
    filter_ = std::move(filter);
    DentFilterPtr positive = filter_ ? filter_->positiveFilter() : nullptr;
    const gfx::Color color = positive ? positive->filterColor() : darkLineColor();
    colorBar_->setBackgroundColor(color);
    filterDescriptionLabel_->setTextColor(colorScheme_ == 1 ? gfx::Color::white() : color);

    // A non-empty operation implies that `positive` is set, which is why the branches that match
    // one use it unchecked.
    const std::string operation = positive ? positive->operation().value_or("") : "";
    bool tokens = false;
    if (auto name = positive ? positive->displayName() : std::nullopt) {
        showText(*name);
    } else if (operation == "inCategories") {
        showText(positive->categoriesDescription());
    } else if (operation == "inSearchTokens" || operation == "inTextTokens") {
        tokens = true;
        // From here filterDescription gives nothing, and the bar's summary falls back to the
        // filter's title.
        showText(std::nullopt);
        addTokensView();
        if (colorScheme_ == 0 || colorScheme_ == 1) searchTokensView_->setColorScheme(colorScheme_);
        std::vector<SearchTokenPtr> list;
        if (operation == "inSearchTokens") {
            base::Array objects;
            for (auto& object : positive->deetSearchTokens().value_or(std::vector<base::Dictionary>{}))
                objects.push_back(object);
            for (auto& token : DeetSearchToken::searchTokensForItems(objects)) list.push_back(token);
        } else {
            for (auto& token : TextSearchToken::searchTokensForItems(
                     positive->textSearchTokens().value_or(std::vector<std::string>{})))
                list.push_back(token);
        }
        searchTokensView_->setTokens(std::move(list));
    } else if (operation == "inArea") {
        showAreaName(positive);
    } else if (operation == "inPeriod") {
        showText(positive->periodDescription());
    } else if (operation == "inDentIds") {
        showText(positive->filterDescription().value_or(""));
    } else if (operation == "inProviderTypes") {
        showProviderNames(positive);
    } else {
        showText("");
    }
    // Drops the buttons left from an earlier token part, which would otherwise lie over the text.
    if (!tokens) removeTokensView();
    setNeedsLayout();
    if (auto owner = delegate_.lock()) owner->dentFilterViewUpdated(*this);
}

void DentFilterView::showAreaName(const DentFilterPtr& positive) {
    showText(positive->regionDescription());
    auto area = positive->regionFilter();
    if (!area) return;
    const Coordinate bottomLeft = area->regionBottomLeftPoint(), topRight = area->regionTopRightPoint();
    // A finished lookup for the same two corners is used again instead of asking anew. If it found
    // no name, the region description set above stays.
    if (geoName_ && geoName_->hasCompleted() && geoName_->pt1() == bottomLeft &&
        geoName_->pt2() == topRight) {
        if (auto name = geoName_->result()) showText(*name);
        return;
    }
    geoName_ = ReverseGeolocationLookup::withRegion(bottomLeft, topRight);
    auto weak = base::weakSelf(this);
    // Held weakly, so that the lookup's own handler does not keep the lookup alive.
    std::weak_ptr<ReverseGeolocationLookup> lookup = geoName_;
    // The answer may come on the request's queue: it is shown from the main queue, and only while this line
    // still waits for this very lookup.
    geoName_->lookupWithCompletionHandler([weak, lookup](std::optional<std::string> name) {
        if (!name) return;
        base::DispatchQueue::main()->async([weak, lookup, name = std::move(*name)] {
            auto me = weak.lock();
            if (!me || !me->geoName_ || me->geoName_ != lookup.lock()) return;
            me->showText(name);
            if (auto owner = me->delegate_.lock()) owner->dentFilterViewUpdated(*me);
        });
    });
}

// Joins the display names of the part's provider types with ", ". An entry that is no string, is
// not known to the registry or has no name counts as "?", so two types of which the second is
// unknown read "Name, ?".
void DentFilterView::showProviderNames(const DentFilterPtr& positive) {
    showText("...");
    auto weak = base::weakSelf(this);
    // The identity of filter_ tells whether the line has moved on to another part. It is filter_
    // and not `positive` that is remembered, because for a negated part the two differ.
    std::weak_ptr<DentFilter> shown = filter_;
    auto uuids = positive->providerTypes().value_or(base::Array{});
    providersRegistry()().notifyWhenProvidersLoaded([weak, shown, uuids] {
        auto show = [weak, shown, uuids] {
            auto me = weak.lock();
            if (!me || me->filter_ != shown.lock()) return;  // the line shows another part by now
            std::string names;
            for (const auto& uuid : uuids) {
                std::string name = "?";
                if (const auto* text = uuid.getString()) {
                    if (auto type = providersRegistry()().providerForProviderUuid(
                            std::string(std::string_view(*text)));
                        type && type->displayName())
                        name = *type->displayName();
                }
                if (!names.empty()) names += ", ";
                names += name;
            }
            me->showText(names);
        };
        // Views are changed on the main thread, so the text is set at once when already there and
        // queued otherwise.
        if (base::DispatchQueue::isMainThread())
            show();
        else
            base::DispatchQueue::main()->async(std::move(show));
    });
}

void DentFilterView::deleteButtonPressed() {
    if (auto owner = delegate_.lock()) owner->dentFilterViewWantToClose(*this);
}

void DentFilterView::layoutSubviews() {
    views::View::layoutSubviews();
    const double width = bounds().width(), height = bounds().height();
    const double e = std::max(0.0, height - 4);
    // The stripe keeps the full line height even when the line is folded; the line clips what
    // hangs over.
    backgroundView_->setFrame({0, 0, 8, LineHeight});
    colorBar_->setFrame({0, 1, 8, LineHeight - 2});
    deleteButton_->setFrame({width - e - 10, 2, e, e});
    filterDescriptionLabel_->setFrame({15, 2, std::max(0.0, width - 30 - e), e});
    // The token buttons are 30 points high and start 10 points down in their view: the view sits 7 points
    // up so that they lie in the middle of the 36-point line rather than cut by its bottom edge.
    if (searchTokensView_) searchTokensView_->setFrame({10, -7, std::max(0.0, width - 20), 26});
    delimiterBar_->setFrame({0, height - 1, width, 1});

    auto owner = delegate_.lock();
    // Without a delegate the line counts as unfolded and keeps its delimiter.
    const bool folded = owner && owner->isCompressed();
    delimiterBar_->setAlpha(folded ? 0 : 0.5);
    for (views::View* part : {static_cast<views::View*>(deleteButton_.get()),
                              static_cast<views::View*>(filterDescriptionLabel_.get()),
                              static_cast<views::View*>(searchTokensView_.get())}) {
        if (part) part->setAlpha(folded ? 0 : 1);
    }
    delimiterBar_->setHidden(owner && owner->hideDelimiterBar(*this));
}

}  // namespace murvel
