/*
 * Turns a record's content into the value handed to a share sheet: a text for music, a vCard for
 * contacts and the plain content bytes for the rest. The content request is asynchronous while
 * item() must return a value, so item() blocks its thread until the answer or a time-out arrives.
 * The type identifier and subject come from the record's values alone and need no request.
 */
#include "model/DentContentProvider.h"

#include <condition_variable>
#include <mutex>

#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/Json.h"
#include "gfx/Image.h"
#include "model/Dent.h"
#include "model/ModelHooks.h"

namespace murvel {

namespace {

// Both the category and the content type must match; a record without a content type does not
// count as a contact here.
bool isContact(const Dent& dent) {
    return dent.values().getString("category") && *dent.values().getString("category") == "contact" &&
           dent.dentContentType() == "application/vcard+json";
}

bool isMusic(const Dent& dent) {
    return dent.values().getString("category") && *dent.values().getString("category") == "music";
}

}  // namespace

DentContentProvider::DentContentProvider(std::shared_ptr<Dent> dent)
    : murvel::ActivityItemProvider(std::move(dent)),
      device::ActivityItemProvider(base::Value(base::Data())) {}

// Nothing when the content is not a JSON object with a "track" object. Artists without a name are
// skipped, and a missing title, artist list or link leaves its place in the text empty.
std::optional<std::string> DentContentProvider::musicText(const std::optional<std::string>& title,
                                                          const base::Data& content) {
    auto object = base::Json::parse(content);
    const base::Dictionary* root = object ? object->getDictionary() : nullptr;
    auto track = root ? root->getDictionary("track") : std::nullopt;
    if (!track) return std::nullopt;
    std::string artists;
    if (auto list = track->getArray("artists"))
        for (const auto& artist : *list)
            if (const auto* entry = artist.getDictionary())
                if (const auto* name = entry->getString("name"))
                    artists += (artists.empty() ? "" : ", ") + *name;
    std::string link;
    if (auto urls = track->getDictionary("external_urls"))
        if (const auto* spotify = urls->getString("spotify")) link = *spotify;
    // Title "Song" with artists "A" and "B" gives "Listen to Song (A, B):" with the link on the
    // next line.
    return base::format("Listen to %@ (%@):\n%@\n", title.value_or(""), artists, link);
}

std::optional<base::Value> DentContentProvider::item() {
    struct Wait {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::optional<base::Value> item;
    };
    // Shared with the callbacks, because the slower of answer and time-out still calls `finish`
    // after this method has returned.
    auto wait = std::make_shared<Wait>();
    auto finish = [wait](std::optional<base::Value> item) {
        std::lock_guard guard(wait->lock);
        // The first result wins; a later one must not touch the item that the waiting thread is
        // reading.
        if (wait->done) return;
        wait->done = true;
        wait->item = std::move(item);
        wait->changed.notify_all();
    };
    // The time-out runs on the clock, so that it can be driven like every other delay.
    base::DispatchQueue::global()->asyncAfter(ItemTimeout, [finish] { finish(std::nullopt); });
    auto dent = this->dent();
    dent->requestContentWithCompletion([finish, dent](const std::optional<base::Data>& data,
                                                      const std::shared_ptr<Dent>&,
                                                      const std::optional<std::string>&) {
        if (!data) return finish(std::nullopt);
        if (isMusic(*dent)) {
            auto text = musicText(dent->title(), *data);
            return finish(text ? std::optional<base::Value>(*text) : std::nullopt);
        }
        if (isContact(*dent)) {
            auto vcard = ModelHooks::installed().vCardOf(*data);
            return finish(vcard ? std::optional<base::Value>(base::Data(*vcard)) : std::nullopt);
        }
        finish(base::Value(*data));
    });
    // Content is answered on the content store's thread, so a call made from that thread would
    // hold up its own answer until the time-out.
    std::unique_lock guard(wait->lock);
    // The predicate covers an answer that came before the wait began, as well as spurious
    // wake-ups.
    wait->changed.wait(guard, [&] { return wait->done; });
    return wait->item;
}

std::string DentContentProvider::subject() const {
    return dent()->title().value_or("");
}

std::string DentContentProvider::dataTypeIdentifier() const {
    // Music is announced as text because item() delivers the composed sentence and not the stored
    // JSON.
    if (isMusic(*dent())) return "public.plain-text";
    if (dent()->values().getString("category") && *dent()->values().getString("category") == "contact")
        return "public.vcard";
    // Other records are announced under their own content type, or as generic data when they have
    // none.
    return dent()->dentContentType().value_or("public.data");
}

std::shared_ptr<gfx::Image> DentContentProvider::thumbnailImage() const {
    return gfx::Image::imageNamed("AppIcon");
}

}  // namespace murvel
