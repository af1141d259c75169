// One builder per backend command: each makes the request object that carries the command, with its
// positional parameters in order (escaped as path components here; filters in their escaped path form), its
// body where it has one, and nothing else. The caller configures handlers and observers and calls fetch().
//
// An empty argument never shifts the ones after it. Where a filter is optional and the command expects a
// filter in its place, the empty filter's path form is sent. Where a required argument is empty (or a filter
// cannot be written), the builder makes nothing: the caller treats that as a failed request. The few
// parameters that the backend expects only when present ("querytimeclusters" and "querygeoclusters" without
// a filter) are left out as the backend expects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/JSONVelloRetriever.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/VelloPoster.h"
#include "base/Value.h"
#include "model/DentFilter.h"
#include "model/QueryVelloRetriever.h"

namespace murvel {

class BackendCommands {
public:
    using JSON = JSONVelloRetriever::Ptr;
    using Text = StringVelloRetriever::Ptr;

    // --- Record queries and counts ---
    static JSON queryDent(const DentFilterPtr& recordIdFilter);  // "query" filter/0/1
    static JSON queryRawDent(const std::string& dentId);         // "query" when/get/<id>/raw/0/1/time
    // "query" filter[/1]/offset/chunk[/order]; `photoGrid` adds the second component "1".
    static QueryVelloRetriever::Ptr queryDents(const DentFilterPtr& filter, std::uint64_t chunkSize,
                                               std::optional<std::string> sortOrder, std::int64_t offset = 0,
                                               bool photoGrid = false);
    static Text queryCount(const DentFilterPtr& filter);
    static Text queryProvidersText(const DentFilterPtr& filter);
    static JSON queryProviders(const DentFilterPtr& filter);
    static JSON queryTime(const DentFilterPtr& filter);
    // Through the shared cache: start time ("%.0f"), period name, filter (only when there is one), zone name.
    static std::vector<std::string> queryTimeClustersParameters(double startTime, const std::string& period,
                                                                const DentFilterPtr& filter,
                                                                const std::string& timeZoneName);
    static bool queryTimeClusters(double startTime, const std::string& period, const DentFilterPtr& filter,
                                  const std::string& timeZoneName, std::weak_ptr<const void> owner,
                                  JSONVelloRetrieverCache::ResultBlock onResult);
    static Text queryNow(const DentFilterPtr& filter);
    static JSON queryGroupsListenings(const DentFilterPtr& filter);
    static JSON queryArea(const DentFilterPtr& filter);
    static JSON queryGeoClusters(double minLatitude, double minLongitude, double latitudeSpan,
                                 double longitudeSpan, const DentFilterPtr& filter, double mapWidth,
                                 double mapHeight);

    // --- Tags, locations, pinmarks and contacts ---
    static JSON getCommonTags();
    static JSON getPrefixedTags(const std::string& prefix);  // nothing for 2 characters or fewer
    static Text addTagToDent(const std::string& dentId, const std::string& deetType,
                             const std::string& value);
    static Text addLocationToDent(const std::string& dentId, double latitude, double longitude);
    static Text addTagToDents(const DentFilterPtr& selection, const std::vector<std::string>& excludedIds,
                              const std::string& deetType, const std::string& value);
    static Text addLocationToDents(const DentFilterPtr& selection,
                                   const std::vector<std::string>& excludedIds, double latitude,
                                   double longitude);
    static Text hideDents(const DentFilterPtr& recordIdFilter, const std::string& tagName);
    static Text removeTagFromDent(const std::string& dentId, const std::string& deetType,
                                  const std::string& value);
    static Text removeLocationFromDent(const std::string& dentId, double latitude, double longitude);
    static JSON getPinmarks();
    static JSON getPinmarkInfo(const std::string& identity);
    static Text createPinmark(const std::string& name, const std::string& category,
                              const base::Value& arguments);
    static Text updatePinmark(const std::string& identity, const base::Dictionary& changes);
    static Text deletePinmark(const std::string& identity, bool flag);
    static Text mergeContacts(const std::vector<std::string>& contactIds, const std::string& nameId,
                              const std::string& pictureId);
    // The location JSON ({"latitude", "longitude"}) that the location variants carry, unescaped.
    static std::string locationJSON(double latitude, double longitude);

    // --- Topics (sent as POST with an empty body) ---
    static Text createTopic(const DentFilterPtr& filter, const std::optional<std::string>& title,
                            const std::optional<std::string>& imageDigest);
    static Text updateTopic(const std::string& uuid, const std::string& type, const std::string& filterLink,
                            const std::string& title, const std::optional<std::string>& imageDigest,
                            const std::optional<std::string>& category);
    static Text removeTopic(const std::string& uuid);

