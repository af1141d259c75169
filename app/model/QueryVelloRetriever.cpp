/*
 * Reads a list of records page by page and publishes what has been gathered as one immutable
 * snapshot. The request path is built from the current offset; the answer is parsed, checked
 * against the chunk size, joined to the pages before it and published through setItems(). The
 * distance between offset_ and initialOffset_ tells how many earlier records a new page follows,
 * and zero means that the page starts the list afresh. A full page opens the way for
 * requestMore(), which moves the offset on before it fetches.
 */
#include "model/QueryVelloRetriever.h"

#include <cstdio>

#include "Vello/ErrorReporter.h"
#include "base/Json.h"
#include "base/Log.h"

namespace murvel {

QueryVelloRetriever::QueryVelloRetriever(Token t, std::string commandName,
                                         std::vector<std::string> queryComponents, std::uint64_t chunksize,
                                         std::optional<std::string> sortorder, std::int64_t startOffset)
    : VelloRetriever(t),
      commandName_(std::move(commandName)),
      queryComponents_(std::move(queryComponents)),
      offset_(static_cast<std::uint64_t>(startOffset)),
      chunksize_(chunksize),
      sortorder_(std::move(sortorder)),
      initialOffset_(startOffset) {}

QueryVelloRetriever::Ptr QueryVelloRetriever::withQuery(std::vector<std::string> queryComponents,
                                                        std::uint64_t chunksize,
                                                        std::optional<std::string> sortorder,
                                                        std::int64_t startOffset) {
    auto query = adopt(std::make_shared<QueryVelloRetriever>(Token{}, "query", std::move(queryComponents),
                                                             chunksize, std::move(sortorder), startOffset));
    // The object holds the observer's token, so a strong capture here would let the observer keep
    // the object alive.
    std::weak_ptr<QueryVelloRetriever> weak = query;
    query->observerTokens_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        ApplicationDidBecomeActive, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->reload();
        }));
    return query;
}

// Registers no activation observer of its own, unlike withQuery(), and starts at offset 0.
QueryVelloRetriever::Ptr QueryVelloRetriever::withCommand(std::string commandName,
                                                          std::vector<std::string> parameters,
                                                          std::uint64_t chunksize,
                                                          std::optional<std::string> sortorder) {
    return adopt(std::make_shared<QueryVelloRetriever>(Token{}, std::move(commandName), std::move(parameters),
                                                       chunksize, std::move(sortorder), 0));
}

void QueryVelloRetriever::reload() {
    // Must come before the request: with a later offset the answer would be joined to the old
    // pages instead of replacing them. The old items stay readable until then.
    offset_ = static_cast<std::uint64_t>(initialOffset_.load());
    VelloRetriever::reload();
}

void QueryVelloRetriever::updatedCredentials(const std::string&) {
    // Asks again at the present offset rather than reloading, so the pages already read are kept.
    fetch();
}

std::optional<std::string> QueryVelloRetriever::requestPath() {
    // Offset and chunk size follow the components, and the sort order comes last so that leaving
    // it out shifts nothing: components a, b at offset 40 with chunks of 20 end in a, b, 40, 20.
    std::vector<std::string> rest = queryComponents_;
    rest.push_back(std::to_string(offset_.load()));
    rest.push_back(std::to_string(chunksize_));
    if (sortorder_) rest.push_back(*sortorder_);
    return sessionPath(commandName_, rest);
}

QueryVelloRetriever::Items QueryVelloRetriever::items() const {
    // The lock covers just the copy of the pointer. The vector behind it is const, so a reader can
    // walk it while setItems() puts another in its place.
    std::lock_guard guard(itemsLock_);
    return items_;
}

void QueryVelloRetriever::setItems(Items items) {
    {
        // The block releases the lock before observers are told; itemsLock_ is not recursive, and
        // an observer calling items() on this thread would otherwise lock it twice.
        std::lock_guard guard(itemsLock_);
        items_ = std::move(items);
    }
    didChange("items");
}

std::vector<DentPtr> QueryVelloRetriever::dentsFromArray(base::Array array) {
    std::vector<DentPtr> dents;
    dents.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        // An element that is not a dictionary is logged and left out, so the result can be shorter
        // than the array.
        if (auto object = array.takeDictionary(i))
            dents.push_back(Dent::withAnswerObject(std::move(*object)));
        else
            base::Log::error("ERROR: Dent is NULL at idx %ld.", static_cast<long>(i));
    }
    return dents;
}

void QueryVelloRetriever::failParse(const std::string& reason, const base::Data& data,
                                    const std::optional<std::string>& contentType) {
    base::Array attachments{
        base::Dictionary{{"data", data},
                         {"contentType", contentType.value_or("application/octet-stream")},
                         {"filename", "response.data"}}};
    ErrorReporter::reportError(nullptr, std::move(attachments), "Failed to parse data: " + reason);
    // Null marks a failure, as distinct from an empty vector, which is a good answer without
    // records.
    setItems(nullptr);
}

