/*
 * Chooses the view that fills the middle of a feed card, and draws a plain summary or picture for
 * areas that ask for one. A map from extended category to class name, factory and height function
 * is built on the first lookup. Making a view and measuring a card both go through it, so they
 * agree on the class. A new area gets its card from configureContentArea; after that showSummary
 * can add a label or picture view, and layoutSubviewsForFlowType places it. A picture that arrives
 * late is stored on the card as well as shown.
 */
#include "ViewControllers/feed/FeedContentAreaView.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Vello/ContentManager.h"
#include "ViewControllers/feed/FeedContentAreaContactView.h"
#include "ViewControllers/feed/FeedContentAreaDocumentView.h"
#include "ViewControllers/feed/FeedContentAreaImageView.h"
#include "ViewControllers/feed/FeedContentAreaLocationView.h"
#include "ViewControllers/feed/FeedContentAreaMailView.h"
#include "ViewControllers/feed/FeedContentAreaMusicSessionView.h"
#include "ViewControllers/feed/FeedContentAreaMusicView.h"
#include "ViewControllers/feed/FeedContentAreaNoteView.h"
#include "ViewControllers/feed/FeedContentAreaSyntheticView.h"
#include "ViewControllers/feed/FeedContentAreaTextViews.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

using Map = std::map<std::string, FeedContentAreaView::Kind, std::less<>>;

// Null until setupCategoryMap first runs, which is how lookUp knows that it has to build the map.
std::unique_ptr<Map>& categoryMap() {
    static std::unique_ptr<Map> map;
    return map;
}

// The readable text of a summary that may be markup.
std::string plainText(const std::string& text) {
    std::string out;
    bool inTag = false, space = false;
    for (char c : text) {
        if (c == '<') {
            inTag = true;
            // A tag counts as a gap between words, so "<p>Hi</p><p>you</p>" becomes "Hi you" and
            // not "Hiyou". Nothing is owed while the output is still empty, which keeps leading
            // blanks out.
            space = !out.empty();
            continue;
        }
        if (inTag) {
            if (c == '>') inTag = false;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            space = !out.empty();
            continue;
        }
        // A run of blanks and tags is written as one space, and only once another character
        // follows, so the text never ends in a space from this loop.
        if (space) out += ' ';
        space = false;
        out += c;
    }
    for (auto [entity, plain] :
         {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}}) {
        // The search goes on after the replaced character, so the "&" just written is not read
        // again as the start of the same entity: "&amp;amp;" becomes "&amp;".
        for (auto at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
            out.replace(at, std::string(entity).size(), plain);
    }
    return out;
}

// Builds the map entry for one area class. className is virtual, so a throwaway instance is made
// once to ask for it; the factory makes the real views later. Area needs both a default
// constructor and one that takes a frame.
template <class Area>
FeedContentAreaView::Kind kind(FeedContentAreaView::Height height) {
    return {std::make_shared<Area>()->className(),
            [](const gfx::Rect& frame) { return std::make_shared<Area>(frame); }, height};
}

// The pointer leads into the map, so it holds only until setupCategoryMap puts a new map in place.
// Use it at once and don't store it.
const FeedContentAreaView::Kind* lookUp(const std::string& key) {
    if (!categoryMap()) FeedContentAreaView::setupCategoryMap();
    auto found = categoryMap()->find(key);
    return found == categoryMap()->end() ? nullptr : &found->second;
}

}  // namespace

FeedContentAreaView::FeedContentAreaView(const gfx::Rect& frame) : views::View(frame) {}
FeedContentAreaView::~FeedContentAreaView() = default;

void FeedContentAreaView::setupCategoryMap() {
    auto map = std::make_unique<Map>();
    // Registers a kind under its key and its outbound twin, for example "mail" and
    // "mail-outbound". The twin takes a copy first, because the second assignment moves the kind
    // away.
    auto add = [&](const std::string& key, Kind k) {
        (*map)[key + "-outbound"] = k;
        (*map)[key] = std::move(k);
    };
    add("image", kind<FeedContentAreaImageView>(FeedContentAreaImageView::heightForData));
    add("contact", kind<FeedContentAreaContactView>(FeedContentAreaContactView::heightForData));
    add("event", kind<FeedContentAreaEventView>(FeedContentAreaEventView::heightForData));
    add("synthetic", kind<FeedContentAreaSyntheticView>(FeedContentAreaSyntheticView::heightForData));
    add("document", kind<FeedContentAreaDocumentView>(FeedContentAreaDocumentView::heightForData));
    add("note", kind<FeedContentAreaNoteView>(FeedContentAreaNoteView::heightForData));
    add("location", kind<FeedContentAreaLocationView>(FeedContentAreaLocationView::heightForData));
    add("mail", kind<FeedContentAreaMailView>(FeedContentAreaMailView::heightForData));
    add("sms", kind<FeedContentAreaSMSView>(FeedContentAreaSMSView::heightForData));
    add("call", kind<FeedContentAreaCallView>(FeedContentAreaCallView::heightForData));
    add("music", kind<FeedContentAreaMusicView>(FeedContentAreaMusicView::heightForData));
    add("musicSession",
        kind<FeedContentAreaMusicSessionView>(FeedContentAreaMusicSessionView::heightForData));
    // The finished map replaces the old one in a single step, after all the kinds have been added.
    categoryMap() = std::move(map);
}

