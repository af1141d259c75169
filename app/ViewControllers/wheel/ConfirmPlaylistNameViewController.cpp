/*
 * Asks for the name and cover of a Spotify playlist made from the music in a filter. Loading the
 * view builds the box and gathers photo candidates from the same filter; their position in
 * filteredImages_ is also their page in the cover scroller. Scrolling fetches further covers ahead
 * of need, and a checkmark appears once the page at rest has its picture. Create passes the name,
 * the music filter and the selected cover on, then closes the popup without waiting for the
 * playlist.
 */
#include "ViewControllers/wheel/ConfirmPlaylistNameViewController.h"

#include <cmath>
#include <mutex>

#include "Vello/ContentManager.h"
#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/DentBlockEnumerator.h"
#include "model/Notice.h"
#include "services/NoticesManager.h"
#include "services/SpotifyHelper.h"
#include "services/SpotifyV1Endpoints.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {
namespace {

constexpr double kBoxWidth = 320;
constexpr double kCoverSide = 240;
constexpr double kFadeWidth = 24;

}  // namespace

void ConfirmPlaylistNameViewController::setPhotoLoader(PhotoLoader loader) {
    wheel::setCoverLoader(std::move(loader));
}

// Gives the page two ahead once the scroller is 30 points into the current one. With pages 240
// wide, offset 29 gives 1, offset 30 gives 2 and offset 270 gives 3. The width check avoids a
// division by zero before layout.
int ConfirmPlaylistNameViewController::pageToPreload(double offset, double pageWidth) {
    if (pageWidth <= 0) return 0;
    return static_cast<int>(std::trunc((offset - 30) / pageWidth + 2));
}

// The next page counts as selected from 140 points into a 240-point page: offset 139 gives 0,
// offset 140 gives 1. The clamp handles overscroll, so offset 700 with three pages gives 2, not 3.
// An empty list also gives 0, so callers must test for that before indexing.
int ConfirmPlaylistNameViewController::selectedPage(double offset, double pageWidth, std::size_t count) {
    if (pageWidth <= 0 || count == 0) return 0;
    int page = static_cast<int>(std::trunc((offset + 100) / pageWidth));
    return std::clamp(page, 0, static_cast<int>(count) - 1);
}

int ConfirmPlaylistNameViewController::selectedPage() const {
    if (!coverScrollView) return 0;
    return selectedPage(coverScrollView->contentOffset().x, coverScrollView->bounds().width(),
                        filteredImages_.size());
}

// ---- Loading ----

