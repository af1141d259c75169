// The older record list with the sample archive's records (and a mail card expanded), its photo grid, the
// photo pager, the slideshow, and the document preview of a two-page PDF.
//
// The pictures come from the archive's photos as the content store would deliver them.
#include <cairo-pdf.h>
#include <unistd.h>

#include <filesystem>

#include "InProcessBackend.h"
#include "LookBook.h"
#include "MailBody.h"
#include "ViewControllers/feed/AnimatedFeedLoadingView.h"
#include "ViewControllers/older/DentCells.h"
#include "ViewControllers/older/DentView.h"
#include "ViewControllers/older/SimpleViewController.h"
#include "ViewControllers/viewers/MurvelQLPreviewController.h"
#include "ViewControllers/viewers/PhotoSlideViewController.h"
#include "base/Crypto.h"
#include "base/UserDefaults.h"
#include "gfx/Image.h"
#include "model/DentFilter.h"
#include "model/DentPreviewItem.h"
#include "model/DentsSelection.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "ui/UIImageEffects.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace page_Older {

// A fixed base, in seconds, for the records that the pages redate, so their order and spacing do
// not depend on the dates in the sample archive.
constexpr double kAfternoon = 1'699'990'000;

// Asks for twice the limit because a photo without content, or one that does not decode, is
// skipped. With a limit of 3, up to 6 records are tried and the loop stops once three pictures are
// ready. The result can still be shorter than the limit or even empty, so callers check for that
// before they index into it.
std::vector<std::shared_ptr<gfx::Image>> archivePhotos(const lookbook::Stage& stage, std::size_t limit) {
    std::vector<std::shared_ptr<gfx::Image>> photos;
    for (const auto& photo : stage.recordsOf("image", limit * 2)) {
        if (photos.size() >= limit) break;
        if (auto bytes = stage.content(*photo)) {
            if (auto image = gfx::Image::decode(base::Data(*bytes))) photos.push_back(image);
        }
    }
    return photos;
}

// Changes the date on a copy of the values and builds a new record from it, so the record passed
// in keeps its own date and can be used again by other pages.
murvel::DentPtr at(const murvel::DentPtr& record, double date) {
    auto values = record->values().copy();
    values.set("date", date);
    return murvel::Dent::withDictionary(values);
}

// The list screen under a bar with its title, as the root container shows it.
std::shared_ptr<murvel::SimpleViewController> showList(lookbook::Stage& stage,
                                                       const std::vector<murvel::DentPtr>& records) {
    auto screen = stage.root->view();
    screen->setBackgroundColor(gfx::Color::fromWhite(0.95));
    auto list = murvel::SimpleViewController::create();
    stage.root->addChild(list);
    // The same split as the bar below: 100 points for the bar and 744 for the list.
    list->view()->setFrame({0, 100, 390, 744});
    screen->addSubview(list->view());
    auto bar = views::View::create({0, 0, 390, 100});
    bar->setBackgroundColor(*murvel::HTMLColor::colorWithHTMLColor("36314C"));
    auto title = std::make_shared<views::Label>(gfx::Rect{16, 56, 358, 30});
    title->setFont(gfx::Font("ProximaNova-Bold", 20));
    title->setTextColor(gfx::Color::white());
    // The title is asked of the list itself, so a filter that should show in it has to be set
    // before showList is called, as the photo grid does.
    title->setText(list->queryNavigationBarTitle());
    bar->addSubview(title);
    screen->addSubview(bar);
    // Gives the list time to start up before its records are put in by hand. The loading view is
    // looked for only after this, as it may have appeared meanwhile.
    stage.advance(0.1);
    // No backend answers here: the records are the list's page, as a "querynow" and a page query give them.
    if (auto loading = list->loadingView()) loading->removeFromSuperview();
    list->updateDents(records);
    // Forces the layout so that the cells exist on return. Callers go straight on to visibleCells
    // or cellForRowAtIndexPath.
    list->view()->layoutIfNeeded();
    return list;
}

