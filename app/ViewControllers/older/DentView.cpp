// The record card: its parts made, a record shown in them (its pictures asked for), the card's colour, and
// its small switches and actions: the date or the age, more or fewer tags, the tags edited, the place shown.
#include "ViewControllers/older/DentView.h"

#include "ViewControllers/older/CardTokensView.h"
#include "ViewControllers/older/DentListResponder.h"
#include "base/DateFormatter.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "model/PreferencesManager.h"
#include "services/CIDURLProtocol.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

constexpr int kSummaryLines = 6;

// Copies the record's tokens into a vector for the tokens view; a null record gives an empty one.
std::vector<std::shared_ptr<SearchToken>> cardTokens(const DentPtr& dent) {
    std::vector<std::shared_ptr<SearchToken>> tokens;
    if (!dent) return tokens;
    for (auto& token : dent->searchTokens()) tokens.push_back(token);
    return tokens;
}

// A string that HTMLColor can't turn into a colour gives a white card.
gfx::Color cardColorFromHex(const std::string& hex) {
    auto color = HTMLColor::colorWithHTMLColor(hex);
    return color ? *color : gfx::Color::white();
}

// The button comes back without a parent, since some go on the card itself and others into the
// tags area; the caller has to add it.
std::shared_ptr<views::Button> cardTextButton(const std::string& title, double size,
                                              const gfx::Color& color) {
    auto button = views::Button::create();
    button->setTitle(title, views::ControlState::Normal);
    button->setTitleColor(color, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::font(Theme::Semibold, size));
    return button;
}

// Built on first use and then shared by all cards, so the formatter isn't made again for each
// record shown.
const base::DateFormatter& cardDateFormatter() {
    static const base::DateFormatter formatter(base::DateStyle::Long, base::DateStyle::Short);
    return formatter;
}

}  // namespace

