/*
 * Lets the person edit a title and pick a cover from a horizontal strip of pictures, then hands
 * the outcome to completionHandler; it also turns a filter into a proposed title. Loading the view
 * sizes the strip and starts collecting candidates, and candidatesCollected lays out the slots,
 * scrolls to the start picture and marks it. Pictures are fetched as their slots come near,
 * through loadImageForPage and showPicture. filteredImages_ is shared by all these steps, and a
 * picture's index in it fixes its place in the strip. Save, Cancel and the closing swipe all end
 * in finish.
 */
#include "ViewControllers/wheel/ImageAndTitleChooserViewController.h"

#include <algorithm>
#include <cmath>

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/DentBlockEnumerator.h"
#include "model/ReverseGeolocationLookup.h"
#include "services/SpotifyV1Endpoints.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/AppNotification.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {
namespace {

constexpr double kChooserWidth = 330;
constexpr double kStripHeight = 150;

// Names come in order of preference: the selected name of a completed cached lookup, then the
// filter's geoDescription, then its regionDescription. An empty name from the lookup leads
// straight to regionDescription, not back to geoDescription.
std::string placeName(const DentFilterPtr& node) {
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

// ---- The proposed title ----

void ImageAndTitleChooserViewController::filterComponentToPhrase(const DentFilterPtr& node,
                                                                 std::vector<Phrase>& result) {
    // Flattens the filter tree into phrases, each with a priority that later sets its place in the
    // title: 1 for a display name, 2 for a place, 3 for a period, 4 for search tokens, 5 for
    // picked records. A null node or an operation not listed here adds nothing.
    if (!node) return;
    // A display name stands for the whole subtree, so the parts below it add no phrases of their
    // own.
    if (auto name = node->displayName()) {
        result.push_back({*name, 1});
        return;
    }
    auto operation = node->operation().value_or("");
    if (operation == "and" || operation == "or") {
        // Both operations are treated alike: the title lists the parts and does not show whether
        // they were joined by "and" or "or".
        for (const auto& sub : node->andOrSubfilters()) filterComponentToPhrase(sub, result);
    } else if (operation == "inArea") {
        result.push_back({placeName(node), 2});
    } else if (operation == "inPeriod") {
        result.push_back({node->periodDescription(), 3});
    } else if (operation == "inSearchTokens") {
        std::string joined;
        for (const auto& token : node->deetSearchTokens().value_or(std::vector<base::Dictionary>{}))
            if (const auto* value = token.getString("displayValue")) joined += value->str();
        result.push_back({joined, 4});
    } else if (operation == "inDentIds") {
        // One record is named by its own description ("Photo: Harbour at dusk"); several are "selected
        // items".
        auto ids = node->dentIds();
        auto own = node->filterDescription();
        if (ids && ids->size() == 1)
            result.push_back({own && !own->empty() ? *own : "selected item", 5});
        else
            result.push_back({"selected items", 5});
    }
}

std::string ImageAndTitleChooserViewController::dentFilterToTitleDescription(const DentFilterPtr& filter) {
    std::vector<Phrase> phrases;
    filterComponentToPhrase(filter, phrases);
    // The sort must be stable so that phrases of equal priority keep the filter's order. A period
    // "June" followed by the places "Oslo" and "Bergen" gives "Oslo, Bergen, June".
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const Phrase& a, const Phrase& b) { return a.priority < b.priority; });
    std::string text;
    for (const auto& phrase : phrases) {
        if (text.empty())
            text = phrase.phrase;
        else
            text += ", " + phrase.phrase;
    }
    return text;
}

bool ImageAndTitleChooserViewController::imageAlreadyAdded(const std::string& digest,
                                                           const std::vector<Candidate>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const Candidate& c) { return c.digest == digest; });
}

// ---- Loading ----

