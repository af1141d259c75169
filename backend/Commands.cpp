// The command table and its dispatch: construction, the tables of session and open commands, the session
// check, the protocol headers, the test switches, content downloads; and who a request acts for (its
// principal, what it owns and which records it reaches). The commands live by family in
// CommandsSessions.cpp, CommandsAccounts.cpp, CommandsCredentials.cpp and CommandsSettings.cpp.
#include "Commands.h"

#include "ServiceDefaults.h"

#include <ctime>
#include <iostream>

namespace backend {

// Members are built in their declared order: the clock before the parts that take it, and the
// links before the queries that use them. Without a given clock, time is the system's seconds
// since 1970.
Commands::Commands(Archive& archive, std::function<std::int64_t()> now)
    : archive_(archive),
      now_(now ? std::move(now) : [] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      links_(archive, now_),
      queries_(archive, links_, now_),
      edits_(archive, now_) {
    ServiceDefaults::ensure(archive_);
    registerCommands();
    // Archives seeded before records had owners: the records are the sample person's.
    if (std::string sample = accountNamed(SampleAccountName); !sample.empty())
        archive_.giveRecords("", sample);
}

// Fills both tables once, during construction; handle looks names up exactly as spelled here. A
// name in both tables needs a rule in handle, because the open table is asked first.
void Commands::registerCommands() {
    auto& s = sessionCommands_;
    // These adapters turn a member function of queries_ or edits_ into a handler bound to this
    // object.
    auto q = [this](void (Queries::*m)(Call&)) { return [this, m](Call& c) { (queries_.*m)(c); }; };
    auto e = [this](void (Edits::*m)(Call&)) { return [this, m](Call& c) { (edits_.*m)(c); }; };
    s["query"] = q(&Queries::query);
    s["querycount"] = q(&Queries::queryCount);
    s["querynow"] = q(&Queries::queryNow);
    s["querytime"] = q(&Queries::queryTime);
    s["queryarea"] = q(&Queries::queryArea);
    s["queryproviders"] = q(&Queries::queryProviders);
    s["querygroups"] = q(&Queries::queryGroups);
    s["querytimeclusters"] = q(&Queries::queryTimeClusters);
    s["querygeoclusters"] = q(&Queries::queryGeoClusters);
    s["getpersonindex"] = q(&Queries::personIndex);
    s["gettagindex"] = q(&Queries::tagIndex);
    s["getcommontags"] = q(&Queries::commonTags);
    s["getprefixedtags"] = q(&Queries::prefixedTags);
    s["gettopics"] = q(&Queries::topics);
    s["getstatistics"] = q(&Queries::statistics);
    s["getproviders"] = q(&Queries::providers);
    s["dent"] = e(&Edits::upload);
    s["dentsavailable"] = e(&Edits::dentsAvailable);
    s["addtagtodent"] = e(&Edits::addTag);
    s["addtagtodents"] = e(&Edits::addTagToMany);
    s["removetagfromdent"] = e(&Edits::removeTag);
    s["getpinmarks"] = e(&Edits::pinmarks);
    s["getpinmarkinfo"] = e(&Edits::pinmarkInfo);
    s["createpinmark"] = e(&Edits::createPinmark);
    s["updatepinmark"] = e(&Edits::updatePinmark);
    s["deletepinmark"] = e(&Edits::deletePinmark);
    s["createtopic"] = e(&Edits::createTopic);
    s["updatetopic"] = e(&Edits::updateTopic);
    s["removetopic"] = e(&Edits::removeTopic);
    s["mergecontacts"] = e(&Edits::mergeContacts);
    s["getallprovidertypes"] = [this](Call& c) { providerTypes(c); };
    s["removeproviderbytype"] = [this](Call& c) { removeProvider(c, true); };
    s["removeprovider"] = [this](Call& c) { removeProvider(c, false); };
    s["providerparameters"] = [this](Call& c) { providerParameters(c); };
    s["reportevent"] = [this](Call& c) { reportEvent(c); };
    s["upgradeaccount"] = [this](Call& c) { upgradeAccount(c); };
    s["attachaccount"] = [this](Call& c) { attachAccount(c); };
    s["detachaccount"] = [this](Call& c) { detachAccount(c); };
    s["resetpassword"] = [this](Call& c) { resetPassword(c); };
    s["deleteaccount"] = [this](Call& c) { deleteAccount(c); };
    s["authenticate"] = [this](Call& c) { authenticate(c); };
    s["gettemporaryurl"] = [this](Call& c) { temporaryUrl(c); };
    s["gettemporaryurlforsubdent"] = [this](Call& c) { temporaryUrlForSubdent(c); };
    s["preferences"] = [this](Call& c) { preferences(c); };
    s["messages"] = [this](Call& c) { messages(c); };
    s["storage"] = [this](Call& c) { storage(c); };
    s["accesstoken"] = [](Call& c) {
        if (c.arg(0) != "12") return c.fail(404, "No such credential type");
        c.ok("local-" + ContentCipher::hex(ContentCipher::randomBytes(16)));
    };
    s["getdemouuid"] = [](Call& c) { c.json(R"({"uuid":""})"); };

    auto& o = openCommands_;
    o["handshake"] = [this](Call& c) { handshake(c); };
    o["signin"] = [this](Call& c) { signin(c); };
    o["credentials"] = [this](Call& c) { credentials(c); };
    o["passwordreset"] = [this](Call& c) { completePasswordReset(c); };
    o["version"] = [](Call& c) { c.ok("13.0.0"); };
    o["info"] = [](Call& c) { c.json(R"({"defaultProfile":"standard"})"); };
    o["reportregistration"] = [](Call& c) { c.ok(); };
    o["clientidsandscopes"] = [](Call& c) {
        // The scopes each connected type asks for (types 7 Google, 4 Google Drive, 50 Google Photos, 11
        // Microsoft and 37 OneDrive of the provider types). No application of this stand-in is registered
        // with Facebook or Instagram: their ids stay unset.
        c.json(R"({"google":{"applicationId":"","scope":"","scopeByType":)"
               R"({"7":["https://www.googleapis.com/auth/gmail.readonly"],)"
               R"("4":["https://www.googleapis.com/auth/drive.photos.readonly"],)"
               R"("50":["https://www.googleapis.com/auth/photoslibrary.readonly"]}},)"
               R"("microsoft":{"applicationId":"","scope":"offline_access",)"
               R"("scopeByType":{"11":["offline_access","Mail.Read"],"37":["offline_access","Files.Read"]}},)"
               R"("spotify":{"scope":"user-read-recently-played user-library-read"}})");
    };
    // Also a session command: handle takes this entry only when nothing follows the command's
    // name.
    o["getallprovidertypes"] = [this](Call& c) { providerTypes(c); };
    o["oauth"] = [this](Call& c) { oauthPage(c); };
}

// Calls that have already copied the previous hook still run it after this returns.
void Commands::setBeforeCommand(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    beforeCommand_ = std::move(hook);
}

// The name is not checked against the tables. handle answers 500 and 503 as given and turns every
// other stored status into 429.
void Commands::setForcedFailure(const std::string& command, int status) {
    std::lock_guard lock(mutex_);
    if (status == 0)
        forced_.erase(command);
    else
        forced_[command] = status;
}

// Answers the user id of a live session, or an empty string for an unknown or expired one; an
// expired row is deleted on the way. An age of exactly SessionLifetime still counts as live. With
// a creation time of 1000 and a clock at 990 the session is refused.
std::string Commands::sessionUser(const std::string& sessionId) {
    std::string user;
    std::int64_t created = 0;
    {
        auto st = archive_.db().prepare("SELECT user_id, created FROM sessions WHERE session_id = ?1");
        st.bind(1, sessionId);
        if (!st.step()) return {};
        user = st.text(0);
        created = st.integer(1);
    }  // the read ends before the write
    const std::int64_t now = now_();
    if (now - created <= ServiceDefaults::SessionLifetime && now >= created) return user;
    // Expired (or made at a time the clock has since gone back before): the client signs in again.
    archive_.db().prepare("DELETE FROM sessions WHERE session_id = ?1").bind(1, sessionId).run();
    return {};
}

// Takes a request through lookup, version header, session, test hook and forced failure before its
// handler runs; each refusal replies and returns at once. The version comes before the session, so
// a wrong header hears 400 even when the session is invalid too.
void Commands::handle(Exchange& ex) {
    if (ex.components.empty()) return ex.reply(404, "Unknown command");
    const std::string command = ex.components.front();
    // "getallprovidertypes" alone is open; with a second component it falls through to the session
    // table, and that component is read as a session id.
    bool open =
        openCommands_.count(command) && (command != "getallprovidertypes" || ex.components.size() == 1);
    // The pointer stays valid without a lock because the tables do not change after construction.
    Handler* handler = nullptr;
    if (open)
        handler = &openCommands_[command];
    else if (auto it = sessionCommands_.find(command); it != sessionCommands_.end())
        handler = &it->second;
    if (!handler) return ex.reply(404, "Unknown command");

    // Uploads carry their own protocol header instead of the general one. The "oauth" page is
    // opened by a browser, which does not send either header, so it is exempt.
    if (command == "dent") {
        if (ex.header("X-Wirp-Version") != "3") return ex.reply(400, "Unsupported record protocol version");
    } else if (command != "oauth" && ex.header("X-Tarvik-Version") != "13") {
        return ex.reply(400, "Unsupported protocol version");
    }

    // Open commands keep this empty user and reach, so their handlers must not count on a
    // signed-in user.
    Call call{ex, {}, {}, {}};
    std::size_t first = 1;
    if (!open) {
        // A missing, unknown or expired session id gets the same answer.
        std::string user = ex.components.size() > 1 ? sessionUser(ex.components[1]) : std::string();
        if (user.empty()) return ex.reply(404, "Invalid Session");
        call.user = user;
        call.reach = reachOf(principal(user));
        first = 2;
    }
    // Drops the command and, for session commands, the session id: "query", id, "x" leaves "x" as
    // argument 0. The offset stays within the list, since a session command gets here only with a
    // second component.
    call.args.assign(ex.components.begin() + static_cast<long>(first), ex.components.end());
    std::function<void(const std::string&)> before;
    {
        // The hook is copied under the lock and called outside it. A test may hold a call there,
        // and with the mutex held that would block other requests and the setters, even one called
        // from the hook itself.
        std::lock_guard lock(mutex_);
        before = beforeCommand_;
    }
    if (before) before(command);
    {
        // Looked up after the hook, so a hook can still switch a failure on or off for the very
        // call it holds. An invalid session has already answered 404 by now.
        std::lock_guard lock(mutex_);
        if (auto it = forced_.find(command); it != forced_.end()) {
            if (it->second == 500) return ex.reply(500, "Internal error (forced for " + command + ")");
            if (it->second == 503) return ex.reply(503, "Timed out by policy: forced for " + command);
            return ex.reply(429, "Cancelled due to overriding request (forced for " + command + ")");
        }
    }
    // An exception's text goes only to the log; the client hears a plain 500.
    try {
        (*handler)(call);
    } catch (const std::exception& e) {
        std::cerr << "command " << command << " failed: " << e.what() << std::endl;
        ex.reply(500, "Internal error");
    }
}

// No session or version header is asked for: the token alone decides. Both refusals are 401 and
// differ only in their text.
void Commands::download(const std::string& token, Exchange& ex) {
    std::string bytes;
    switch (links_.resolve(token, bytes)) {
        case ContentLinks::Outcome::Found:
            return ex.reply(200, std::move(bytes), "application/octet-stream");
        case ContentLinks::Outcome::Expired:
            return ex.reply(401, "Link expired");
        case ContentLinks::Outcome::Invalid:
            return ex.reply(401, "Invalid link");
    }
}

// The identity stays as the session has it, while the account is found for an account id as well
// as for an attached installation.
Commands::Principal Commands::principal(const std::string& user) {
    return Principal{user, accountOf(user)};
}

// An installation speaks for itself even without an account; beyond that, an account speaks for
// every device attached to it. The empty id is turned away first so that it can never match.
bool Commands::speaksForDevice(const Principal& who, const std::string& device) {
    if (device.empty()) return false;
    if (device == who.identity) return true;
    if (!who.account) return false;
    auto st = archive_.db().prepare("SELECT 1 FROM devices WHERE device_id = ?1 AND account_id = ?2");
    st.bind(1, device).bind(2, *who.account);
    return st.step();
}

std::string Commands::accountNamed(const char* name) {
    auto st = archive_.db().prepare("SELECT account_id FROM accounts WHERE name = ?1");
    st.bind(1, std::string(name));
    return st.step() ? st.text(0) : std::string();
}

Reach Commands::reachOf(const Principal& who) {
    // No account becomes an empty string here. accountNamed also answers an empty string when
    // there is no demo account, so without the check for empty below, a user without an account
    // would match it and be given the sample account's records.
    Reach reach{who.identity, who.account.value_or("")};
    // Demo mode shows the sample archive: the demo account reaches the sample account's records.
    if (!reach.account.empty() && reach.account == accountNamed(DemoAccountName))
        reach.account = accountNamed(SampleAccountName);
    return reach;
}

bool Commands::isSharedAccount(const std::string& account) {
    auto st = archive_.db().prepare("SELECT 1 FROM accounts WHERE account_id = ?1 AND name IN (?2, ?3)");
    st.bind(1, account).bind(2, std::string(SampleAccountName)).bind(3, std::string(DemoAccountName));
    return st.step();
}

// Picks the row that holds the PIN. Installation D attached to the demo account uses its own
// devices row, so its PIN does not touch other installations. A session of the demo account's own
// id uses the accounts row, marked as shared. All installations of an ordinary account share that
// account's row.
std::optional<Commands::PinHolder> Commands::pinHolder(const Principal& who) {
    if (!who.account) return std::nullopt;
    const bool shared = isSharedAccount(*who.account);
    if (shared && who.identity != *who.account) return PinHolder{"devices", "device_id", who.identity, false};
    return PinHolder{"accounts", "account_id", *who.account, shared};
}

// A recorded owner decides alone: if it is someone else, the device is not considered. Only a
// provider without an owner falls back to the device that it came from, and one with neither
// belongs to nobody. An unknown id answers false.
bool Commands::ownsProvider(const Principal& who, std::int64_t providerId) {
    std::optional<std::string> owner, device;
    {
        auto st = archive_.db().prepare("SELECT owner, device_uuid FROM providers WHERE id = ?1");
        st.bind(1, providerId);
        if (!st.step()) return false;
        if (!st.isNull(0)) owner = st.text(0);
        if (!st.isNull(1)) device = st.text(1);
    }
    if (owner) return *owner == who.identity || (who.account && *owner == *who.account);
    return device && speaksForDevice(who, *device);
}

// Account ids are tried first, then devices. An installation that is unknown or attached to no
// account yields nothing, which callers must treat as a normal case.
std::optional<std::string> Commands::accountOf(const std::string& user) {
    auto st = archive_.db().prepare("SELECT account_id FROM accounts WHERE account_id = ?1");
    st.bind(1, user);
    if (st.step()) return st.text(0);
    auto dev = archive_.db().prepare(
        "SELECT account_id FROM devices WHERE device_id = ?1 AND account_id IS NOT NULL");
    dev.bind(1, user);
    if (dev.step()) return dev.text(0);
    return std::nullopt;
}

}  // namespace backend