// Builds every part once; setDent later only fills, shows or hides them. The label and image
// helpers add each part to the card at once, so the order of creation is also the stacking order:
// the "being prepared" text lies over the picture, and the zoom button over the pictures and web
// views made before it.
DentView::DentView(const gfx::Rect& frame) : views::View(frame) {
    setClipsToBounds(true);
    layer()->setCornerRadius(10);
    auto label = [this](const char* font, double size, const gfx::Color& color) {
        auto l = std::make_shared<views::Label>(gfx::Rect{});
        l->setFont(gfx::Font(font, size));
        l->setTextColor(color);
        addSubview(l);
        return l;
    };
    auto image = [this](views::ContentMode mode) {
        auto v = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
        v->setContentMode(mode);
        addSubview(v);
        return v;
    };
    typeView_ = image(views::ContentMode::ScaleAspectFit);
    titleView_ = label(Theme::fontName(Theme::Bold), 16, Theme::color(ColorRole::olderTitleText));
    titleView_->setLineBreakMode(gfx::LineBreakMode::truncateTail);
    kindView_ = label(Theme::fontName(Theme::Semibold), 11, Theme::color(ColorRole::olderSecondaryText));
    personView_ = image(views::ContentMode::ScaleAspectFill);
    personView_->setClipsToBounds(true);
    // Half of the icon side makes the portrait a circle, provided the layout gives it a square
    // frame of kIconSide.
    personView_->layer()->setCornerRadius(kIconSide / 2);
    subtypesView_ = views::View::create();
    addSubview(subtypesView_);
    dateView_ = cardTextButton("", 12, Theme::color(ColorRole::olderSecondaryText));
    ageView_ = cardTextButton("", 12, Theme::color(ColorRole::olderSecondaryText));
    // cardTextButton sets a semibold font; these two replace it with the regular one.
    for (auto* button : {&dateView_, &ageView_}) {
        (*button)->titleLabel()->setFont(Theme::font(Theme::Regular, 12));
        (*button)->titleLabel()->setTextAlignment(gfx::TextAlignment::left);
        addSubview(*button);
    }
    providerTypeIconView_ = image(views::ContentMode::ScaleAspectFit);
    providerTypeNameView_ =
        label(Theme::fontName(Theme::Semibold), 10, Theme::color(ColorRole::olderSecondaryText));
    providerTypeNameView_->setTextAlignment(gfx::TextAlignment::right);
    textView_ = label(Theme::fontName(Theme::Regular), 14, Theme::color(ColorRole::olderBodyText));
    textView_->setNumberOfLines(kSummaryLines);
    imageView_ = image(views::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->layer()->setCornerRadius(6);
    // The picture must take touches for the tap recognizer added at the end of the constructor to
    // work.
    imageView_->setUserInteractionEnabled(true);
    imageBeingPreparedView_ = label(Theme::fontName(Theme::Semibold), 14, gfx::Color::white());
    imageBeingPreparedView_->setTextAlignment(gfx::TextAlignment::center);
    rawImageView_ = image(views::ContentMode::ScaleAspectFit);
    rawImageView_->setUserInteractionEnabled(true);
    htmlHeaderView_ = views::WebView::create();
    htmlHeaderView_->scrollView()->setScrollEnabled(false);
    addSubview(htmlHeaderView_);
    htmlView_ = views::WebView::create();
    htmlView_->scrollView()->setScrollEnabled(false);
    // The mail's inline pictures ("cid:" links) come from the record's own parts.
    htmlView_->setSubresourceLoader(&CIDURLProtocol::loadForWebView);
    addSubview(htmlView_);
    plainTextView_ = label(Theme::fontName(Theme::Regular), 14, Theme::color(ColorRole::olderTitleText));
    plainTextView_->setNumberOfLines(0);
    plainTextView_->setClipsToBounds(true);
    zoomButton_ = views::Button::create();
    zoomButton_->setImage(gfx::Image::imageNamed("ZoomIcon"), views::ControlState::Normal);
    // Without the named image the button would be an empty dark disc, so an arrow character stands
    // in for it.
    if (!zoomButton_->currentImage()) {
        zoomButton_->setTitle("\u2922", views::ControlState::Normal);
        zoomButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    }
    zoomButton_->setBackgroundColor(gfx::Color::black().withAlpha(0.35));
    zoomButton_->layer()->setCornerRadius(16);
    addSubview(zoomButton_);
    showMoreButton_ = cardTextButton("Show more", 14, Theme::color(ColorRole::olderLink));
    showLessButton_ = cardTextButton("Show less", 14, Theme::color(ColorRole::olderLink));
    locationButton_ = cardTextButton("Show on map", 13, Theme::color(ColorRole::olderLink));
    moreTagsButton_ = cardTextButton("More tags", 12, Theme::color(ColorRole::olderSecondaryText));
    lessTagsButton_ = cardTextButton("Fewer tags", 12, Theme::color(ColorRole::olderSecondaryText));
    for (auto* button : {&showMoreButton_, &showLessButton_, &locationButton_}) addSubview(*button);
    tagsArea_ = views::View::create();
    // No shared_ptr owns the card while its constructor runs, so shared_from_this can't be called
    // yet. The callbacks therefore keep a plain pointer and ask for the shared one when they run,
    // which also keeps the card alive for the length of the action.
    View* card = this;
    tokensView_ = makeCardTokensView([card] {
        if (auto self = std::dynamic_pointer_cast<DentView>(card->shared_from_this()))
            self->editSearchTokens();
    });
    tagsArea_->addSubview(tokensView_);
    tagsArea_->addSubview(moreTagsButton_);
    tagsArea_->addSubview(lessTagsButton_);
    // A card without tags shows it as a line of its own; the tags themselves edit them otherwise.
    editTagsButton_ = cardTextButton("Add a tag", 12, Theme::color(ColorRole::olderSecondaryText));
    tagsArea_->addSubview(editTagsButton_);
    addSubview(tagsArea_);

    // Ties a button to a method of the card. The method is kept as a member pointer and is called
    // on the owner obtained at the time of the tap.
    auto on = [this](const std::shared_ptr<views::Button>& button, void (DentView::*action)()) {
        View* raw = this;
        button->addTarget(
            [raw, action](views::Control&) {
                if (auto self = std::dynamic_pointer_cast<DentView>(raw->shared_from_this()))
                    ((*self).*action)();
            },
            views::ControlEvent::TouchUpInside);
    };
    // The date and the age take turns in one place: a tap on either one reveals the other.
    on(dateView_, &DentView::revealAgeView);
    on(ageView_, &DentView::revealDateView);
    on(zoomButton_, &DentView::showFullscreenImage);
    on(showMoreButton_, &DentView::showMoreText);
    on(showLessButton_, &DentView::showLessText);
    on(locationButton_, &DentView::showLocation);
    on(moreTagsButton_, &DentView::showMoreTags);
    on(lessTagsButton_, &DentView::showLessTags);
    on(editTagsButton_, &DentView::editSearchTokens);
    for (const auto& picture : {imageView_, rawImageView_}) {
        View* raw = this;
        picture->addGestureRecognizer(
            std::make_shared<views::TapGestureRecognizer>([raw](views::GestureRecognizer& g) {
                // Recognizers can report other states too; acting only on the ended one expands
                // the picture once per tap.
                if (g.state() != views::GestureState::Ended) return;
                if (auto self = std::dynamic_pointer_cast<DentView>(raw->shared_from_this()))
                    self->expandImage();
            }));
    }
    // Comes last because clearView touches nearly all the parts made above and would meet null
    // pointers if it ran earlier.
    clearView();
}

DentView::~DentView() = default;

// Cards have to be owned by a shared_ptr, as here: the button callbacks call shared_from_this, and
// setDent takes a weak reference to the card.
std::shared_ptr<DentView> DentView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<DentView>(frame);
    return view;
}

