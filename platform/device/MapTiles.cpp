/*
 * Supplies map tiles from memory, then from a disk folder, then from the tile server. tile()
 * answers at once from memory or starts load(), which reads the file on the disk_ queue; without a
 * usable file, fetch() asks the server, and a good answer goes both to store() on disk_ and to
 * finish() on the main queue. finish() records the outcome and calls everyone waiting for that
 * tile. The maps of loading and failed tiles have no lock, so tile() must be called on the main
 * queue. Each step holds the source weakly and ends quietly once it is gone.
 */
#include "device/MapTiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"

namespace device {

namespace {

// The order matters: tileURL pairs these by index with zoom, x and y.
constexpr std::string_view kPlaceholders[] = {"{z}", "{x}", "{y}"};
// The largest picture taken for one tile (a 256-point tile at three times its size, and some).
constexpr std::int64_t kMaxTilePixels = 1024 * 1024;

// A stable name for a template's cache folder (FNV-1a, 64 bits).
std::string templateDigest(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// The pixel count is checked before decoding, so a small file that would unfold into a huge
// picture is refused. 1024 by 1024 is just allowed, 2048 by 1024 is not.
std::shared_ptr<gfx::Image> decodeTile(const base::Data& bytes) {
    if (bytes.empty() || bytes.size() > MapTiles::maxTileBytes) return nullptr;
    std::span<const std::uint8_t> span(bytes.bytes(), bytes.size());
    auto pixels = gfx::Image::pixelCount(span);
    if (!pixels || *pixels <= 0 || *pixels > kMaxTilePixels) return nullptr;
    return gfx::Image::decode(span);
}

}  // namespace

// Returns the address as given, placeholders included; the lowercase scheme and the filled-in
// sample serve only the checks.
std::optional<std::string> MapTiles::checkedTemplate(std::string_view address) {
    std::string text(address);
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    std::string scheme = text.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // The host ends at the first "/" after it; the placeholders may stand only in the rest.
    auto pathStart = text.find('/', schemeEnd + 3);
    if (pathStart == std::string::npos) return std::nullopt;
    // With "https" and a host of 17 characters, schemeEnd is 5 and pathStart 25, so the length is
    // 25 - 5 - 3 = 17.
    std::string authority = text.substr(schemeEnd + 3, pathStart - schemeEnd - 3);
    // Refuses user names before the host, and characters that could end the host early. A port
    // passes.
    if (authority.empty() || authority.find_first_of("{}@?#\\") != std::string::npos) return std::nullopt;
    std::string rest = text.substr(pathStart);
    for (auto placeholder : kPlaceholders) {
        auto at = rest.find(placeholder);
        if (at == std::string::npos || rest.find(placeholder, at + 1) != std::string::npos)
            return std::nullopt;
        // Each placeholder found is replaced by "0", so a brace still left afterwards belongs to
        // something unknown, such as "{s}".
        rest.replace(at, placeholder.size(), "0");
    }
    if (rest.find_first_of("{}") != std::string::npos) return std::nullopt;
    if (text.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    // Parses a sample for tile 0/0/0, so a template that cannot form a URL is refused now and not
    // at the first tile.
    auto sample = net::URL::parse(text.substr(0, pathStart) + rest);
    if (!sample || sample->scheme() != scheme || sample->host().empty() || sample->fragment())
        return std::nullopt;
    return text;
}

std::optional<net::URL> MapTiles::tileURL(std::string_view checked, int zoom, long x, long y) {
    if (zoom < 0 || zoom > 22) return std::nullopt;
    // A zoom level has 2^zoom tiles each way: at zoom 3 count is 8, and x and y run from 0 to 7.
    long count = 1L << zoom;
    if (x < 0 || y < 0 || x >= count || y >= count) return std::nullopt;
    std::string text(checked);
    const std::string numbers[] = {std::to_string(zoom), std::to_string(x), std::to_string(y)};
    for (int i = 0; i < 3; ++i) {
        auto at = text.find(kPlaceholders[i]);
        if (at == std::string::npos) return std::nullopt;
        text.replace(at, kPlaceholders[i].size(), numbers[i]);
    }
    return net::URL::parse(text);
}

std::filesystem::path MapTiles::folderFor(const std::filesystem::path& caches, std::string_view checked) {
    return caches / "MapTiles" / templateDigest(checked);
}

// The setting is read once, here; a source keeps its template for life, so a changed address needs
// a new source.
std::shared_ptr<MapTiles> MapTiles::fromSettings() {
    auto checked = checkedTemplate(base::Settings::shared().string("mapTileURL"));
    if (!checked) return nullptr;
    return std::make_shared<MapTiles>(*checked, folderFor(base::AppPaths::caches(), *checked));
}

MapTiles::MapTiles(std::string checked, std::filesystem::path cacheFolder, std::uint64_t cacheBytes,
                   std::shared_ptr<net::HttpSession> session)
    : template_(std::move(checked)),
      folder_(std::move(cacheFolder)),
      cacheBytes_(cacheBytes),
      session_(session ? std::move(session) : net::HttpSession::make("device.MapTiles")),
      disk_(base::DispatchQueue::serial("device.MapTiles.cache")) {}

// Tile 5, 6 at zoom 3 is "3-5-6", both as the file's name and as the key in memory_.
std::string MapTiles::fileName(const Key& key) {
    return std::to_string(std::get<0>(key)) + "-" + std::to_string(std::get<1>(key)) + "-" +
           std::to_string(std::get<2>(key));
}

// Null means not now. `arrived` is kept only while the tile is loading: a tile found in memory, or
// one that failed before, never calls it.
std::shared_ptr<gfx::Image> MapTiles::tile(int zoom, long x, long y, std::function<void()> arrived) {
    Key key{zoom, x, y};
    if (auto* found = memory_.find(fileName(key))) return *found;
    if (failed_.count(key)) return nullptr;
    // Only the first request for a tile starts a load; later ones just add their callback. The
    // entry is made even without a callback, as it also marks the tile as loading.
    auto [entry, first] = loading_.try_emplace(key);
    if (arrived) entry->second.push_back(std::move(arrived));
    if (first) load(key);
    return nullptr;
}

void MapTiles::load(const Key& key) {
    auto weak = base::weakSelf(this);
    auto path = folder_ / fileName(key);
    disk_->async([weak, key, path] {
        auto self = weak.lock();
        if (!self) return;
        if (auto bytes = base::Files::readRegularFile(path, maxTileBytes)) {
            if (auto image = decodeTile(*bytes)) {
                // Set by hand because many systems do not update access times on every read, and
                // store() picks the files to remove by them.
                base::Files::setAccessTime(path, base::Clock::current().now());
                base::DispatchQueue::main()->async([weak, key, image] {
                    if (auto s = weak.lock()) s->finish(key, image);
                });
                return;
            }
            base::Files::removeFile(path);  // damaged: fetched again
        }
        // Reached when there is no file or it was damaged.
        base::DispatchQueue::main()->async([weak, key] {
            if (auto s = weak.lock()) s->fetch(key);
        });
    });
}

void MapTiles::fetch(const Key& key) {
    auto url = tileURL(template_, std::get<0>(key), std::get<1>(key), std::get<2>(key));
    // A tile out of range ends up here and is marked as failed, so tile() need not check its
    // numbers.
    if (!url) {
        finish(key, nullptr);
        return;
    }
    auto weak = base::weakSelf(this);
    net::Request request;
    request.url = *url;
    request.maxBytes = maxTileBytes;  // a larger answer is cut off as it arrives, not held whole first
    session_->dataTask(std::move(request), [weak, key](net::Result result) {
        std::shared_ptr<gfx::Image> image;
        if (!result.error && result.response && result.response->status == 200)
            image = decodeTile(result.response->body);
        auto self = weak.lock();
        if (!self) return;
        // Only bytes that decoded as a picture are written, so an error page sent with status 200
        // never enters the cache.
        if (image) {
            base::Data bytes = result.response->body;
            self->disk_->async([weak, key, bytes] {
                if (auto s = weak.lock()) s->store(key, bytes);
            });
        }
        // Does not wait for the file to be written, so a slow disk does not hold up the picture.
        base::DispatchQueue::main()->async([weak, key, image] {
            if (auto s = weak.lock()) s->finish(key, image);
        });
    });
}

void MapTiles::store(const Key& key, const base::Data& bytes) {
    if (!base::Files::createDirectories(folder_, 0700)) return;
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    auto path = folder_ / fileName(key);
    // Taken before the write, as afterwards the size of a replaced file is lost.
    auto before = base::Files::info(path);
    if (!base::Files::writeFileAtomically(path, bytes, 0600)) return;
    double now = base::Clock::current().now();
    base::Files::setAccessTime(path, now);
    // The first store counts the folder, with the new file already in it; later ones only adjust
    // the sum. With 1000 bytes counted, a 200-byte tile replacing one of 300 gives 900.
    if (!diskBytes_) {
        std::uint64_t total = 0;
        for (const auto& entry : base::Files::listDirectory(folder_))
            if (!entry.isDirectory) total += entry.size;
        diskBytes_ = total;
    } else {
        *diskBytes_ += bytes.size();
        if (before && *diskBytes_ >= before->size) *diskBytes_ -= before->size;
    }
    if (*diskBytes_ <= cacheBytes_) return;
    // Past the bound: the least recently used go until a tenth of the room is free again.
    auto entries = base::Files::listDirectory(folder_);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.accessTime < b.accessTime; });
    // Summed anew from the listing, which also corrects a running total that has drifted from the
    // folder.
    std::uint64_t total = 0;
    for (const auto& entry : entries)
        if (!entry.isDirectory) total += entry.size;
    // Going below the bound spares the next store another listing and sort. For a bound of 1000
    // bytes the goal is 900.
    std::uint64_t goal = cacheBytes_ - cacheBytes_ / 10;
    for (const auto& entry : entries) {
        if (total <= goal) break;
        // The tile just written stays, even if the folder remains above the goal because of it.
        if (entry.isDirectory || entry.name == fileName(key)) continue;
        // A file that cannot be removed still counts towards the total.
        if (base::Files::removeFile(folder_ / entry.name)) total -= std::min(total, entry.size);
    }
    diskBytes_ = total;
}

void MapTiles::finish(const Key& key, std::shared_ptr<gfx::Image> image) {
    if (image) {
        memory_.put(fileName(key), image, 1);
    } else {
        failed_.insert(key);
    }
    // Taken out before the callbacks run, so a callback may call tile() without changing the list
    // being walked. The result is already in memory_ or failed_ by then, and callbacks run after a
    // failure too.
    auto waiting = loading_.extract(key);
    if (waiting.empty()) return;
    for (auto& arrived : waiting.mapped())
        if (arrived) arrived();
}

}  // namespace device
