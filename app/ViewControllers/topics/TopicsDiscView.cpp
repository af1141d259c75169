// The topic's disc view: its colour, photo and title pictures drawn at the size the disc shows at, their
// animated updates, and the selection the disc's button makes.
#include "ViewControllers/topics/TopicsDiscItem.h"

#include <algorithm>
#include <cmath>

#include "ViewControllers/topics/TopicCovers.h"
#include "ViewControllers/topics/TopicDiscPictures.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Layer.h"
#include "views/LongPressGestureRecognizer.h"

namespace murvel {

namespace {

// The steps of a disc picture's scale, in parts of the screen's.
constexpr double kPictureSteps = 8;

}  // namespace

// ---- drawing ----

std::shared_ptr<gfx::Image> TopicsDiscItem::createColoredDisc(const gfx::Color& color, gfx::Size size) {
    // The short forms fill in one missing argument each: no punched notch here, the screen's own
    // scale in the next. None of them reads pictureScale_, so the badge, drawn through the
    // shortest form, stays at the screen's scale whatever size the disc shows at.
    return createColoredDisc(color, size, false);
}

std::shared_ptr<gfx::Image> TopicsDiscItem::createColoredDisc(const gfx::Color& color, gfx::Size size,
                                                              bool punchOut) {
    return createColoredDisc(color, size, punchOut, TopicDiscPictures::screenScale());
}

std::shared_ptr<gfx::Image> TopicsDiscItem::createColoredDisc(const gfx::Color& color, gfx::Size size,
                                                              bool punchOut, double scale) {
    return TopicDiscPictures::coloredDisc(color, size, punchOut, scale);
}

// Draws at pictureScale_, so that field must already fit the size the disc shows at;
// renderTopicBubbleView and drawPicturesAtShownScale both set it before they call this.
std::shared_ptr<gfx::Image> TopicsDiscItem::createPhotoDisc(const gfx::Color& color,
                                                            const std::shared_ptr<gfx::Image>& photo,
                                                            gfx::Size size, bool punchOut) const {
    return TopicDiscPictures::photoDisc(color, photo, size, punchOut, pictureScale_);
}

gfx::Rect TopicsDiscItem::titleRect(gfx::Size size, bool oneLine) {
    return TopicDiscPictures::titleRect(size, oneLine);
}

TopicsDiscItem::DrawnTitle TopicsDiscItem::titleAsDrawn(const std::string& text, gfx::Size size) {
    return TopicDiscPictures::titleAsDrawn(text, size);
}

// The count is accepted but plays no part in the picture. A provider whose image has not arrived
// goes in as a null icon, so icons keeps one entry per provider, in order.
std::shared_ptr<gfx::Image> TopicsDiscItem::createInfoDiscWithTitle(const std::string& text, std::int64_t,
                                                                    gfx::Size size) const {
    std::vector<std::shared_ptr<gfx::Image>> icons;
    for (const auto& provider : providerImages) icons.push_back(provider.image);
    return TopicDiscPictures::infoDisc(text, icons, size, pictureScale_);
}

// Takes the first image as it is and ignores the size. Null means there are no images, or that the
// first one holds no picture now, as after releaseCover; callers then leave the colour disc
// showing.
std::shared_ptr<gfx::Image> TopicsDiscItem::renderPhotoCollage(gfx::Size) const {
    if (images.empty()) return nullptr;
    return images.front().image;
}

std::shared_ptr<views::ImageView> TopicsDiscItem::makeInfoDisc() {
    auto view = TopicDiscPictures::discView(
        createInfoDiscWithTitle(title(), dentCount, {bubbleRadius, bubbleRadius}), bubbleRadius);
    view->setTag(InfoDiscTag);
    return view;
}

void TopicsDiscItem::attachButtonActions() {
    // The press action finds the item through a small holder that the item owns. A later call puts
    // a new holder here, and once the previous one is freed the button made before it does nothing
    // when pressed.
    buttonOwner_ = std::make_shared<std::weak_ptr<TopicsDiscItem>>(base::strongSelf(this));
    std::weak_ptr<std::weak_ptr<TopicsDiscItem>> owner = buttonOwner_;
    button->addTarget(
        [owner](views::Control&) {
            if (auto holder = owner.lock())
                if (auto item = holder->lock()) item->buttonPressed();
        },
        views::ControlEvent::TouchUpInside);
    // The item owns the button and the button owns its recogniser, so a strong capture here would
    // form a cycle that keeps all three alive.
    auto weak = base::weakSelf(this);
    button->addGestureRecognizer(
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
            if (auto item = weak.lock()) item->buttonLongPressed(static_cast<int>(g.state()));
        }));
}