// The thumbnails of the cards on screen, from the archive's photos.
void fillThumbnails(const std::shared_ptr<murvel::SimpleViewController>& list,
                    const std::vector<std::shared_ptr<gfx::Image>>& photos) {
    if (photos.empty()) return;
    // Counts image cards only, since the loop skips other cells before reaching the increment. The
    // pictures repeat when they run out: with three photos, the fourth image card shows the first
    // one again. The check for an empty list above also keeps the modulo from dividing by zero.
    std::size_t next = 0;
    for (const auto& cell : list->dentsView()->visibleCells()) {
        auto card = std::dynamic_pointer_cast<murvel::DentCell>(cell);
        // The order of the tests matters: a cell of another type or a card without a record has to
        // be ruled out before the category is read.
        if (!card || !card->dentView()->dent() || card->dentView()->dent()->category() != "image") continue;
        card->dentView()->imageView()->setImage(photos[next++ % photos.size()]);
        // The picture is set directly rather than arriving through the card's own loading, so the
        // view that stands in for it is hidden here too.
        card->dentView()->imageBeingPreparedView()->setHidden(true);
        card->dentView()->setNeedsLayout();
    }
    // Called without a particular record, since several cards may have changed at once. The layout
    // that follows applies the result before the caller moves the clock on.
    list->resizeDent(nullptr);
    list->view()->layoutIfNeeded();
}

// Builds a mixed list of up to eight records, newest first, the first at kAfternoon and each next
// one 5400 seconds, an hour and a half, earlier. With all kinds present the last lies 7 × 5400 =
// 37800 seconds before the first. A kind the archive lacks is left out without leaving a gap in
// the times.
std::vector<murvel::DentPtr> olderRecords(const lookbook::Stage& stage) {
    std::vector<murvel::DentPtr> records;
    double t = kAfternoon;
    for (const char* kind : {"mail", "image", "note", "event", "contact", "image", "document", "sms"}) {
        auto some = stage.recordsOf(kind, 2);
        // Also protects the modulo below, which would divide by zero for a kind without records.
        if (some.empty()) continue;
        // The index follows the number of records gathered so far, which varies the choice between
        // the two fetched. The third record takes 2 % 2 = 0, the fourth 3 % 2 = 1, and a kind with
        // a single record gives index 0.
        records.push_back(at(some[records.size() % some.size()], t));
        t -= 5400;
    }
    return records;
}

lookbook::Page list("older-list", "The older record list: record cards of the sample archive",
                    [](lookbook::Stage& stage) {
                        auto list = showList(stage, olderRecords(stage));
                        stage.advance(0.5);
                        // Comes after the clock has moved and the cards are up, because only cells
                        // visible at this moment get a picture.
                        fillThumbnails(list, archivePhotos(stage, 3));
                        stage.advance(1);
                    });

lookbook::Page mailCard("older-mail-card",
                        "The older record list with a mail card expanded, its inline picture loaded",
                        [](lookbook::Stage& stage) {
                            std::vector<murvel::DentPtr> mails;
                            for (const auto& mail : stage.recordsOf("mail", 20)) {
                                // In HTML mail, "cid:" refers to a part carried inside the same
                                // message, so this finds mails with an inline picture. A mail
                                // without content counts as an empty string and is passed over.
                                if (stage.content(*mail).value_or("").find("cid:") != std::string::npos)
                                    mails.push_back(mail);
                            }
                            if (mails.empty()) return;
                            // The chosen mail has to be the first row, because its cell is fetched
                            // by index path {0, 0} below. It gets the date kAfternoon, and the
                            // mail from olderRecords is dropped. The remaining records are at
                            // least 5400 seconds older, so the mail is also the newest.
                            std::vector<murvel::DentPtr> records{at(mails[0], kAfternoon)};
                            for (const auto& other : olderRecords(stage)) {
                                if (other->category() != "mail") records.push_back(other);
                            }
                            auto list = showList(stage, records);
                            auto cell = std::dynamic_pointer_cast<murvel::DentCell>(
                                list->dentsView()->cellForRowAtIndexPath({0, 0}));
                            // The cell is null when the row is not on screen or is of another
                            // type. The page then stays as the plain list.
                            if (!cell) return;
                            auto body = backend::MailBody::prepare(stage.content(*mails[0]).value_or(""));
                            if (!body) return;
                            // The list has its page; the card asks the backend for the mail's inline picture.
                            lookbook::LiveBackend live;
                            // Searching backwards from position 0 can match only at the very
                            // start, so this is a prefix test. It accepts "text/plain;
                            // charset=utf-8" as well as the bare type. Other types are shown as
                            // HTML, with their content type passed along.
                            if (body->contentType.rfind("text/plain", 0) == 0) {
                                cell->dentView()->showPlainText(body->text, true);
                            } else {
                                cell->dentView()->showHtml(body->text, body->contentType);
                            }
                            // The clock moves while the backend is still in scope, so the card's
                            // request for its picture can be answered. The backend must not be
                            // moved into a narrower block.
                            stage.advance(1);
                            // Done only after the mail has expanded, since the taller card pushes
                            // others down and changes which ones are visible.
                            fillThumbnails(list, archivePhotos(stage, 3));
                            list->view()->layoutIfNeeded();
                            stage.advance(0.5);
                        });

