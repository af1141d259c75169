/*
 * Turns the application's operations into requests to the backend. A function picks a command
 * word, lays its arguments out as path parts in a fixed order, adds a JSON body where one is
 * needed, and returns a request that the caller still has to start; queryTimeClusters instead
 * hands its command to a shared cache. Where a required argument is empty or a filter cannot be
 * written, the result is null, so callers must check it. The credentials calls at the end differ:
 * everything they send travels in the JSON body of a single endpoint.
 */
#include "model/BackendCommands.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Vello/BackendURL.h"
#include "Vello/RequestHelpers.h"
#include "base/Crypto.h"
#include "base/Json.h"
#include "base/Text.h"
#include "model/FilterListVelloRetriever.h"

namespace murvel {

namespace {

// Meant for free text such as ids, names and JSON. Fixed words, formatted numbers and the path
// form of a filter are put in without it.
std::string esc(std::string_view text) {
    return stringByAddingPercentEscapesForNonASCIICharacters(text);
}

// The filter's path form, the empty filter's when there is none; nothing when it cannot be written.
std::optional<std::string> filterOrEmpty(const DentFilterPtr& filter) {
    // A null filter is acceptable here. The functions that call urlRepresentation themselves
    // instead refuse a null filter or leave its part out.
    return FilterListVelloRetriever::filterComponent(filter);
}

// Tests for length zero only; a single space passes. The views point at the caller's strings and
// are used only during the call.
bool anyEmpty(std::initializer_list<std::string_view> arguments) {
    for (auto argument : arguments)
        if (argument.empty()) return true;
    return false;
}

std::optional<std::string> compactJSON(const base::Value& value) {
    return base::Json::write(value);
}

// A value that cannot be written gives an empty body and the request is still made, whereas
// CredentialsPost::post gives up in that case.
base::Data body(const base::Value& value) {
    return base::Data(compactJSON(value).value_or(""));
}

BackendCommands::JSON json(std::string command, std::vector<std::string> query = {}) {
    if (query.empty()) return JSONVelloRetriever::withCommand(std::move(command));
    return JSONVelloRetriever::withCommand(std::move(command), std::move(query));
}

BackendCommands::Text text(std::string command, std::vector<std::string> query = {}) {
    return StringVelloRetriever::withCommand(std::move(command), std::move(query));
}

// Sets a body of no bytes, which is not the same as leaving the body unset. The topic commands use
// it, as all their arguments are in the path.
BackendCommands::Text textWithEmptyBody(std::string command, std::vector<std::string> query) {
    auto request = text(std::move(command), std::move(query));
    request->setPostBody(base::Data());
    return request;
}

// Goes through withQuery, where the command word is simply the first part, instead of withCommand.
BackendCommands::Text withoutSession(std::vector<std::string> query) {
    return StringVelloRetriever::withQuery(std::move(query));
}

}  // namespace

// Writes whole numbers without a fraction or exponent, and others in the shortest form that reads
// back as the same value: 375.0 gives "375" and 37.5 gives "37.5". The separate branch for whole
// numbers matters because to_chars prefers the shorter spelling and would write 100000 as "1e+05".
std::string BackendCommands::number(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    char text[64];
    // to_chars writes no terminating zero, so the string is built from the end pointer. The
    // shortest form of a double needs at most 24 characters, so 64 are enough.
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Base64 turns the secret's bytes into plain ASCII; it is an encoding and does not hide them. The
// callers here still pass the result through esc.
std::string BackendCommands::secretParameter(const std::string& secret) {
    return base::Crypto::base64Encode(secret);
}

// Adding and removing a location both use this text as the tag's value, so a change to the keys or
// the number format affects both. Values the writer refuses give "{}".
std::string BackendCommands::locationJSON(double latitude, double longitude) {
    return compactJSON(base::Dictionary{{"latitude", latitude}, {"longitude", longitude}}).value_or("{}");
}

// --- Record queries and counts ---

BackendCommands::JSON BackendCommands::queryDent(const DentFilterPtr& recordIdFilter) {
    // Null is refused rather than read as the empty filter, which would ask for a record without
    // saying which.
    if (!recordIdFilter) return nullptr;
    auto filter = recordIdFilter->urlRepresentation();
    if (!filter) return nullptr;
    return json("query", {*filter, "0", "1"});
}

BackendCommands::JSON BackendCommands::queryRawDent(const std::string& dentId) {
    if (dentId.empty()) return nullptr;
    // The id goes in as one escaped part between fixed words, so no DentFilter is needed to fetch
    // a record by its id.
    return json("query", {"when", "get", esc(dentId), "raw", "0", "1", "time"});
}

// Only the filter and the photo grid mark are in the parameter list: {filter}, or {filter, "1"}
// with photoGrid. Chunk size and sort order are handed to the retriever separately.
QueryVelloRetriever::Ptr BackendCommands::queryDents(const DentFilterPtr& filter, std::uint64_t chunkSize,
                                                     std::optional<std::string> sortOrder,
                                                     std::int64_t offset, bool photoGrid) {
    auto component = filterOrEmpty(filter);
    if (!component) return nullptr;
    std::vector<std::string> parameters{*component};
    if (photoGrid) parameters.push_back("1");
    // Escaped only when present, so the retriever can still tell a missing sort order from a given
    // one.
    if (sortOrder) sortOrder = esc(*sortOrder);
    auto request =
        QueryVelloRetriever::withCommand("query", std::move(parameters), chunkSize, std::move(sortOrder));
    // An offset of 0 leaves the retriever at its own starting position.
    if (offset) request->setInitialOffset(offset);
    return request;
}

// CategoryWheelButton::queryDentCount relies on the null for a filter that cannot be written: it
// then finishes with no count instead of waiting for an answer.
BackendCommands::Text BackendCommands::queryCount(const DentFilterPtr& filter) {
    auto component = filterOrEmpty(filter);
    return component ? text("querycount", {*component}) : nullptr;
}

BackendCommands::Text BackendCommands::queryProvidersText(const DentFilterPtr& filter) {
    auto component = filterOrEmpty(filter);
    return component ? text("queryproviders", {*component}) : nullptr;
}

// Sends the same command as queryProvidersText; the two differ only in whether the answer is
// handled as text or as JSON.
BackendCommands::JSON BackendCommands::queryProviders(const DentFilterPtr& filter) {
    auto component = filterOrEmpty(filter);
    return component ? json("queryproviders", {*component}) : nullptr;
}

BackendCommands::JSON BackendCommands::queryTime(const DentFilterPtr& filter) {
    auto component = filterOrEmpty(filter);
    return component ? json("querytime", {*component}) : nullptr;
}

// An empty list means refusal. It cannot be mistaken for a valid result, which has at least three
// parts: start, period and time zone. The zone comes after the optional filter, so it is the third
// part without one and the fourth with one.
std::vector<std::string> BackendCommands::queryTimeClustersParameters(double startTime,
                                                                      const std::string& period,
                                                                      const DentFilterPtr& filter,
                                                                      const std::string& timeZoneName) {
    if (period.empty() || timeZoneName.empty()) return {};
    char start[32];
    // Rounds to a whole number, so 1500000000.4 becomes "1500000000"; number() would have kept the
    // fraction.
    std::snprintf(start, sizeof start, "%.0f", startTime);
    std::vector<std::string> parameters{start, esc(period)};
    if (filter) {
        auto component = filter->urlRepresentation();
        // A filter that was given but cannot be written refuses the whole query. Leaving it out
        // would silently count more records than asked for.
        if (!component) return {};
        parameters.push_back(*component);
    }
    parameters.push_back(esc(timeZoneName));
    return parameters;
}

// True means only that the command was handed to the cache; the answer comes through onResult. On
// false, onResult has not been passed on and will not run.
bool BackendCommands::queryTimeClusters(double startTime, const std::string& period,
                                        const DentFilterPtr& filter, const std::string& timeZoneName,
                                        std::weak_ptr<const void> owner,
                                        JSONVelloRetrieverCache::ResultBlock onResult) {
    auto parameters = queryTimeClustersParameters(startTime, period, filter, timeZoneName);
    if (parameters.empty()) return false;
    JSONVelloRetrieverCache::getSingletonInstance().doCommand("querytimeclusters", parameters,
                                                              std::move(owner), std::move(onResult));
    return true;
}

BackendCommands::Text BackendCommands::queryNow(const DentFilterPtr& filter) {
    auto component = filterOrEmpty(filter);
    return component ? text("querynow", {*component}) : nullptr;
}

BackendCommands::JSON BackendCommands::queryGroupsListenings(const DentFilterPtr& filter) {
    auto component = filterOrEmpty(filter);
    return component ? json("querygroups", {"listenings", *component}) : nullptr;
}

BackendCommands::JSON BackendCommands::queryArea(const DentFilterPtr& filter) {
    auto component = filterOrEmpty(filter);
    return component ? json("queryarea", {*component}) : nullptr;
}

// The order is corner, spans, optional filter, map size and a fixed last part. Without a filter
// the map width is the fifth part, with one the sixth. As in the time clusters, a null filter is
// left out but one that cannot be written ends the call.
BackendCommands::JSON BackendCommands::queryGeoClusters(double minLatitude, double minLongitude,
                                                        double latitudeSpan, double longitudeSpan,
                                                        const DentFilterPtr& filter, double mapWidth,
                                                        double mapHeight) {
    std::vector<std::string> parameters{number(minLatitude), number(minLongitude), number(latitudeSpan),
                                        number(longitudeSpan)};
    if (filter) {
        auto component = filter->urlRepresentation();
        if (!component) return nullptr;
        parameters.push_back(*component);
    }
    parameters.insert(parameters.end(), {number(mapWidth), number(mapHeight), "22"});
    return json("querygeoclusters", std::move(parameters));
}

// --- Tags, locations, pinmarks and contacts ---

BackendCommands::JSON BackendCommands::getCommonTags() {
    return json("getcommontags");
}

BackendCommands::JSON BackendCommands::getPrefixedTags(const std::string& prefix) {
    // Counts UTF-16 units, not bytes, so at least three are needed: "ab" is refused and "abc"
    // accepted, and an accented letter stored as a single code point counts once although it takes
    // two bytes in UTF-8.
    if (base::utf16Length(prefix) <= 2) return nullptr;
    return json("getprefixedtags", {esc(prefix)});
}

BackendCommands::Text BackendCommands::addTagToDent(const std::string& dentId, const std::string& deetType,
                                                    const std::string& value) {
    if (anyEmpty({dentId, deetType, value})) return nullptr;
    return text("addtagtodent", {esc(dentId), esc(deetType), esc(value), "2"});
}

BackendCommands::Text BackendCommands::addLocationToDent(const std::string& dentId, double latitude,
                                                         double longitude) {
    if (dentId.empty()) return nullptr;
    // A location is an ordinary tag of type "location" whose value is the coordinates' JSON text,
    // so it uses the same command and the same last part as addTagToDent.
    return text("addtagtodent", {esc(dentId), "location", esc(locationJSON(latitude, longitude)), "2"});
}

// Tags the records that the selection matches, less the excluded ones. Unlike the queries, it
// refuses a null selection, so a missing filter cannot turn into a change to all records.
BackendCommands::Text BackendCommands::addTagToDents(const DentFilterPtr& selection,
                                                     const std::vector<std::string>& excludedIds,
                                                     const std::string& deetType, const std::string& value) {
    if (!selection || anyEmpty({deetType, value})) return nullptr;
    auto filter = selection->urlRepresentation();
    if (!filter) return nullptr;
    // No excluded record: "-1", as the hiding variant sends, so that the positions stay.
    std::string excluded = excludedIds.empty() ? "-1" : esc(base::join(excludedIds, ","));
    return text("addtagtodents", {*filter, excluded, esc(deetType), esc(value)});
}

BackendCommands::Text BackendCommands::addLocationToDents(const DentFilterPtr& selection,
                                                          const std::vector<std::string>& excludedIds,
                                                          double latitude, double longitude) {
    // The checks are left to addTagToDents, which returns null for a missing selection.
    return addTagToDents(selection, excludedIds, "location", locationJSON(latitude, longitude));
}

BackendCommands::Text BackendCommands::hideDents(const DentFilterPtr& recordIdFilter,
                                                 const std::string& tagName) {
    if (!recordIdFilter || tagName.empty()) return nullptr;
    auto filter = recordIdFilter->urlRepresentation();
    if (!filter) return nullptr;
    // Hiding is tagging: the same command as addTagToDents with the type "tag", the given name and
    // no exclusions.
    return text("addtagtodents", {*filter, "-1", "tag", esc(tagName)});
}

BackendCommands::Text BackendCommands::removeTagFromDent(const std::string& dentId,
                                                         const std::string& deetType,
                                                         const std::string& value) {
    if (anyEmpty({dentId, deetType, value})) return nullptr;
    return text("removetagfromdent", {esc(dentId), esc(deetType), esc(value)});
}

BackendCommands::Text BackendCommands::removeLocationFromDent(const std::string& dentId, double latitude,
                                                              double longitude) {
    // The tag to remove is named by its value, so the coordinates must give the same text as when
    // the location was added; a rounded latitude would name a different value. The empty id is
    // caught in removeTagFromDent.
    return removeTagFromDent(dentId, "location", locationJSON(latitude, longitude));
}

BackendCommands::JSON BackendCommands::getPinmarks() {
    return json("getpinmarks", {"0", "9999"});
}

BackendCommands::JSON BackendCommands::getPinmarkInfo(const std::string& identity) {
    if (identity.empty()) return nullptr;
    return json("getpinmarkinfo", {esc(identity)});
}

// The arguments travel as JSON text in the path, and a value that cannot be written refuses the
// request.
BackendCommands::Text BackendCommands::createPinmark(const std::string& name, const std::string& category,
                                                     const base::Value& arguments) {
    auto argumentsText = compactJSON(arguments);
    if (anyEmpty({name, category}) || !argumentsText) return nullptr;
    return text("createpinmark", {esc(name), esc(category), esc(*argumentsText)});
}

BackendCommands::Text BackendCommands::updatePinmark(const std::string& identity,
                                                     const base::Dictionary& changes) {
    if (identity.empty()) return nullptr;
    auto request = text("updatepinmark", {esc(identity)});
    // The identity goes in the path and the changes in the body. An empty dictionary is not
    // refused.
    request->setPostBody(body(changes));
    return request;
}

BackendCommands::Text BackendCommands::deletePinmark(const std::string& identity, bool flag) {
    if (identity.empty()) return nullptr;
    // The flag is sent as a word, so the part is present in both cases.
    return text("deletepinmark", {esc(identity), flag ? "true" : "false"});
}

BackendCommands::Text BackendCommands::mergeContacts(const std::vector<std::string>& contactIds,
                                                     const std::string& nameId,
                                                     const std::string& pictureId) {
    // One contact id is enough to pass. The ids are joined with commas into a single part, so "a"
    // and "b" travel as "a,b", while the ids for name and picture have parts of their own.
    if (contactIds.empty() || anyEmpty({nameId, pictureId})) return nullptr;
    return text("mergecontacts", {esc(base::join(contactIds, ",")), esc(nameId), esc(pictureId)});
}

// --- Topics ---

BackendCommands::Text BackendCommands::createTopic(const DentFilterPtr& filter,
                                                   const std::optional<std::string>& title,
                                                   const std::optional<std::string>& imageDigest) {
    if (!filter) return nullptr;
    auto component = filter->urlRepresentation();
    if (!component) return nullptr;
    std::string titleText = title && !title->empty() ? *title : "(no title)";
    std::string digest = imageDigest && !imageDigest->empty() ? *imageDigest : "-";
    return textWithEmptyBody("createtopic", {*component, esc(titleText), esc(digest), "Saved"});
}

// Stricter than createTopic: the title is required and has no default. The filter arrives as link
// text, not as a filter object, and is therefore escaped like other text. Only the digest and the
// category have defaults.
BackendCommands::Text BackendCommands::updateTopic(const std::string& uuid, const std::string& type,
                                                   const std::string& filterLink, const std::string& title,
                                                   const std::optional<std::string>& imageDigest,
                                                   const std::optional<std::string>& category) {
    if (anyEmpty({uuid, type, filterLink, title})) return nullptr;
    std::string digest = imageDigest && !imageDigest->empty() ? *imageDigest : "-";
    std::string categoryName = category && !category->empty() ? *category : "Discover";
    return textWithEmptyBody(
        "updatetopic", {esc(uuid), esc(type), esc(filterLink), esc(title), esc(digest), esc(categoryName)});
}

BackendCommands::Text BackendCommands::removeTopic(const std::string& uuid) {
    if (uuid.empty()) return nullptr;
    return textWithEmptyBody("removetopic", {esc(uuid)});
}

// --- Providers and data collection ---

BackendCommands::JSON BackendCommands::clientIdsAndScopes() {
    return JSONVelloRetriever::withQuery({"clientidsandscopes"});
}

BackendCommands::JSON BackendCommands::getAllProviderTypes() {
    return json("getallprovidertypes");
}

BackendCommands::JSON BackendCommands::getAllProviderTypesWithoutSession() {
    // The same command word as getAllProviderTypes, but sent through withQuery like the handshake
    // calls.
    return JSONVelloRetriever::withQuery({"getallprovidertypes"});
}

BackendCommands::JSON BackendCommands::getProviders() {
    return json("getproviders");
}

BackendCommands::Text BackendCommands::removeProviderByType(const std::string& providerTypeUuid,
                                                            const std::string& deviceUuid) {
    // Both ids are required, so a call without the device's id is refused instead of being sent
    // with less detail.
    if (anyEmpty({providerTypeUuid, deviceUuid})) return nullptr;
    return text("removeproviderbytype", {esc(providerTypeUuid), esc(deviceUuid)});
}

BackendCommands::Text BackendCommands::removeProvider(const std::string& credentialsId) {
    if (credentialsId.empty()) return nullptr;
    return text("removeprovider", {esc(credentialsId)});
}

BackendCommands::JSON BackendCommands::dentsAvailable(const base::Value& candidates) {
    auto request = json("dentsavailable");
    // The candidates go in the body, so the length of the list does not affect the path. They are
    // not checked here; an empty list is still sent.
    request->setPostBody(body(candidates));
    return request;
}

BackendCommands::Text BackendCommands::providerParameters(const std::string& providerTypeUuid,
                                                          const std::string& originator,
                                                          std::int64_t successCount, std::int64_t errorCount,
                                                          std::int64_t candidateCount) {
    if (anyEmpty({providerTypeUuid, originator})) return nullptr;
    auto request = text("providerparameters", {esc(providerTypeUuid), esc(originator)});
    // The three counts go in the body under fixed keys and are sent as given, zeros included. Only
    // the two ids in the path are checked.
    request->setPostBody(body(base::Dictionary{
        {"successCount", successCount}, {"errorCount", errorCount}, {"candidateCount", candidateCount}}));
    return request;
}

// Reports carry their details as JSON text in the path, after the event's name. Empty arguments
// are not refused, and details that cannot be written are sent as "{}", so the report still goes
// out.
BackendCommands::Text BackendCommands::reportProviderFailure(const std::string& originatorToken,
                                                             const std::string& providerType) {
    auto details =
        compactJSON(base::Dictionary{{"originator_token", originatorToken}, {"provider_type", providerType}});
    return text("reportevent", {"providerfailure", esc(details.value_or("{}"))});
}

BackendCommands::Text BackendCommands::reportMobileUploadFailure(const std::string& originatorToken,
                                                                 const std::string& providerType,
                                                                 std::int64_t count) {
    auto details = compactJSON(base::Dictionary{
        {"originator_token", originatorToken}, {"provider_type", providerType}, {"count", count}});
    return text("reportevent", {"mobileuploadfailure", esc(details.value_or("{}"))});
}

BackendCommands::Text BackendCommands::reportTopicInteraction(const std::vector<std::string>& uuids,
                                                              const std::string& state) {
    base::Array list;
    // Copied one by one into the array type the JSON writer takes. With no uuids the report
    // carries an empty list.
    for (const auto& uuid : uuids) list.push_back(uuid);
    auto details = compactJSON(base::Dictionary{{"uuids", list}, {"state", state}});
    return text("reportevent", {"topicinteraction", esc(details.value_or("{}"))});
}

BackendCommands::Text BackendCommands::reportEvent(const std::string& event) {
    if (event.empty()) return nullptr;
    // The general form sends an event name with no details part, so unlike the reports above it
    // has a required argument and returns null without it.
    return text("reportevent", {esc(event)});
}

// --- Sign-in, account and device ---

BackendCommands::Text BackendCommands::handshakeValidate(const std::string& deviceId) {
    if (deviceId.empty()) return nullptr;
    // The handshake goes through withQuery. This step names the device, while handshakeAcknowledge
    // names the user, so the two ids must not be swapped.
    return withoutSession({"handshake", "validate", esc(deviceId)});
}

BackendCommands::Text BackendCommands::handshakeAcknowledge(const std::string& userId) {
    if (userId.empty()) return nullptr;
    return withoutSession({"handshake", "acknowledge", esc(userId)});
}

BackendCommands::Text BackendCommands::upgradeAccount(const std::string& accountName,
                                                      const std::string& password, bool analyticsAllowed) {
    if (anyEmpty({accountName, password})) return nullptr;
    // The account name is sent twice, before and after the password; both parts must stay for the
    // last one to keep its place. Only the password goes through secretParameter.
    return text("upgradeaccount", {esc(accountName), esc(secretParameter(password)), esc(accountName),
                                   analyticsAllowed ? "true" : "false"});
}

BackendCommands::Text BackendCommands::attachAccount(const std::string& accountName,
                                                     const std::string& password,
                                                     const std::string& deviceToken) {
    if (anyEmpty({accountName, password, deviceToken})) return nullptr;
    // The password is encoded before it is escaped, in the same order as for the other secrets.
    // The device token is passed as plain text.
    return text("attachaccount", {esc(accountName), esc(secretParameter(password)), esc(deviceToken)});
}

BackendCommands::Text BackendCommands::detachAccount() {
    return text("detachaccount");
}

BackendCommands::Text BackendCommands::resetPassword(const std::string& email) {
    if (email.empty()) return nullptr;
    return text("resetpassword", {esc(email)});
}

BackendCommands::Text BackendCommands::deleteAccount(const std::string& password) {
    if (password.empty()) return nullptr;
    return text("deleteaccount", {esc(secretParameter(password))});
}

BackendCommands::Text BackendCommands::authenticateChallenge() {
    return text("authenticate", {"challenge", "-3"});
}

BackendCommands::Text BackendCommands::authenticateResponse(const std::string& pinAnswer) {
    if (pinAnswer.empty()) return nullptr;
    // The answer is packed like a password. The second part is the same as in
    // authenticateChallenge, so a change to one should be made in both.
    return text("authenticate", {"response", "-3", esc(secretParameter(pinAnswer))});
}

BackendCommands::Text BackendCommands::info() {
    return withoutSession({"info"});
}

BackendCommands::Text BackendCommands::version() {
    return withoutSession({"version"});
}

BackendCommands::Text BackendCommands::reportRegistration(const std::string& advertisingIdentifier) {
    if (advertisingIdentifier.empty()) return nullptr;
    return withoutSession({"reportregistration", "facebook", esc(advertisingIdentifier), "ios"});
}

// --- Content, preferences, messages and account data ---

BackendCommands::Text BackendCommands::getTemporaryURL(const std::string& digest) {
    if (digest.empty()) return nullptr;
    return text("gettemporaryurl", {esc(digest)});
}

BackendCommands::JSON BackendCommands::getTemporaryURLForSubdent(const std::string& recordSpecifier,
                                                                 const std::string& contentId) {
    if (anyEmpty({recordSpecifier, contentId})) return nullptr;
    // The word "contentId" is a fixed label in front of the value, not an argument, and must be
    // kept as its own part.
    return json("gettemporaryurlforsubdent", {esc(recordSpecifier), "contentId", esc(contentId)});
}

BackendCommands::JSON BackendCommands::preferences() {
    auto request = json("preferences");
    // Set for this request alone among those built here, before the caller starts it.
    request->setFilterNulls(true);
    return request;
}

BackendCommands::Text BackendCommands::updatePreferences(const base::Array& changes) {
    // Reading and changing preferences share one command word; what marks a change is the body
    // with the array of changes.
    auto request = text("preferences");
    request->setPostBody(body(changes));
    return request;
}

BackendCommands::JSON BackendCommands::messages() {
    return json("messages");
}

BackendCommands::Text BackendCommands::markMessageRead(const std::string& messageId) {
    if (messageId.empty()) return nullptr;
    // The same command as messages() with two more parts. postMessage also uses it, with no parts
    // but with a body.
    return text("messages", {"markread", esc(messageId)});
}

BackendCommands::Text BackendCommands::postMessage(const base::Value& message) {
    auto request = text("messages");
    request->setPostBody(body(message));
    return request;
}

BackendCommands::JSON BackendCommands::getStatistics() {
    return json("getstatistics");
}

BackendCommands::JSON BackendCommands::storage() {
    return json("storage");
}

BackendCommands::Text BackendCommands::spotifyAccessToken() {
    return text("accesstoken", {"12"});
}

// Built from the backend URL in use at the moment of the call, so it follows a change of backend
// and should not be kept. Without a configured backend there is no result.
std::optional<net::URL> BackendCommands::instagramRedirectURL() {
    auto base = BackendURL::currentURL();
    if (!base) return std::nullopt;
    return base->resolving("oauth/instagram/ios");
}

// --- "credentials" ---

std::optional<base::Dictionary> CredentialsPost::body(const std::string& userUuid, int type,
                                                      base::Dictionary keys) {
    if (userUuid.empty()) return std::nullopt;
    // Set after the caller's keys, so the user and type given as arguments are the ones that
    // count. The dictionary was taken by value, and the caller's own copy does not change.
    keys.set("uuid", userUuid);
    keys.set("credential_type", static_cast<std::int64_t>(type));
    return keys;
}

// The functions below all end here and add only their own keys. For example pinRegistration for
// user "u1" with secret "s" sends secret "s", uuid "u1" and the type of a PIN registration. The
// result is null for an empty user or a body that cannot be written; other empty values are sent
// as they are.
std::shared_ptr<VelloPoster> CredentialsPost::post(const std::string& userUuid, int type,
                                                   base::Dictionary keys) {
    auto dictionary = body(userUuid, type, std::move(keys));
    if (!dictionary) return nullptr;
    auto content = base::Json::write(*dictionary);
    if (!content) return nullptr;
    return VelloPoster::make({"credentials"}, base::Data(*content));
}

std::shared_ptr<VelloPoster> CredentialsPost::pinRegistration(const std::string& user,
                                                              const std::string& secret) {
    return post(user, PinRegistration, {{"secret", secret}});
}

std::shared_ptr<VelloPoster> CredentialsPost::removeCredentials(const std::string& user,
                                                                const std::string& credentialsId) {
    // Removal is a post to the same endpoint too. Only the credential type sets it apart from
    // adding, so a wrong type here would change what the request means.
    return post(user, RemoveCredentials, {{"credentials_id", credentialsId}});
}

std::shared_ptr<VelloPoster> CredentialsPost::google(const std::string& user,
                                                     const base::Array& providerTypeIds,
                                                     const std::string& authCode) {
    // The key for the code is "auth_code" here, while microsoft and oauthCode use "code". The key
    // names differ between services and cannot be unified on this side alone.
    return post(user, Google, {{"provider_type_ids", providerTypeIds}, {"auth_code", authCode}});
}

std::shared_ptr<VelloPoster> CredentialsPost::dropbox(const std::string& user, const std::string& accessToken,
                                                      const std::string& accountName) {
    return post(user, Dropbox, {{"access_token", accessToken}, {"account_name", accountName}});
}

std::shared_ptr<VelloPoster> CredentialsPost::mail(const std::string& user, const std::string& mailAddress,
                                                   const std::string& password, const std::string& host,
                                                   const std::string& store) {
    // The mail password is a plain JSON string in the body; secretParameter is used only for
    // secrets in a path.
    return post(user, Mail,
                {{"mail_address", mailAddress}, {"password", password}, {"host", host}, {"store", store}});
}

std::shared_ptr<VelloPoster> CredentialsPost::iCloud(const std::string& user, const std::string& appleId,
                                                     const std::string& password) {
    return post(user, ICloud, {{"apple_id", appleId}, {"password", password}});
}

std::shared_ptr<VelloPoster> CredentialsPost::evernote(const std::string& user,
                                                       const std::string& accessToken) {
    return post(user, Evernote, {{"access_token", accessToken}});
}

std::shared_ptr<VelloPoster> CredentialsPost::pushToken(const std::string& user,
                                                        const std::string& deviceToken,
                                                        const std::string& deviceUUID) {
    // These two keys are in camel case, unlike "device_uuid" in onDeviceProvider, and have to keep
    // that spelling.
    return post(user, PushToken, {{"deviceToken", deviceToken}, {"deviceUUID", deviceUUID}});
}

std::shared_ptr<VelloPoster> CredentialsPost::twitter(const std::string& user, const std::string& oauthToken,
                                                      const std::string& oauthTokenSecret) {
    return post(user, Twitter, {{"oauth_token", oauthToken}, {"oauth_token_secret", oauthTokenSecret}});
}

std::shared_ptr<VelloPoster> CredentialsPost::microsoft(const std::string& user,
                                                        const base::Array& providerTypeIds,
                                                        const std::string& code,
                                                        const std::string& redirectUrl) {
    // The redirect address is sent as "redirectUrl", whereas oauthCode sends "redirect_uri", so
    // this call cannot simply be replaced by that one.
    return post(user, Microsoft,
                {{"provider_type_ids", providerTypeIds}, {"code", code}, {"redirectUrl", redirectUrl}});
}

// One body shape for several services: the caller chooses the type, and nothing here checks that
// the type fits a code and redirect address.
std::shared_ptr<VelloPoster> CredentialsPost::oauthCode(const std::string& user, Type type,
                                                        const std::string& code,
                                                        const std::string& redirectUri) {
    return post(user, type, {{"code", code}, {"redirect_uri", redirectUri}});
}

std::shared_ptr<VelloPoster> CredentialsPost::onDeviceProvider(const std::string& user,
                                                               const std::string& providerTypeUuid,
                                                               const std::string& deviceUuid) {
    // Carries no secret: the provider type and the device together name the source.
    return post(user, OnDeviceProvider,
                {{"provider_type_uuid", providerTypeUuid}, {"device_uuid", deviceUuid}});
}

}  // namespace murvel
