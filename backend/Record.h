// One record of the archive as the backend evaluates it: the dictionary the client receives, plus the
// fields that filters, sorting and grouping read, taken from that dictionary once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace backend {

struct Token {
    std::string name;  // deet type: "tag", "person", "location", "tagfenro", "artist", ...
    std::string value;
    std::string displayValue;
    int category = 1;  // 2 marks an automatic tag
};

struct Record {
    std::int64_t dentId = 0;
    std::string category;  // record category: mail, sms, call, note, document, image, contact, event, music
    std::string filterCategory;  // the one of the six filter categories it belongs to; empty for a stay
    double date = 0;
    double uploaded = 0;  // when it reached the archive (its date when that was not kept)
    bool hasLocation = false;
    double latitude = 0, longitude = 0;
    std::string contentType;
    std::string title;
    std::string providerUuid;
    std::string digest;
    std::string imageDigest;
    std::vector<Token> tokens;
    std::string searchText;  // lower-case text that word searches look in
    std::string json;        // the dictionary as the client receives it
    std::string owner;       // the account or installation it belongs to; empty: nobody's

    // Builds the evaluated fields from the dictionary text; nothing when it is not a record object.
    // bodyText is searchable text of the content that the dictionary does not carry.
    static std::optional<Record> fromJson(std::int64_t dentId, const std::string& json,
                                          const std::string& bodyText);

    bool hasToken(const std::string& name, const std::string& value) const;
};

using RecordPtr = std::shared_ptr<const Record>;

// Whose records a session reaches: those of its installation (or account) itself and those of the account
// the installation is attached to. A record of nobody is reached by no session.
struct Reach {
    std::string identity;
    std::string account;  // empty when the installation has none

    bool covers(const Record& record) const {
        return !record.owner.empty() &&
               (record.owner == identity || (!account.empty() && record.owner == account));
    }
};

// The filter category of a record: "message" for mail, SMS and calls, "media" for pictures, "document" for
// documents and notes, else its own category. A stay (a GPX record) is a place and in none of them: the
// category menu, the clusters and their drill-downs all leave it out, and it shows only where no category
// is chosen.
std::string filterCategoryOf(const std::string& recordCategory, const std::string& contentType);
std::string lowerCase(std::string text);

}  // namespace backend