lookbook::Page grid("older-photo-grid", "The older record list's photo grid (multi-select photo mode)",
                    [](lookbook::Stage& stage) {
                        std::vector<murvel::DentPtr> photos;
                        double t = kAfternoon;
                        for (const auto& photo : stage.recordsOf("image", 24)) {
                            photos.push_back(at(photo, t));
                            // The step depends on how many photos have been added: half an hour
                            // between most, a whole day after every seventh. Twenty-four photos
                            // thus form runs of 7, 7, 7 and 3, each spanning at most three hours.
                            t -= photos.size() % 7 == 0 ? 86400 : 1800;
                        }
                        // The filter lives in the shared FilterManager and outlasts the list, so
                        // it is set before the list is made and taken back at the end of the page.
                        murvel::FilterManager::manager().setDentFilter(
                            murvel::DentFilter::withCategories({"media"}));
                        auto list = showList(stage, {});
                        // The list needs a selection of its own before multi-select starts, and
                        // the toggles below go through this same object.
                        list->setDentsSelection(std::make_shared<murvel::DentsSelection>());
                        list->setMultitagging(true);
                        stage.advance(0.1);
                        // The list was opened empty; its photos are handed over here, after the
                        // clock has moved, in the shape of an arriving result.
                        list->photosArrived(std::make_shared<const std::vector<murvel::DentPtr>>(photos));
                        // Marks the second and third photo, so selected and unselected ones stand
                        // side by side. The guard keeps the indices in range when the archive has
                        // few photos.
                        if (photos.size() > 3) {
                            list->dentsSelection()->toggleDent(photos[1]);
                            list->dentsSelection()->toggleDent(photos[2]);
                        }
                        // showList has already removed the loading view once, but switching the
                        // mode and moving the clock may have brought it back.
                        if (auto loading = list->loadingView()) loading->removeFromSuperview();
                        stage.advance(1);
                        // Visibility and opacity are both set by hand, so the grid is fully shown
                        // whatever state it was left in.
                        list->photosSelectionView()->setHidden(false);
                        list->photosSelectionView()->setAlpha(1);
                        // Reload and layout have to come before the pictures are set: the loop
                        // works on the visible cells, and a later reload could replace what it put
                        // there.
                        list->photosSelectionView()->reloadData();
                        list->photosSelectionView()->layoutIfNeeded();
                        auto pictures = archivePhotos(stage, 6);
                        std::size_t next = 0;
                        for (const auto& cell : list->photosSelectionView()->visibleCells()) {
                            if (auto photo = std::dynamic_pointer_cast<murvel::CollectionDentCell>(cell);
                                photo && !pictures.empty())
                                photo->photoView()->setImage(pictures[next++ % pictures.size()]);
                        }
                        stage.runUntilIdle();
                        // The picture of the screen stays; the screen goes before the current filter is put
                        // back, so that it does not reload for the change.
                        auto picture = std::make_shared<views::ImageView>(
                            murvel::UIImageEffects::takeSnapshotOfView(*list->view()));
                        // The picture takes the list's frame and its place in the stack, below the
                        // bar, before the list is removed, so the screen looks unchanged.
                        picture->setFrame(list->view()->frame());
                        stage.root->view()->insertSubviewBelow(picture, list->view().get());
                        list->view()->removeFromSuperview();
                        // The parent link is taken apart in the order view controller containment
                        // expects: announce the move to no parent, then remove.
                        list->willMoveToParent(nullptr);
                        list->removeFromParent();
                        // Drops this function's own reference, which would otherwise keep the list
                        // alive while the filter changes on the next line.
                        list.reset();
                        murvel::FilterManager::manager().setDentFilter(nullptr);
                    });

