// Raster map tiles: which tile addresses are taken, what a tile's address may become, and a loopback tile
// server behind the source: tiles fetched once, then served from memory and from the private disk cache, the
// cache kept within its bound, failed tiles not asked for again, and the map drawing the tiles it has over
// its own.
#include "device/MapTiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "base/Files.h"
#include "base/RunLoop.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "net/HttpSession.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"
#include "support/TlsTestServer.h"
#include "views/Compositor.h"
#include "views/MapView.h"

namespace device {
namespace {

TEST(MapTileAddress, OnlyHttpAddressesWithThePlaceholdersAfterTheHost) {
    const struct {
        const char* address;
        bool taken;
    } cases[] = {
        {"https://tiles.example.org/{z}/{x}/{y}.png", true},
        {"http://127.0.0.1:8080/osm/{z}/{x}/{y}.png?style=light", true},
        {"HTTPS://tiles.example.org/t?z={z}&x={x}&y={y}", true},
        {"", false},
        {"ftp://tiles.example.org/{z}/{x}/{y}.png", false},
        {"file:///tmp/{z}/{x}/{y}.png", false},
        {"javascript:{z}{x}{y}", false},
        {"https://{z}.example.org/{x}/{y}.png", false},   // the host is not the server's to choose
        {"https://tiles.example.org{z}/{x}/{y}", false},  // no path before the first placeholder
        {"https://user@tiles.example.org/{z}/{x}/{y}", false},
        {"https://tiles.example.org/{z}/{x}.png", false},      // one missing
        {"https://tiles.example.org/{z}/{z}/{x}/{y}", false},  // one twice
        {"https://tiles.example.org/{s}/{z}/{x}/{y}", false},  // others in braces
        {"https://tiles.example.org/{z}/{x}/{y}#{r}", false},
        {"https://tiles.example.org/{z} /{x}/{y}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapTiles::checkedTemplate(c.address).has_value(), c.taken) << c.address;
}

TEST(MapTileAddress, OnlyTheNumbersChangeAndOnlyInRange) {
    auto checked = MapTiles::checkedTemplate("https://tiles.example.org/base/{z}/{x}/{y}.png?key=k");
    ASSERT_TRUE(checked);
    auto url = MapTiles::tileURL(*checked, 3, 5, 7);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://tiles.example.org/base/3/5/7.png?key=k");
    EXPECT_EQ(MapTiles::tileURL(*checked, 0, 0, 0)->host(), "tiles.example.org");
    const struct {
        int z;
        long x, y;
    } outside[] = {{-1, 0, 0}, {23, 0, 0}, {2, 4, 0}, {2, 0, 4}, {2, -1, 0}, {0, 0, -1}};
    for (const auto& c : outside)
        EXPECT_FALSE(MapTiles::tileURL(*checked, c.z, c.x, c.y)) << c.z << "/" << c.x << "/" << c.y;
    // Two servers never share a cache folder.
    EXPECT_NE(MapTiles::folderFor("/c", "https://a.example/{z}/{x}/{y}"),
              MapTiles::folderFor("/c", "https://b.example/{z}/{x}/{y}"));
}

std::string tilePng(gfx::Color colour) {
    gfx::BitmapContext bitmap({256, 256}, 1, true);
    bitmap.setFillColor(colour);
    bitmap.fillRect({0, 0, 256, 256});
    auto png = bitmap.makeImage()->pngData();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

class MapTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        net::HttpSession::setExtraCAFile(server.certificates().caFile);
        server.http().Get(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
            ++requests;
            std::string tile = std::string(req.matches[1]) + "/" + std::string(req.matches[2]) + "/" +
                               std::string(req.matches[3]);
            if (tile == "2/3/3") {
                res.status = 404;
                return;
            }
            if (tile == "2/1/1") {
                // A tile that never ends (64 MB in chunks): the client must stop taking it past its bound.
                res.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
                    static const std::string chunk(64 * 1024, 'x');
                    if (sent >= (std::size_t{64} << 20)) {
                        sink.done();
                        return true;
                    }
                    if (!sink.write(chunk.data(), chunk.size())) return false;
                    sent += chunk.size();
                    return true;
                });
                return;
            }
            if (tile == "2/3/2") {
                res.set_content("<html>not a picture</html>", "text/html");
                return;
            }
            res.set_content(png, "image/png");
        });
        server.start();
        address = *MapTiles::checkedTemplate(server.baseURL() + "/tiles/{z}/{x}/{y}.png");
    }
    void TearDown() override { net::HttpSession::setExtraCAFile(""); }

    std::shared_ptr<MapTiles> source(std::uint64_t bytes = MapTiles::defaultCacheBytes) {
        return std::make_shared<MapTiles>(address, MapTiles::folderFor(folder.root() / "Caches", address),
                                          bytes);
    }
    // Asks for a tile until its load has ended; answers the image it then has.
    std::shared_ptr<gfx::Image> await(MapTiles& tiles, int z, long x, long y) {
        bool arrived = false;
        if (auto image = tiles.tile(z, x, y, [&] { arrived = true; })) return image;
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return arrived; }, 20));
        return tiles.tile(z, x, y, nullptr);
    }
    static mode_t mode(const std::filesystem::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }

    support::ManualClockScope clock;
    support::TempAppFolderScope folder;
    support::TlsTestServer server;
    std::string png = tilePng(gfx::Color(0.9, 0.1, 0.6, 1));
    std::string address;
    std::atomic<int> requests{0};
    std::atomic<std::size_t> sent{0};
};