void QueryVelloRetriever::retrieveData(const base::Data& data,
                                       const std::optional<std::string>& contentType) {
    // Set by both callbacks below, so the check after finish() reports just those answers for
    // which neither ran.
    bool answered = false;
    base::JsonOptions options;
    options.maxDepth = 32;
    base::JsonStreamParser parser(
        options,
        [&](base::Value root) {
            answered = true;
            const auto* array = root.getArray();
            if (!array) {
                failParse("the answer is not an array of records", data, contentType);
                return;
            }
            std::size_t recordCount = 0;
            // Counts dictionaries alone, so stray nulls do not make a page too large. A chunk size
            // of 0 turns the limit off.
            for (const auto& element : *array) recordCount += element.isDictionary();
            if (chunksize_ > 0 && recordCount > chunksize_) {
                // More records than were asked for: a faulty or hostile answer, not a page.
                failParse("the page holds " + std::to_string(recordCount) + " records, more than the " +
                              std::to_string(chunksize_) + " asked for",
                          data, contentType);
                return;
            }
            // Compares the raw array size, so a full page with an unusable element still counts as
            // full. With 40 records in chunks of 20, the second page is full too; a third request
            // brings an empty array, which ends the paging and leaves the 40 in place.
            moreIsPossible_ = array->size() == chunksize_;
            auto records = dentsFromArray(*array);
            auto offset = offset_.load();
            auto initial = static_cast<std::uint64_t>(initialOffset_.load());
            if (offset == initial) {
                setItems(std::make_shared<const std::vector<DentPtr>>(std::move(records)));
                return;
            }
            // A chunk fetched again replaces its earlier copy instead of being added twice.
            auto current = items();
            std::vector<DentPtr> merged;
            // Start 100, offset 140 and 60 items held: 40 are kept and the 20 fetched again take
            // the place of the last 20. The minimum keeps the copy within the list when fewer
            // items are held than the offset implies.
            std::size_t keep = current ? std::min<std::size_t>(current->size(), offset - initial) : 0;
            merged.reserve(keep + records.size());
            if (current)
                merged.assign(current->begin(), current->begin() + static_cast<std::ptrdiff_t>(keep));
            merged.insert(merged.end(), std::make_move_iterator(records.begin()),
                          std::make_move_iterator(records.end()));
            // Published as a new vector, since readers may still hold the previous one.
            setItems(std::make_shared<const std::vector<DentPtr>>(std::move(merged)));
        },
        [&](const base::JsonError& error) {
            answered = true;
            failParse(error.message + " at offset " + std::to_string(error.offset), data, contentType);
        });
    parser.feed(data);
    parser.finish();
    // An empty or truncated body is a failure too, not silence.
    if (!answered) failParse("empty or incomplete answer", data, contentType);
}

bool QueryVelloRetriever::handleError(const std::optional<base::Error>& error,
                                      const std::optional<net::Response>& response, const net::URL& url,
                                      const base::Data& data, base::SourceLocation where) {
    // Only a reported failure ends the pages read so far; after a time-out they stay as they are.
    if (settleFailure(nullptr, error, response, url, data, where) != Settled::reported) return true;
    setItems(nullptr);
    return false;
}

bool QueryVelloRetriever::requestMore() {
    // Tests and clears the flag in one step, so two calls at once start one fetch. The flag is set
    // again when a full page arrives.
    if (!moreIsPossible_.exchange(false)) return false;
    auto current = items();
    // With start 100 and 40 items held, the next chunk is asked for at 140.
    offset_ = (current ? current->size() : 0) + static_cast<std::uint64_t>(initialOffset_.load());
    fetch();
    return true;
}

std::vector<DentPtr> QueryVelloRetriever::latestItems() const {
    auto current = items();
    if (!current) return {};
    // Start 100, offset 140 and 60 items give the last 20. Between requestMore() and its answer
    // the offset already points at the end of the list, and the result is empty.
    auto from = offset_.load() - static_cast<std::uint64_t>(initialOffset_.load());
    if (from >= current->size()) return {};
    return std::vector<DentPtr>(current->begin() + static_cast<std::ptrdiff_t>(from), current->end());
}

void QueryVelloRetriever::setInitialOffset(std::int64_t initialOffset) {
    // Sends no request itself. The exchange hands back the old start for the comparison below: a
    // query still at its start of 0 and moved to 50 will next ask from 50.
    auto old = initialOffset_.exchange(initialOffset);
    if (offset_.load() == static_cast<std::uint64_t>(old))
        offset_ = static_cast<std::uint64_t>(initialOffset);
}

}  // namespace murvel