// The photos of the pager, from the archive.
class ArchivePhotos : public murvel::PhotoSlideViewControllerDataDelegate {
public:
    explicit ArchivePhotos(std::vector<std::shared_ptr<gfx::Image>> photos) : photos_(std::move(photos)) {}
    std::int64_t loadedNumberOfPhotos() const override { return static_cast<std::int64_t>(photos_.size()); }
    // The pictures are already in memory, so they are returned at once and the completion callback
    // is never called.
    std::shared_ptr<gfx::Image> photoForIndex(
        std::int64_t index, std::function<void(std::shared_ptr<gfx::Image>, std::int64_t)>) override {
        // A pager may ask for neighbours beyond either end. With four photos, 0 to 3 give a
        // picture, while -1 and 4 give null.
        return index >= 0 && index < loadedNumberOfPhotos() ? photos_[static_cast<std::size_t>(index)]
                                                            : nullptr;
    }
    std::optional<std::string> titleForIndex(std::int64_t) const override { return std::nullopt; }
    // Equal to the loaded number, which tells the pager that nothing more is to come.
    std::int64_t actualNumberOfPhotos() const override { return loadedNumberOfPhotos(); }

private:
    std::vector<std::shared_ptr<gfx::Image>> photos_;
};

lookbook::Page pager("photo-pager", "The photo pager on the second of the archive's photos, its header shown",
                     [](lookbook::Stage& stage) {
                         // The viewer is still presented when this function returns. The static
                         // pointer keeps its data source alive beyond that, until another run
                         // replaces it.
                         static std::shared_ptr<ArchivePhotos> photos;
                         photos = std::make_shared<ArchivePhotos>(archivePhotos(stage, 4));
                         auto viewer = std::make_shared<murvel::PhotoSlideViewController>();
                         viewer->dataDelegate = photos;
                         // Counted from zero, so 1 is the second photo. It is set, like the data
                         // source, before the viewer is presented.
                         viewer->startIndex = 1;
                         stage.root->present(viewer, false);
                         stage.runUntilIdle();
                         viewer->view()->layoutIfNeeded();
                         stage.advance(0.5);
                     });

lookbook::Page slideshow(
    "photo-slideshow", "The older list's slideshow open on a photo", [](lookbook::Stage& stage) {
        auto records = olderRecords(stage);
        auto list = showList(stage, records);
        murvel::DentPtr photo;
        for (const auto& record : records) {
            if (record->category() == "image") {
                photo = record;
                break;
            }
        }
        // Leaves before the user default below is touched, so there is nothing to put back on this
        // path.
        if (!photo) return;
        // As the root container shows it in full screen, with the swipe hint played before.
        list->view()->setFrame({0, 0, 390, 844});
        stage.root->view()->bringSubviewToFront(list->view().get());
        base::UserDefaults::standard().setBool(murvel::PhotoSlidesController::HintShownKey, true);
        // The photo is taken from the same records the list was given, so the slideshow is opened
        // on one that the list holds.
        list->slidesController()->showDent(photo);
        stage.advance(0.1);
        auto pictures = archivePhotos(stage, 3);
        // Lays the slides out first, because the loop fills only the cells that are visible by
        // then.
        list->slidesController()->slidesView()->layoutIfNeeded();
        std::size_t next = 0;
        for (const auto& cell : list->slidesController()->slidesView()->visibleCells()) {
            if (auto slide = std::dynamic_pointer_cast<murvel::CollectionDentCell>(cell);
                slide && !pictures.empty())
                slide->showFullsizeImage(pictures[next++ % pictures.size()]);
        }
        // The controls as a tap brings them back.
        stage.advance(1.5);
        // This flips the controls rather than showing them, so it relies on their being hidden
        // once the 1.5 seconds above have passed.
        list->slidesController()->toggleFullscreenControls();
        stage.advance(0.5);
        // The default is stored outside the page, so it is removed again. An early return added
        // between the two calls would leave it set.
        base::UserDefaults::standard().removeObjectForKey(murvel::PhotoSlidesController::HintShownKey);
    });

