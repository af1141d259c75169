// The desktop music remote against a small MPRIS player on a private session bus.
#include <gtest/gtest.h>

#ifdef MURVEL_GIO
#include <gio/gio.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/AppPaths.h"
#include "base/RunLoop.h"
#include "device/AlertPresenter.h"
#include "device/MusicRemote.h"
#include "support/TempAppFolder.h"

namespace device {
namespace {

// A private bus: dbus-daemon started for the test, its address in DBUS_SESSION_BUS_ADDRESS while it runs.
class PrivateBus {
public:
    // The daemon prints only when it is ready, so the blocking reads below also wait for startup.
    // If dbus-daemon is not installed, the shell writes nothing to the pipe, the first read hits
    // end of file, and running() stays false.
    explicit PrivateBus(const std::string& socket) {
        // With exec the shell becomes the daemon, and --nofork keeps it that same process, so
        // pclose() later waits for the daemon itself.
        std::string command = "exec dbus-daemon --session --nofork --address=unix:path=" + socket +
                              " --print-address=1 --print-pid=1";
        pipe_ = ::popen(command.c_str(), "r");
        if (!pipe_) return;
        char line[512];
        // The daemon prints its address, then its process id, once it accepts connections.
        for (int i = 0; i < 2 && std::fgets(line, sizeof line, pipe_); ++i) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // The two lines are told apart by their prefix: one starting with "unix:" is the
            // address, while "4242" becomes pid_ 4242. Text that is no number gives 0, which
            // running() rejects.
            if (text.rfind("unix:", 0) == 0)
                address_ = text;
            else
                pid_ = std::atoi(text.c_str());
        }
        // The old value is copied before setenv replaces it; an empty previous_ lets the
        // destructor remove the variable rather than set it to an empty string.
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
        if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        if (previous_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The guard matters because kill() with process id 0 signals the caller's whole process
        // group. The signal has to come before pclose(), which blocks until the daemon has ended.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (pipe_) ::pclose(pipe_);
    }
    bool running() const { return !address_.empty() && pid_ > 0; }
    const std::string& address() const { return address_; }

private:
    FILE* pipe_ = nullptr;
    std::string address_;
    int pid_ = 0;
    std::optional<std::string> previous_;
};

// The player: "org.mpris.MediaPlayer2.testplayer" with OpenUri and Pause, and the two properties the remote
// reads; each change is announced with PropertiesChanged.
class TestPlayer {
public:
    // Runs the player on a thread with its own main context, so it can answer D-Bus calls while
    // the test thread is busy in its own run loop. The constructor returns only after start() has
    // finished, whether or not that succeeded.
    explicit TestPlayer(const std::string& address) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::mutex m;
        std::condition_variable ready;
        bool started = false;
        thread_ = std::thread([&, address] {
            // GDBus delivers an object's calls in the context that was the thread default when the
            // object was registered, so this must come before start().
            g_main_context_push_thread_default(context_);
            start(address);
            {
                std::lock_guard guard(m);
                started = true;
            }
            ready.notify_all();
            g_main_loop_run(loop_);
            // The connection is released on the thread that made it, once the loop no longer
            // dispatches calls that use this object.
            if (connection_) {
                if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
                g_object_unref(connection_);
            }
            g_main_context_pop_thread_default(context_);
        });
        std::unique_lock guard(m);
        // The predicate covers both a spurious wakeup and a thread that finished before the wait
        // began.
        ready.wait(guard, [&] { return started; });
    }
    ~TestPlayer() {
        // The quit is queued as a source in the player's context, so it runs inside the loop. A
        // direct g_main_loop_quit() made before g_main_loop_run() would be lost, and join() would
        // then never return.
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        if (info_) g_dbus_node_info_unref(info_);
    }
    // Needs no lock: registration_ is written only in start(), which is over before the
    // constructor returns.
    bool registered() const { return registration_ != 0; }
    // Called from the test thread while called() may write on the player's thread, hence the lock
    // and the returned copy.
    std::string openedUri() {
        std::lock_guard guard(lock_);
        return uri_;
    }

private:
    void start(const std::string& address) {
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // registration_ stays 0 here, so registered() reports the failure; the thread still enters
        // its loop, which the destructor relies on.
        if (!connection_) return;
        info_ = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.mpris.MediaPlayer2.Player'><method name='OpenUri'><arg type='s' "
            "direction='in'/></method>"
            "<method name='Pause'/><property name='PlaybackStatus' type='s' access='read'/>"
            "<property name='Metadata' type='a{sv}' access='read'/></interface></node>",
            nullptr);
        // Lambdas without captures convert to the C function pointers GDBus wants; the player
        // itself travels as the user data given at registration.
        static const GDBusInterfaceVTable table = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                static_cast<TestPlayer*>(data)->called(method, parameters);
                // A null value is the empty reply. It is sent after called() has stored the new
                // state, so a caller that has its answer can already see the result in
                // openedUri().
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
               gpointer data) -> GVariant* { return static_cast<TestPlayer*>(data)->property(name); },
            nullptr,
            {}};
        // The object is registered before the name is requested, so a client that finds the name
        // on the bus also finds the object behind it.
        registration_ = g_dbus_connection_register_object(
            connection_, "/org/mpris/MediaPlayer2", info_->interfaces[0], &table, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.mpris.MediaPlayer2.testplayer", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    void called(const std::string& method, GVariant* parameters) {
        {
            // This lock must end with the inner block: property() below takes the same mutex,
            // which is not recursive, and would deadlock.
            std::lock_guard guard(lock_);
            if (method == "OpenUri") {
                const gchar* uri = nullptr;
                // "&s" borrows the text from parameters instead of copying it; the assignment to
                // uri_ makes the copy that outlives the call.
                g_variant_get(parameters, "(&s)", &uri);
                uri_ = uri;
                status_ = "Playing";
            } else if (method == "Pause") {
                status_ = "Paused";
            }
        }
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", property("PlaybackStatus"));
        // The null destination makes this a broadcast, and the null at the end of the tuple is an
        // empty list of invalidated properties. Only PlaybackStatus is carried, so a listener has
        // to read Metadata for the track.
        g_dbus_connection_emit_signal(
            connection_, nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
            "PropertiesChanged",
            g_variant_new("(sa{sv}as)", "org.mpris.MediaPlayer2.Player", &changed, nullptr), nullptr);
    }
    // Returns a floating value that the receiver takes over: the builder in called() or GDBus. Any
    // name but PlaybackStatus yields the metadata, which is enough because the XML declares just
    // these two properties.
    GVariant* property(const std::string& name) {
        std::lock_guard guard(lock_);
        if (name == "PlaybackStatus") return g_variant_new_string(status_.c_str());
        GVariantBuilder metadata;
        g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
        if (!uri_.empty())
            g_variant_builder_add(&metadata, "{sv}", "xesam:url", g_variant_new_string(uri_.c_str()));
        return g_variant_builder_end(&metadata);
    }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
    // Guards uri_ and status_, which the player's thread writes and the test thread may read.
    std::mutex lock_;
    std::string uri_, status_ = "Stopped";
};