void ImageAndTitleChooserViewController::viewDidLoad() {
    ModalPopupViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(gfx::Color::black().withAlpha(0.55));
    // The terms are the heights and gaps from top to bottom, 390 in all, and repeat the steps by
    // which y grows below. A changed row has to be changed in both places, or the contents no
    // longer fit the box.
    double height = 22 + 26 + 16 + 44 + 18 + kStripHeight + 10 + 18 + 18 + 48 + 20;
    boxView = wheel::box({(root->bounds().width() - kChooserWidth) / 2,
                          (root->bounds().height() - height) / 2, kChooserWidth, height},
                         10);
    // With all four margins flexible the box stays centred when the root view changes size.
    boxView->setAutoresizingMask(
        views::Autoresizing::FlexibleLeftMargin | views::Autoresizing::FlexibleRightMargin |
        views::Autoresizing::FlexibleTopMargin | views::Autoresizing::FlexibleBottomMargin);
    root->addSubview(boxView);
    double y = 22;
    commandTitleLabel = wheel::label({16, y, kChooserWidth - 32, 26}, commandTitle, 20, true);
    boxView->addSubview(commandTitleLabel);
    y += 26 + 16;

    nameField = wheel::nameField({20, y, kChooserWidth - 40, 44}, chosenTitle, "Name of the topic");
    // A title made from a place, a period and people is long: it shows whole in a smaller font.
    nameField->adjustsFontSizeToFitWidth = true;
    nameField->minimumFontSize = 11;
    auto me = base::strongSelf(this);
    // This pointer shares ownership with the controller's own shared_ptr but points to its
    // TextFieldDelegate base. A new shared_ptr made from this alone would count owners separately
    // and delete the controller a second time.
    nameField->delegate =
        std::shared_ptr<views::TextFieldDelegate>(me, static_cast<views::TextFieldDelegate*>(this));
    boxView->addSubview(nameField);
    y += 44 + 18;

    imageScrollView = std::make_shared<views::ScrollView>(gfx::Rect{0, y, kChooserWidth, kStripHeight});
    imageScrollView->delegate =
        std::shared_ptr<views::ScrollViewDelegate>(me, static_cast<views::ScrollViewDelegate*>(this));
    boxView->addSubview(imageScrollView);
    leftGradientView = views::View::create({0, y, 44, kStripHeight});
    rightGradientView = views::View::create({kChooserWidth - 44, y, 44, kStripHeight});
    // The fades lie over both ends of the strip; without this they would catch the taps and drags
    // meant for the pictures below them.
    for (auto* fade : {&leftGradientView, &rightGradientView}) {
        (*fade)->setUserInteractionEnabled(false);
        boxView->addSubview(*fade);
    }
    wheel::addFade(*leftGradientView, wheel::FadeEdge::left, 0, 0.9);
    wheel::addFade(*rightGradientView, wheel::FadeEdge::right, 0, 0.9);

    imageActivityIndicator = MurvelActivityIndicator::create({0, 0, 30, 30});
    imageScrollView->addSubview(imageActivityIndicator);
    imageActivityIndicator->startAnimating();
    checkmarkImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("albumcover_checkmark"));
    checkmarkImageView->setFrame({0, 0, 20, 20});
    checkmarkImageView->setAlpha(0);
    checkmarkImageView->setUserInteractionEnabled(false);
    imageScrollView->addSubview(checkmarkImageView);
    noImageMatchLabel =
        wheel::label({30, y + kStripHeight / 2 - 20, kChooserWidth - 60, 40}, "No pictures among these items",
                     15, false, gfx::Color::white().withAlpha(0.7));
    noImageMatchLabel->setHidden(true);
    noImageMatchLabel->setAlpha(0);
    boxView->addSubview(noImageMatchLabel);
    y += kStripHeight + 10;
    coverHintLabel = wheel::label({16, y, kChooserWidth - 32, 18}, "Tap a picture to make it the cover", 13,
                                  false, gfx::Color::white().withAlpha(0.55));
    boxView->addSubview(coverHintLabel);
    y += 18 + 18;

    // The button callbacks hold the controller weakly, since it owns the views that keep them and
    // a strong pointer would close an ownership cycle.
    std::weak_ptr<ImageAndTitleChooserViewController> weak = me;
    auto row = wheel::buttonRow(
        *boxView, y, kChooserWidth, "Save",
        [weak] {
            if (auto s = weak.lock()) s->cancelButtonPressed();
        },
        [weak] {
            if (auto s = weak.lock()) s->saveButtonPressed();
        });
    cancelButton = row.cancel;
    createButton = row.confirm;
    activityIndicator = MurvelActivityIndicator::create({kChooserWidth / 2 - 15, y + 9, 30, 30});
    activityIndicator->useSolidColor(gfx::Color::white());
    activityIndicator->stopAnimating();
    boxView->addSubview(activityIndicator);

    checkmarkVisible_ = false;
    isScrollingImageSelector_ = false;
    selectedImage_ = -1;
    // The slot size and side padding must be known before candidates arrive, because content size,
    // offsets and picture frames are all worked out from them.
    calculateImageSizes();
    fillImageSelector();
}