    // --- Providers and data collection ---
    static JSON clientIdsAndScopes();
    static JSON getAllProviderTypes();
    static JSON getAllProviderTypesWithoutSession();
    static JSON getProviders();
    static Text removeProviderByType(const std::string& providerTypeUuid, const std::string& deviceUuid);
    static Text removeProvider(const std::string& credentialsId);
    static JSON dentsAvailable(const base::Value& candidates);
    static Text providerParameters(const std::string& providerTypeUuid, const std::string& originator,
                                   std::int64_t successCount, std::int64_t errorCount,
                                   std::int64_t candidateCount);
    static Text reportProviderFailure(const std::string& originatorToken, const std::string& providerType);
    static Text reportMobileUploadFailure(const std::string& originatorToken, const std::string& providerType,
                                          std::int64_t count);
    static Text reportTopicInteraction(const std::vector<std::string>& uuids, const std::string& state);
    static Text reportEvent(const std::string& event);

    // --- Sign-in, account and device ---
    static Text handshakeValidate(const std::string& deviceId);
    static Text handshakeAcknowledge(const std::string& userId);
    static Text upgradeAccount(const std::string& accountName, const std::string& password,
                               bool analyticsAllowed);
    static Text attachAccount(const std::string& accountName, const std::string& password,
                              const std::string& deviceToken);
    static Text detachAccount();
    static Text resetPassword(const std::string& email);
    static Text deleteAccount(const std::string& password);
    static Text authenticateChallenge();
    static Text authenticateResponse(const std::string& pinAnswer);
    static Text info();
    static Text version();
    static Text reportRegistration(const std::string& advertisingIdentifier);
    // Passwords and PIN answers travel as the base64 text of their UTF-8 bytes (escaped by the builders).
    static std::string secretParameter(const std::string& secret);

    // --- Content, preferences, messages and account data ---
    static Text getTemporaryURL(const std::string& digest);
    static JSON getTemporaryURLForSubdent(const std::string& recordSpecifier, const std::string& contentId);
    static JSON preferences();  // with null filtering
    static Text updatePreferences(const base::Array& changes);
    static JSON messages();
    static Text markMessageRead(const std::string& messageId);
    static Text postMessage(const base::Value& message);
    static JSON getStatistics();
    static JSON storage();
    static Text spotifyAccessToken();

    // The Instagram sign-in's redirect address below the base URL.
    static std::optional<net::URL> instagramRedirectURL();

    // A number as path text: integers without a fraction, others in their shortest exact form.
    static std::string number(double value);
};

// The "credentials" post: {"uuid": user id, "credential_type": type, ...keys}.
class CredentialsPost {
public:
    enum Type : int {
        PinRegistration = -3,
        RemoveCredentials = 0,
        Google = 2,
        Dropbox = 3,
        Mail = 4,
        ICloud = 5,
        Evernote = 6,
        PushToken = 7,
        ICloudOther = 9,
        Twitter = 10,
        Microsoft = 11,
        Spotify = 12,
        Facebook = 15,
        Instagram = 16,
        OnDeviceProvider = 17,
    };

    // The body; nothing when the user id is empty.
    static std::optional<base::Dictionary> body(const std::string& userUuid, int type, base::Dictionary keys);
    // The poster of that body; nothing when the user id is empty.
    static std::shared_ptr<VelloPoster> post(const std::string& userUuid, int type, base::Dictionary keys);

    static std::shared_ptr<VelloPoster> pinRegistration(const std::string& user, const std::string& secret);
    static std::shared_ptr<VelloPoster> removeCredentials(const std::string& user,
                                                          const std::string& credentialsId);
    static std::shared_ptr<VelloPoster> google(const std::string& user, const base::Array& providerTypeIds,
                                               const std::string& authCode);
    static std::shared_ptr<VelloPoster> dropbox(const std::string& user, const std::string& accessToken,
                                                const std::string& accountName);
    static std::shared_ptr<VelloPoster> mail(const std::string& user, const std::string& mailAddress,
                                             const std::string& password, const std::string& host,
                                             const std::string& store);
    static std::shared_ptr<VelloPoster> iCloud(const std::string& user, const std::string& appleId,
                                               const std::string& password);
    static std::shared_ptr<VelloPoster> evernote(const std::string& user, const std::string& accessToken);
    static std::shared_ptr<VelloPoster> pushToken(const std::string& user, const std::string& deviceToken,
                                                  const std::string& deviceUUID);
    static std::shared_ptr<VelloPoster> twitter(const std::string& user, const std::string& oauthToken,
                                                const std::string& oauthTokenSecret);
    static std::shared_ptr<VelloPoster> microsoft(const std::string& user, const base::Array& providerTypeIds,
                                                  const std::string& code, const std::string& redirectUrl);
    // Spotify, Facebook and Instagram: "code" and "redirect_uri".
    static std::shared_ptr<VelloPoster> oauthCode(const std::string& user, Type type, const std::string& code,
                                                  const std::string& redirectUri);
    static std::shared_ptr<VelloPoster> onDeviceProvider(const std::string& user,
                                                         const std::string& providerTypeUuid,
                                                         const std::string& deviceUuid);
};

}  // namespace murvel
