/*
 * Each call builds a path, headers and a body, hands them to the JSON service for the configured
 * host and turns the reply into a dictionary or nothing, or into a yes or no. Nothing is kept
 * between calls, so a reply handler captures by value whatever it still needs. A cover passes
 * through coverForUpload(), which formats it if necessary, then encodeCover(), and is sent as
 * Base64 text. Long track lists are sent by addTracks() calling itself from its own reply handler.
 */
#include "services/SpotifyV1Endpoints.h"

#include <cmath>
#include <cstdio>

#include "base/Log.h"

#include "base/Crypto.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "net/URL.h"
#include "services/RESTfulJSONService.h"

namespace murvel {
namespace {

std::shared_ptr<RESTfulJSONService> service() {
    return RESTfulJSONService::withHost(SpotifyV1Endpoints::hostUrl());
}

// Without a content type the field is left out altogether, as for the GET, which has no body.
RESTfulJSONService::Headers headers(const std::string& accessToken, const char* contentType = nullptr) {
    RESTfulJSONService::Headers fields{{"Authorization", "Bearer " + accessToken}};
    if (contentType) fields.emplace_back("Content-Type", contentType);
    return fields;
}

// Both ids are escaped as path components, while `tail` is appended as it stands and so must bring
// its own leading slash.
std::string playlistPath(const std::string& userId, const std::string& playlistId, const char* tail) {
    return "/v1/users/" + base::percentEscapePathComponent(userId) + "/playlists/" +
           base::percentEscapePathComponent(playlistId) + tail;
}

// An empty list still yields the "uris" key with an empty array; emptyPlaylist() depends on that.
base::Dictionary urisBody(const std::vector<std::string>& uris) {
    base::Array array;
    for (const auto& uri : uris) array.push_back(base::Value(uri));
    return base::Dictionary{{"uris", base::Value(std::move(array))}};
}

// A missing value and a value of another kind, such as an array, both become nothing, so callers
// need one test only. The result is a copy.
std::optional<base::Dictionary> object(const std::optional<base::Value>& value) {
    if (!value || !value->getDictionary()) return std::nullopt;
    return *value->getDictionary();
}

}  // namespace

// A path in the setting is dropped, because the call paths bring their own "/v1"; a port such as
// 8443 is kept. A setting that doesn't parse or has no host gives an empty string.
std::string SpotifyV1Endpoints::hostUrl() {
    auto setting = base::Settings::shared().string("spotifyWebAPIBaseURL");
    auto url = net::URL::parse(setting);
    if (!url || url->host().empty()) return {};
    std::string host = url->scheme() + "://" + url->host();
    if (url->port()) host += ":" + std::to_string(*url->port());
    return host;
}

void SpotifyV1Endpoints::me(const std::string& accessToken, DictionaryCompletion completion) {
    service()->sendCommand(
        "GET", "/v1/me", headers(accessToken), {},
        [completion](long status, std::optional<base::Value> value, std::optional<base::Error> error) {
            auto answer = object(value);
            if (status != 200 || error || !answer) {
                base::Log::warning("meWithAccessToken:Failed with %ld", status);
                // An error reply can be a JSON object too. Without the reset, the caller would
                // take it for the user.
                answer.reset();
            }
            completion(std::move(answer));
        });
}

void SpotifyV1Endpoints::createPlaylist(const std::string& accessToken, const std::string& userId,
                                        const std::string& name, bool isPublic, bool collaborative,
                                        const std::string& description, DictionaryCompletion completion) {
    base::Dictionary body{{"name", base::Value(name)},
                          {"public", base::Value(isPublic)},
                          {"collaborative", base::Value(collaborative)},
                          {"description", base::Value(description)}};
    service()->sendCommand(
        "POST", "/v1/users/" + base::percentEscapePathComponent(userId) + "/playlists",
        headers(accessToken, "application/json"), body,
        [completion](long status, std::optional<base::Value> value, std::optional<base::Error> error) {
            auto answer = object(value);
            if ((status != 200 && status != 201) || error || !answer) {
                base::Log::warning("createPlaylistWithAccessToken:Failed with %ld", status);
                answer.reset();
            }
            completion(std::move(answer));
        });
}

std::optional<SpotifyV1Endpoints::EncodedCover> SpotifyV1Endpoints::encodeCover(const Encoder& encode) {
    std::optional<EncodedCover> last;
    // Steps counted in whole twentieths so that the qualities are exact: 0.95, 0.90, ... 0.15.
    for (int twentieths = 19; twentieths > 2; --twentieths) {
        double quality = twentieths * 0.05;
        auto jpeg = encode(quality);
        // A quality that fails is skipped and `last` keeps the previous success; the result is
        // empty only if all of them fail.
        if (!jpeg) continue;
        last = EncodedCover{std::move(*jpeg), quality};
        // The limit applies to the JPEG before Base64, which adds a third: 197,099 bytes become
        // 262,800 characters. Exactly 197,100 bytes is still too large.
        if (last->jpeg.size() < CoverByteLimit) break;
    }
    return last;
}

std::optional<SpotifyV1Endpoints::EncodedCover> SpotifyV1Endpoints::coverForUpload(const gfx::Image& image) {
    auto size = image.size();
    // Owns the formatted picture that `picture` points to, so it has to stay in scope until
    // encodeCover() has returned.
    std::shared_ptr<gfx::Image> formatted;
    const gfx::Image* picture = &image;
    // Compares points, without the scale. A 300 x 300 picture goes out as it is and gets no
    // watermark; 300 x 200 or 687 x 687 is redrawn.
    if (!(size.width == size.height && size.width <= CoverSide)) {
        formatted = formatPlaylistImage(image);
        if (!formatted) return std::nullopt;
        picture = formatted.get();
    }
    return encodeCover([picture](double quality) { return picture->jpegData(quality); });
}

// Formatting and all encoding attempts run on the calling thread before the request is sent. For a
// missing picture or one that can't be encoded, the completion runs before this method returns.
void SpotifyV1Endpoints::uploadPlaylistCoverImage(std::shared_ptr<gfx::Image> image,
                                                  const std::string& accessToken, const std::string& userId,
                                                  const std::string& playlistId,
                                                  SuccessCompletion completion) {
    if (!image) {
        completion(false);
        return;
    }
    auto cover = coverForUpload(*image);
    if (!cover) {
        base::Log::warning("uploadPlaylistCoverImage: the picture could not be encoded");
        completion(false);
        return;
    }
    // The body is the Base64 text and not the raw JPEG bytes, although the content type says
    // "image/jpeg".
    std::string text = base::Crypto::base64Encode(
        std::string_view(reinterpret_cast<const char*>(cover->jpeg.data()), cover->jpeg.size()));
    base::Log::info("uploadPlaylistCoverImage: %ld bytes, %ld KB payload (Q: %f)",
                    static_cast<long>(cover->jpeg.size()), static_cast<long>(text.size() / 1024),
                    cover->quality);
    service()->sendCommand(
        "PUT", playlistPath(userId, playlistId, "/images"), headers(accessToken, "image/jpeg"),
        base::Data::fromString(text),
        [completion](long status, std::optional<base::Value> value, std::optional<base::Error> error) {
            if (status == 202 && !error) {
                completion(true);
                return;
            }
            // The reply body serves only the log here: its "error" object may add a status and a
            // message to the HTTP status. The caller learns just that the upload failed.
            auto answer = object(value);
            auto failure = answer ? answer->getDictionary("error") : std::nullopt;
            if (failure) {
                const auto* message = failure->getString("message");
                base::Log::warning("uploadPlaylistCoverImage:Failed with %ld - %lld %s", status,
                                   static_cast<long long>(failure->get("status").intValue()),
                                   message ? message->str().c_str() : "");
            } else {
                base::Log::warning("uploadPlaylistCoverImage:Failed with %ld", status);
            }
            completion(false);
        });
}

// With 250 URIs this sends 100, then 100, then 50. Waiting for each reply keeps the batches in
// order. An empty list still sends one request, with no URIs.
void SpotifyV1Endpoints::addTracks(std::vector<std::string> uris, const std::string& accessToken,
                                   const std::string& userId, const std::string& playlistId,
                                   DictionaryCompletion completion) {
    std::size_t count = std::min(uris.size(), TracksPerRequest);
    std::vector<std::string> batch(uris.begin(), uris.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<std::string> rest(uris.begin() + static_cast<std::ptrdiff_t>(count), uris.end());
    service()->sendCommand(
        "POST", playlistPath(userId, playlistId, "/tracks"), headers(accessToken, "application/json"),
        urisBody(batch),
        [rest = std::move(rest), accessToken, userId, playlistId, completion](
            long status, std::optional<base::Value> value, std::optional<base::Error> error) mutable {
            auto answer = object(value);
            // A failure ends the chain, but batches accepted before it are not taken back, so the
            // playlist may be left partly filled.
            if (status != 201 || error || !answer) {
                base::Log::warning("addTracks:toPlaylistWithAccessToken:Failed with %ld", status);
                completion(std::nullopt);
                return;
            }
            if (rest.empty()) {
                completion(std::move(answer));
                return;
            }
            // The handler is mutable so that `rest` and the completion can be moved on. `rest` is
            // shorter by a full batch each time, which ends the recursion; answers of earlier
            // batches are dropped.
            addTracks(std::move(rest), accessToken, userId, playlistId, std::move(completion));
        });
}

void SpotifyV1Endpoints::emptyPlaylist(const std::string& accessToken, const std::string& userId,
                                       const std::string& playlistId, SuccessCompletion completion) {
    service()->sendCommand(
        "PUT", playlistPath(userId, playlistId, "/tracks"), headers(accessToken, "application/json"),
        urisBody({}),
        [completion](long status, std::optional<base::Value>, std::optional<base::Error> error) {
            // Unlike createPlaylist(), a 200 counts as a failure here.
            bool ok = status == 201 && !error;
            if (!ok)
                base::Log::warning(
                    "emptyPlaylistWithAccessToken:userId:playlistId:completionHandler:"
                    "Failed with %ld",
                    status);
            completion(ok);
        });
}

std::shared_ptr<gfx::Image> SpotifyV1Endpoints::formatPlaylistImage(const gfx::Image& image) {
    const double side = CoverSide;
    double w = image.size().width * image.scale();
    double h = image.size().height * image.scale();
    // Keeps the divisions below from dividing by zero; coverForUpload() then returns nothing.
    if (w <= 0 || h <= 0) return nullptr;
    gfx::BitmapContext context(gfx::Size{side, side}, 1, true);
    if (!context.isValid()) return nullptr;
    gfx::Rect rect;
    // The shorter side is fitted to 686 and the longer one overhangs. 1200 x 800 becomes 1029 x
    // 686 at x = -172, half of the excess of 343 rounded. 800 x 1200 becomes 686 x 1029 at y =
    // -113, leaving 230 to be cut at the bottom.
    if (w >= h) {
        double width = w * side / h;
        rect = gfx::Rect{-std::round((width - side) * 0.5), 0, width, side};
    } else {
        double height = h * side / w;
        rect = gfx::Rect{0, -std::round((height - side) * 0.33), side, height};
    }
    context.drawImage(image, rect);
    // Drawn after the picture so that it lies on top. If the image can't be loaded, the cover is
    // made without it.
    if (auto watermark = gfx::Image::imageNamed("murvel_watermark_spotify"))
        context.drawImage(*watermark, gfx::Rect{5, 5, 110, 110});
    return context.makeImage();
}

}  // namespace murvel