void ConfirmPlaylistNameViewController::viewDidLoad() {
    ModalPopupViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(gfx::Color::black().withAlpha(0.55));
    // Adds up to 482 from the same rows and gaps that advance y below, ending with the 48-point
    // button row and a 20-point margin. A row changed in one place must be changed in the other,
    // or the content no longer fits the box.
    double height = 24 + 26 + 14 + 44 + 16 + kCoverSide + 12 + 20 + 18 + 48 + 20;
    box = wheel::box(
        {(root->bounds().width() - kBoxWidth) / 2, (root->bounds().height() - height) / 2, kBoxWidth, height},
        10);
    // With all four margins flexible, the box keeps its size and stays centred when the root view
    // is resized.
    box->setAutoresizingMask(
        views::Autoresizing::FlexibleLeftMargin | views::Autoresizing::FlexibleRightMargin |
        views::Autoresizing::FlexibleTopMargin | views::Autoresizing::FlexibleBottomMargin);
    root->addSubview(box);
    double y = 24;
    box->addSubview(wheel::label({16, y, kBoxWidth - 32, 26}, "New Spotify playlist", 20, true));
    y += 26 + 14;

    nameField = wheel::nameField({20, y, kBoxWidth - 40, 44}, defaultPlaylistName, DefaultName);
    auto self = base::strongSelf(this);
    // The aliasing constructor shares the controller's existing ownership count while pointing at
    // its delegate base. A shared_ptr built from the bare pointer would start a second count and
    // destroy the controller twice.
    nameField->delegate =
        std::shared_ptr<views::TextFieldDelegate>(self, static_cast<views::TextFieldDelegate*>(this));
    box->addSubview(nameField);
    y += 44 + 16;

    double coverX = (kBoxWidth - kCoverSide) / 2;
    coverScrollView = std::make_shared<views::ScrollView>(gfx::Rect{coverX, y, kCoverSide, kCoverSide});
    coverScrollView->setPagingEnabled(true);
    coverScrollView->setBackgroundColor(gfx::Color::black().withAlpha(0.25));
    coverScrollView->delegate =
        std::shared_ptr<views::ScrollViewDelegate>(self, static_cast<views::ScrollViewDelegate*>(this));
    box->addSubview(coverScrollView);
    coverSpinner = MurvelActivityIndicator::create({0, 0, 30, 30});
    coverScrollView->addSubview(coverSpinner);
    coverSpinner->startAnimating();

    // The fades lie beside the cover, not over it: with the cover at x = 40 to 280, they span 16
    // to 40 and 280 to 304.
    leftFade = views::View::create({coverX - kFadeWidth, y, kFadeWidth, kCoverSide});
    rightFade = views::View::create({coverX + kCoverSide, y, kFadeWidth, kCoverSide});
    wheel::addFade(*leftFade, wheel::FadeEdge::left, 0, 0.9);
    wheel::addFade(*rightFade, wheel::FadeEdge::right, 0, 0.9);
    box->addSubview(leftFade);
    box->addSubview(rightFade);

    // A child of the box, not of the scroller, so it stays in the cover's lower right corner, 8
    // points in, while the pages move beneath it.
    checkmark = std::make_shared<views::ImageView>(wheel::icon("checkmark"));
    checkmark->setFrame({coverX + kCoverSide - 44, y + kCoverSide - 44, 36, 36});
    checkmark->setAlpha(0);
    box->addSubview(checkmark);
    noImageMatchLabel =
        wheel::label({coverX + 10, y + kCoverSide / 2 - 20, kCoverSide - 20, 40},
                     "No photos among these items", 15, false, gfx::Color::white().withAlpha(0.7));
    noImageMatchLabel->setNumberOfLines(2);
    noImageMatchLabel->setAlpha(0);
    box->addSubview(noImageMatchLabel);
    y += kCoverSide + 12;
    box->addSubview(wheel::label({16, y, kBoxWidth - 32, 20}, "Swipe to choose the cover", 13, false,
                                 gfx::Color::white().withAlpha(0.55)));
    y += 20 + 18;

    // The buttons keep these handlers and the controller keeps the buttons, so a strong capture
    // would form a cycle and the popup would not be freed.
    std::weak_ptr<ConfirmPlaylistNameViewController> weak = self;
    auto row = wheel::buttonRow(
        *box, y, kBoxWidth, "Create",
        [weak] {
            if (auto s = weak.lock()) s->cancelButtonPressed();
        },
        [weak] {
            if (auto s = weak.lock()) s->createButtonPressed();
        });
    cancelButton = row.cancel;
    createButton = row.confirm;
    activityIndicator = MurvelActivityIndicator::create({kBoxWidth / 2 - 15, y + 9, 30, 30});
    activityIndicator->useSolidColor(gfx::Color::white());
    activityIndicator->stopAnimating();
    box->addSubview(activityIndicator);

    // Comes last because its result uses the scroller, the spinner and the empty-list label, which
    // must exist even if the enumeration ends at once.
    collectCandidates();
}

void ConfirmPlaylistNameViewController::viewDidLayoutSubviews() {
    ModalPopupViewController::viewDidLayoutSubviews();
    if (leftFade) wheel::fitFade(*leftFade);
    if (rightFade) wheel::fitFade(*rightFade);
    if (coverSpinner && coverScrollView) {
        auto bounds = coverScrollView->bounds();
        // Adding minX follows the scroll position: at offset 240 the spinner's x is 240 + 120 - 15
        // = 345, the middle of the visible page.
        coverSpinner->setFrame({bounds.minX() + bounds.width() / 2 - 15, bounds.height() / 2 - 15, 30, 30});
    }
}

void ConfirmPlaylistNameViewController::viewWillAppear(bool animated) {
    ModalPopupViewController::viewWillAppear(animated);
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    keyboardShowToken_ = center.addObserver(views::AppNotification::KeyboardWillShow, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto s = weak.lock()) s->keyboardMoved(n, true);
                                            });
    keyboardHideToken_ = center.addObserver(views::AppNotification::KeyboardWillHide, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto s = weak.lock()) s->keyboardMoved(n, false);
                                            });
}

