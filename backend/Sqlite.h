// A thin RAII layer over SQLite: one connection, prepared statements with bound parameters only.
#pragma once

#include <sqlite3.h>

#include <cstdint>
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
        Statement(sqlite3* db, std::string_view sql);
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
        void run();   // steps to the end
        void reset();

        std::int64_t integer(int column) const;
        double real(int column) const;
        std::string text(int column) const;
        bool isNull(int column) const;

    private:
        sqlite3* db_ = nullptr;
        sqlite3_stmt* stmt_ = nullptr;
    };

    explicit Sqlite(const std::string& path);
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void exec(std::string_view sql);  // fixed SQL only, never built from input
    Statement prepare(std::string_view sql);
    std::int64_t lastInsertId() const;
    int changes() const;

    // Runs the function inside one transaction; rolls back when it throws.
    template <typename F>
    void transaction(F&& f) {
        exec("BEGIN IMMEDIATE");
        try {
            f();
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
        exec("COMMIT");
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace backend