void ImageAndTitleChooserViewController::viewDidLayoutSubviews() {
    ModalPopupViewController::viewDidLayoutSubviews();
    if (leftGradientView) wheel::fitFade(*leftGradientView);
    if (rightGradientView) wheel::fitFade(*rightGradientView);
    if (imageActivityIndicator && imageScrollView) {
        auto bounds = imageScrollView->bounds();
        // The spinner lives inside the scroll view, so its frame is in content coordinates; adding
        // minX keeps it in the middle of the part now visible.
        imageActivityIndicator->setFrame(
            {bounds.minX() + bounds.width() / 2 - 15, bounds.height() / 2 - 15, 30, 30});
    }
}

void ImageAndTitleChooserViewController::calculateImageSizes() {
    auto bounds = imageScrollView->bounds();
    // Slots are squares as high as the strip. With a strip of 330 by 150 a slot is 150 wide and
    // the padding is (330 - 150) / 2 = 90, which lets the first and the last picture reach the
    // middle.
    imageSize_ = {bounds.height(), bounds.height()};
    sidePadding_ = (bounds.width() - bounds.height()) / 2;
}

double ImageAndTitleChooserViewController::xPosFromImageNumber(long index) const {
    // Gives the left edge of a slot in content coordinates: with padding 90 and width 150, index 2
    // starts at 90 + 300 = 390.
    return sidePadding_ + static_cast<double>(index) * imageSize_.width;
}

// ---- Candidates ----

void ImageAndTitleChooserViewController::fillImageSelector() {
    auto filter =
        (dentFilter ? dentFilter : DentFilter::emptyFilter())->dentFilterByNarrowingWithCategories({"media"});
    // The list is shared by the two callbacks below, so it lives as long as the enumeration needs
    // it, even if the controller goes away meanwhile.
    auto collected = std::make_shared<std::vector<Candidate>>();
    auto weak = base::weakSelf(this);
    DentBlockEnumerator::withDentFilter(filter)->enumerateDentsWithChunkSize(
        10,
        [collected](const DentPtr& dent) {
            Candidate candidate;
            // The record's own image is preferred, and its content is used only when the image's
            // URL or digest is missing. URL and digest are always taken as a pair from the same
            // source.
            if (dent->imageURL() && dent->imageDigest()) {
                candidate.url = *dent->imageURL();
                candidate.digest = *dent->imageDigest();
            } else if (dent->contentURL() && dent->digest()) {
                candidate.url = *dent->contentURL();
                candidate.digest = *dent->digest();
            } else {
                return true;  // a record without any picture takes no slot
            }
            // Records with the same picture share a digest and take one slot, so the limit below
            // counts distinct pictures rather than records.
            if (!imageAlreadyAdded(candidate.digest, *collected)) collected->push_back(std::move(candidate));
            return collected->size() < MaxCandidates;
        },
        [weak, collected] {
            if (auto s = weak.lock()) s->candidatesCollected(std::move(*collected));
        });
}

void ImageAndTitleChooserViewController::candidatesCollected(std::vector<Candidate> candidates) {
    filteredImages_ = std::move(candidates);
    double slot = imageSize_.width;
    // With 5 pictures the content is 180 + 750 = 930 wide, so the largest offset in a strip of 330
    // is 600, exactly where the last picture is centred.
    imageScrollView->setContentSize({2 * sidePadding_ + slot * static_cast<double>(filteredImages_.size()),
                                     imageScrollView->bounds().height()});
    if (filteredImages_.empty()) {
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->asyncAfter(0.5, [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->imageActivityIndicator->stopAnimating();
            auto label = s->noImageMatchLabel;
            // The label starts both hidden and transparent; it has to be unhidden before the
            // animation, or the fade-in would not be seen.
            label->setHidden(false);
            auto hint = s->coverHintLabel;  // with no picture there is nothing to tap
            views::View::animate(0.5, [label, hint] {
                label->setAlpha(1);
                hint->setAlpha(0);
            });
        });
        return;
    }
    // An earlier choice is looked up by digest, since its index can differ from one collection to
    // the next. If it is not found, or none was made, the first picture is used.
    long start = 0;
    if (chosenImageDigest) {
        for (std::size_t i = 0; i < filteredImages_.size(); ++i)
            if (filteredImages_[i].digest == *chosenImageDigest) {
                start = static_cast<long>(i);
                break;
            }
    }
    // An offset of slot times index centres that picture: index 4 gives 600, and the slot's middle
    // at 90 + 600 + 75 = 765 is also the middle of the visible 600 to 930.
    imageScrollView->setContentOffset({slot * static_cast<double>(start), 0});
    for (long i = start - 1; i <= start + 1; ++i)
        if (i >= 0 && i < static_cast<long>(filteredImages_.size())) loadImageForPage(i);
    // This also writes chosenImageDigest, so a cover is chosen even if the person never taps one,
    // and an earlier digest not found among the candidates is replaced by the first picture's.
    placeCheckMarkOnImageNumber(start);
}