// The match is exact, including case. setDent uses it to decide whether a record starts with "Show
// more".
bool DentView::isTextLikeCategory(const std::string& category) {
    static const std::vector<std::string> table{"mail", "event", "contact", "sms"};
    return std::find(table.begin(), table.end(), category) != table.end();
}

// Brings the card back to a neutral state between records: contents emptied, switches off,
// measured heights at zero and no picture ratio. It leaves dent_ and the token observation alone,
// as setDent handles those itself. setDent relies on it for values it sets only in some cases,
// such as ratio_.
void DentView::clearView() {
    for (const auto& image : {typeView_, imageView_, rawImageView_, personView_, providerTypeIconView_})
        image->setImage(nullptr);
    titleView_->setText("");
    kindView_->setText("");
    textView_->setText("");
    imageBeingPreparedView_->setText("");
    providerTypeNameView_->setText("");
    htmlHeaderView_->loadHTMLString("");
    plainTextView_->setText("");
    textView_->setAlpha(1);
    imageView_->setAlpha(1);
    htmlHeaderView_->setAlpha(1);
    imageBeingPreparedView_->setHidden(true);
    zoomButton_->setHidden(true);
    htmlView_->loadHTMLString("");
    htmlView_->setAlpha(1);
    location_ = Off;
    imagePriority_ = 500;
    showMore_ = showLess_ = showMoreTags_ = showLessTags_ = tags_ = Off;
    rawImageHeight_ = htmlHeight_ = plainTextHeight_ = 0;
    summaryHidden_ = false;
    ratio_.reset();
    htmlData_.clear();
    htmlContentType_.clear();
    // The retrieval belongs to the previous record; its observation is cancelled before the
    // request is let go, so it can't report into the next record's card.
    htmlRetriever_.observation.cancel();
    htmlRetriever_.request.reset();
    setNeedsLayout();
}

