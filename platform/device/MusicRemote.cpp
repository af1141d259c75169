/*
 * Starts and pauses music on a desktop player, through one of two implementations chosen at build
 * time: one speaks D-Bus, the other reports failure. In the D-Bus one a request begins on the main
 * thread, call() queues its blocking part on a private GLib thread, and the result returns over
 * the main queue to the callback or delegate. connection_, player_ and subscription_ are worked on
 * by that private thread, while connected_ and the failure reason are written on the main thread.
 * make() prefers an installed factory over both implementations.
 */
#include "device/MusicRemote.h"

#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

#ifdef MURVEL_GIO
#include <gio/gio.h>
#endif

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "device/AlertPresenter.h"

namespace device {
namespace {

// One text serves the alert, the error and failureReason(), so the person and the calling code get
// the same wording.
constexpr const char* kNoPlayer =
    "No music player is running on this desktop. Start one that can open music links, then press play again.";

constexpr const char* kNotATrack =
    "This record's music link is not a Spotify track or playlist, so it was not handed to the music player.";

void tellNoPlayer() {
    AlertPresenter::shared().present(Alert{"Cannot play", kNoPlayer, {{"OK", AlertAction::Cancel, nullptr}}});
}

void tellNotATrack() {
    AlertPresenter::shared().present(
        Alert{"Cannot play", kNotATrack, {{"OK", AlertAction::Cancel, nullptr}}});
}

// Code 1 here against code 2 for a refused link lets a caller tell the two failures apart without
// comparing text.
base::Error noPlayerError() {
    return base::Error{"MusicRemote", 1, kNoPlayer, {}};
}

base::Error notATrackError() {
    return base::Error{"MusicRemote", 2, kNotATrack, {}};
}

#ifdef MURVEL_GIO

// Controls a desktop music player through MPRIS on the session bus: the first running player
// ("org.mpris.MediaPlayer2.*") opens the track's URI, pauses, and reports its playback state and track. The
// D-Bus work runs on a thread of the remote's own with a GLib main loop; answers come on the main thread.
class MprisMusicRemote final : public MusicRemote, public std::enable_shared_from_this<MprisMusicRemote> {
public:
    MprisMusicRemote() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
        thread_ = std::thread([context = context_, loop = loop_] {
            // GDBus delivers a signal to the context that was the thread's default when the
            // subscription was made. Pushing context_ before the loop runs is what brings the
            // callbacks of subscribe() to this thread.
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
    }
    ~MprisMusicRemote() override {
        // Quitting from inside the loop means the quit cannot come before g_main_loop_run has
        // started and be lost. Unsubscribing goes first, on the thread that receives the signals,
        // because the subscription holds a raw pointer to this object.
        onLoop([this] {
            if (connection_ && subscription_)
                g_dbus_connection_signal_unsubscribe(connection_, subscription_);
            g_main_loop_quit(loop_);
        });
        // The queued lambda uses `this`, so the members must outlive the thread; the references
        // are dropped after the join, when no other thread can touch them.
        thread_.join();
        if (connection_) g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    void authorizeAndPlayURI(const std::string& uri, std::function<void(bool)> completion) override {
        // A true result means the failure answer is already queued, so the caller must return
        // without also starting a call; otherwise the completion would run twice.
        if (refuse(uri, [completion] {
                if (completion) completion(false);
            }))
            return;
        // Nothing to authorize on a desktop: the player is asked to open the track, and is then the
        // connection.
        call([uri](MprisMusicRemote& self) { return self.openUri(uri); },
             [completion](MprisMusicRemote& self, bool ok) {
                 if (ok) {
                     // Set before the delegate hears of it, so isConnected() is already true
                     // inside remoteDidEstablishConnection(). A failed open leaves the earlier
                     // value as it was, unlike connect(), which stores either outcome.
                     self.connected_ = true;
                     if (self.delegate()) self.delegate()->remoteDidEstablishConnection();
                 }
                 if (completion) completion(ok);
             });
    }
    void connect() override {
        call([](MprisMusicRemote& self) { return !self.findPlayer().empty(); },
             [](MprisMusicRemote& self, bool ok) {
                 self.connected_ = ok;
                 if (!self.delegate()) return;
                 if (ok)
                     self.delegate()->remoteDidEstablishConnection();
                 else
                     self.delegate()->remoteDidFailConnectionAttempt(noPlayerError());
             });
    }
    bool isConnected() const override { return connected_; }
    void play(const std::string& uri, Callback callback) override {
        if (refuse(uri, [callback] {
                if (callback) callback(notATrackError());
            }))
            return;
        call([uri](MprisMusicRemote& self) { return self.openUri(uri); }, answer(std::move(callback)));
    }
    void pause(Callback callback) override {
        call([](MprisMusicRemote& self) { return self.playerCall("Pause", nullptr); },
             answer(std::move(callback)));
    }
    void subscribeToPlayerState(Callback callback) override {
        call([](MprisMusicRemote& self) { return self.subscribe(); }, answer(std::move(callback)));
    }

private:
    using Work = std::function<bool(MprisMusicRemote&)>;

    // A URI that is no track of the service never reaches the bus: said so, and `failed` hears it.
    bool refuse(const std::string& uri, std::function<void()> failed) {
        if (isPlayableURI(uri)) return false;
        // weakSelf relies on the object being held by a shared_ptr, which make() provides. If the
        // remote is released before the queued block runs, neither the alert nor `failed` happens.
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak, failed] {
            auto remote = weak.lock();
            if (!remote) return;
            // The reason is stored before `failed` runs, so the callback can already read
            // failureReason().
            remote->setFailureReason(kNotATrack);
            tellNotATrack();
            failed();
        });
        return true;
    }
    using Done = std::function<void(MprisMusicRemote&, bool)>;