std::optional<std::string> FeedContentAreaView::classNameForKey(const std::string& key) {
    const Kind* k = lookUp(key);
    return k ? std::optional<std::string>(k->className) : std::nullopt;
}

std::shared_ptr<FeedContentAreaView> FeedContentAreaView::feedContentAreaViewForData(
    const FeedItemData::Ptr& card, const gfx::Rect& frame) {
    // A null card takes the same path as an unmapped category: the base view here, and the default
    // height in heightForData.
    const Kind* k = card ? lookUp(card->extendedCategory) : nullptr;
    auto view = k ? k->make(frame) : std::make_shared<FeedContentAreaView>(frame);
    view->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    return view;
}

double FeedContentAreaView::heightForData(const FeedItemData::Ptr& card, FeedFlow flowType,
                                          double cellWidth) {
    const Kind* k = card ? lookUp(card->extendedCategory) : nullptr;
    return k ? k->height(card, flowType, cellWidth) : 100;
}

// Has to run before showSummary, which reads card_ and adds nothing without it.
void FeedContentAreaView::configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) {
    card_ = card;
    onSizeChange_ = std::move(onSizeChange);
}

// Adds either the picture view or the label, never both. It does nothing for a card without a
// record, even when the card has a music session.
void FeedContentAreaView::showSummary(bool withPicture) {
    if (!card_ || !card_->dent) return;
    if (withPicture) {
        pictureView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
        pictureView_->setContentMode(views::ContentMode::ScaleAspectFill);
        pictureView_->setClipsToBounds(true);
        pictureView_->setBackgroundColor(Theme::color(ColorRole::pictureLoading));
        addSubview(pictureView_);
        // A picture the card already holds is used directly, with no new request.
        if (card_->image) {
            pictureView_->setImage(card_->image);
        } else {
            // The request holds the view weakly and the card strongly. If the view goes away
            // first, a picture that arrives is still kept on the card for the next view.
            auto weak = base::weakSelf(this);
            auto card = card_;
            auto show = [weak, card](std::shared_ptr<gfx::Image> image) {
                card->image = image;
                // The card's picture memory has to be counted again after each change to its
                // image.
                card->picturesChanged();
                auto self = weak.lock();
                // The view may have been configured for another card in the meantime; without this
                // comparison it would show the wrong picture.
                if (self && self->card_ == card && self->pictureView_) self->pictureView_->setImage(image);
            };
            // The thumbnail by its link, else the picture by its digest from the content store.
            card_->dent->requestThumbnailImageWithCompletion(
                [show](std::shared_ptr<gfx::Image> image, DentPtr) { show(std::move(image)); },
                [weak, show](DentPtr dent) {
                    // Runs when the thumbnail request gives no picture. The content store is asked
                    // only if the record has a digest and the view still exists.
                    auto digest = dent ? dent->imageDigest() : std::nullopt;
                    auto me = weak.lock();
                    if (!digest || !me) return;
                    ContentManager::manager().deliverContentOnMain(
                        std::nullopt, *digest, me,
                        [](const std::optional<base::Data>& data) {
                            return data ? gfx::Image::decode(*data) : nullptr;
                        },
                        [show](FeedContentAreaView&, std::shared_ptr<gfx::Image> image) {
                            // Data that is missing or can't be decoded leaves the loading colour
                            // in place.
                            if (image) show(image);
                        });
                });
        }
        return;
    }
    summaryLabel_ = std::make_shared<views::Label>();
    summaryLabel_->setFont(Theme::detail());
    summaryLabel_->setTextColor(Theme::color(ColorRole::bodyText));
    summaryLabel_->setNumberOfLines(0);
    // A session card lists its artists. Other cards show the summary, or the title when the record
    // has no summary at all; a summary that is present but empty does not fall back to the title.
    auto summary = card_->sessionItem ? std::optional<std::string>(card_->sessionItem->uniqueArtistList())
                                      : card_->dent->summary();
    summaryLabel_->setText(plainText(summary.value_or(card_->dent->title().value_or(""))));
    addSubview(summaryLabel_);
}

void FeedContentAreaView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    auto b = bounds();
    if (pictureView_) pictureView_->setFrame(b);
    if (summaryLabel_) {
        // These two flows have no room for the text, so the label is hidden, though it still gets
        // a frame.
        bool small = flowType == FeedFlow::Grid || flowType == FeedFlow::Compressed;
        summaryLabel_->setHidden(small);
        // Leaves 15 points on each side, so a 320-point area gives a 290-point label. The lower
        // bound of zero keeps a very small area from giving a negative size.
        double width = std::max(0.0, b.width() - 30);
        auto fits = summaryLabel_->sizeThatFits({width, std::max(0.0, b.height() - 4)});
        // The label is as tall as its text, up to the area's height less 4 points, so it stays at
        // the top instead of being centred in a tall frame.
        summaryLabel_->setFrame({15, 0, width, std::min(fits.height, std::max(0.0, b.height() - 4))});
    }
}

}  // namespace murvel