void ImageAndTitleChooserViewController::loadImageForPage(long index) {
    if (index < 0 || index >= static_cast<long>(filteredImages_.size())) return;
    auto& candidate = filteredImages_[static_cast<std::size_t>(index)];
    if (candidate.inProcess) return;
    // Scrolling asks for the same page again and again; the flag is set before the load starts and
    // not cleared here, so each candidate is requested once at most.
    candidate.inProcess = true;
    auto weak = base::weakSelf(this);
    bool watermark = addWatermarkToImage;
    // The callback keeps the index rather than a reference to the candidate, and the watermark
    // setting is copied beforehand, so the controller isn't touched until the main queue is
    // reached.
    wheel::loadCover(candidate.url, candidate.digest,
                     [weak, index, watermark](std::optional<base::Data> data) {
                         // Decoded (and made a cover) where the bytes arrive, shown on the main queue.
                         std::shared_ptr<gfx::Image> picture;
                         if (data) picture = gfx::Image::decode(*data);
                         if (picture && watermark)
                             picture = SpotifyV1Endpoints::formatPlaylistImage(*picture);
                         if (!picture) return;  // the slot stays empty
                         base::DispatchQueue::main()->async([weak, index, picture] {
                             if (auto s = weak.lock()) s->showPicture(index, picture);
                         });
                     });
}