    // Turns the yes or no of a request into the Callback form: nothing on success, noPlayerError()
    // on failure whatever the cause was. An empty callback is allowed.
    static Done answer(Callback callback) {
        return [callback](MprisMusicRemote&, bool ok) {
            if (callback) callback(ok ? std::nullopt : std::optional<base::Error>(noPlayerError()));
        };
    }

    void onLoop(std::function<void()> work) {
        // GLib takes a plain function pointer and a void pointer, so the closure is moved to the
        // heap. The source runs once because of G_SOURCE_REMOVE, and the destroy notifier then
        // deletes the closure.
        auto* heap = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // `work` on the D-Bus thread; `done` with its answer on the main thread, while the remote lives. A player
    // that is not there is said so.
    // (The work holds no reference: the remote's end waits for the work queued before it.)
    void call(Work work, Done done) {
        auto weak = base::weakSelf(this);
        const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        // An address that is set but empty counts as missing. The answer is still queued rather
        // than given inside the call, so callers see the same order of events as with a bus.
        if (!bus || !*bus) {
            // No session bus at all: nothing to ask, the answer comes at once.
            base::DispatchQueue::main()->async([weak, done] {
                auto remote = weak.lock();
                if (!remote) return;
                remote->setFailureReason(kNoPlayer);
                tellNoPlayer();
                done(*remote, false);
            });
            return;
        }
        onLoop([this, weak, work = std::move(work), done = std::move(done)] {
            bool ok = work(*this);
            base::DispatchQueue::main()->async([weak, done, ok] {
                // The weak pointer is locked on the main thread and not on the D-Bus thread. If
                // this turns out to be the last reference, the destructor runs here, where it can
                // join the D-Bus thread; that thread could not join itself.
                auto remote = weak.lock();
                if (!remote) return;
                // Success clears the text of an earlier failure, which keeps failureReason() about
                // the latest answered request.
                remote->setFailureReason(ok ? "" : kNoPlayer);
                if (!ok) tellNoPlayer();
                done(*remote, ok);
            });
        });
    }

    // On the D-Bus thread from here on.
    bool ensureConnection() {
        if (connection_) return true;
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address) return false;
        GError* error = nullptr;
        // Opens a connection of this object's own, released in the destructor. The message bus
        // flag makes GDBus register with the bus daemon, which must happen before names can be
        // listed or called.
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error) g_error_free(error);
        return connection_ != nullptr;
    }

