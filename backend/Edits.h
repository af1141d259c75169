// The write side of the archive: record uploads and the availability question, tags and places on
// records, pinmarks, topics and contact merges.
#pragma once

#include "Archive.h"
#include "Call.h"

#include <functional>

namespace backend {

class Edits {
public:
    Edits(Archive& archive, std::function<std::int64_t()> now);

    void upload(Call& c);  // "dent"
    void dentsAvailable(Call& c);
    void addTag(Call& c);
    void addTagToMany(Call& c);
    void removeTag(Call& c);
    void pinmarks(Call& c);
    void pinmarkInfo(Call& c);
    void createPinmark(Call& c);
    void updatePinmark(Call& c);
    void deletePinmark(Call& c);
    void createTopic(Call& c);
    void updateTopic(Call& c);
    void removeTopic(Call& c);
    void mergeContacts(Call& c);
    // Merges the contacts in the given records.
    void mergeContactsInto(const std::vector<std::string>& ids, const std::string& keep,
                           const std::string& picture, const std::vector<RecordPtr>& records);

    // Tags every one of the records that mentions one of the phrases with the pinmark's name.
    void applyPinmark(const std::string& name, const JsonValue& arguments,
                      const std::vector<RecordPtr>& records);

private:
    // Whether the record is one the call's user reaches (only those are changed or shown to it).
    bool reaches(const Call& c, std::int64_t dentId) const;
    bool changeTag(std::int64_t dentId, const std::string& type, const std::string& value, bool add,
                   const std::string& displayValue = {});
    std::string pinmarkJson(std::int64_t id, const std::string& name, const std::string& type,
                            const std::string& arguments, const std::string& providerTypes);
    // The pinmark's picture as its JSON carries it ("imageType", "image" in base64); none when it has none.
    std::optional<std::pair<std::string, std::string>> pinmarkImage(std::int64_t id);

    Archive& archive_;
    std::function<std::int64_t()> now_;
};

}  // namespace backend
