/*
 * Works out which pictures of the library the backend still needs and posts them one at a time,
 * charging the bytes to a stored allowance when the path is cellular. In a run the base class
 * takes the question from availabilityBody, hands the answer's ids and list type to
 * updatesForList, and passes the chosen pictures back to sendUpdate.
 * determineNumberOfRemainingItems asks the same question but only counts the matches. The
 * allowance sits in the user defaults and is read afresh at each check, so a charge for one
 * picture already bounds the next.
 */
#include "Providers/PhotosProvider.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/Session.h"
#include "base/Crypto.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"

namespace murvel {

namespace {

std::set<std::string> textIds(const base::Array& ids) {
    std::set<std::string> out;
    for (const auto& id : ids)
        if (const auto* text = id.getString()) out.insert(std::string(*text));
    return out;
}

bool sentAsIs(const std::string& mimeType) {
    return mimeType == "image/jpeg" || mimeType == "image/gif" || mimeType == "image/png";
}

}  // namespace

std::shared_ptr<PhotosProvider> PhotosProvider::make(std::shared_ptr<device::PhotoLibrary> library) {
    auto provider = std::make_shared<PhotosProvider>(std::move(library));
    provider->start();
    return provider;
}

bool PhotosProvider::isActive() const {
    return base::UserDefaults::standard().boolForKey(switchKey());
}

// A missing value and a stored 0 stay distinct: byteLimit takes a missing one as no limit, while
// canUpload counts both as no allowance.
std::optional<std::int64_t> PhotosProvider::allowance() {
    auto value = base::UserDefaults::standard().objectForKey(AllowanceKey);
    if (!value.isNumber()) return std::nullopt;
    return value.intValue();
}

bool PhotosProvider::canUpload() const {
    const auto& env = environment();
    if (env.canProviderReachVello()) return true;
    return env.canReachVello() && allowance().value_or(0) > 0;
}

// sendDent reads a negative limit as none, so an overspent allowance has to become 0 here and not
// be passed on. With 60,000,000 bytes left the limit is 52,428,800, with 1,000 left it is 1,000,
// with -500 it is 0.
std::int64_t PhotosProvider::byteLimit(bool freePath, std::optional<std::int64_t> allowance) {
    if (freePath || !allowance) return -1;
    if (*allowance < 0) return 0;
    return std::min(*allowance, MaximumCellularBody);
}

// Nothing comes back without a library, without the Authorized status or when the ids cannot be
// written as JSON; callers then give up their request. The candidate count is updated even when
// the question only serves a count.
std::optional<base::Data> PhotosProvider::question() {
    if (!library_) return std::nullopt;
    if (library_->authorizationStatus() != device::AuthorizationStatus::Authorized) {
        reportMissingPermissions();
        return std::nullopt;
    }
    base::Array ids;
    for (const auto& asset : library_->assets(true)) ids.push_back(asset.localIdentifier);
    setCandidateCount(static_cast<std::int64_t>(ids.size()));
    auto body = availabilityQuestion("image/jpeg", ids);
    if (!body) return std::nullopt;
    log("availabilityBody", base::format("%lu photos available", static_cast<unsigned long>(ids.size())));
    return body;
}

std::optional<base::Data> PhotosProvider::availabilityBody() {
    return question();
}

// List type 1 picks the pictures whose ids are listed, type 0 those whose ids are not: for a
// library of A, B and C and the list B, type 1 gives B and type 0 gives A and C.
std::vector<device::PhotoAsset> PhotosProvider::photosForList(const base::Array& ids, int listType) {
    std::vector<device::PhotoAsset> out;
    if (!library_) return out;
    auto listed = textIds(ids);
    // The allowance bounds a cellular path only: a backend that cannot be reached for a moment is no
    // cellular path, and the upload loop waits for it (Provider::sendUpdates).
    const auto& env = environment();
    bool cellular = !env.canProviderReachVello() && env.canReachVello();
    auto assets = library_->assets(false);
    std::size_t walked = 0;
    for (auto& asset : assets) {
        ++walked;
        if ((listType == 1) == (listed.count(asset.localIdentifier) > 0)) out.push_back(std::move(asset));
        if (out.size() >= MaximumPhotosPerRun) break;
        // Checked after the picture has been looked at, so a spent allowance ends the walk at the
        // first picture. waitForPath is called only when more follow; after the last one nothing
        // is left to wait.
        if (cellular && allowance().value_or(0) < 1) {
            // The pictures past this one wait for a free path.
            if (walked < assets.size()) waitForPath();
            break;
        }
    }
    return out;
}

// Same choice as photosForList but without its cap and allowance check: with 250 matching pictures
// this gives 250 where a run takes 100.
std::int64_t PhotosProvider::numberOfPhotosForList(const base::Array& ids, int listType) {
    if (!library_) return 0;
    auto listed = textIds(ids);
    std::int64_t count = 0;
    for (const auto& asset : library_->assets(false))
        if ((listType == 1) == (listed.count(asset.localIdentifier) > 0)) ++count;
    return count;
}

std::optional<std::vector<Provider::Item>> PhotosProvider::updatesForList(
    const base::Array& ids, int listType, const std::shared_ptr<base::DispatchQueue>&) {
    std::vector<Item> items;
    for (auto& asset : photosForList(ids, listType)) items.emplace_back(std::move(asset));
    return items;
}

// The date tells the base loop how to go on: distantPast stops the run, any other date or nothing
// lets it continue. An item of another type makes any_cast throw, which that loop catches.
std::optional<base::Date> PhotosProvider::sendUpdate(const Item& item) {
    const auto& asset = std::any_cast<const device::PhotoAsset&>(item);
    auto session = Session::current().sessionId();
    log("requestImageData", base::format("Retrieving image data for %@", asset.localIdentifier));
    std::string error;
    auto image = library_ ? library_->requestImageData(asset, &error) : std::nullopt;
    if (!image || image->data.empty() || image->mimeType.empty()) {
        log("requestImageData",
            base::format("Failed to retrieve image data for %@: %@", asset.localIdentifier,
                         error.empty() ? std::string("(null)") : error));
        return std::nullopt;
    }
    base::Array deets;
    deets.push_back(deet("id", asset.localIdentifier));
    if (asset.location)
        deets.push_back(deet("location", base::Dictionary{{"latitude", asset.location->latitude},
                                                          {"longitude", asset.location->longitude}}));
    // The creation date goes as a number with its fraction cut off, the modification date as
    // rounded text: 1700000000.7 becomes 1700000000 in the first form and "1700000001" in the
    // second.
    if (asset.creationDate)
        deets.push_back(
            deet("date", base::Value(static_cast<std::int64_t>(std::trunc(*asset.creationDate)))));
    else if (asset.modificationDate)
        deets.push_back(deet("date", base::format("%0.0f", *asset.modificationDate)));
    if (asset.modificationDate)
        deets.push_back(deet("dateUpdated", base::format("%0.0f", *asset.modificationDate)));
    base::Data bytes = image->data;
    std::string mimeType = image->mimeType;
    if (!sentAsIs(mimeType)) {
        auto jpeg = library_->jpegRepresentation(bytes);
        if (!jpeg) {
            log("requestImageData",
                base::format("Failed to retrieve image data for %@: %@", asset.localIdentifier,
                             "the picture cannot be encoded as JPEG"));
            return std::nullopt;
        }
        bytes = *jpeg;
        mimeType = "image/jpeg";
        deets.push_back(deet("providerProcessed", "true"));
    }
    // The limit below applies to the whole JSON body, and Base64 turns 3 bytes into 4 characters:
    // a picture of 39,321,600 bytes already fills the cap of 52,428,800 with its content alone.
    auto body = record(base::Crypto::base64Encode(bytes.view()), mimeType, deets);
    const auto& env = environment();
    auto stored = allowance();
    std::int64_t limit = byteLimit(env.canProviderReachVello(), stored);
    if (!session) {
        base::NotificationCenter::defaultCenter().post("InvalidSession", shared_from_this());
        return std::nullopt;
    }
    std::int64_t sent = 0;
    switch (sendDent(base::Value(body), &sent, limit)) {
        case TooLarge:
            return base::Date::now();
        case SessionLost:
            return base::Date::distantPast();
        case Uploaded: {
            // sent is 0 on a free path, so only cellular bytes are charged. The limit was fixed
            // before the post, and a path that turned cellular meanwhile can push the rest below
            // zero: 1,000 left and 1,500 sent store -500, which byteLimit then treats as 0.
            if (auto left = allowance(); left && *left > 0) {
                std::int64_t remaining = *left - sent;
                base::UserDefaults::standard().setInteger(AllowanceKey, remaining);
                if (sent >= 1)
                    log("sendUpdate",
                        base::format("Sent %lu bytes as mobile data (%lu left to use)",
                                     static_cast<unsigned long>(sent),
                                     static_cast<unsigned long>(std::max<std::int64_t>(remaining, 0))));
            }
            return asset.modificationDate ? base::Date(*asset.modificationDate) : base::Date::now();
        }
        default:
            return std::nullopt;
    }
}

// Complete means that no lost session or closed path cut the loop short; a single failed picture
// does not prevent it. The path is asked again afterwards, so a run that ends on cellular keeps
// its allowance.
bool PhotosProvider::sendUpdates(const std::vector<Item>& items) {
    bool complete = Provider::sendUpdates(items);
    if (complete && environment().canProviderReachVello() && allowance())
        base::UserDefaults::standard().removeObjectForKey(AllowanceKey);
    return complete;
}

void PhotosProvider::determineNumberOfRemainingItems(std::function<void(std::optional<std::int64_t>)> block) {
    // Every completion is called once: a replaced or failed count hears nothing (nil).
    RequestSlot<JSONVelloRetriever> previous;
    std::function<void(std::optional<std::int64_t>)> replaced;
    std::shared_ptr<JSONVelloRetriever> request;
    {
        // Both are taken out under the lock but reset and called after it is released, so a
        // completion that enters the provider again does not meet a held lock.
        std::lock_guard guard(lock_);
        previous = std::exchange(remainingDentsRetriever_, {});
        replaced = std::exchange(remainingDentsCompletion_, nullptr);
    }
    previous.reset();
    if (replaced) replaced(std::nullopt);
    auto body = question();
    if (!body) {
        if (block) block(std::nullopt);
        return;
    }
    request = JSONVelloRetriever::withCommand("dentsavailable");
    request->setPostBody(*body);
    auto weak = base::weakSelf(this);
    std::weak_ptr<JSONVelloRetriever> weakRequest = request;
    // Only the request still in the slot is dropped, so a late failure of a replaced one leaves
    // its successor alone. The weak references keep the request from holding itself alive through
    // its own handler.
    auto drop = [weak, weakRequest] {
        auto self = weak.lock();
        if (!self) return;
        RequestSlot<JSONVelloRetriever> dropped;
        std::function<void(std::optional<std::int64_t>)> unanswered;
        {
            std::lock_guard guard(self->lock_);
            if (self->remainingDentsRetriever_.request != weakRequest.lock()) return;
            dropped = std::exchange(self->remainingDentsRetriever_, {});
            unanswered = std::exchange(self->remainingDentsCompletion_, nullptr);
        }
        dropped.reset();
        if (unanswered) unanswered(std::nullopt);
    };
    auto observation = deliverOnAnswerQueue(
        request, weak, [drop](PhotosProvider& provider, const std::shared_ptr<JSONVelloRetriever>& r) {
            auto* self = &provider;
            if (r->failure()) return drop();
            auto answer = r->response();
            self->log("determineNumberOfRemainingItems",
                      base::format("response: %@", answer ? base::Json::describe(*answer) : "(null)"));
            const base::Dictionary* object = answer ? answer->getDictionary() : nullptr;
            if (!object) return;  // the request stays until the next count replaces it
            const base::Value& type = object->get("type");
            if (type.isNumber() && (type.doubleValue() == 0 || type.doubleValue() == 1)) {
                std::function<void(std::optional<std::int64_t>)> completion;
                {
                    std::lock_guard guard(self->lock_);
                    if (self->remainingDentsRetriever_.request == r)
                        completion = std::exchange(self->remainingDentsCompletion_, nullptr);
                }
                if (completion)
                    completion(self->numberOfPhotosForList(object->getArray("ids").value_or(base::Array()),
                                                           type.doubleValue() == 0 ? 0 : 1));
            }
            // After an answer of type 0 or 1 the completion is already taken and this only clears
            // the slot; with another type it is still there and is told that the count is unknown.
            base::DispatchQueue::main()->async(drop);
        });
    // A failed count is answered (unknown) without an error alert.
    request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    {
        // Slot and completion must be in place before fetch, as the answer is matched against
        // them.
        std::lock_guard guard(lock_);
        remainingDentsRetriever_ = {request, std::move(observation)};
        remainingDentsCompletion_ = std::move(block);
    }
    request->fetch();
}

}  // namespace murvel