// ---- the disc ----

void TopicsDiscItem::renderTopicBubbleView() {
    // Despite its name, bubbleRadius serves as the full side of the disc's square; the simulation
    // halves the view's width to get a radius.
    double s = bubbleRadius;
    gfx::Color color = defaultColor();
    bool notch = state < Explored;
    // Set before any picture is drawn, because the photo and title pictures below are made at this
    // scale.
    pictureScale_ = pictureScaleFor(shownScale_);
    auto disc = views::View::create({0, 0, s, s});
    // Its picture is drawn below, where no photo covers it.
    coloredDisc = TopicDiscPictures::discView(nullptr, s);
    coloredDisc->setTag(ColoredDiscTag);
    disc->addSubview(coloredDisc);
    auto picture = renderPhotoCollage({s, s});
    // A cover let go of while the topics were not shown: from the shared cache, else loaded again (it fades
    // in when it comes).
    bool reload = false;
    // Only a cover that was deliberately let go of is looked up again. An image that never had its
    // picture is left alone, and a load already under way is not started twice.
    if (!picture && coverReleased_ && !images.empty() && images.front().imageDigest) {
        picture = TopicCovers::cache().find(*images.front().imageDigest);
        if (picture)
            images.front().image = picture;
        else
            reload = !coverLoading_;
    }
    if (picture) {
        photoDisc = TopicDiscPictures::discView(createPhotoDisc(color, picture, {s, s}, notch), s);
        photoDisc->setTag(PhotoDiscTag);
        photoDisc->setAlpha(photoDiscAlpha);
        photoDiscDigest = images.front().imageDigest;
        disc->addSubview(photoDisc);
        // The disc picture now contains the photo, so the full cover need not stay in memory; the
        // digest kept just above is what finds it again.
        releaseCover();
    } else {
        photoDisc.reset();
        photoDiscDigest.reset();
    }
    infoDisc = makeInfoDisc();
    infoDisc->setAlpha(infoDiscAlpha);
    disc->addSubview(infoDisc);
    badgeImageView.reset();
    // The badge view exists exactly when the notch was punched. Later redraws test badgeImageView
    // rather than state, so a picture keeps matching the badge on screen even if state has moved
    // on.
    if (notch) {
        badgeImageView =
            TopicDiscPictures::discView(createColoredDisc(Theme::color(ColorRole::badge), {16, 16}), 14);
        badgeImageView->setFrame({13, 13, 14, 14});
        disc->addSubview(badgeImageView);
    }
    // Centres the 26-point marks across the disc: a side of 100 gives x = (100 - 26) / 2 = 37.
    // Both marks share the frame, since they take turns in one place.
    gfx::Rect checkFrame{(s - 26) / 2, 10, 26, 26};
    selectIcon = std::make_shared<views::ImageView>(gfx::Image::imageNamed("checkmark_topics_select"));
    selectIcon->setFrame(checkFrame);
    selectIcon->setTag(CheckmarkTag);
    selectIcon->setAlpha(0);
    unselectIcon = std::make_shared<views::ImageView>(gfx::Image::imageNamed("checkbox_topics_select"));
    unselectIcon->setFrame(checkFrame);
    unselectIcon->setTag(CheckboxTag);
    unselectIcon->setAlpha(0);
    disc->addSubview(selectIcon);
    disc->addSubview(unselectIcon);
    button = views::Button::create();
    button->setFrame({0, 0, s, s});
    button->setTag(ButtonTag);
    attachButtonActions();
    // Added last, so it lies over every picture and receives the touches of the whole square.
    disc->addSubview(button);
    // The previous disc view, if there was one, is not taken out of its superview here. Callers
    // keep a pointer to it before rendering and remove it themselves.
    topicBubbleView = disc;
    renderViewRequested = false;
    // Must follow the badge step: the colour picture takes its notch from badgeImageView. A photo
    // that is missing or partly transparent needs the colour beneath it.
    showColourWhereUncovered(photoDisc && photoDisc->image() && photoDiscAlpha >= 1);
    if (reload) loadCover();
}

// ---- pictures at the shown scale ----

void TopicsDiscItem::releaseCover() {
    // Drops the picture of every image but keeps the entries and their digests. The flag lets
    // renderTopicBubbleView tell a released cover from one that never came.
    for (auto& image : images) image.image.reset();
    coverReleased_ = true;
}

