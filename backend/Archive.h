// The person's archive: a SQLite database in the data folder, with the records also held in memory for
// evaluation. Every statement binds its parameters; no input is ever spliced into SQL.
#pragma once

#include "ContentCipher.h"
#include "Filter.h"
#include "Json.h"
#include "Record.h"
#include "Sqlite.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace backend {

class Archive {
public:
    // The database is the folder's file, or a copy of it in memory (see Sqlite::Storage); the other files of
    // the folder are used as they are.
    explicit Archive(const std::string& dataDir, Sqlite::Storage storage = Sqlite::Storage::File);

    struct NewRecord {
        JsonDocument dictionary;             // the record dictionary without "dentId", "id" and "digest"
        std::optional<std::string> content;  // stored encrypted; its digest goes into the dictionary
        std::string contentType;             // type of the stored content
        std::string bodyText;                // searchable text of the content
        std::string provider;                // provider type uuid of an upload
        std::string externalId;              // the uploader's own id of the record
        std::string originator;
        bool imageDigestFromContent = false;  // the content is the record's picture
        std::int64_t uploaded = 0;            // when it reached the archive; 0: when it happened
        std::string owner;                    // the account or installation it belongs to
    };

    // Adds a record; an upload of the same owner with the same provider and external id replaces the
    // earlier one (same record number). Answers the record number.
    std::int64_t addRecord(NewRecord record);
    // Changes a record's dictionary; false when there is no such record.
    bool updateRecord(std::int64_t dentId, const std::function<void(JsonDocument&)>& change);
    RecordPtr record(std::int64_t dentId) const;
    std::vector<RecordPtr> select(const Filter& filter) const;  // in record-number order
    // Only the records the reach covers.
    std::vector<RecordPtr> select(const Filter& filter, const Reach& reach) const;
    // The records of one owner become another's (an installation's, when it is attached to an account).
    void giveRecords(const std::string& from, const std::string& to);
    std::size_t recordCount() const;
    // External ids an owner already holds for a provider and content type (with `anyImageType`, for every
    // "image/" type).
    std::set<std::string> externalIds(const std::string& owner, const std::string& provider,
                                      const std::string& contentType, bool anyImageType = false);

    // Content objects: stored encrypted under their digest.
    std::string storeContent(const std::string& plain, const std::string& contentType);
    std::optional<std::string> encryptedContent(const std::string& digest);
    std::optional<std::string> plainContent(const std::string& digest);
    void addSubContent(std::int64_t dentId, const std::string& contentId, const std::string& digest,
                       const std::string& contentType);
    struct SubContent {
        std::string digest, contentType;
    };
    std::optional<SubContent> subContent(std::int64_t dentId, const std::string& contentId);
    std::int64_t storageUsed();

    // Runs many changes as one transaction: all of them are kept, or, when the function throws, none. The
    // records in memory change only once the transaction is committed.
    template <typename F>
    void batch(F&& f) {
        std::lock_guard writer(db_.writeLock());
        if (inBatch_) return f();
        inBatch_ = true;
        try {
            db_.transaction(std::forward<F>(f));
        } catch (...) {
            inBatch_ = false;
            pending_.clear();
            throw;
        }
        inBatch_ = false;
        publish(std::move(pending_));
        pending_.clear();
    }

    // Test hook: called with the record number before each change of a record is written; what it throws
    // ends the change (and the batch around it).
    void setBeforeRecordWrite(std::function<void(std::int64_t)> hook) {
        beforeRecordWrite_ = std::move(hook);
    }

    Sqlite& db() { return db_; }
    const ContentCipher& cipher() const { return cipher_; }
    const std::string& dataDir() const { return dataDir_; }

private:
    void createSchema();
    void load();
    RecordPtr makeRecord(std::int64_t dentId, const std::string& json, const std::string& bodyText,
                         std::int64_t uploaded, const std::string& owner) const;
    void changed(std::int64_t dentId, RecordPtr record);  // now, or at the end of the batch
    void publish(std::vector<std::pair<std::int64_t, RecordPtr>> records);

    std::string dataDir_;
    Sqlite db_;
    ContentCipher cipher_;
    mutable std::shared_mutex mutex_;            // guards records_
    std::map<std::int64_t, RecordPtr> records_;  // by record number
    // The records of the filters asked for lately, by the filter's text, while the records stay the same: the
    // screens ask the same questions again and again (a topic's records for its count, its pictures and its
    // sources), and each answer goes through every record.
    mutable std::mutex selectedMutex_;
    mutable std::map<std::string, std::vector<RecordPtr>> selected_;
    // Under the database's write lock:
    bool inBatch_ = false;
    std::vector<std::pair<std::int64_t, RecordPtr>> pending_;  // changes a batch publishes when committed
    std::function<void(std::int64_t)> beforeRecordWrite_;
};

}  // namespace backend