void ConfirmPlaylistNameViewController::viewWillDisappear(bool animated) {
    ModalPopupViewController::viewWillDisappear(animated);
    // Replacing the tokens gives up the registrations made in viewWillAppear, so keyboard changes
    // are followed just while the popup is on screen.
    keyboardShowToken_ = {};
    keyboardHideToken_ = {};
}

void ConfirmPlaylistNameViewController::keyboardMoved(const base::Notification& notification, bool showing) {
    wheel::followKeyboard(*box, lift_, notification, showing);
}

// Return closes the keyboard and creates nothing; that takes the Create button.
bool ConfirmPlaylistNameViewController::textFieldShouldReturn(views::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// ---- Cover candidates ----

void ConfirmPlaylistNameViewController::collectCandidates() {
    auto filter =
        (dentFilter ? dentFilter : DentFilter::emptyFilter())->dentFilterByNarrowingWithCategories({"media"});
    // Both callbacks share this list, and the one that fills it does not touch the controller. If
    // the popup is gone by the end, the weak pointer fails and the list is dropped.
    auto collected = std::make_shared<std::vector<Candidate>>();
    auto weak = base::weakSelf(this);
    DentBlockEnumerator::withDentFilter(filter)->enumerateDentsWithChunkSize(
        10,
        [collected](const DentPtr& dent) {
            // An item lacking an address or digest still takes a page, with an empty string in its
            // place.
            collected->push_back(
                Candidate{dent->contentURL().value_or(""), dent->digest().value_or(""), false, nullptr});
            // Tested after the push, so the list can reach MaxCandidates but not pass it.
            return collected->size() < MaxCandidates;
        },
        [weak, collected] {
            if (auto self = weak.lock()) self->candidatesCollected(std::move(*collected));
        });
}

// Gives the scroller one page per candidate, so five candidates at 240 points make it 1200 wide.
// With none, the spinner gives way to the label.
void ConfirmPlaylistNameViewController::candidatesCollected(std::vector<Candidate> candidates) {
    filteredImages_ = std::move(candidates);
    double page = coverScrollView->bounds().width();
    coverScrollView->setContentSize(
        {page * static_cast<double>(filteredImages_.size()), coverScrollView->bounds().height()});
    if (filteredImages_.empty()) {
        coverSpinner->stopAnimating();
        auto label = noImageMatchLabel;
        views::View::animate(0.5, [label] { label->setAlpha(1); });
        return;
    }
    // The first two pages are requested here because scrolling preloads from page 2 onwards.
    for (std::size_t n = 0; n < 2 && n < filteredImages_.size(); ++n) loadPage(n);
}

void ConfirmPlaylistNameViewController::loadPage(std::size_t page) {
    if (page >= filteredImages_.size() || filteredImages_[page].inProcess) return;
    auto& candidate = filteredImages_[page];
    // Set before the request and not reset afterwards, so the stream of scroll events asks for a
    // page's cover once, even when that load brings no picture.
    candidate.inProcess = true;
    auto weak = base::weakSelf(this);
    auto arrived = [weak, page](std::optional<base::Data> data) {
        // Formatted where the bytes arrive, shown on the main queue.
        std::shared_ptr<gfx::Image> picture;
        if (data)
            if (auto decoded = gfx::Image::decode(*data))
                picture = SpotifyV1Endpoints::formatPlaylistImage(*decoded);
        // Posted even without a picture, because showPicture must still stop the spinner for page
        // 0.
        base::DispatchQueue::main()->async([weak, page, picture] {
            if (auto self = weak.lock()) self->showPicture(page, picture);
        });
    };
    wheel::loadCover(candidate.url, candidate.digest, arrived);
}

void ConfirmPlaylistNameViewController::showPicture(std::size_t page, std::shared_ptr<gfx::Image> picture) {
    if (page == 0) coverSpinner->stopAnimating();
    if (page >= filteredImages_.size() || !picture) return;
    filteredImages_[page].image = picture;
    double width = coverScrollView->bounds().width(), height = coverScrollView->bounds().height();
    auto imageView = std::make_shared<views::ImageView>(picture);
    // Leaves a 4-point rim inside the page: page 2 at 240 points starts at x = 484 and is 232
    // wide.
    imageView->setFrame({static_cast<double>(page) * width + 4, 4, width - 8, height - 8});
    imageView->setAlpha(0);
    coverScrollView->addSubview(imageView);
    views::View::animate(0.5, [imageView] { imageView->setAlpha(1); });
    // The picture may belong to the page already at rest, where no scroll event would follow to
    // bring up the checkmark.
    testCheckmark();
}

// Shows the mark when the scroller is at rest and the selected page has its picture. The empty
// test must come first, since selectedPage returns 0 for an empty list and indexing would then be
// out of range.
void ConfirmPlaylistNameViewController::testCheckmark() {
    if (filteredImages_.empty() || checkmarkVisible_ || isScrollingImageSelector_) return;
    if (!filteredImages_[static_cast<std::size_t>(selectedPage())].image) return;
    checkmarkVisible_ = true;
    auto mark = checkmark;
    views::View::animate(0.5, [mark] { mark->setAlpha(1); });
}

void ConfirmPlaylistNameViewController::hideCheckmark() {
    // Scroll events come in quick succession; this return keeps each of them from starting the
    // fade again.
    if (!checkmarkVisible_) return;
    checkmarkVisible_ = false;
    auto mark = checkmark;
    views::View::animate(0.2, [mark] { mark->setAlpha(0); });
}

void ConfirmPlaylistNameViewController::scrollViewDidScroll(views::ScrollView& scrollView) {
    int page = pageToPreload(scrollView.contentOffset().x, scrollView.bounds().width());
    if (page >= 2 && page < static_cast<int>(filteredImages_.size()))
        loadPage(static_cast<std::size_t>(page));
    hideCheckmark();
    // Holds testCheckmark back until one of the two end handlers below clears it, so a cover
    // arriving in mid-swipe does not bring up the mark.
    isScrollingImageSelector_ = true;
}

void ConfirmPlaylistNameViewController::scrollViewDidEndDecelerating(views::ScrollView&) {
    isScrollingImageSelector_ = false;
    testCheckmark();
}

void ConfirmPlaylistNameViewController::scrollViewDidEndDragging(views::ScrollView&, bool willDecelerate) {
    // The scroller is still moving, so scrollViewDidEndDecelerating does the rest once it stops.
    if (willDecelerate) return;
    isScrollingImageSelector_ = false;
    testCheckmark();
}

// ---- Creating ----

void ConfirmPlaylistNameViewController::createButtonPressed() {
    // The controls are disabled before the request goes out, so a second press during the closing
    // animation cannot ask for another playlist.
    activityIndicator->startAnimating();
    cancelButton->setEnabled(false);
    createButton->setEnabled(false);
    nameField->setEnabled(false);
    std::string name = nameField->text().empty() ? DefaultName : nameField->text();
    auto music =
        (dentFilter ? dentFilter : DentFilter::emptyFilter())->dentFilterByNarrowingWithCategories({"music"});
    std::shared_ptr<gfx::Image> cover;
    // Stays null when there are no candidates or the selected page's picture has not arrived; the
    // playlist is requested all the same.
    if (!filteredImages_.empty()) cover = filteredImages_[static_cast<std::size_t>(selectedPage())].image;
    // Captures nothing from the popup, which may be gone when the answer comes. Without a playlist
    // id no notice is posted; otherwise the complete flag picks its text, and the notice is
    // dismissed after 5 seconds.
    SpotifyHelper::createPlaylistFromFilter(
        name, music, cover, [](std::optional<std::string> playlistId, bool complete) {
            if (!playlistId) return;
            auto notice =
                Notice::noticeWithMessage(gfx::AttributedString(complete ? SentNotice : IncompleteNotice));
            NoticesManager::manager().postNotice(notice);
            NoticesManager::manager().dismissNoticeAfter(notice, 5);
        });
    // Copied so the closing block does not depend on the controller. It runs when the popup has
    // closed, which says nothing about whether the playlist exists yet.
    auto done = completionHandler;
    dismiss(true, [done] {
        if (done) done();
    });
}

// Closes without calling completionHandler, so the owner hears from Create alone.
void ConfirmPlaylistNameViewController::cancelButtonPressed() {
    dismiss(true);
}

}  // namespace murvel