void ImageAndTitleChooserViewController::showPicture(long index, std::shared_ptr<gfx::Image> picture) {
    if (index < 0 || index >= static_cast<long>(filteredImages_.size())) return;
    filteredImages_[static_cast<std::size_t>(index)].image = picture;
    double w = imageSize_.width, h = imageSize_.height;
    auto imageView = std::make_shared<views::ImageView>(picture);
    // The border is taken off inside the slot: index 2 starts at 390 + imageBorder and is 150 - 2
    // * imageBorder wide, so neighbours stand two borders apart.
    imageView->setFrame({sidePadding_ + imageBorder + w * static_cast<double>(index), imageBorder,
                         w - 2 * imageBorder, h - 2 * imageBorder});
    imageView->setContentMode(views::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setAlpha(0);
    imageView->layer()->setCornerRadius(4);
    auto checkbox = std::make_shared<views::ImageView>(gfx::Image::imageNamed("checkbox_topics_select"));
    checkbox->setFrame({w - 40, 12, 20, 20});
    imageView->addSubview(checkbox);
    imageScrollView->addSubview(imageView);
    auto select = views::Button::create();
    // A button of the same frame lies over the picture and takes the tap; it carries the index,
    // which selectButtonPressed uses to move the checkmark.
    select->setFrame(imageView->frame());
    select->setTag(static_cast<int>(index));
    select->setAccessibilityIdentifier("picture");
    auto weak = base::weakSelf(this);
    select->addTarget(
        [weak, index](views::Control&) {
            if (auto s = weak.lock()) s->selectButtonPressed(index);
        },
        views::ControlEvent::TouchUpInside);
    imageScrollView->addSubview(select);
    // Pictures arrive in any order and each new view is added on top, so the checkmark has to be
    // raised again or a late picture could cover it.
    imageScrollView->bringSubviewToFront(checkmarkImageView.get());
    views::View::animate(0.5, [imageView] { imageView->setAlpha(1); });
    // The spinner stands for the whole strip and stops at the first picture shown, whichever slot
    // that is.
    if (!firstPictureShown_) {
        firstPictureShown_ = true;
        imageActivityIndicator->stopAnimating();
    }
}

void ImageAndTitleChooserViewController::selectButtonPressed(long index) {
    placeCheckMarkOnImageNumber(index);
}

void ImageAndTitleChooserViewController::placeCheckMarkOnImageNumber(long index) {
    if (index < 0 || index >= static_cast<long>(filteredImages_.size())) return;
    // There is a single checkmark view, so moving it to a slot also takes it off the previous one.
    // An index out of range has returned above and leaves the selection unchanged.
    selectedImage_ = index;
    // In a slot 150 wide the centre is at (124, 26). The empty checkbox in the picture has its
    // centre at (120 + imageBorder, 22 + imageBorder), so the two coincide when imageBorder is 4.
    checkmarkImageView->setCenter({xPosFromImageNumber(index) + imageSize_.width - 26, 26});
    checkmarkImageView->setAlpha(1);
    checkmarkImageView->layer()->setZPosition(2);
    imageScrollView->bringSubviewToFront(checkmarkImageView.get());
    checkmarkVisible_ = true;
    // The digest is stored at the tap, before finish, so it changes whether or not the person then
    // saves; the title is copied only on saving.
    chosenImageDigest = filteredImages_[static_cast<std::size_t>(index)].digest;
}

void ImageAndTitleChooserViewController::scrollViewDidScroll(views::ScrollView& scrollView) {
    double slot = imageSize_.width;
    // The strip gets its delegate before calculateImageSizes has run, and a slot width of zero
    // would make the division below meaningless.
    if (slot <= 0) return;
    // Loads the page at the offset and one on either side: 320 / 150 rounds down to 2, so pages 1
    // to 3 are asked for. At offset 0 this starts with -1, which loadImageForPage ignores.
    long first = static_cast<long>(std::floor(scrollView.contentOffset().x / slot)) - 1;
    for (long i = first; i <= first + 2; ++i) loadImageForPage(i);
    isScrollingImageSelector_ = true;
}

void ImageAndTitleChooserViewController::scrollViewDidEndDecelerating(views::ScrollView&) {
    isScrollingImageSelector_ = false;
}

void ImageAndTitleChooserViewController::scrollViewDidEndDragging(views::ScrollView&, bool willDecelerate) {
    // When the strip goes on gliding after the finger lifts, the flag stays set until
    // scrollViewDidEndDecelerating clears it.
    if (!willDecelerate) isScrollingImageSelector_ = false;
}

// ---- Ending ----

void ImageAndTitleChooserViewController::finish(bool saved, bool animated) {
    // The field's text is read only when saving; after a cancel chosenTitle still has the value it
    // had when the popup opened.
    if (saved) chosenTitle = nameField->text();
    auto weak = base::weakSelf(this);
    // The strong pointer in the callback keeps the controller alive until the closing ends,
    // because the handler receives the controller itself. The handler is called with the saved
    // flag for every way of closing.
    auto me = base::strongSelf(this);
    dismiss(animated, [me, saved] {
        if (auto done = me->completionHandler) done(saved, *me);
    });
}

void ImageAndTitleChooserViewController::saveButtonPressed() {
    finish(Saved, views::Animated);
}

void ImageAndTitleChooserViewController::cancelButtonPressed() {
    finish(NotSaved, views::Animated);
}

void ImageAndTitleChooserViewController::swipeToCloseDone() {
    // A finished swipe counts as a cancel, without a closing animation, and still reaches
    // completionHandler.
    finish(NotSaved, views::NotAnimated);
}

bool ImageAndTitleChooserViewController::textFieldShouldReturn(views::TextField& field) {
    // Return only puts the keyboard away; saving needs the button.
    field.resignFirstResponder();
    return true;
}

void ImageAndTitleChooserViewController::viewWillAppear(bool animated) {
    ModalPopupViewController::viewWillAppear(animated);
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    // Showing and hiding share keyboardAdjustment_, so both observers must work on the same box
    // and the same value for the box to be moved and then brought back.
    keyboardShowToken_ = center.addObserver(
        views::AppNotification::KeyboardWillShow, nullptr, [weak](const base::Notification& n) {
            if (auto s = weak.lock()) wheel::followKeyboard(*s->boxView, s->keyboardAdjustment_, n, true);
        });
    keyboardHideToken_ = center.addObserver(
        views::AppNotification::KeyboardWillHide, nullptr, [weak](const base::Notification& n) {
            if (auto s = weak.lock()) wheel::followKeyboard(*s->boxView, s->keyboardAdjustment_, n, false);
        });
}

void ImageAndTitleChooserViewController::viewWillDisappear(bool animated) {
    ModalPopupViewController::viewWillDisappear(animated);
    // Letting go of the tokens pairs with viewWillAppear, which registers anew each time, so the
    // box follows the keyboard only while the popup is on screen.
    keyboardShowToken_ = {};
    keyboardHideToken_ = {};
}

}  // namespace murvel
