// Raster map tiles from the tile server of the settings ("mapTileURL"), for views::MapView to draw over its
// own map. The address is a standard tile address with "{z}", "{x}" and "{y}" (for example
// "https://tiles.example.org/{z}/{x}/{y}.png"): http or https only, each placeholder once, all of them after
// the host, and nothing else in braces. Only whole numbers in range take their place, so a tile's address
// never has another host or path than the one the settings name.
//
// Tiles are fetched through net::HttpSession and kept in a disk cache (a folder of mode 0700 under the
// application's caches, one per address; files of mode 0600), bounded in size: past the bound, the tiles
// least recently used go first. A few hundred decoded tiles stay in memory. A tile that fails (no answer, not
// 200, not a picture) is not asked for again while the source lives; the map shows its own drawing there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/DispatchQueue.h"
#include "base/LruCache.h"
#include "net/HttpSession.h"
#include "net/URL.h"
#include "views/MapView.h"

namespace device {

class MapTiles : public views::MapTileSource, public std::enable_shared_from_this<MapTiles> {
public:
    static constexpr std::uint64_t defaultCacheBytes = 64ull << 20;
    static constexpr std::size_t memoryTiles = 256;
    static constexpr std::uint64_t maxTileBytes = 1u << 20;

    // The template when it is a usable tile address, else nothing.
    static std::optional<std::string> checkedTemplate(std::string_view address);
    // The address of one tile; nothing for a zoom outside 0...maximumZoom or x, y outside 0...2^z - 1.
    static std::optional<net::URL> tileURL(std::string_view checkedTemplate, int zoom, long x, long y);
    // The source for the settings' "mapTileURL"; none when it is empty or not a usable tile address.
    static std::shared_ptr<MapTiles> fromSettings();

    MapTiles(std::string checkedTemplate, std::filesystem::path cacheFolder,
             std::uint64_t cacheBytes = defaultCacheBytes,
             std::shared_ptr<net::HttpSession> session = nullptr);

    std::shared_ptr<gfx::Image> tile(int zoom, long x, long y, std::function<void()> arrived) override;
    int maximumZoom() const override { return 19; }

    const std::filesystem::path& cacheFolder() const { return folder_; }
    // How many tiles are being read or fetched now.
    std::size_t tilesLoading() const { return loading_.size(); }
    // The folder of the cache for a template under `caches` (one per address, so that two servers never mix).
    static std::filesystem::path folderFor(const std::filesystem::path& caches,
                                           std::string_view checkedTemplate);

private:
    using Key = std::tuple<int, long, long>;
    static std::string fileName(const Key& key);
    void load(const Key& key);
    void fetch(const Key& key);
    // Cache queue: writes a tile and trims the folder to its bound.
    void store(const Key& key, const base::Data& bytes);
    void finish(const Key& key, std::shared_ptr<gfx::Image> image);

    const std::string template_;
    const std::filesystem::path folder_;
    const std::uint64_t cacheBytes_;
    std::shared_ptr<net::HttpSession> session_;
    std::shared_ptr<base::DispatchQueue> disk_;
    // Main queue only.
    base::LruCache<std::string, std::shared_ptr<gfx::Image>> memory_{
        memoryTiles};  // by file name, one a tile
    std::map<Key, std::vector<std::function<void()>>> loading_;
    std::set<Key> failed_;
    // Cache queue only.
    std::optional<std::uint64_t> diskBytes_;
};

}  // namespace device