lookbook::Page pdf(
    "document-preview-pdf", "The document preview of a two-page PDF, with \"Done\"",
    [](lookbook::Stage& stage) {
        // The process number in the name keeps two look books running at the same time from
        // writing to the same file.
        auto path = std::filesystem::temp_directory_path() /
                    ("murvel-lookbook-" + std::to_string(::getpid()) + ".pdf");
        // Cairo measures PDF surfaces in points, and 595 by 842 is an A4 page in portrait.
        cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.21, 0.19, 0.3);
        cairo_rectangle(cr, 0, 0, 595, 140);
        cairo_fill(cr);
        cairo_select_font_face(cr, "Open Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_font_size(cr, 34);
        cairo_move_to(cr, 48, 88);
        cairo_show_text(cr, "Travel plan, spring");
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.2);
        cairo_select_font_face(cr, "Open Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 15);
        const char* lines[] = {"Day 1  Arrive in Lisbon, check in near Alfama.",
                               "Day 2  Tram 28, the castle, dinner at the quay.",
                               "Day 3  Train to Sintra; palaces and the Moorish walls.",
                               "Day 4  Cascais by the coast line; back by evening.",
                               "Day 5  Market in the morning, flight at 18:40."};
        for (int i = 0; i < 5; ++i) {
            // The y value is the text's baseline. The five lines stand at 200, 234, 268, 302 and
            // 336, clear of the rule drawn at 400. The loop's bound has to match the length of the
            // array.
            cairo_move_to(cr, 48, 200 + i * 34);
            cairo_show_text(cr, lines[i]);
        }
        cairo_set_source_rgb(cr, 0.84, 0.21, 0.41);
        // The rule keeps the same margin of 48 on both sides: 595 - 2 × 48 = 499.
        cairo_rectangle(cr, 48, 400, 499, 4);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.2);
        const char* notes[] = {"Notes",
                               "Tickets and bookings are on page two.",
                               "Pack the charger, the adapter and sun cream.",
                               "Lisboa card: buy at the airport, 72 hours.",
                               "Sintra: the first train leaves Rossio at 8:10.",
                               "Restaurants close between lunch and dinner."};
        for (int i = 0; i < 6; ++i) {
            // The heading in bold, a little apart from its lines.
            cairo_select_font_face(cr, "Open Sans", CAIRO_FONT_SLANT_NORMAL,
                                   i == 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            // Gives baselines of 450 for the heading, then 484, 510, 536, 562 and 588. The extra 8
            // applies to every line after the heading, so only the first gap is wider.
            cairo_move_to(cr, 48, 450 + i * 26 + (i > 0 ? 8 : 0));
            cairo_show_text(cr, notes[i]);
        }
        // Ends the first page; what is drawn after this goes on the second. The context keeps its
        // colour across pages, which is why a new one is set next.
        cairo_show_page(cr);
        cairo_set_source_rgb(cr, 0.84, 0.21, 0.41);
        // The angles are in radians, and 6.2832 is about two pi, so this is a full circle, centred
        // across the page's width.
        cairo_arc(cr, 297, 300, 120, 0, 6.2832);
        cairo_fill(cr);
        cairo_show_page(cr);
        cairo_destroy(cr);
        // The PDF is completed only when the surface is finished. The context holds a reference to
        // it, so both have to be released before the preview opens the file.
        cairo_surface_destroy(surface);

        auto preview = std::make_shared<murvel::MurvelQLPreviewController>();
        // The preview gets a readable name of its own, since the path's file name carries the
        // process number.
        preview->setItem(std::make_shared<murvel::DentPreviewItem>(path, std::string("Travel plan.pdf")));
        stage.root->present(preview, false);
        stage.runUntilIdle();
        preview->view()->layoutIfNeeded();
        stage.advance(0.5);
        // The file is removed last, after the preview has been laid out and given time to run,
        // because it is opened by path.
        std::filesystem::remove(path);
    });

}  // namespace page_Older