// Shows a record in a card that may have shown another one before. The old token observation is
// cancelled first, then the parts are cleared, then filled from the new record; what has to be
// fetched arrives later through callbacks. A null record stops after the clearing and leaves the
// card without an observation.
void DentView::setDent(DentPtr dent) {
    tokensObservation_.cancel();
    dent_ = std::move(dent);
    clearView();
    setNeedsDisplay();
    if (!dent_) return;
    auto weak = base::weakSelf(this);
    // The callbacks keep the record they were started for. The card may be given another record
    // before they run, so they compare this one with dent_ and drop results that came too late.
    DentPtr shown = dent_;
    tokensObservation_ = dent_->observe("searchTokens", [weak, shown] {
        // The views are changed on the main queue only. The check for the record sits inside the
        // queued block, because the card can change records between the notification and the
        // block's turn.
        base::DispatchQueue::main()->async([weak, shown] {
            auto self = weak.lock();
            if (!self || self->dent_ != shown) return;
            self->tokensView_->setTokens(cardTokens(shown));
            self->resize();
        });
    });
    typeView_->setImage(dent_->dentIcon());
    kindView_->setText(dent_->kindString());
    textView_->setText(summaryText(*dent_));
    textView_->setAlpha(1);
    imageView_->setAlpha(1);
    bool photo = dent_->category() == "image";
    // A photo shows a placeholder, the zoom button and a message until its thumbnail arrives;
    // other records start with no picture at all.
    if (photo) {
        imageView_->setImage(gfx::Image::imageNamed("image_placeholder_loading"));
        zoomButton_->setHidden(false);
        imageBeingPreparedView_->setText("Your image is being prepared!");
        imageBeingPreparedView_->setHidden(false);
    } else {
        imageView_->setImage(nullptr);
        zoomButton_->setHidden(true);
        imageBeingPreparedView_->setHidden(true);
    }
    auto ratio = dent_->aspectRatio();
    // Only a positive number counts as a ratio. With 1.5 and the "thumbnail" preference off,
    // ratio_ becomes 1.5; with the preference on it becomes kThumbnailRatio whatever the record
    // says. Zero or a value that isn't a number leaves ratio_ empty, as clearView set it, and
    // drops the priority to 1.
    if (ratio.isNumber() && ratio.doubleValue() > 0) {
        bool fixed = PreferencesManager::manager().booleanForKey("thumbnail");
        ratio_ = fixed ? kThumbnailRatio : ratio.doubleValue();
        imagePriority_ = 999;
    } else {
        imagePriority_ = 1;
    }
    titleView_->setText(dent_->title().value_or(""));
    // Two callbacks: the first brings the thumbnail, the second runs when there is none to show.
    // Both go through the main queue, check the record again and end in resize, since the picture
    // area may change the height of the card.
    dent_->requestThumbnailImageWithCompletion(
        [weak, shown](std::shared_ptr<gfx::Image> image, DentPtr) {
            base::DispatchQueue::main()->async([weak, shown, image] {
                auto self = weak.lock();
                // A null image is ignored, so the placeholder and its message stay as they are.
                if (!self || self->dent_ != shown || !image) return;
                self->imageView_->setImage(image);
                self->imageBeingPreparedView_->setHidden(true);
                self->resize();
            });
        },
        [weak, shown](DentPtr) {
            base::DispatchQueue::main()->async([weak, shown] {
                auto self = weak.lock();
                if (!self || self->dent_ != shown) return;
                // The priority falls back to the value used for records without a ratio, even if a
                // ratio had raised it to 999.
                self->imagePriority_ = 1;
                if (shown->category() == "image") {
                    self->imageBeingPreparedView_->setText("Your image will soon be ready.");
                    self->imageBeingPreparedView_->setHidden(false);
                } else {
                    self->imageBeingPreparedView_->setHidden(true);
                }
                self->resize();
            });
        });
    rawImageHeight_ = htmlHeight_ = plainTextHeight_ = 0;
    personView_->setImage(dent_->personImage());
    // A record without a timestamp gets no date title instead of a formatted zero date.
    auto time = dent_->timestamp();
    dateView_->setTitle(
        time ? std::optional<std::string>(cardDateFormatter().string(base::Date(*time))) : std::nullopt,
        views::ControlState::Normal);
    ageView_->setTitle(dent_->dateDescription(), views::ControlState::Normal);
    // Each record starts with its age showing, even if the date had been revealed for the previous
    // one.
    revealAgeView();
    location_ = dent_->hasLocation() ? On : Off;
    tokensView_->setTokens(cardTokens(dent_));
    tags_ = Off;
    rawImageView_->setImage(nullptr);
    // The three expanded forms are told apart by alpha alone: isExpandedAsImage, isExpandedAsHtml
    // and isExpandedAsText test for a value above zero. Setting all three to 0 makes the new
    // record start collapsed, so the alpha of these views must not be used for anything else.
    rawImageView_->setAlpha(0);
    htmlView_->loadHTMLString("");
    htmlView_->setAlpha(0);
    htmlHeaderView_->loadHTMLString("");
    htmlHeaderView_->setAlpha(0);
    plainTextView_->setText("");
    plainTextView_->setAlpha(0);
    showMore_ = isTextLikeCategory(dent_->category()) ? On : Off;
    showLess_ = Off;
    showLessTags_ = Off;
    dent_->requestProviderTypeIconWithCompletion([weak](std::shared_ptr<gfx::Image> icon, DentPtr) {
        base::DispatchQueue::main()->async([weak, icon] {
            if (auto self = weak.lock()) self->providerTypeIconView_->setImage(icon);
        });
    });
    providerTypeNameView_->setText(base::toUpper(dent_->providerTypeName().value_or("")));
    // clearView doesn't touch these icons, so the previous record's are removed here before the
    // new ones go in.
    for (const auto& old : subtypesView_->subviews()) old->removeFromSuperview();
    auto icons = dent_->subCategoriesIcons();
    // One frame per icon is needed, as the loop indexes both lists with the same i.
    auto frames = subtypeFrames(icons.size(), kMetaHeight);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        auto icon = std::make_shared<views::ImageView>(icons[i]);
        icon->setContentMode(views::ContentMode::ScaleAspectFit);
        icon->setFrame(frames[i]);
        // Each icon goes beneath the ones already there: the first lies on top.
        subtypesView_->insertSubview(icon, 0);
    }
    subtypesWidth_ = subtypesWidth(icons.size());
    setNeedsLayout();
}

