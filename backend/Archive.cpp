/*
 * Keeps the records in SQLite and, as immutable objects, in memory, where filters are run against
 * them. A change to a record takes the database's write lock, writes the row and then replaces the
 * object in memory, at once or, inside a batch, after the commit. Each replacement also empties
 * the remembered selections. record() and select() answer from memory alone, and the pointers they
 * hand out stay usable after a later change. Content takes another path: it is encrypted, stored
 * under its digest and read from the database on each request.
 */
#include "Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace backend {

namespace {

// Answers the 32 bytes kept in the file, or makes and stores new ones. A missing file reads as an
// empty string, so the length test covers the first start as well.
std::string readOrCreateSecret(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (secret.size() == 32) return secret;
    secret = ContentCipher::randomBytes(32);
    // The mode counts only when the call creates the file: readable and writable by its owner
    // alone.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    // A short write counts as a failure too, so a partly written key is never returned.
    bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
    return secret;
}

// Gives the folder back so that the constructor can call this in its initialiser list. The
// owner-only mode is also set on a folder that already existed.
std::string ensureFolder(const std::string& dir) {
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

}  // namespace

// The members are initialised in the order the class declares them, and this relies on it: the
// folder has to exist before SQLite opens its file there and before the key is written.
Archive::Archive(const std::string& dataDir, Sqlite::Storage storage)
    : dataDir_(ensureFolder(dataDir)),
      db_(dataDir + "/archive.sqlite", storage),
      cipher_(readOrCreateSecret(dataDir + "/content.key")) {
    createSchema();
    // Comes after createSchema() because it reads "uploaded" and "owner", columns that an older
    // archive gets only there.
    load();
}

// Runs at every start, so each step has to do nothing when its table, index or column is already
// there.
void Archive::createSchema() {
    db_.exec(R"SQL(
CREATE TABLE IF NOT EXISTS records(
  dent_id INTEGER PRIMARY KEY, json TEXT NOT NULL, body_text TEXT NOT NULL DEFAULT '',
  provider TEXT NOT NULL DEFAULT '', content_type TEXT NOT NULL DEFAULT '',
  external_id TEXT NOT NULL DEFAULT '', originator TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS records_external ON records(provider, content_type, external_id);
CREATE TABLE IF NOT EXISTS content(
  digest TEXT PRIMARY KEY, content_type TEXT NOT NULL, size INTEGER NOT NULL, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS subcontent(
  dent_id INTEGER NOT NULL, content_id TEXT NOT NULL, digest TEXT NOT NULL, content_type TEXT NOT NULL,
  PRIMARY KEY(dent_id, content_id));
CREATE TABLE IF NOT EXISTS persons(
  id TEXT PRIMARY KEY, full_name TEXT NOT NULL, display_name TEXT NOT NULL, image_digest TEXT,
  phones TEXT NOT NULL DEFAULT '[]', emails TEXT NOT NULL DEFAULT '[]', merged_into TEXT);
CREATE TABLE IF NOT EXISTS pinmarks(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, stream_type TEXT NOT NULL, arguments TEXT NOT NULL,
  provider_types TEXT NOT NULL DEFAULT '[]');
CREATE TABLE IF NOT EXISTS pinmark_images(
  id INTEGER PRIMARY KEY, image_type TEXT NOT NULL, image TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS topics(
  uuid TEXT PRIMARY KEY, category TEXT NOT NULL, topic_type TEXT NOT NULL, display_name TEXT NOT NULL,
  filter TEXT NOT NULL, image_digest TEXT, state TEXT NOT NULL DEFAULT 'new', position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS provider_types(
  id INTEGER PRIMARY KEY, uuid TEXT UNIQUE NOT NULL, credential_type INTEGER NOT NULL, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS providers(
  id INTEGER PRIMARY KEY, provider_type_uuid TEXT NOT NULL, credential_type INTEGER NOT NULL,
  display_name TEXT NOT NULL, device_uuid TEXT, failed INTEGER NOT NULL DEFAULT 0, parameters TEXT);
CREATE TABLE IF NOT EXISTS preferences(
  name TEXT PRIMARY KEY, value TEXT NOT NULL, type TEXT NOT NULL, display_name TEXT NOT NULL,
  group_id INTEGER NOT NULL, group_name TEXT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages(
  message_id INTEGER PRIMARY KEY, message_type TEXT NOT NULL, created INTEGER NOT NULL, read_at INTEGER,
  parameters TEXT NOT NULL DEFAULT '{}', username TEXT);
CREATE TABLE IF NOT EXISTS devices(
  device_id TEXT PRIMARY KEY, acknowledged INTEGER NOT NULL DEFAULT 0, account_id TEXT, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  account_id TEXT PRIMARY KEY, name TEXT UNIQUE NOT NULL, email TEXT, salt BLOB NOT NULL, password_hash BLOB NOT NULL,
  pin_hash BLOB, mixpanel_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(session_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS push_tokens(device_uuid TEXT PRIMARY KEY, token_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS password_resets(
  account_id TEXT PRIMARY KEY, token_hash BLOB NOT NULL, expires INTEGER NOT NULL);
)SQL");
    // Columns added after the first archives were made.
    auto addColumn = [this](const char* table, const char* column, const char* definition) {
        // SQLite has no "add column if missing", so the table's columns are looked up first. Table
        // and column names cannot be bound in ALTER TABLE; the ones joined in here are the
        // literals of the calls below.
        auto info =
            db_.prepare(std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1");
        info.bind(1, std::string(column));
        if (!info.step())
            db_.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition);
    };
    // SQLite accepts a new NOT NULL column only with a default that is not null, which is also the
    // value existing rows then show.
    addColumn("accounts", "pin_failures", "INTEGER NOT NULL DEFAULT 0");
    addColumn("devices", "detached", "INTEGER NOT NULL DEFAULT 0");
    // The account (or, without one, the installation) that connected a provider; only it may remove it.
    addColumn("providers", "owner", "TEXT");
    // When the account last proved it holds its PIN or its password: an existing PIN changes only shortly
    // after.
    addColumn("accounts", "pin_verified", "INTEGER NOT NULL DEFAULT 0");
    // An installation of a shared account (the sample or the demo account) keeps a PIN of its own.
    addColumn("devices", "pin_hash", "BLOB");
    addColumn("devices", "pin_failures", "INTEGER NOT NULL DEFAULT 0");
    addColumn("devices", "pin_verified", "INTEGER NOT NULL DEFAULT 0");
    // When the record reached the archive (seconds since 1970); 0 in archives made before it was kept.
    addColumn("records", "uploaded", "INTEGER NOT NULL DEFAULT 0");
    // The account or installation a record belongs to; '' in archives made before it was kept.
    addColumn("records", "owner", "TEXT NOT NULL DEFAULT ''");
}

// Builds the object kept in memory from the values of a row. Null means the JSON gave no record;
// load() and publish() both skip it. The result is const because readers share it without a lock:
// a change makes a new object.
RecordPtr Archive::makeRecord(std::int64_t dentId, const std::string& json, const std::string& bodyText,
                              std::int64_t uploaded, const std::string& owner) const {
    auto r = Record::fromJson(dentId, json, bodyText);
    if (!r) return nullptr;
    r->owner = owner;
    // A record whose arrival was not kept counts as arrived when it happened.
    r->uploaded = uploaded > 0 ? static_cast<double>(uploaded) : r->date;
    return std::make_shared<const Record>(std::move(*r));
}

void Archive::load() {
    auto st = db_.prepare("SELECT dent_id, json, body_text, uploaded, owner FROM records ORDER BY dent_id");
    std::unique_lock lock(mutex_);
    while (st.step()) {
        // A row that gives no record stays in the database but is missing from select() and
        // recordCount().
        if (auto r = makeRecord(st.integer(0), st.text(1), st.text(2), st.integer(3), st.text(4)))
            records_[r->dentId] = r;
    }
}

void Archive::publish(std::vector<std::pair<std::int64_t, RecordPtr>> records) {
    // Takes mutex_ before selectedMutex_, the same order as select(); the opposite order in one of
    // them could deadlock.
    std::unique_lock lock(mutex_);
    for (auto& [id, r] : records) {
        if (r) records_[id] = std::move(r);
    }
    std::lock_guard forget(selectedMutex_);
    // Cleared while mutex_ is still held exclusively. As select() holds it shared from its lookup
    // until it has stored its answer, no answer made from the old records can be stored after
    // this.
    selected_.clear();
}

// Expects the caller to hold the write lock, which guards inBatch_ and pending_. Holding changes
// back in a batch means a rollback has nothing to undo in memory, but also that record() and
// select() show the old state until the commit.
void Archive::changed(std::int64_t dentId, RecordPtr record) {
    if (inBatch_)
        pending_.emplace_back(dentId, std::move(record));
    else
        publish({{dentId, std::move(record)}});
}

std::int64_t Archive::addRecord(NewRecord nr) {
    // Held from the lookup of the number to the write, so two callers cannot pick the same new
    // number. batch() holds the same lock around its function, so the lock must let its own thread
    // take it again.
    std::lock_guard writer(db_.writeLock());
    auto& a = nr.dictionary.GetAllocator();
    if (nr.content) {
        std::string digest = storeContent(*nr.content, nr.contentType);
        Json::set(nr.dictionary, "digest", Json::string(digest, a), a);
        if (nr.imageDigestFromContent) Json::set(nr.dictionary, "imageDigest", Json::string(digest, a), a);
    }
    std::int64_t dentId = 0;
    // The content type and the owner have to match as well: the same external id sent as another
    // type gets a record of its own. Without an external id the record is always new.
    if (!nr.externalId.empty()) {
        auto st = db_.prepare(
            "SELECT dent_id FROM records WHERE provider = ?1 AND content_type = ?2 AND external_id = ?3 "
            "AND owner = ?4");
        st.bind(1, nr.provider).bind(2, nr.contentType).bind(3, nr.externalId).bind(4, nr.owner);
        if (st.step()) dentId = st.integer(0);
    }
    if (dentId == 0) {
        // An empty table gives 1001; with 1042 as the highest number the next is 1043. Numbers
        // start above 0, which leaves 0 free to mean "none found" above.
        auto st = db_.prepare("SELECT COALESCE(MAX(dent_id), 1000) + 1 FROM records");
        st.step();
        dentId = st.integer(0);
    }
    Json::set(nr.dictionary, "dentId", JsonValue(static_cast<int64_t>(dentId)), a);
    Json::set(nr.dictionary, "id", JsonValue(static_cast<int64_t>(dentId)), a);
    std::string json = Json::write(nr.dictionary);
    if (beforeRecordWrite_) beforeRecordWrite_(dentId);
    // On a known number the whole row is replaced, so nothing of the earlier dictionary or body
    // text is carried over.
    auto st = db_.prepare(
        "INSERT OR REPLACE INTO records(dent_id, json, body_text, provider, content_type, external_id, "
        "originator, uploaded, owner) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    st.bind(1, dentId).bind(2, json).bind(3, nr.bodyText).bind(4, nr.provider).bind(5, nr.contentType);
    st.bind(6, nr.externalId).bind(7, nr.originator).bind(8, nr.uploaded).bind(9, nr.owner).run();
    changed(dentId, makeRecord(dentId, json, nr.bodyText, nr.uploaded, nr.owner));
    return dentId;
}

bool Archive::updateRecord(std::int64_t dentId, const std::function<void(JsonDocument&)>& change) {
    std::lock_guard writer(db_.writeLock());
    // Reads the row and not the object in memory, which inside a batch may lack earlier changes of
    // the same batch.
    auto st = db_.prepare("SELECT json, body_text, uploaded, owner FROM records WHERE dent_id = ?1");
    st.bind(1, dentId);
    if (!st.step()) return false;
    auto doc = Json::parse(st.text(0));
    std::string body = st.text(1);
    const std::int64_t uploaded = st.integer(2);
    const std::string owner = st.text(3);
    st.reset();  // the read ends before the write
    if (!doc || !doc->IsObject()) return false;
    change(*doc);
    std::string json = Json::write(*doc);
    if (beforeRecordWrite_) beforeRecordWrite_(dentId);
    // Only the JSON is written. A change to the dictionary leaves the columns beside it, such as
    // provider, external id and owner, as they were.
    db_.prepare("UPDATE records SET json = ?1 WHERE dent_id = ?2").bind(1, json).bind(2, dentId).run();
    changed(dentId, makeRecord(dentId, json, body, uploaded, owner));
    return true;
}

void Archive::giveRecords(const std::string& from, const std::string& to) {
    if (from == to) return;
    std::lock_guard writer(db_.writeLock());
    // When no row changed hands, memory and the remembered selections are left alone.
    if (db_.prepare("UPDATE records SET owner = ?2 WHERE owner = ?1").bind(1, from).bind(2, to).run() == 0)
        return;
    std::vector<std::pair<std::int64_t, RecordPtr>> given;
    {
        // The shared lock ends with this block: publish() takes the same mutex exclusively and
        // would otherwise wait for its own thread.
        std::shared_lock lock(mutex_);
        for (const auto& [id, r] : records_) {
            if (r->owner != from) continue;
            // The stored object is const and may be in a reader's hands, so the new owner goes
            // into a copy.
            auto copy = std::make_shared<Record>(*r);
            copy->owner = to;
            given.emplace_back(id, std::move(copy));
        }
    }
    if (inBatch_)
        pending_.insert(pending_.end(), given.begin(), given.end());
    else
        publish(std::move(given));
}

RecordPtr Archive::record(std::int64_t dentId) const {
    std::shared_lock lock(mutex_);
    auto it = records_.find(dentId);
    return it == records_.end() ? nullptr : it->second;
}

// Looks for a remembered answer under the filter's JSON text and goes through all records only
// when there is none. The map is ordered by record number, and so is the answer.
std::vector<RecordPtr> Archive::select(const Filter& filter) const {
    constexpr std::size_t kSelectionsKept = 256;
    const std::string key = filter.jsonText();
    std::shared_lock lock(mutex_);
    {
        std::lock_guard kept(selectedMutex_);
        if (auto found = selected_.find(key); found != selected_.end()) return found->second;
    }
    std::vector<RecordPtr> out;
    for (const auto& [id, r] : records_) {
        if (filter.matches(*r)) out.push_back(r);
    }
    // The mutex is not held during the matching, so two threads may work out the same filter. Both
    // hold mutex_ shared and see the same records, so emplace() may keep the first answer and drop
    // the second.
    std::lock_guard kept(selectedMutex_);
    // With 256 answers kept, the next new filter empties the map and starts again with its own.
    if (selected_.size() >= kSelectionsKept) selected_.clear();
    selected_.emplace(key, out);
    return out;
}

std::vector<RecordPtr> Archive::select(const Filter& filter, const Reach& reach) const {
    // The reach is applied to this caller's copy. The remembered answer stays unrestricted and
    // serves every reach, so callers that must be limited need this overload.
    auto out = select(filter);
    std::erase_if(out, [&reach](const RecordPtr& r) { return !reach.covers(*r); });
    return out;
}

std::size_t Archive::recordCount() const {
    std::shared_lock lock(mutex_);
    return records_.size();
}

std::set<std::string> Archive::externalIds(const std::string& owner, const std::string& provider,
                                           const std::string& contentType, bool anyImageType) {
    // "image/" has six characters, so the first six of "image/png" match it. The comparison is
    // exact, and "Image/png" would not.
    std::set<std::string> out;
    auto st = db_.prepare(anyImageType ? "SELECT external_id FROM records WHERE provider = ?1 AND owner = ?3 "
                                         "AND substr(content_type, 1, 6) = 'image/'"
                                       : "SELECT external_id FROM records WHERE provider = ?1 AND owner = ?3 "
                                         "AND content_type = ?2");
    st.bind(1, provider).bind(3, owner);
    if (!anyImageType) st.bind(2, contentType);
    while (st.step()) out.insert(st.text(0));
    return out;
}

std::string Archive::storeContent(const std::string& plain, const std::string& contentType) {
    std::string digest = cipher_.digestFor(plain);
    // The digest is made from the plain bytes and also goes into the encryption, so decrypting
    // takes the same digest again.
    auto encrypted = ContentCipher::encrypt(plain, digest);
    if (!encrypted) throw std::runtime_error("encryption failed");
    // A digest already present keeps its first row, including the content type it was first stored
    // with.
    auto st =
        db_.prepare("INSERT OR IGNORE INTO content(digest, content_type, size, data) VALUES(?1, ?2, ?3, ?4)");
    // The size is that of the plain bytes, not of the encrypted ones, and storageUsed() adds up
    // these sizes.
    st.bind(1, digest)
        .bind(2, contentType)
        .bind(3, static_cast<std::int64_t>(plain.size()))
        .bindBlob(4, *encrypted);
    st.run();
    return digest;
}

std::optional<std::string> Archive::encryptedContent(const std::string& digest) {
    auto st = db_.prepare("SELECT data FROM content WHERE digest = ?1");
    st.bind(1, digest);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

std::optional<std::string> Archive::plainContent(const std::string& digest) {
    auto data = encryptedContent(digest);
    if (!data) return std::nullopt;
    return ContentCipher::decrypt(*data, digest);
}

void Archive::addSubContent(std::int64_t dentId, const std::string& contentId, const std::string& digest,
                            const std::string& contentType) {
    // A second call with the same record and content id replaces the digest and type of the first.
    auto st = db_.prepare(
        "INSERT OR REPLACE INTO subcontent(dent_id, content_id, digest, content_type) VALUES(?1, ?2, ?3, "
        "?4)");
    st.bind(1, dentId).bind(2, contentId).bind(3, digest).bind(4, contentType).run();
}

// Answers only the digest and the type; the bytes come from encryptedContent() or plainContent()
// with that digest.
std::optional<Archive::SubContent> Archive::subContent(std::int64_t dentId, const std::string& contentId) {
    auto st =
        db_.prepare("SELECT digest, content_type FROM subcontent WHERE dent_id = ?1 AND content_id = ?2");
    st.bind(1, dentId).bind(2, contentId);
    if (!st.step()) return std::nullopt;
    return SubContent{st.text(0), st.text(1)};
}

std::int64_t Archive::storageUsed() {
    // Content used by several records is one row and counts once. SUM over no rows is NULL, which
    // COALESCE turns into 0.
    auto st = db_.prepare("SELECT COALESCE(SUM(size), 0) FROM content");
    st.step();
    return st.integer(0);
}

}  // namespace backend
