#include "Sqlite.h"

#include <atomic>

namespace backend {

namespace {
std::atomic<std::uint64_t> nextSerial{1};

// The calling thread's connections, by database serial. Serials are never reused, so an entry of a
// database that is gone is never looked up again.
struct ThreadConnection {
    std::uint64_t serial;
    sqlite3* db;
};
thread_local std::vector<ThreadConnection> threadConnections;

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

Sqlite::Statement::Statement(sqlite3* db, std::recursive_mutex* writeLock, std::string_view sql)
    : db_(db), writeLock_(writeLock) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        fail(db, "prepare");
    }
    writes_ = stmt_ && !sqlite3_stmt_readonly(stmt_);
}

Sqlite::Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Sqlite::Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), writeLock_(other.writeLock_), writes_(other.writes_) {
    other.stmt_ = nullptr;
}

Sqlite::Statement& Sqlite::Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Sqlite::Statement& Sqlite::Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Sqlite::Statement& Sqlite::Statement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

Sqlite::Statement& Sqlite::Statement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

Sqlite::Statement& Sqlite::Statement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Sqlite::Statement& Sqlite::Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool Sqlite::Statement::step() {
    std::unique_lock<std::recursive_mutex> lock;
    if (writes_ && writeLock_) lock = std::unique_lock(*writeLock_);
    if (writes_ && sqlite3_get_autocommit(db_)) Sqlite::checkNoOpenRead(db_, stmt_);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
}

void Sqlite::checkNoOpenRead(sqlite3* db, sqlite3_stmt* except) {
    for (sqlite3_stmt* other = sqlite3_next_stmt(db, nullptr); other; other = sqlite3_next_stmt(db, other))
        if (other != except && sqlite3_stmt_busy(other))
            throw SqliteError("a write while a read statement is still open: " +
                              std::string(sqlite3_sql(other)));
}

void Sqlite::begin() {
    checkNoOpenRead(connection());
    exec("BEGIN IMMEDIATE");
}

int Sqlite::Statement::run() {
    // A write keeps SQLite's write lock until its last row: hold ours as long, or another writer would
    // wait on SQLite while holding ours.
    std::unique_lock<std::recursive_mutex> lock;
    if (writes_ && writeLock_) lock = std::unique_lock(*writeLock_);
    while (step()) {
    }
    return sqlite3_changes(db_);
}

void Sqlite::Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Sqlite::Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Sqlite::Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}
bool Sqlite::Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Sqlite::Statement::text(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

Sqlite::Sqlite(const std::string& path, Storage storage)
    : path_(storage == Storage::MemoryCopy ? ":memory:" : path), serial_(nextSerial++), storage_(storage) {
    sqlite3* db = connection();
    try {
        if (storage_ == Storage::MemoryCopy) {
            copyFrom(path);
            return;
        }
        char* error = nullptr;
        if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown";
            sqlite3_free(error);
            throw SqliteError("open " + path + ": " + message);
        }
    } catch (...) {
        for (sqlite3* c : connections_) sqlite3_close(c);
        throw;
    }
}

void Sqlite::copyFrom(const std::string& file) {
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(source);  // no database there yet: the copy starts empty
        return;
    }
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(source, "main", &size, 0);
    const std::string problem = bytes ? "" : sqlite3_errmsg(source);
    sqlite3_close(source);
    if (!bytes) {
        if (size == 0 && problem == "not an error") return;  // an empty file
        throw SqliteError("copy " + file + " into memory: " + problem);
    }
    // The file's pages as they stand, WAL included; the copy keeps no log of its own (bytes 18 and 19 of the
    // header say "rollback journal").
    if (size >= 20) bytes[18] = bytes[19] = 1;
    if (sqlite3_deserialize(connection(), "main", bytes, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
        fail(connection(), "copy " + file + " into memory");
}

Sqlite::~Sqlite() {
    std::lock_guard lock(connectionsMutex_);
    for (sqlite3* c : connections_) sqlite3_close(c);
}

sqlite3* Sqlite::open() const {
    sqlite3* db = nullptr;
    // Each connection serves one thread at a time, so SQLite's own per-connection locking is not needed.
    // The copy in memory has one connection, which threads take in turns.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                      (storage_ == Storage::MemoryCopy ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
    if (sqlite3_open_v2(path_.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        if (db) sqlite3_close(db);
        throw SqliteError("open " + path_ + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    // In WAL mode NORMAL keeps the database sound at a crash; only the last commits before a power loss can
    // go, and a commit no longer waits for the disk.
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

sqlite3* Sqlite::connection() {
    if (storage_ == Storage::MemoryCopy) {
        std::lock_guard lock(connectionsMutex_);
        if (!connections_.empty()) return connections_.front();
    }
    for (const auto& c : threadConnections) {
        if (c.serial == serial_) return c.db;
    }
    sqlite3* db = open();
    {
        std::lock_guard lock(connectionsMutex_);
        connections_.push_back(db);
    }
    threadConnections.push_back({serial_, db});
    return db;
}

void Sqlite::exec(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    std::lock_guard lock(writeLock_);  // fixed SQL here is schema, pragmas and transaction control
    if (sqlite3_exec(connection(), text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw SqliteError("exec: " + message);
    }
}

Sqlite::Statement Sqlite::prepare(std::string_view sql) {
    return Statement(connection(), &writeLock_, sql);
}
std::int64_t Sqlite::lastInsertId() {
    return sqlite3_last_insert_rowid(connection());
}
int Sqlite::changes() {
    return sqlite3_changes(connection());
}

}  // namespace backend
