// The database copied into memory: it starts as the file stood (its write-ahead log included), what is
// written to it never reaches the file, and a process forked from it changes a copy of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Sqlite.h"

namespace backendtest {
namespace {

int rows(backend::Sqlite& db) {
    auto count = db.prepare("SELECT COUNT(*) FROM notes");
    return count.step() ? static_cast<int>(count.integer(0)) : -1;
}

TEST(SqliteMemoryCopyTest, WritesStayInTheCopyAndInTheProcessThatMadeThem) {
    auto folder =
        std::filesystem::temp_directory_path() / ("murvel-sqlite-copy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "archive.sqlite").string();
    // The file stays open, so its last row is still in the write-ahead log when the copy is made.
    backend::Sqlite file(path);
    file.exec("CREATE TABLE notes(text TEXT)");
    file.prepare("INSERT INTO notes VALUES ('kept')").run();

    auto copy = std::make_unique<backend::Sqlite>(path, backend::Sqlite::Storage::MemoryCopy);
    EXPECT_EQ(rows(*copy), 1);
    copy->prepare("INSERT INTO notes VALUES ('copy only')").run();
    EXPECT_EQ(rows(*copy), 2);
    EXPECT_EQ(rows(file), 1);

    pid_t child = ::fork();
    if (child == 0) {
        copy->prepare("INSERT INTO notes VALUES ('child only')").run();
        ::_exit(rows(*copy) == 3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(rows(*copy), 2);
    EXPECT_EQ(rows(file), 1);

    // No file there: the copy starts empty.
    backend::Sqlite empty((folder / "none.sqlite").string(), backend::Sqlite::Storage::MemoryCopy);
    empty.exec("CREATE TABLE notes(text TEXT)");
    EXPECT_EQ(rows(empty), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "none.sqlite"));
    copy.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace backendtest