// Keeps every reported state in order, so states.back() is the latest one.
struct RecordingPlayerDelegate : MusicRemoteDelegate {
    int connections = 0;
    std::vector<MusicPlayerState> states;
    void remoteDidEstablishConnection() override { ++connections; }
    void playerStateDidChange(const MusicPlayerState& state) override { states.push_back(state); }
};

TEST(MusicRemoteTest, ControlsAPlayerOnTheSessionBusAndSaysWhenThereIsNone) {
    // Declared first and so destroyed last, after the daemon whose socket lies under the temporary
    // folder.
    support::TempAppFolderScope folder;
    PrivateBus bus((base::AppPaths::temporary() / "bus").string());
    if (!bus.running()) GTEST_SKIP() << "no private session bus (dbus-daemon) could start";
    auto& loop = base::RunLoop::main();
    auto& alerts = AlertPresenter::shared();
    alerts.reset();
    MusicRemote::setFactory(nullptr);

    // No player on the bus: the track cannot start, and an alert says why.
    RecordingPlayerDelegate delegate;
    auto remote = MusicRemote::make({});
    remote->setDelegate(&delegate);
    // Empty until the callback runs, which keeps "not answered yet" apart from an answer of false.
    std::optional<bool> started;
    remote->authorizeAndPlayURI("spotify:track:1", [&](bool ok) { started = ok; });
    ASSERT_TRUE(loop.runUntil([&] { return started.has_value(); }, 30));
    EXPECT_FALSE(*started);
    EXPECT_FALSE(remote->isConnected());
    ASSERT_TRUE(alerts.current());
    EXPECT_EQ(alerts.current()->title, "Cannot play");
    EXPECT_EQ(alerts.current()->message.rfind("No music player is running on this desktop.", 0), 0u);
    EXPECT_EQ(remote->failureReason(), alerts.current()->message);
    alerts.reset();

    // A running player opens the track, is the connection, and reports its state and track.
    TestPlayer player(bus.address());
    ASSERT_TRUE(player.registered());
    // Without this the wait below would end at once on the false left from the first attempt.
    started.reset();
    remote->authorizeAndPlayURI("spotify:track:4uLU6hMCjMI75M1A2tKUQC", [&](bool ok) { started = ok; });
    ASSERT_TRUE(loop.runUntil([&] { return started.has_value(); }, 30));
    EXPECT_TRUE(*started);
    EXPECT_EQ(player.openedUri(), "spotify:track:4uLU6hMCjMI75M1A2tKUQC");
    EXPECT_TRUE(remote->isConnected());
    EXPECT_EQ(delegate.connections, 1);
    // The outer optional says that the callback came, the inner one carries its error.
    // EXPECT_FALSE on the dereferenced value therefore means "answered without an error".
    std::optional<std::optional<base::Error>> subscribed, paused;
    remote->subscribeToPlayerState([&](std::optional<base::Error> e) { subscribed = e; });
    ASSERT_TRUE(loop.runUntil([&] { return subscribed.has_value(); }, 30));
    EXPECT_FALSE(*subscribed);
    remote->pause([&](std::optional<base::Error> e) { paused = e; });
    // The reply and the state report are separate events, so both are awaited; back() on an empty
    // vector would be undefined.
    ASSERT_TRUE(loop.runUntil([&] { return paused.has_value() && !delegate.states.empty(); }, 30));
    EXPECT_FALSE(*paused);
    EXPECT_EQ(delegate.states.back().trackUri, "spotify:track:4uLU6hMCjMI75M1A2tKUQC");
    EXPECT_TRUE(delegate.states.back().paused);
    std::optional<std::optional<base::Error>> played;
    remote->play("spotify:track:2", [&](std::optional<base::Error> e) { played = e; });
    // The last state so far is the paused one, so the wait lasts until a newer report shows
    // playback again.
    ASSERT_TRUE(loop.runUntil([&] { return played.has_value() && !delegate.states.back().paused; }, 30));
    EXPECT_EQ(delegate.states.back().trackUri, "spotify:track:2");
    EXPECT_FALSE(alerts.current());

    // Only the service's tracks and playlists reach the player: whatever else a record names is refused and
    // said so, and the player is never asked.
    for (const char* uri :
         {"file:///home/victim/.ssh/id_rsa", "http://example.com/list.m3u",
          "spotify:track:", "spotify:track:../../etc/passwd", "spotify:user:anna", "SPOTIFY:track:2x",
          "spotify:track:2 file:///x", "spotify:playlist:37i9dQZF1DX?x=1"}) {
        SCOPED_TRACE(uri);
        alerts.reset();
        std::optional<std::optional<base::Error>> refused;
        std::optional<bool> authorized;
        // Both ways of starting music are tried with each link, since each has its own callback to
        // report the refusal.
        remote->play(uri, [&](std::optional<base::Error> e) { refused = e; });
        remote->authorizeAndPlayURI(uri, [&](bool ok) { authorized = ok; });
        ASSERT_TRUE(loop.runUntil([&] { return refused.has_value() && authorized.has_value(); }, 30));
        EXPECT_TRUE(*refused);
        EXPECT_FALSE(*authorized);
        EXPECT_EQ(remote->failureReason(),
                  "This record's music link is not a Spotify track or playlist, so it was not handed to the "
                  "music player.");
        ASSERT_TRUE(alerts.current());
        EXPECT_EQ(alerts.current()->message, remote->failureReason());
        // Still the track from the last accepted play(), which shows that no OpenUri arrived for
        // the refused link.
        EXPECT_EQ(player.openedUri(), "spotify:track:2");
    }
    alerts.reset();
    std::optional<std::optional<base::Error>> playlist;
    remote->play("spotify:playlist:37i9dQZF1DXcBWIGoYBM5M",
                 [&](std::optional<base::Error> e) { playlist = e; });
    ASSERT_TRUE(loop.runUntil([&] { return playlist.has_value(); }, 30));
    EXPECT_FALSE(*playlist);
    EXPECT_EQ(player.openedUri(), "spotify:playlist:37i9dQZF1DXcBWIGoYBM5M");
    // An accepted link also clears the reason left by the refusals above.
    EXPECT_TRUE(remote->failureReason().empty());
    // Locals are destroyed in reverse order, so the player, declared later, would otherwise go
    // before the remote; this releases the remote while player, bus and delegate still exist.
    remote.reset();
}

}  // namespace
}  // namespace device
#endif