// Empties the pictures but leaves the views in place, so position, alpha and stacking survive.
// While discsReleased_ is set, fitPicturesToShownScale and showColourWhereUncovered draw nothing;
// redrawDiscs ends that state.
void TopicsDiscItem::releaseDrawnDiscs() {
    if (coloredDisc) coloredDisc->setImage(nullptr);
    if (photoDisc) photoDisc->setImage(nullptr);
    if (infoDisc) infoDisc->setImage(nullptr);
    discsReleased_ = true;
}

void TopicsDiscItem::redrawDiscs() {
    if (!discsReleased_) return;
    // Cleared before drawing, since showColourWhereUncovered refuses to draw the colour disc while
    // the flag is set.
    discsReleased_ = false;
    drawPicturesAtShownScale();
}

// Redraws the existing views' pictures in place. The photo needs its cover again, which is sought
// first in images, then in the shared cache by the digest of the photo on show, and last by
// loading it.
void TopicsDiscItem::drawPicturesAtShownScale() {
    pictureScale_ = pictureScaleFor(shownScale_);
    gfx::Size size{bubbleRadius, bubbleRadius};
    // The notch was punched where the disc has its badge.
    bool notch = badgeImageView != nullptr;
    if (photoDisc) {
        std::shared_ptr<gfx::Image> cover;
        if (!images.empty()) {
            cover = images.front().image;
            if (!cover && photoDiscDigest)
                cover = images.front().image = TopicCovers::cache().find(*photoDiscDigest);
        }
        if (cover) {
            photoDisc->setImage(createPhotoDisc(defaultColor(), cover, size, notch));
            releaseCover();
        } else if (!photoDisc->image()) {
            // With neither cover nor picture the empty view goes too, so the next
            // updatePhotoDiscAnimated fades a new photo in rather than fading out an empty one.
            photoDisc->removeFromSuperview();
            photoDisc.reset();
            photoDiscDigest.reset();
            if (!coverLoading_) loadCover();
        } else if (!coverLoading_) {
            loadCover();  // the picture it has shows until then
        }
    }
    // The colour disc's picture, where it has one, is drawn again at the new scale.
    if (coloredDisc) coloredDisc->setImage(nullptr);
    // Asks the view for its alpha instead of using photoDiscAlpha, so a photo in the middle of a
    // fade counts as not covering the colour.
    showColourWhereUncovered(photoDisc && photoDisc->image() && photoDisc->alpha() >= 1);
    if (infoDisc) infoDisc->setImage(createInfoDiscWithTitle(title(), dentCount, size));
}

// Rounds the shown scale up to an eighth, so small size changes share one picture scale. With a
// side of 100 on a screen of scale 2, shown at 0.55: 4.4 becomes 5 steps, 100 * 2 * 5 / 8 = 125
// pixels, scale 1.25. Anything shown above 1 is drawn as 1, and the least is one step.
double TopicsDiscItem::pictureScaleFor(double shown) const {
    double steps = std::max(1.0, std::ceil(std::min(shown, 1.0) * kPictureSteps - 1e-9));
    double side = std::max(1.0, std::floor(bubbleRadius));
    // The 1e-9 absorbs floating-point error, so a product that should be a whole number is not
    // pushed up to one pixel more.
    double pixels = std::ceil(side * TopicDiscPictures::screenScale() * steps / kPictureSteps - 1e-9);
    // The largest scale at which the side takes exactly that many pixels.
    double scale = pixels / side;
    while (std::ceil(side * scale) > pixels) scale = std::nextafter(scale, 0.0);
    return scale;
}

// Returns true only when pictures were drawn, which lets the caller limit the drawing done per
// frame. The scale is remembered in either case, for the next render or redraw.
bool TopicsDiscItem::fitPicturesToShownScale(double shown) {
    shownScale_ = shown;
    if (!topicBubbleView || discsReleased_) return false;
    // A picture is kept while it is sharp enough and not over twice as fine as needed. On a screen
    // of scale 2, one drawn at 1.25 serves shown scales from 0.3125 to 0.625, so a disc hovering
    // round a step does not redraw repeatedly.
    double needed = TopicDiscPictures::screenScale() * std::min(shown, 1.0);
    // A hair's margin: a picture drawn for this very scale has rounded it up to whole pixels.
    if (needed <= pictureScale_ * (1 + 1e-9) && needed >= pictureScale_ / 2) return false;
    drawPicturesAtShownScale();
    return true;
}

