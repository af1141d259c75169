// The paged record query: asks for one chunk of records matching the query components at an offset, turns
// the answer's JSON array into records, and publishes the records gathered so far as the observable "items"
// (nothing after a failure). requestMore() asks for the next chunk while a full chunk came back last time.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>
#include "base/SourceLocation.h"
#include "views/AppNotification.h"

#include "Vello/VelloRetriever.h"
#include "model/Dent.h"

namespace murvel {

class QueryVelloRetriever : public VelloRetriever {
public:
    using Ptr = std::shared_ptr<QueryVelloRetriever>;
    using Items = std::shared_ptr<const std::vector<DentPtr>>;  // null: no items (not yet, or failed)

    // The observable that carries its answer (the answer delivery looks for it).
    static constexpr const char* AnswerKey = "items";
    // The application's became-active notification, which reloads from the start offset.
    static constexpr const char* ApplicationDidBecomeActive = views::AppNotification::DidBecomeActive;

    QueryVelloRetriever(Token t, std::string commandName, std::vector<std::string> queryComponents,
                        std::uint64_t chunksize, std::optional<std::string> sortorder,
                        std::int64_t startOffset);
    static Ptr withQuery(std::vector<std::string> queryComponents, std::uint64_t chunksize,
                         std::optional<std::string> sortorder, std::int64_t startOffset = 0);
    static Ptr withCommand(std::string commandName, std::vector<std::string> parameters,
                           std::uint64_t chunksize, std::optional<std::string> sortorder);

    void reload() override;
    void updatedCredentials(const std::string& notificationName) override;
    std::optional<std::string> requestPath() override;
    void retrieveData(const base::Data& data, const std::optional<std::string>& contentType) override;
    bool handleError(const std::optional<base::Error>& error, const std::optional<net::Response>& response,
                     const net::URL& url, const base::Data& data,
                     base::SourceLocation where = base::SourceLocation::current()) override;

    bool requestMore();
    // The records of the newest chunk.
    std::vector<DentPtr> latestItems() const;
    std::uint64_t currentOffset() const { return offset_.load(); }
    // The records of a page, taken out of `array` (its dictionaries move into them and leave nulls behind):
    // for an answer read and let go of.
    static std::vector<DentPtr> dentsFromArray(base::Array array);
    void setInitialOffset(std::int64_t initialOffset);

    Items items() const;
    bool moreIsPossible() const { return moreIsPossible_.load(); }
    const std::string& commandName() const { return commandName_; }
    const std::vector<std::string>& queryComponents() const { return queryComponents_; }
    std::uint64_t chunksize() const { return chunksize_; }
    const std::optional<std::string>& sortorder() const { return sortorder_; }
    std::int64_t initialOffset() const { return initialOffset_.load(); }

protected:
    // Not sent (no backend address): no items, as after a failed answer.
    void failWithoutAnswer() override {
        settleFailureWithoutAnswer(nullptr);
        setItems(nullptr);
    }

private:
    void setItems(Items items);
    void failParse(const std::string& reason, const base::Data& data,
                   const std::optional<std::string>& contentType);

    std::atomic<bool> moreIsPossible_{false};
    std::string commandName_;
    std::vector<std::string> queryComponents_;
    std::atomic<std::uint64_t> offset_;
    std::uint64_t chunksize_;
    std::optional<std::string> sortorder_;
    mutable std::mutex itemsLock_;
    Items items_;
    std::atomic<std::int64_t> initialOffset_;
};

}  // namespace murvel
