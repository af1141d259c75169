/*
 * Exercises adding, finding, updating and deleting keychain items, against files on disk and
 * against a Secret Service on a private session bus. The environment a Keychain object is created
 * in decides its store, so the tests for each store set their variables first and create their own
 * objects afterwards. Several steps write through one object and read through another, which shows
 * that items live in the store and not in the object. The Secret Service steps run in a forked
 * child that reports the failing step as its exit status.
 */
#include "device/Keychain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Files.h"
#include "support/TempAppFolder.h"

namespace device {
namespace {

// Names the class and no other attribute, so as a query it matches whatever single item a test has
// stored.
const base::Dictionary AnyItem{{Keychain::Class, Keychain::ClassInternetPassword}};

// Starts from a zeroed struct, so a path that can't be read gives 0, which equals neither of the
// modes the tests expect.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600, a folder's 040700
    // becomes 0700.
    return st.st_mode & 0777;
}

class KeychainTest : public ::testing::Test {
protected:
    // Declared before the keychain, so the temporary folder is in place when the keychain is
    // constructed and goes away only after it.
    support::TempAppFolderScope folder;
    Keychain keychain;
};

TEST_F(KeychainTest, ItemsPersistInPrivateFilesAndMatchExactly) {
    base::Dictionary found;
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);

    ASSERT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword},
                            {Keychain::Account, "user-1"},
                            {Keychain::Data, base::Data("account-9")}}),
              Keychain::Success);
    // Class and account alone make the duplicate: this item has no data, yet it collides with the
    // one that has.
    EXPECT_EQ(
        keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "user-1"}}),
        Keychain::DuplicateItem);

    // Still one file, so the refused duplicate left nothing behind.
    auto files = base::Files::listDirectory(keychain.folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(modeOf(keychain.folder() / files[0].name), 0600u);
    EXPECT_EQ(modeOf(keychain.folder()), 0700u);

    // Another keychain object on the same folder (a restart) sees the item, bytes included.
    Keychain restarted(keychain.folder());
    ASSERT_EQ(restarted.copyMatching(AnyItem, &found), Keychain::Success);
    EXPECT_EQ(found[Keychain::Data], base::Value(base::Data("account-9")));

    // An update with the read item as query; a null value removes an attribute.
    base::Dictionary query = found.copy();
    // The query is a copy because found is filled again below, while the values from before the
    // update are needed once more for the delete that must fail.
    ASSERT_EQ(restarted.update(query, {{Keychain::Comment, "a@b.example"}, {Keychain::Data, nullptr}}),
              Keychain::Success);
    ASSERT_EQ(restarted.copyMatching(AnyItem, &found), Keychain::Success);
    EXPECT_EQ(found[Keychain::Comment], base::Value("a@b.example"));
    EXPECT_FALSE(found.contains(Keychain::Data));
    // The old item dictionary no longer matches anything.
    EXPECT_EQ(restarted.deleteItem(query), Keychain::ItemNotFound);
    EXPECT_EQ(restarted.deleteItem(found), Keychain::Success);
    // The first object sees a delete made through the second, so it can't be answering from a copy
    // of its own.
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);
}

TEST_F(KeychainTest, InjectedFailuresChangeNothing) {
    keychain.failNext(Keychain::Operation::Add, Keychain::InteractionNotAllowed);
    EXPECT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "u"}}),
              Keychain::InteractionNotAllowed);
    base::Dictionary found;
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);
    // Adding the same item now gives Success and not DuplicateItem: the injected failure stored
    // nothing and was used up by one call.
    ASSERT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "u"}}),
              Keychain::Success);
    // With a count of 2 the next two lookups fail and the third reaches the item again.
    keychain.failNext(Keychain::Operation::CopyMatching, Keychain::IOError, 2);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::IOError);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::IOError);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::Success);
}

