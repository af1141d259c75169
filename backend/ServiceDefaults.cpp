/*
 * Gives an empty archive its source kinds and preferences. Each table is counted first and, if it
 * has no rows, filled in a transaction of its own, kinds before preferences. A failure therefore
 * leaves a table empty rather than half filled, and the next call tries that table again. A table
 * with even one row is left as it is.
 */
#include "ServiceDefaults.h"

#include "JpegWriter.h"

namespace backend {

// Position and id are separate things: the fourth entry has id 16 and the twelfth id 46. A new
// kind goes at the end, or the positions in the sample records would point to other kinds. The
// list is built on the first call and lives until the program ends, so the reference may be kept.
const std::vector<ServiceDefaults::ProviderKind>& ServiceDefaults::providerKinds() {
    // The first fifteen are in the order the sample archive names them (its records give a kind by position);
    // the ids are the catalogue's own: the onboarding's photo page asks for 50, 4 and 37, its music page
    // for 46.
    static const std::vector<ProviderKind> kinds = {
        {1, "23d3e99b-3603-5759-a476-0ac01e88c484", "contacts", "Contacts", 17},
        {2, "d79bb92f-e3d2-5e26-859b-2146b144d8be", "photos", "Photos", 17},
        {3, "910eae5b-93ca-5dae-ad36-e8bda557383f", "calendars", "Calendar", 17},
        {16, "88d2a4a4-49db-5896-90f3-2a4478b6c85f", "location", "Places", 17},
        {5, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a01", "imap", "Mail", 4},
        {6, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a02", "icloud", "iCloud", 5},
        {7, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a03", "google", "Google", 2},
        {8, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a04", "dropbox", "Dropbox", 3},
        {9, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a05", "evernote", "Evernote", 6},
        {10, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a06", "twitter", "Twitter", 10},
        {11, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a07", "microsoft", "Microsoft", 11},
        {46, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a08", "spotify", "Spotify", 12},
        {13, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a09", "facebook", "Facebook", 15},
        {14, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a0a", "instagram", "Instagram", 16},
        {15, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a0b", "phone", "Phone", 17},
        {50, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a0c", "googlephotos", "Google Photos", 2},
        {4, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a0d", "googledrive", "Google Drive", 2},
        {37, "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a0e", "onedrive", "OneDrive", 11},
    };
    return kinds;
}

// Because only emptiness is tested, an entry added to either list later does not reach an archive
// that has been filled before.
void ServiceDefaults::ensure(Archive& archive) {
    auto& db = archive.db();
    auto count = db.prepare("SELECT COUNT(*) FROM provider_types");
    count.step();
    const bool noKinds = count.integer(0) == 0;
    count.reset();  // the read ends before the writes
    if (noKinds) {
        // An exception at any kind rolls back the whole list. Without that, the rows already
        // written would make the table count as filled on the next call. The icon's seed follows
        // from the id: 1 gives 40503, 2 gives 81006.
        db.transaction([&] {
            for (const auto& k : providerKinds()) {
                // Each kind's icon: a small picture in a colour of its own, stored like any content.
                std::string icon = JpegWriter::gradient(16, 16, static_cast<unsigned>(k.id * 40503u));
                // The same bytes go two ways: into the content store, whose digest the JSON
                // carries, and as base64 into the JSON itself.
                std::string digest = archive.storeContent(icon, "image/jpeg");
                JsonDocument d;
                d.SetObject();
                auto& a = d.GetAllocator();
                d.AddMember("id", k.id, a);
                d.AddMember("uuid", Json::string(k.uuid, a), a);
                d.AddMember("name", Json::string(k.name, a), a);
                d.AddMember("displayName", Json::string(k.displayName, a), a);
                d.AddMember("credentialType", k.credentialType, a);
                d.AddMember("imageType", "image/jpeg", a);
                d.AddMember("image", Json::string(ContentCipher::base64(icon), a), a);
                d.AddMember("imageDigest", Json::string(digest, a), a);
                // Id, uuid and credential type stand in columns as well as in the JSON, so a
                // change to one must reach the other. Bound text is copied by the statement, so
                // the temporary string from Json::write may end with this expression.
                db.prepare(
                      "INSERT INTO provider_types(id, uuid, credential_type, json) VALUES(?1, ?2, ?3, ?4)")
                    .bind(1, k.id)
                    .bind(2, k.uuid)
                    .bind(3, k.credentialType)
                    .bind(4, Json::write(d))
                    .run();
            }
        });
    }

    auto prefs = db.prepare("SELECT COUNT(*) FROM preferences");
    prefs.step();
    const bool noPreferences = prefs.integer(0) == 0;
    // After its one row the statement still counts as busy, and transaction() would throw on it.
    // The count is read before this, as the reset gives up the row.
    prefs.reset();
    if (noPreferences) {
        struct Pref {
            const char *name, *value, *type, *displayName;
            int group;
            const char* groupName;
            bool hidden;
        };
        // Values are text whatever their type says, so a boolean is written "true" or "false".
        static const Pref defaults[] = {
            {"startview", "timeline", "viewname", "Start view", 1, "General", false},
            {"language", "en", "locale", "Language", 1, "General", false},
            {"timezone", "Europe/Stockholm", "timezone", "Time zone", 1, "General", false},
            {"gender", "unspecified", "gender", "Gender", 1, "General", false},
            {"email", "", "string", "E-mail", 1, "General", true},
            {"mobiledata", "false", "boolean", "Upload over mobile data", 2, "Data", false},
            {"thumbnail", "false", "boolean", "Square photos in lists", 2, "Data", false},
            {"distinctdeetviewfilters", "true", "boolean", "Separate person and tag filters", 2, "Data",
             false},
            {"category-message", "true", "boolean", "Messages", 3, "Categories", true},
            {"category-document", "true", "boolean", "Documents", 3, "Categories", true},
            {"category-media", "true", "boolean", "Photos", 3, "Categories", true},
            {"category-event", "true", "boolean", "Events", 3, "Categories", true},
            {"category-contact", "true", "boolean", "Contacts", 3, "Categories", true},
            {"category-music", "true", "boolean", "Music", 3, "Categories", true},
        };
        db.transaction([&] {
            // Counts through all groups without starting again: "startview" gets 1, "mobiledata" 6
            // and "category-message" 9. Moving a line in the table above therefore changes the
            // stored order.
            int position = 0;
            for (const auto& p : defaults) {
                db.prepare(
                      "INSERT INTO preferences(name, value, type, display_name, group_id, group_name, "
                      "hidden, position) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                    .bind(1, p.name)
                    .bind(2, p.value)
                    .bind(3, p.type)
                    .bind(4, p.displayName)
                    .bind(5, p.group)
                    .bind(6, p.groupName)
                    .bind(7, p.hidden ? 1 : 0)
                    .bind(8, ++position)
                    .run();
            }
        });
    }
}

}  // namespace backend