// State 0 gives the normal card colour and 1 the alternate one; with any other value the card
// keeps the colour it has.
void DentView::setAlternateState(long state) {
    if (state == 0) {
        backgroundColor_ = Theme::hex(ColorRole::cardBackground);
    } else if (state == 1) {
        backgroundColor_ = Theme::hex(ColorRole::cardBackgroundAlternate);
    } else {
        return;
    }
    setBackgroundColor(cardColorFromHex(backgroundColor_));
}

// Takes 200 off the height of the list's view. A card with no list in its responder chain, for
// instance one not yet in a window, counts with 844 and gets 644.
double DentView::pageHeight() const {
    auto* list = findDentListResponder(this);
    return (list ? list->listViewHeight() : 844) - 200;
}

// The point must be in the card's own coordinates, like the two frames, which date from the last
// layout. Only y counts: with the icon ending at 48 and the tags starting at 200, a tap at 48 is
// accepted and one at 200 is not.
bool DentView::shouldDoActionAtPoint(gfx::Point point) const {
    return point.y >= typeView_->frame().maxY() && point.y < tagsArea_->frame().minY();
}

bool DentView::isExpandedAsHtml() const {
    return htmlView_->alpha() > 0;
}

bool DentView::isExpandedAsText() const {
    return plainTextView_->alpha() > 0;
}

bool DentView::isExpandedAsImage() const {
    return rawImageView_->alpha() > 0;
}

// Called after a change that may alter the height. Layout is requested in any case, because parts
// can move within a card of unchanged height. The list is then asked to resize the row unless the
// height computed for the current width equals the present one; a card that has no width yet can't
// be compared and always asks. With no list in the chain, only the layout request remains.
void DentView::resize() {
    setNeedsLayout();
    // The row is measured again only when the card's height changes.
    if (bounds().width() > 0 && layoutAt(bounds().width(), false) == bounds().height()) return;
    if (auto* list = findDentListResponder(this)) list->resizeDent(dent_);
}

// The two switches for the tag buttons change places with tags_, so only one of them is on after a
// tap. They are set before resize, which measures the card with the new state.
void DentView::showMoreTags() {
    tags_ = On;
    showMoreTags_ = Off;
    showLessTags_ = On;
    resize();
}

void DentView::showLessTags() {
    tags_ = Off;
    showMoreTags_ = On;
    showLessTags_ = Off;
    resize();
}

// Alpha and hidden change together for both buttons, so exactly one of them is visible and can be
// tapped. No resize is asked for, as the buttons only trade places.
void DentView::revealDateView() {
    dateView_->setAlpha(1);
    ageView_->setAlpha(0);
    dateView_->setHidden(false);
    ageView_->setHidden(true);
}

void DentView::revealAgeView() {
    dateView_->setAlpha(0);
    ageView_->setAlpha(1);
    dateView_->setHidden(true);
    ageView_->setHidden(false);
}

// Reached from both the tokens view and the "Add a tag" button. The card changes nothing itself:
// the list does the editing, and changed tokens come back through the observation set up in
// setDent. Without a list in the chain the tap does nothing.
void DentView::editSearchTokens() {
    if (auto* list = findDentListResponder(this)) list->editSearchTokensWithDent(dent_);
}

void DentView::showLocation() {
    if (auto* list = findDentListResponder(this)) list->showLocationWithDent(dent_);
}

}  // namespace murvel