TEST_F(MapTilesTest, FetchesOnceThenServesFromMemoryAndFromTheDiskCache) {
    auto tiles = source();
    auto image = await(*tiles, 1, 0, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 256);
    EXPECT_EQ(requests, 1);
    // Many maps asking while it loads: one request, each caller told once.
    int told = 0;
    EXPECT_FALSE(tiles->tile(1, 1, 1, [&] { ++told; }));
    EXPECT_FALSE(tiles->tile(1, 1, 1, [&] { ++told; }));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return told == 2; }, 20));
    EXPECT_TRUE(tiles->tile(1, 1, 1, nullptr));
    EXPECT_EQ(requests, 2);

    base::RunLoop::main().runUntil([&] { return base::Files::fileExists(tiles->cacheFolder() / "1-1-1"); },
                                   20);
    EXPECT_EQ(mode(tiles->cacheFolder()), 0700u);
    EXPECT_EQ(mode(tiles->cacheFolder() / "1-0-1"), 0600u);
    EXPECT_EQ(mode(tiles->cacheFolder() / "1-1-1"), 0600u);

    // A new source (the next start) finds them on disk.
    auto again = source();
    EXPECT_TRUE(await(*again, 1, 0, 1));
    EXPECT_EQ(requests, 2);
    // A damaged file is fetched again.
    ASSERT_TRUE(
        base::Files::writeFileAtomically(again->cacheFolder() / "1-1-1", std::string_view("garbage")));
    EXPECT_TRUE(await(*again, 1, 1, 1));
    EXPECT_EQ(requests, 3);
}

TEST_F(MapTilesTest, FailedTilesAreNotAskedForAgainAndTheCacheKeepsItsBound) {
    auto tiles = source(png.size() * 3);
    EXPECT_FALSE(await(*tiles, 2, 3, 3));  // 404
    EXPECT_FALSE(await(*tiles, 2, 3, 2));  // not a picture
    EXPECT_EQ(requests, 2);
    bool called = false;
    EXPECT_FALSE(tiles->tile(2, 3, 3, [&] { called = true; }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(called);
    EXPECT_FALSE(base::Files::fileExists(tiles->cacheFolder() / "2-3-3"));

    for (long x = 0; x < 4; ++x) EXPECT_TRUE(await(*tiles, 2, x, 0));
    base::RunLoop::main().runUntil([&] { return base::Files::fileExists(tiles->cacheFolder() / "2-3-0"); },
                                   20);
    std::uint64_t total = 0;
    for (const auto& entry : base::Files::listDirectory(tiles->cacheFolder())) total += entry.size;
    EXPECT_LE(total, png.size() * 3);
    EXPECT_TRUE(base::Files::fileExists(tiles->cacheFolder() / "2-3-0"));  // the newest stays

    // A tile far over its bound fails while it arrives: the transfer ends a little past the bound (what the
    // socket buffers held), not after the whole answer.
    EXPECT_FALSE(await(*tiles, 2, 1, 1));
    EXPECT_LT(sent.load(), std::size_t{16} << 20);
    EXPECT_FALSE(base::Files::fileExists(tiles->cacheFolder() / "2-1-1"));
}

TEST_F(MapTilesTest, TheMapDrawsArrivedTilesOverItsOwnAndAsksForEachOnce) {
    auto map = views::MapView::create({0, 0, 512, 512});
    map->setTileSource(source());
    map->setShowsLabels(false);
    map->setRegion({{0, 0}, {170, 360}}, false);
    map->layoutIfNeeded();
    auto draw = [&] {
        gfx::BitmapContext bitmap({512, 512}, 1, true);
        views::Compositor::draw(*map->layer(), bitmap);
        return bitmap.makeImage();
    };
    auto isTile = [](gfx::Color c) {
        return std::abs(c.red - 0.9) + std::abs(c.green - 0.1) + std::abs(c.blue - 0.6) < 0.05;
    };
    gfx::Point atlantic = map->convertCoordinate({30, -40});
    EXPECT_FALSE(isTile(draw()->pixelAt(int(atlantic.x), int(atlantic.y))));  // still loading: the drawn map
    auto tiles = std::static_pointer_cast<MapTiles>(map->tileSource());
    int zoom = int(std::lround(std::log2(map->worldWidth() / 256)));
    auto unit = views::mercator::project({30, -40});
    long x = long(unit.x * (1 << zoom)), y = long(unit.y * (1 << zoom));
    ASSERT_TRUE(
        base::RunLoop::main().runUntil([&] { return tiles->tile(zoom, x, y, nullptr) != nullptr; }, 20));
    EXPECT_TRUE(isTile(draw()->pixelAt(int(atlantic.x), int(atlantic.y))));
    // Let the other tiles of the first drawing arrive: they are asked for once each, and only then counted.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return tiles->tilesLoading() == 0; }, 20));
    int asked = requests;
    EXPECT_GT(asked, 0);
    draw();
    EXPECT_EQ(requests, asked);  // all in memory now
}

}  // namespace
}  // namespace device