    std::string findPlayer() {
        if (!ensureConnection()) return {};
        GError* error = nullptr;
        // Blocks this thread for at most 3000 ms, the limit used for the other bus calls too.
        GVariant* names = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
            nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        if (error) g_error_free(error);
        if (!names) return {};
        std::string found;
        GVariantIter* iter = nullptr;
        const gchar* name = nullptr;
        g_variant_get(names, "(as)", &iter);
        // "&s" lends a pointer into `names`, so the match is copied into `found` before `names` is
        // released. The empty test keeps the first match: from "org.mpris.MediaPlayer2.a" and
        // "org.mpris.MediaPlayer2.b", in that order, the former stays.
        while (g_variant_iter_loop(iter, "&s", &name)) {
            if (g_str_has_prefix(name, "org.mpris.MediaPlayer2.") && found.empty()) found = name;
        }
        g_variant_iter_free(iter);
        g_variant_unref(names);
        player_ = found;
        return found;
    }

    // Sends one method to the player and waits for the reply, looking a player up first when none
    // is remembered. Takes over `parameters`, which may be null, on every path.
    bool playerCall(const char* method, GVariant* parameters) {
        if (player_.empty() && findPlayer().empty()) {
            // A new GVariant has a floating reference that the D-Bus call would have consumed.
            // With no call made, it is sunk and released here, or it would leak.
            if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
            return false;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection_, player_.c_str(), "/org/mpris/MediaPlayer2",
                                                      "org.mpris.MediaPlayer2.Player", method, parameters,
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        if (error) {
            g_error_free(error);
            player_.clear();  // gone: looked for again next time
        }
        if (reply) g_variant_unref(reply);
        // The pointer is just compared with null here, not read, so the release above does no
        // harm.
        return reply != nullptr;
    }

    // D-Bus wants the arguments as a tuple, hence "(s)" even for one string.
    bool openUri(const std::string& uri) { return playerCall("OpenUri", g_variant_new("(s)", uri.c_str())); }

    bool subscribe() {
        if (player_.empty() && findPlayer().empty()) return false;
        // Signals come from the player's unique name.
        GError* error = nullptr;
        GVariant* owner = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", g_variant_new("(s)", player_.c_str()), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        if (error) g_error_free(error);
        if (!owner) return false;
        const gchar* unique = nullptr;
        g_variant_get(owner, "(&s)", &unique);
        // `unique` points into `owner`, so it is copied before `owner` is released.
        std::string sender = unique;
        g_variant_unref(owner);
        // Subscribing again replaces the old subscription; keeping both would report each change
        // twice.
        if (subscription_) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        // The null before the flags leaves the first signal argument unfiltered, and the handler
        // ignores the payload: stateChanged() asks the player for its current values instead.
        subscription_ = g_dbus_connection_signal_subscribe(
            connection_, sender.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
            "/org/mpris/MediaPlayer2", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               gpointer data) { static_cast<MprisMusicRemote*>(data)->stateChanged(); },
            this, nullptr);
        return subscription_ != 0;
    }

    // Returns a reference the caller must release, or null when the call fails. The value arrives
    // wrapped in a variant, and unpacking "(v)" takes a reference of its own, so the reply can go
    // first.
    GVariant* property(const char* name) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, player_.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", name), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        if (error) g_error_free(error);
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    // The player's state as it is now: its status and the address of its track.
    void stateChanged() {
        // What cannot be read keeps its default: an empty trackUri and paused false. A status
        // other than "Playing" counts as paused, so "Stopped" does too.
        MusicPlayerState state;
        if (GVariant* status = property("PlaybackStatus")) {
            if (g_variant_is_of_type(status, G_VARIANT_TYPE_STRING))
                state.paused = std::string(g_variant_get_string(status, nullptr)) != "Playing";
            g_variant_unref(status);
        }
        if (GVariant* metadata = property("Metadata")) {
            const gchar* text = nullptr;
            // The type is checked first because a lookup needs a dictionary. The track's address
            // is preferred; the track id, an object path, stands in when there is none. Either
            // text belongs to `metadata` and is copied before the release.
            if (g_variant_is_of_type(metadata, G_VARIANT_TYPE_VARDICT) &&
                (g_variant_lookup(metadata, "xesam:url", "&s", &text) ||
                 g_variant_lookup(metadata, "mpris:trackid", "&o", &text)))
                state.trackUri = text;
            g_variant_unref(metadata);
        }
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak, state] {
            if (auto self = weak.lock(); self && self->delegate())
                self->delegate()->playerStateDidChange(state);
        });
    }

    // Must stay declared before loop_: members are initialized in declaration order, and loop_ is
    // built from this context.
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    GDBusConnection* connection_ = nullptr;  // the D-Bus thread's, until the remote ends
    // Bus name of the remembered player, empty when none is known. It is filled after
    // ensureConnection() succeeded, so a non-empty name implies that connection_ is set.
    std::string player_;
    // 0 means no subscription.
    guint subscription_ = 0;
    std::atomic<bool> connected_{false};
};

