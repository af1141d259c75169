// The feed's taps and presses on cards: the viewer, pager, preview, place or session a tap opens, the action
// wheel of a long press, and the photo pager's delegate.
#include "ViewControllers/feed/FeedV2ViewController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "ViewControllers/viewers/MurvelQLPreviewController.h"
#include "ViewControllers/viewers/PhotoSharing.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "base/AppPaths.h"
#include "base/DispatchQueue.h"
#include "base/NavigationFaults.h"
#include "base/SharedSelf.h"
#include "device/ShareSheet.h"
#include "model/DentCollection.h"
#include "model/DentPreviewItem.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {

std::filesystem::path previewFolder() {
    return base::AppPaths::caches() / "preview";
}

void removePreviewFile(const std::filesystem::path& path) {
    std::error_code ignored;
    // The overload with an error code doesn't throw when removal fails, which matters because a
    // destructor calls this too.
    std::filesystem::remove(path, ignored);
}

// A record's content written for the quick look: the file goes with it unless the preview took it over
// (the screen had gone meanwhile).
struct WrittenPreview {
    std::shared_ptr<DentPreviewItem> item;
    // Set once the preview has taken the file over; from then on the destructor leaves the file
    // alone.
    bool shown = false;
    ~WrittenPreview() {
        if (!shown && item) removePreviewFile(item->previewItemURL());
    }
};

// The viewer scene a route presents with the card's record; nullptr for the routes that open no viewer.
const char* feedViewerScene(FeedV2ViewController::Route route) {
    using Route = FeedV2ViewController::Route;
    // Sessions, documents, places and Nothing fall to the default; onShortPress relies on the
    // nullptr to go on to its own branches for them.
    switch (route) {
        case Route::PhotoPager:
            return "PhotoSlideViewer";
        case Route::NoteViewer:
            return "HtmlDentViewController";
        case Route::ContactViewer:
            return "ContactDentViewController";
        case Route::MailViewer:
            return "MailDentViewController";
        case Route::MusicViewer:
            return "MusicDentViewController";
        default:
            return nullptr;
    }
}

}  // namespace

// Decides by the record's category alone, except for two cases: music also depends on whether the
// card carries a session, and a document on its extended category. Unknown categories give
// Nothing, so a tap on such a card opens no screen.
FeedV2ViewController::Route FeedV2ViewController::routeForCard(const FeedItemData& card) {
    if (!card.dent) return Route::Nothing;
    auto category = card.dent->category();
    if (category == "image") return Route::PhotoPager;
    if (category == "note") return Route::NoteViewer;
    if (category == "contact") return Route::ContactViewer;
    if (category == "mail") return Route::MailViewer;
    if (category == "music") return card.sessionItem ? Route::OpenSession : Route::MusicViewer;
    // A stay is a place, not a document to preview.
    if (category == "document")
        return card.dent->extendedCategory() == "location" ? Route::Place : Route::DocumentPreview;
    return Route::Nothing;
}

void FeedV2ViewController::presentViewerScene(const std::string& scene, const DentPtr& dent) {
    for (const char* storyboard : {"FeedV2View", "Main"}) {
        // The first storyboard that has the scene wins, so a scene in FeedV2View takes precedence
        // over one of the same name in Main.
        if (!views::Storyboard::hasScene(storyboard, scene)) continue;
        auto controller = views::Storyboard(storyboard).instantiate(scene);
        // The record is set before presenting, so the viewer has it when it appears. A controller
        // of another type is still presented, but without the record.
        if (auto viewer = std::dynamic_pointer_cast<DentViewerBaseViewController>(controller))
            viewer->dent = dent;
        present(controller, true);
        return;
    }
    base::NavigationFaults::report("Feed: no viewer scene '%s' is registered", scene.c_str());
}

// Sorts out a tap in a fixed order: multi-select first, then an open place panel, and only then
// the card's route. A tap that hits no card ends at once, in multi-select too.
void FeedV2ViewController::onShortPress(gfx::Point point) {
    auto path = collectionView_->indexPathForItemAtPoint(point);
    if (!path) return;
    // While multi-select is on, a tap marks or unmarks the card rather than opening it.
    if (dataSource_->queryMultiSelectModeOn()) {
        if (auto cell =
                std::dynamic_pointer_cast<FeedRegularCell>(collectionView_->cellForItemAtIndexPath(*path)))
            cell->multiSelectButtonPressed();
        return;
    }
    // A tap beside an open place closes it (the panel's own recognizer) and opens nothing.
    if (placePanel_ && placePanel_->isShown()) return;
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Feed");
    auto card = dataSource_->dataItemForIndexPath(*path);
    if (!card || !card->dent) return;
    auto route = routeForCard(*card);
    // The pager has to be caught before the scene lookup: feedViewerScene names a scene for this
    // route as well, and presentViewerScene would show it without the delegate, photo source and
    // start index that openPhotoPager sets.
    if (route == Route::PhotoPager) {
        openPhotoPager(card);
        return;
    }
    if (const char* scene = feedViewerScene(route)) {
        presentViewerScene(scene, card->dent);
        return;
    }
    if (route == Route::OpenSession) openSession(card->sessionItem);
    if (route == Route::DocumentPreview) quickLookDent(card->dent);
    if (route == Route::Place) showPlace(card->dent);
}

