// The read side of the archive: record pages, counts, time and map clusters, listening sessions, people
// and tag lists with their indexes, suggestions, topics, statistics.
#pragma once

#include "Archive.h"
#include "Call.h"
#include "ContentLinks.h"
#include "Filter.h"

#include <array>
#include <functional>
#include <map>
#include <optional>

namespace backend {

class Queries {
public:
    Queries(Archive& archive, ContentLinks& links, std::function<std::int64_t()> now);

    void query(Call& c);
    void queryCount(Call& c);
    void queryNow(Call& c);
    void queryTime(Call& c);
    void queryArea(Call& c);
    void queryProviders(Call& c);
    void queryGroups(Call& c);
    void queryTimeClusters(Call& c);
    void queryGeoClusters(Call& c);
    void personIndex(Call& c);
    void tagIndex(Call& c);
    void commonTags(Call& c);
    void prefixedTags(Call& c);
    void topics(Call& c);
    void statistics(Call& c);
    void providers(Call& c);

    // The filter of a component; a bad filter answers 400 and gives nothing.
    static std::optional<Filter> filterArg(Call& c, const std::string& text);
    // A page of records, each with short-lived download links for its content ("contentURL") and its
    // picture ("imageURL") where it has them, and for the icon of the provider type that made it
    // ("providerTypeImageURL" with "providerTypeImageDigest"): links expire, so every answer makes its own.
    std::string recordsJson(const std::vector<RecordPtr>& records, std::size_t offset, std::size_t count,
                            const std::string& origin);

private:
    struct Person;
    struct TagEntry;
    void people(Call& c, std::size_t first);
    void tags(Call& c, std::size_t first);
    void rawRecord(Call& c);
    std::vector<Person> personsFor(const Filter& filter, const std::string& order, const Reach& reach);
    std::vector<TagEntry> tagsFor(const Filter& filter, const std::string& order, const Reach& reach);
    std::string imageUrl(const std::string& origin, const std::string& digest);
    // The provider type's shown name and icon digest; empty texts for a type the archive does not know.
    struct ProviderTypeLook {
        std::string displayName, imageDigest;
    };
    ProviderTypeLook providerTypeLook(const std::string& uuid);
    std::string recordJsonWithLinks(const Record& record, const std::string& typeIconDigest,
                                    const std::string& origin);
    std::map<std::string, std::array<std::int64_t, 3>> sourceCounts(const Reach& reach);

    Archive& archive_;
    ContentLinks& links_;
    std::function<std::int64_t()> now_;
};

}  // namespace backend