#else

// Without D-Bus in the build there is no player to control: every request says so.
class DesktopMusicRemote final : public MusicRemote {
public:
    // Checks the link even though nothing can play it, so that the alert and the failure reason
    // name the link when the link is the problem.
    void authorizeAndPlayURI(const std::string& uri, std::function<void(bool)> completion) override {
        bool playable = isPlayableURI(uri);
        setFailureReason(playable ? kNoPlayer : kNotATrack);
        base::DispatchQueue::main()->async([completion, playable] {
            playable ? tellNoPlayer() : tellNotATrack();
            completion(false);
        });
    }
    void connect() override {}
    bool isConnected() const override { return false; }
    void play(const std::string&, Callback callback) override { fail(std::move(callback)); }
    void pause(Callback callback) override { fail(std::move(callback)); }
    void subscribeToPlayerState(Callback callback) override { fail(std::move(callback)); }

private:
    static void fail(Callback callback) {
        base::DispatchQueue::main()->async([callback] { callback(noPlayerError()); });
    }
};

#endif

// Guards the object returned by factory(); hold it for reading as well as for replacing.
std::mutex factoryLock;
// Built on first use, so it does not depend on the order in which static objects are initialized.
MusicRemote::Factory& factory() {
    static MusicRemote::Factory installed;
    return installed;
}

}  // namespace

bool MusicRemote::isPlayableURI(const std::string& uri) {
    for (std::string_view kind : {"spotify:track:", "spotify:playlist:"}) {
        if (uri.compare(0, kind.size(), kind) != 0) continue;
        // What follows the prefix is the id: "spotify:track:abc123" has a 14 character prefix and
        // leaves "abc123". An empty id, one over 64 characters, or one with a character such as
        // '?' or '/' is refused.
        std::string_view id = std::string_view(uri).substr(kind.size());
        if (id.empty() || id.size() > 64) return false;
        for (char c : id)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        return true;
    }
    return false;
}

base::Dictionary MusicRemote::authorizationParametersFromURL(const net::URL& url) const {
    base::Dictionary parameters;
    // The fragment wins over the query when the URL has both. Either one is then set as the query,
    // so a single parser splits the items: "access_token=abc&state=x" yields just access_token.
    auto source = url.fragment() ? url.fragment() : url.query();
    for (const auto& item : url.settingQuery(source).queryItems()) {
        if (!item.value || item.value->empty()) continue;
        if (item.name == "access_token" || item.name == "error_description" || item.name == "error")
            parameters.set(item.name, base::Value(*item.value));
    }
    return parameters;
}

std::shared_ptr<MusicRemote> MusicRemote::make(const Configuration& configuration) {
    Factory made;
    {
        std::lock_guard guard(factoryLock);
        // Copied under the lock but called after it is released. A factory that itself calls
        // make() or setFactory() would otherwise lock the same mutex twice.
        made = factory();
    }
    if (made) return made(configuration);
#ifdef MURVEL_GIO
    return std::make_shared<MprisMusicRemote>();
#else
    return std::make_shared<DesktopMusicRemote>();
#endif
}

// Affects later calls of make(); remotes already handed out stay as they are.
void MusicRemote::setFactory(Factory f) {
    std::lock_guard guard(factoryLock);
    factory() = std::move(f);
}

}  // namespace device