void FeedV2ViewController::showPlace(const DentPtr& dent) {
    if (!dent || !dent->hasLocation() || !view()) return;
    // The panel is kept after its first use, so a later place is shown in the same one instead of
    // stacking a second over it.
    if (placePanel_) {
        placePanel_->showDent(dent);
        return;
    }
    placePanel_ = DentMapController::present(dent, *view());
}

// With cards selected, the wheel acts on the whole selection, wherever the press lands. Otherwise
// it acts on the card under the finger, even if multi-select is on with nothing selected yet.
void FeedV2ViewController::onLongPress(gfx::Point point) {
    auto weak = base::weakSelf(this);
    if (getMultiSelectCount() > 0) {
        dataSource_->multiSelectedDentsWithCompletion([weak](std::vector<DentPtr> dents) {
            // The selection may arrive after the screen has gone, hence the weak reference, locked
            // only on the main queue where the wheel is presented. The collection is built from
            // the records before finishMultiSelect ends the selection.
            base::DispatchQueue::main()->async([weak, dents = std::move(dents)] {
                auto s = weak.lock();
                if (!s) return;
                auto collection = std::make_shared<DentCollection>(dents, "Feed selection");
                s->finishMultiSelect();
                WheelActionView2Controller::wheelActionViewControllerWithItem(collection, s);
            });
        });
        return;
    }
    auto path = collectionView_->indexPathForItemAtPoint(point);
    if (!path) return;
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Feed");
    auto cell = std::dynamic_pointer_cast<FeedRegularCell>(collectionView_->cellForItemAtIndexPath(*path));
    // The cell's own choice of item comes first; the card's record stands in when there is no such
    // cell or it offers nothing.
    auto item = cell ? cell->actionItemForCell() : nullptr;
    if (!item) {
        if (auto card = dataSource_->dataItemForIndexPath(*path)) item = card->dent;
    }
    if (!item) return;
    WheelActionView2Controller::wheelActionViewControllerWithItem(item, base::strongSelf(this));
    MurvelMixpanel::trackFilter("feed", true, "feed", item->dentFilter());
}

void FeedV2ViewController::openSession(const MusicSessionItem::Ptr& session) {
    if (!session) return;
    auto filter = session->dentFilter();
    // The feed's current filter, when there is one, is merged with the session's, so the new view
    // keeps what already narrowed this one.
    if (myFilter) filter = myFilter->dentFilterByMergingFilter(filter);
    // The session is added to a copy, so the filter object that the session or the merge handed
    // back stays unchanged.
    filter = filter->copy();
    filter->addExpandedMusicSession(session->sessionId());
    MurvelMixpanel::trackFilter("musicsession", false, "feed", filter);
    if (auto* host = primaryHost()) host->pushNewPrimaryView(ViewId, filter);
}

void FeedV2ViewController::removePreviewFiles() {
    std::error_code error;
    // Takes the whole folder, including a file that a preview still has open, so call it only when
    // none is needed. quickLookDent creates the folder again for its next file.
    std::filesystem::remove_all(previewFolder(), error);
}