// For a cover that has come back while its photo is already on show. Needs at least one entry in
// images and an existing photoDisc, as both are used unchecked. It redraws only if the scale has
// changed since the picture was made, without a fade.
void TopicsDiscItem::coverBackForPhotoDisc() {
    auto& cover = images.front().image;
    auto shown = photoDisc->image();
    if (!shown) return;  // let go of while hidden: drawn from the cover before the topics show
    if (cover && std::abs(shown->scale() - pictureScale_) > 1e-9 * pictureScale_)
        photoDisc->setImage(
            createPhotoDisc(defaultColor(), cover, {bubbleRadius, bubbleRadius}, badgeImageView != nullptr));
    releaseCover();
}

// Keeps a colour picture only while it can be seen: a covering photo frees it, and otherwise it is
// drawn if absent. An existing picture is not redrawn, so a caller that wants a new scale clears
// it first, as drawPicturesAtShownScale does.
void TopicsDiscItem::showColourWhereUncovered(bool photoCoversIt) {
    if (!coloredDisc) return;
    if (photoCoversIt) {
        coloredDisc->setImage(nullptr);
    } else if (!coloredDisc->image() && !discsReleased_) {
        coloredDisc->setImage(createColoredDisc(defaultColor(), {bubbleRadius, bubbleRadius},
                                                badgeImageView != nullptr, pictureScale_));
    }
}

// ---- animated updates ----

void TopicsDiscItem::updateProvidersAnimated() {
    if (!topicBubbleView) return;
    auto fresh = makeInfoDisc();
    fresh->setAlpha(0);
    // The new disc goes directly above the old one, which stays opaque beneath it during the fade,
    // so the titles cross without a gap.
    topicBubbleView->insertSubviewAbove(fresh, infoDisc ? infoDisc.get() : coloredDisc.get());
    auto old = infoDisc;
    infoDisc = fresh;
    bool complete = std::all_of(providerImages.begin(), providerImages.end(),
                                [](const auto& p) { return p.image != nullptr; });
    if (!complete) return;
    double alpha = infoDiscAlpha;
    std::weak_ptr<views::ImageView> weakOld = old;
    views::View::animate(
        0.5, [fresh, alpha] { fresh->setAlpha(alpha); },
        [weakOld](bool) {
            if (auto old = weakOld.lock()) old->removeFromSuperview();
        });
}

void TopicsDiscItem::updateTitleAnimated() {
    // Turns the title over like a card in two halves of one second: the old disc rotates to
    // edge-on, then the new one rotates back from edge-on. The swap happens when neither has any
    // visible width.
    if (!topicBubbleView || !infoDisc) return;
    auto old = infoDisc;
    auto edgeOn = gfx::Transform3D::makeRotation(M_PI / 2, 0, 1, 0);
    // Lifts the turning disc in front of its sibling layers, so the half that swings backwards
    // does not cut through them.
    old->layer()->setZPosition(200);
    auto weak = base::weakSelf(this);
    std::weak_ptr<views::ImageView> weakOld = old;
    views::View::animate(
        1.0, [old, edgeOn] { old->layer()->setTransform(edgeOn); },
        [weak, weakOld, edgeOn](bool) {
            auto item = weak.lock();
            if (auto old = weakOld.lock()) old->removeFromSuperview();
            if (!item || !item->topicBubbleView) return;
            // Made only now, at the halfway point, so it shows the title as it stands at this
            // moment, including changes made during the first half.
            auto fresh = item->makeInfoDisc();
            fresh->setAlpha(item->infoDiscAlpha);
            fresh->layer()->setZPosition(200);
            fresh->layer()->setTransform(edgeOn);
            while (auto stale = item->topicBubbleView->viewWithTag(InfoDiscTag)) stale->removeFromSuperview();
            // Goes below the badge, or below the check mark where there is no badge, so the marks
            // and the button stay on top.
            if (auto below = item->badgeImageView ? item->badgeImageView : item->selectIcon)
                item->topicBubbleView->insertSubviewBelow(fresh, below.get());
            else
                item->topicBubbleView->addSubview(fresh);
            item->infoDisc = fresh;
            std::weak_ptr<views::ImageView> weakFresh = fresh;
            views::View::animate(
                1.0, [fresh] { fresh->layer()->setTransform(gfx::Transform3D::identity()); },
                [weakFresh](bool) {
                    if (auto fresh = weakFresh.lock()) fresh->layer()->setZPosition(0);
                });
        });
}

void TopicsDiscItem::updatePhotoDiscAnimated() {
    if (photoDisc)
        fadeOutOldPhotoDisc();
    else
        fadeInNewPhotoDisc();
}

