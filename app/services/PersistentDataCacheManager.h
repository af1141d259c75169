// Data a screen fetched for one mail, kept on disk so that showing the mail again needs no backend request.
// Entries are separated by the signed-in user and by the backend protocol version ("13"), so neither another
// person's data nor an older protocol's is read back: Caches/pdcm-1/<user>.<version>/<key>.
//
// The user name and the key are written into the path escaped (never as they are), folders are made 0700
// and files 0600. Reads and writes run on the global queue; a found entry is delivered on the main queue,
// a missing one at once on the caller's thread. Everything kept is removed when the person signs out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Value.h"

namespace murvel {

class PersistentDataCacheManager {
public:
    static constexpr int LayoutVersion = 1;
    static constexpr const char* ProtocolVersion = "13";

    static PersistentDataCacheManager& getSingletonInstance();
    // `folder` empty: the application's caches folder as it is at each use.
    explicit PersistentDataCacheManager(std::filesystem::path folder);

    std::filesystem::path urlByAddingAccountName(const std::optional<std::string>& accountName,
                                                 const std::string& tarvikVersion,
                                                 const std::string& dataKey) const;
    void findDentDataForMail(const std::string& key,
                             std::function<void(const std::optional<base::Data>&)> completion);
    // `done` (tests) runs on the writing queue once the entry is written or has failed.
    void cacheDentData(const base::Data& data, const std::string& key,
                       std::function<void(bool)> done = nullptr);

    // Removes every kept entry, of every user. A write queued before the removal and not yet done is dropped
    // (its `done` says false), so nothing of the person signing out lands on disk after it.
    void removeAllData();

    std::filesystem::path urlPrefix() const;

private:
    // Shared with the writes in flight: the removal and each write hold `lock`; a write whose generation is
    // no longer current was overtaken by a removal.
    struct Writes {
        std::mutex lock;
        std::uint64_t generation = 0;
    };
    std::filesystem::path urlPrefix_;
    std::shared_ptr<Writes> writes_ = std::make_shared<Writes>();
};

}  // namespace murvel