// Works in two stages: `write` puts the content into a private file, then the second function
// presents it on this screen. Null from `write` means no content or a failed write, and then
// nothing opens. The WrittenPreview passed between them owns the file until it is shown, so each
// way out before that removes it.
void FeedV2ViewController::quickLookDent(const DentPtr& dent) {
    if (!dent) return;
    // Captures nothing, so it doesn't depend on the screen or its state; all it needs comes in as
    // arguments.
    auto write = [](const std::optional<base::Data>& data, const DentPtr& record,
                    const std::optional<std::string>& contentType) -> std::shared_ptr<WrittenPreview> {
        if (!data) return nullptr;
        auto folder = previewFolder();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        ::chmod(folder.c_str(), 0700);
        // The name comes from the clock rather than the record, so it reveals nothing of the
        // title. Should two names ever coincide, O_EXCL below makes the second open fail instead
        // of overwriting the first file.
        auto ticks =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        auto path = folder / std::to_string(ticks);
        // Ticks of 81234 and the extension "pdf" give "81234.pdf"; without a content type or a
        // known extension the name stays "81234".
        if (auto extension =
                contentType ? device::ShareSheet::fileExtensionForType(*contentType) : std::string();
            !extension.empty())
            path += "." + extension;
        {
            // Made private from the start (never readable by others, not even for a moment), and never
            // through a link that stands in the folder.
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) return nullptr;
            const auto* bytes = reinterpret_cast<const char*>(data->bytes());
            std::size_t left = data->size();
            // A write may take only part of the bytes: if 4096 of 10000 go out, the next round
            // starts 4096 further on with 5904 left.
            while (left > 0) {
                ssize_t written = ::write(fd, bytes, left);
                // An interrupted call wrote nothing, so the same bytes are tried again rather than
                // counted as a failure.
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) break;
                bytes += written;
                left -= static_cast<std::size_t>(written);
            }
            ::close(fd);
            // Bytes left over mean the loop broke off on an error; the partial file is removed so
            // that no truncated document is shown.
            if (left > 0) {
                removePreviewFile(path);
                return nullptr;
            }
        }
        // Titled by the record's own title ("Car registration 2021"), its kind only when it has none.
        auto written = std::make_shared<WrittenPreview>();
        written->item = std::make_shared<DentPreviewItem>(
            path, record ? std::optional(record->actionTitle()) : std::nullopt);
        return written;
    };
    dent->deliverContentOnMain(
        base::strongSelf(this), write,
        [](FeedV2ViewController& screen, const std::shared_ptr<WrittenPreview>& preview) {
            if (!preview) return;
            // From here the closing callback removes the file. Without this line the destructor
            // would delete it as soon as the last reference to `preview` goes, perhaps while the
            // quick look is still reading it.
            preview->shown = true;
            screen.presentPreview(preview->item,
                                  [path = preview->item->previewItemURL()] { removePreviewFile(path); });
        });
}

void FeedV2ViewController::presentPreview(const std::shared_ptr<DentPreviewItem>& item,
                                          std::function<void()> onClosed) {
    auto preview = std::make_shared<MurvelQLPreviewController>();
    preview->setItem(item);
    // Both the item and the callback are in place before the preview is presented; the callback is
    // what deletes the file in the end.
    preview->onDismissed = std::move(onClosed);
    preview->reloadData();
    present(preview, true);
}

void FeedV2ViewController::openPhotoPager(const FeedItemData::Ptr& card) {
    if (!card) return;
    auto pager = std::make_shared<PhotoSlideViewController>();
    pager->delegate = base::strongSelf(this);
    pager->dataDelegate = dataSource_;
    // A negative index, for a card not among the photos, becomes 0, so the pager starts at the
    // first photo.
    pager->startIndex = std::max<std::int64_t>(0, dataSource_->indexOfPhotoData(card));
    pager->dent = card->dent;
    // Hidden for as long as the pager is up; closeButtonPressed and swipedToClose each bring it
    // back, and another way of closing would have to do so too.
    DentViewerBaseViewController::setStatusBarVisible(false);
    present(pager, true);
}

void FeedV2ViewController::shareButtonPressed(PhotoSlideViewController& pager, std::int64_t index) {
    auto weak = base::weakSelf(this);
    auto title = dataSource_->titleForIndex(index);
    // Held through a shared pointer so that copies of the callback see the same flag. If the
    // callback runs more than once, only the first real photo is shared; a null one leaves the
    // flag unset, so a later photo can still go out.
    auto shared = std::make_shared<bool>(false);
    dataSource_->photoForIndex(index, [weak, title, shared](std::shared_ptr<gfx::Image> photo, std::int64_t) {
        if (!photo || *shared || !weak.lock()) return;
        *shared = true;
        MurvelMixpanel::trackActOnContent("feed", "image");
        sharePhoto(photo, title);
    });
    (void)pager;
}

void FeedV2ViewController::closeButtonPressed(PhotoSlideViewController& pager) {
    DentViewerBaseViewController::allowDeviceRotation(false);
    pager.dismiss(true);
    DentViewerBaseViewController::setStatusBarVisible(true);
}

// Takes the same steps as closeButtonPressed, apart from the argument to dismiss; keep the two in
// step.
void FeedV2ViewController::swipedToClose(PhotoSlideViewController& pager) {
    DentViewerBaseViewController::allowDeviceRotation(false);
    pager.dismiss(false);
    DentViewerBaseViewController::setStatusBarVisible(true);
}

}  // namespace murvel