void TopicsDiscItem::fadeOutOldPhotoDisc() {
    // The colour picture may have been freed under an opaque photo, so it is drawn before the
    // photo turns transparent.
    showColourWhereUncovered(false);
    auto old = photoDisc;
    auto weak = base::weakSelf(this);
    std::weak_ptr<views::ImageView> weakOld = old;
    views::View::animate(
        1.0, [old] { old->setAlpha(0); },
        [weak, weakOld](bool) {
            auto old = weakOld.lock();
            if (old) old->removeFromSuperview();
            if (auto item = weak.lock()) {
                // The disc may have been rendered again during the fade; only the photo that was
                // faded out is forgotten, not a newer one.
                if (item->photoDisc == old) item->photoDisc.reset();
                item->fadeInNewPhotoDisc();
            }
        });
}

void TopicsDiscItem::fadeInNewPhotoDisc() {
    double s = bubbleRadius;
    auto picture = renderPhotoCollage({s, s});
    // Without a picture, or without a disc to put it in, there is nothing to fade in and the
    // colour disc stays as it is.
    if (!picture || !topicBubbleView) {
        photoDisc.reset();
        return;
    }
    auto fresh = TopicDiscPictures::discView(
        createPhotoDisc(defaultColor(), picture, {s, s}, state < Explored && badgeImageView), s);
    fresh->setTag(PhotoDiscTag);
    fresh->setAlpha(0);
    photoDiscDigest = images.front().imageDigest;
    // Directly over the colour and so under the title, badge and button; at the very bottom if the
    // colour disc is not in this view.
    if (coloredDisc && coloredDisc->superview() == topicBubbleView)
        topicBubbleView->insertSubviewAbove(fresh, coloredDisc.get());
    else
        topicBubbleView->insertSubview(fresh, 0);
    photoDisc = fresh;
    releaseCover();
    // The photo starts transparent, so the colour must show through until the fade ends. The
    // completion frees it only if this photo is still the item's, is fully opaque and has a
    // picture.
    showColourWhereUncovered(false);
    double alpha = photoDiscAlpha;
    auto weak = base::weakSelf(this);
    std::weak_ptr<views::ImageView> weakFresh = fresh;
    views::View::animate(
        1.0, [fresh, alpha] { fresh->setAlpha(alpha); },
        [weak, weakFresh, alpha](bool) {
            auto item = weak.lock();
            auto shown = weakFresh.lock();
            if (item && shown && item->photoDisc == shown)
                item->showColourWhereUncovered(alpha >= 1 && shown->image());
        });
}

void TopicsDiscItem::setAppearance(double) {
    // Applies isHidden again as well, so a view rendered after hideItem was called also ends up
    // hidden. The argument has no effect: photo and title become opaque at any zoom.
    if (topicBubbleView) topicBubbleView->setHidden(isHidden);
    photoDiscAlpha = infoDiscAlpha = 1;
    if (photoDisc) photoDisc->setAlpha(1);
    if (infoDisc) infoDisc->setAlpha(1);
}

void TopicsDiscItem::hideItem(bool hidden) {
    isHidden = hidden;
    if (topicBubbleView) topicBubbleView->setHidden(hidden);
}

// ---- selection ----

void TopicsDiscItem::setSelectMode(bool on) {
    // Entering shows empty boxes and clears the selection. Leaving hides both marks but keeps the
    // value of selected until the mode is entered again.
    auto check = selectIcon, box = unselectIcon;
    views::View::animate(0.25, [check, box, on] {
        if (box) box->setAlpha(on ? 1 : 0);
        if (check) check->setAlpha(0);
    });
    selectMode = on;
    if (on) selected = false;
}

void TopicsDiscItem::buttonPressed() {
    // A strong reference for the whole call, since the delegate may let go of the item while
    // handling the press.
    auto me = base::strongSelf(this);
    auto target = delegate.lock();
    if (!selectMode) {
        if (target) target->shortPressedTopicsDiscItem(me);
        return;
    }
    // Flipped before the delegate is told, so selectStateChanged already reads the new value.
    selected = !selected;
    auto check = selectIcon, box = unselectIcon;
    bool on = selected;
    views::View::animate(0.25, [check, box, on] {
        if (check) check->setAlpha(on ? 1 : 0);
        if (box) box->setAlpha(on ? 0 : 1);
    });
    if (target) target->selectStateChanged(me);
}

void TopicsDiscItem::buttonLongPressed(int gestureState) {
    // A long press reports several states in one gesture; acting on Began alone gives one call per
    // press. In select mode long presses are ignored.
    if (gestureState != static_cast<int>(views::GestureState::Began) || selectMode) return;
    if (auto target = delegate.lock()) target->longPressedTopicsDiscItem(base::strongSelf(this));
}

}  // namespace murvel
