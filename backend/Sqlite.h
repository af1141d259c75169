// A thin RAII layer over SQLite: prepared statements with bound parameters only. Every thread gets a
// connection of its own to the one database file (WAL), so a statement's row id and change count, and a
// transaction, belong to the thread that ran them. Writes within the process take turns on one lock, so
// they never meet SQLite's busy state; readers go on beside them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Sqlite {
public:
    class Statement {
    public:
        Statement(sqlite3* db, std::recursive_mutex* writeLock, std::string_view sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        Statement(Statement&& other) noexcept;

        // Parameters are numbered from 1, as SQLite numbers them.
        Statement& bind(int index, std::int64_t value);
        Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
        Statement& bind(int index, double value);
        Statement& bind(int index, std::string_view text);
        Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
        Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
        Statement& bindBlob(int index, std::string_view bytes);
        Statement& bindNull(int index);
        Statement& bind(int index, const std::optional<std::string>& text);

        bool step();  // true while a row is available
        int run();    // steps to the end; answers the rows it changed
        void reset();

        std::int64_t integer(int column) const;
        double real(int column) const;
        std::string text(int column) const;
        bool isNull(int column) const;

    private:
        sqlite3* db_ = nullptr;
        sqlite3_stmt* stmt_ = nullptr;
        std::recursive_mutex* writeLock_ = nullptr;  // held while a statement that writes steps
        bool writes_ = false;
    };

    // File: the database file at `path` (made when missing). MemoryCopy: a copy of it (empty when there is
    // none) held in this process's memory: what is written never reaches the file, and a process forked
    // later works on a copy of its own. The copy has one connection for all threads, so a statement's row id
    // and change count are the last of any thread (for programs that use the database from one thread).
    enum class Storage { File, MemoryCopy };
    explicit Sqlite(const std::string& path, Storage storage = Storage::File);
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void exec(std::string_view sql);  // fixed SQL only, never built from input
    Statement prepare(std::string_view sql);
    // Of the calling thread's last statement.
    std::int64_t lastInsertId();
    int changes();

    // Held by whoever writes; a transaction holds it throughout. Reentrant.
    std::recursive_mutex& writeLock() { return writeLock_; }

    // Runs the function inside one transaction of the calling thread; rolls back when it throws. Nested
    // calls join the outer transaction.
    template <typename F>
    void transaction(F&& f) {
        std::lock_guard lock(writeLock_);
        if (!sqlite3_get_autocommit(connection())) {
            f();
            return;
        }
        begin();
        try {
            f();
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
        exec("COMMIT");
    }

    // Throws when a read statement of this connection is still open outside a transaction: it holds the
    // snapshot it began with, and once another connection has written since, a write of this one could never
    // commit ("database is locked", whatever the busy time-out). Such a read is finished (or reset) first.
    static void checkNoOpenRead(sqlite3* db, sqlite3_stmt* except = nullptr);

private:
    void begin();           // "BEGIN IMMEDIATE", checked as above
    sqlite3* connection();  // the calling thread's, opened on first use
    sqlite3* open() const;

    void copyFrom(const std::string& file);

    std::string path_;  // a file, or an SQLite URI for the copy in memory
    std::uint64_t serial_;
    Storage storage_;  // tells this database from one that later lives at the same address
    std::mutex connectionsMutex_;
    std::vector<sqlite3*> connections_;
    std::recursive_mutex writeLock_;
};

}  // namespace backend