TEST_F(KeychainTest, DamagedFileIsNoItem) {
    // Nothing has been added yet, so the test makes the folder itself before it puts a file there
    // directly.
    ASSERT_TRUE(base::Files::createDirectories(keychain.folder()));
    // The JSON breaks off inside an array, as a half-written file would.
    ASSERT_TRUE(
        base::Files::writeFileAtomically(keychain.folder() / "item-0000000001.json", "{\"data\": [1"));
    base::Dictionary found;
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::ItemNotFound);
    // The damaged file must not block the store either: a new item can be added beside it and is
    // then found.
    EXPECT_EQ(keychain.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "u"}}),
              Keychain::Success);
    EXPECT_EQ(keychain.copyMatching(AnyItem, &found), Keychain::Success);
}

// Sets environment variables (nullptr: unset) for its lifetime.
class EnvironmentScope {
public:
    // The environment belongs to the whole process, so nested scopes have to end in reverse order
    // for the outer values to come back.
    explicit EnvironmentScope(const std::map<std::string, const char*>& values) {
        for (const auto& [name, value] : values) {
            // The value is copied into a string before the variable changes, since the pointer
            // from getenv may not outlive a setenv or unsetenv.
            const char* old = std::getenv(name.c_str());
            // nullopt stands for a variable that was not set, which is different from one set to
            // an empty string; the destructor unsets the first and restores the second.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value)
                ::setenv(name.c_str(), value, 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ~EnvironmentScope() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Returns what the command printed and drops its exit status, so callers judge success by the
// output. A command that can't be started gives an empty string.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST_F(KeychainTest, WithoutASecretServiceItemsGoToPrivateFiles) {
    EnvironmentScope env(
        {{"MURVEL_KEYCHAIN", nullptr}, {"DBUS_SESSION_BUS_ADDRESS", nullptr}, {"XDG_RUNTIME_DIR", nullptr}});
    // The fixture's keychain was constructed before the variables were cleared, so this test needs
    // one created after that point.
    Keychain shared;
    EXPECT_EQ(shared.storeDescription(), "files of mode 0600 in " + shared.folder().string());
    ASSERT_EQ(shared.add({{Keychain::Class, Keychain::ClassInternetPassword}, {Keychain::Account, "user-2"}}),
              Keychain::Success);
    auto files = base::Files::listDirectory(shared.folder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(modeOf(shared.folder() / files[0].name), 0600u);
}

// A private session bus with gnome-keyring on it, for the test's lifetime.
class SecretServiceScope {
public:
    // Each early return leaves its reason in why and the process ids not yet assigned at 0, so the
    // destructor ends only what was started.
    explicit SecretServiceScope(const std::filesystem::path& home) {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0 ||
            ::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 || ::access("/usr/bin/gdbus", X_OK) != 0) {
            why =
                "needs dbus-daemon, gnome-keyring-daemon and gdbus (Debian packages dbus, gnome-keyring and "
                "libglib2.0-bin)";
            return;
        }
        auto runtime = home / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        // Held by pointer so that the variables change only once the programs are known to exist.
        // As a member it is destroyed after the destructor's body, when the daemons have been told
        // to end.
        env_ = std::make_unique<EnvironmentScope>(
            std::map<std::string, const char*>{{"HOME", home.c_str()},
                                               {"XDG_DATA_HOME", nullptr},
                                               {"XDG_RUNTIME_DIR", runtime.c_str()},
                                               {"MURVEL_KEYCHAIN", nullptr},
                                               {"DISPLAY", nullptr}});
        // With --fork the daemon leaves the shell, so reading its output comes to an end; its
        // process id has to be printed because it is not our child.
        std::string bus = run("dbus-daemon --session --fork --print-address=1 --print-pid=1");
        auto newline = bus.find('\n');
        if (newline == std::string::npos) {
            why = "dbus-daemon did not start";
            return;
        }
        // The output is the address, a newline, then the id: for "unix:path=/x\n4711\n" atoi
        // starts behind the first newline and gives 4711.
        busPid_ = std::atoi(bus.c_str() + newline + 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, newline).c_str(), 1);
        // gnome-keyring in the foreground (so that its process is ours to end), creating and unlocking the
        // "login" collection with the password it reads; then the name it takes on the bus is waited for.
        int password[2];
        if (::pipe(password) != 0) {
            why = "no pipe";
            return;
        }
        keyringPid_ = ::fork();
        if (keyringPid_ == 0) {
            ::dup2(password[0], 0);
            ::close(password[1]);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl("/usr/bin/gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
                    "--components=secrets", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(password[0]);
        // Closing the write end after these four bytes gives the daemon end of input; the child
        // closed its own copy for the same reason.
        [[maybe_unused]] auto written = ::write(password[1], "test", 4);
        ::close(password[1]);
        // The echo runs only if the wait succeeded within 20 seconds, which turns the exit status
        // into output that run can return.
        if (run("gdbus wait --session --timeout 20 org.freedesktop.secrets && echo ready").find("ready") ==
            std::string::npos) {
            why = "gnome-keyring-daemon did not take the Secret Service's name";
        }
    }
    ~SecretServiceScope() {
        // fork gives -1 on failure, and kill with -1 would signal every process it is permitted
        // to, hence the test for a positive id.
        if (keyringPid_ > 0) {
            ::kill(keyringPid_, SIGTERM);
            ::waitpid(keyringPid_, nullptr, 0);
        }
        // Ended after the keyring that is connected to it. There is no waitpid, as the forked
        // daemon is not a child of this process; an id of 0 would signal our own process group.
        if (busPid_ > 0) ::kill(busPid_, SIGTERM);
    }

    std::string why;  // empty when the service runs

private:
    std::unique_ptr<EnvironmentScope> env_;
    int busPid_ = 0, keyringPid_ = 0;
};

// The keychain's steps against the Secret Service; the first that fails, or 0. Runs in a child process, which
// ends with _exit: GLib's and libsecret's allocations for the life of the process are not the test's leaks.
int secretServiceSteps() {
    Keychain shared;
    if (shared.storeDescription() != "the Secret Service") return 1;
    if (shared.add({{Keychain::Class, Keychain::ClassInternetPassword},
                    {Keychain::Account, "user-3"},
                    {Keychain::Data, base::Data("account-7")}}) != Keychain::Success)
        return 2;
    if (base::Files::isDirectory(shared.folder())) return 3;  // nothing on disk in the clear
    // Created while the first object is still alive, so the steps below can alternate between the
    // two.
    Keychain restarted;
    base::Dictionary found;
    if (restarted.copyMatching(AnyItem, &found) != Keychain::Success) return 4;
    if (!(found[Keychain::Data] == base::Value(base::Data("account-7")))) return 5;
    if (restarted.update(found, {{Keychain::Comment, "c@d.example"}}) != Keychain::Success) return 6;
    if (shared.copyMatching(AnyItem, &found) != Keychain::Success) return 7;
    if (!(found[Keychain::Comment] == base::Value("c@d.example"))) return 8;
    // The class alone is enough to delete here, because this run has stored a single item.
    if (shared.deleteItem(AnyItem) != Keychain::Success) return 9;
    if (restarted.copyMatching(AnyItem, &found) != Keychain::ItemNotFound) return 10;
    return 0;
}

TEST_F(KeychainTest, WithASecretServiceItemsLiveThere) {
    SecretServiceScope service(folder.root() / "home");
    if (!service.why.empty()) GTEST_SKIP() << "no Secret Service for the test: " << service.why;
    // The child leaves through _exit also so that it never runs the destructor of service, which
    // would end the daemons the parent still owns.
    pid_t child = ::fork();
    if (child == 0) ::_exit(secretServiceSteps());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status to read, so that case fails here before the
    // step number is looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (see secretServiceSteps)";
}

}  // namespace
}  // namespace device
