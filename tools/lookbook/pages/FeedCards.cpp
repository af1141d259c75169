// The feed with one card of each kind from the sample archive: a listening session, a play, an event, a call,
// a message, a note, a contact, a photo, a document, a stay, a service-made page and a mail, in the simple
// view at the phone's width and at 320 points, and in the grid.
//
// The records' content, covers and photos come from the sample archive as the content store would deliver
// them (the archive's small photo enlarged as a thumbnail is), and the mail's body as the backend prepares
// it. Events, calls and messages are the archive's records that carry their text; the archive keeps contacts
// as structured content, so the contact here carries the plain text a card shows, as a contact with text
// content does.
#include <algorithm>
#include <cctype>

#include "EventCard.h"
#include "LookBook.h"
#include "RawRecords.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "base/Crypto.h"
#include "base/Json.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "ui/UIImageEffects.h"
#include "views/Label.h"

namespace page_FeedCards {

constexpr double kDay = 1'699'990'000;  // the afternoon before the look-book's clock

murvel::DentPtr firstOf(const lookbook::Stage& stage, const std::string& kind,
                        const char* contentType = nullptr) {
    for (const auto& record : stage.records)
        if (record->extendedCategory() == kind && (!contentType || record->contentType() == contentType))
            return record;
    return nullptr;
}

// A copy of the record at another time, with the given values added.
murvel::DentPtr at(const murvel::DentPtr& record, double date, base::Dictionary extra = {}) {
    auto values = record->values().copy();
    values.set("date", date);
    for (const auto& [key, value] : extra) values.set(std::string(key), value);
    return murvel::Dent::withDictionary(values);
}

base::Dictionary plainText(const std::string& text) {
    return base::Dictionary{{"contentType", "text/plain"}, {"content", base::Crypto::base64Encode(text)}};
}

struct Feed {
    std::shared_ptr<murvel::FeedV2ViewController> controller;
    std::vector<murvel::DentPtr> records;
    // The backend while the page shows the feed: the mail card fetches its body; the feed's own queries
    // stay unanswered (its page is the one given here).
    std::shared_ptr<lookbook::RawRecords> backend;
};

Feed showFeed(lookbook::Stage& stage, double width, murvel::FeedFlow flowType) {
    auto raw = std::make_shared<lookbook::RawRecords>(stage);
    auto screen = stage.root->view();
    screen->setBackgroundColor(gfx::Color::fromWhite(0.95));
    auto bar = views::View::create({0, 0, 390, 100});
    bar->setBackgroundColor(*murvel::HTMLColor::colorWithHTMLColor("36314C"));
    auto title = std::make_shared<views::Label>(gfx::Rect{16, 56, 358, 30});
    title->setFont(gfx::Font("ProximaNova-Bold", 20));
    title->setTextColor(gfx::Color::white());
    title->setText("Feed");
    bar->addSubview(title);

    // The records, a few minutes apart on one afternoon, newest first.
    std::vector<murvel::DentPtr> records;
    double t = kDay;
    auto add = [&](murvel::DentPtr record, base::Dictionary extra = {}) {
        if (!record) return;
        records.push_back(at(record, t, std::move(extra)));
        t -= 600;
    };
    auto plays = stage.recordsOf("music", 2);
    double sessionStart = t - 300;
    if (!plays.empty()) add(plays[0]);  // the session's first play: the session card stands in for it
    if (plays.size() > 1) add(plays[1]);
    double sessionStop = sessionStart + 1200;
    // The event moved to this afternoon tells its new time too (its text begins with when it takes place).
    if (auto event = firstOf(stage, "event", "text/plain")) {
        std::string text;
        if (auto data = event->textData()) text = data->toString();
        const auto lineEnd = text.find('\n');
        const auto start = static_cast<std::int64_t>(t);
        add(event, plainText(backend::EventCard::when(start, start + 1800) +
                             (lineEnd == std::string::npos ? std::string() : text.substr(lineEnd))));
    }
    add(firstOf(stage, "call", "text/plain"));
    add(firstOf(stage, "sms", "text/plain"));
    add(firstOf(stage, "note"));
    if (auto contact = firstOf(stage, "contact")) {
        std::string name = contact->title().value_or(""), mail = name;
        for (char& ch : mail)
            ch = ch == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        add(contact, plainText(name + "\n+46 70 100 79 19\n" + mail + "@example.com"));
    }
    add(firstOf(stage, "image"));
    add(firstOf(stage, "document"));
    add(firstOf(stage, "location"));
    add(firstOf(stage, "synthetic"));
    add(firstOf(stage, "mail"));
    // Content as the content store hands it over.
    for (const auto& record : records)
        if (auto content = stage.content(*record)) record->setContentData(base::Data(*content));

    auto feed = murvel::FeedV2ViewController::create();
    stage.root->addChild(feed);
    feed->view()->setFrame({(390 - width) / 2, 100, width, 744});
    screen->addSubview(feed->view());
    screen->addSubview(bar);
    feed->setStripsEmpty(true, true);
    feed->collectionView()->selectLayoutType(flowType, false);
    auto source = feed->dataSource();
    auto artists = base::Array{};
    for (const auto& play : plays) {
        base::Value names = play->artists();
        if (const auto* list = names.getArray())
            for (const auto& a : *list) artists.push_back(a);
    }
    source->sessionsArrived(base::Value(
        base::Array{base::Value(base::Dictionary{{"start", static_cast<std::int64_t>(sessionStart)},
                                                 {"stop", static_cast<std::int64_t>(sessionStop)},
                                                 {"count", 9},
                                                 {"artists", artists}})}));
    stage.runUntilIdle();
    source->pageArrived(records, 0);

    // Covers and photos from the archive's pictures.
    std::vector<std::shared_ptr<gfx::Image>> pictures;
    for (const auto& photo : stage.recordsOf("image", 4))
        if (auto bytes = stage.content(*photo)) pictures.push_back(gfx::Image::decode(base::Data(*bytes)));
    if (const auto* cards = source->dataItems(); cards && !pictures.empty()) {
        for (const auto& card : *cards) {
            if (card->extendedCategory == "music") card->image = pictures[1 % pictures.size()];
            if (card->extendedCategory == "musicSession") card->image = pictures[2 % pictures.size()];
            if (card->extendedCategory == "image")
                card->images["thumb"] =
                    murvel::UIImageEffects::proportionallyResizeImage(pictures[0], {320, 240});
        }
    }
    feed->collectionView()->reloadData();
    stage.advance(1);
    feed->view()->layoutIfNeeded();
    stage.advance(1);
    return {feed, records, raw};
}

lookbook::Page cards("feed-cards", "The feed with one card of each kind, simple view",
                     [](lookbook::Stage& stage) { showFeed(stage, 390, murvel::FeedFlow::Clean); });

lookbook::Page cardsOn(
    "feed-cards-more", "The feed with one card of each kind, simple view, scrolled on",
    [](lookbook::Stage& stage) {
        auto feed = showFeed(stage, 390, murvel::FeedFlow::Clean);
        auto view = feed.controller->collectionView();
        view->setContentOffset({0, std::max(0.0, view->contentSize().height - view->bounds().height())});
        stage.advance(1);
    });

lookbook::Page cardsNarrow("feed-cards-320",
                           "The feed with one card of each kind, simple view, 320 points wide",
                           [](lookbook::Stage& stage) {
                               auto feed = showFeed(stage, 320, murvel::FeedFlow::Clean);
                               auto view = feed.controller->collectionView();
                               view->setContentOffset({0, 700});
                               stage.advance(1);
                           });

lookbook::Page cardsGrid("feed-cards-grid", "The feed with one card of each kind, grid view",
                         [](lookbook::Stage& stage) { showFeed(stage, 390, murvel::FeedFlow::Grid); });

lookbook::Page cardsList("feed-cards-list", "The feed with one card of each kind, list view",
                         [](lookbook::Stage& stage) { showFeed(stage, 390, murvel::FeedFlow::Compressed); });

lookbook::Page cardsDetailed("feed-cards-detailed",
                             "The feed with one card of each kind, detailed view: each card's tags below it",
                             [](lookbook::Stage& stage) {
                                 auto feed = showFeed(stage, 390, murvel::FeedFlow::Detailed);
                                 // One card names a person not named yet.
                                 for (const auto& record : feed.records) {
                                     if (record->category() != "event") continue;
                                     record->addSearchTokenWithDeetType("tagfenro", "who",
                                                                        "murvel:who-is-this?");
                                     break;
                                 }
                                 // The plates are measured again with the new tag.
                                 if (const auto* cards = feed.controller->dataSource()->dataItems())
                                     for (const auto& card : *cards) card->cachedTagWidth = -1;
                                 feed.controller->collectionView()->reloadData();
                                 stage.advance(1);
                                 feed.controller->view()->layoutIfNeeded();
                                 stage.advance(1);
                             });

}  // namespace page_FeedCards
