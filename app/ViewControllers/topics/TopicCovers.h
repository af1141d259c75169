// The topics' covers: where their bytes come from (the content store unless a loader is set), and the cache
// of decoded covers shared by every topic (main thread only; the least recently shown go first).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"

namespace gfx {
class Image;
class ImageCache;
}  // namespace gfx

namespace murvel {

class TopicCovers {
public:
    using ContentLoader = std::function<void(const std::optional<std::string>& url, const std::string& digest,
                                             std::function<void(std::optional<base::Data>)> done)>;
    // nullptr restores the content store.
    static void setContentLoader(ContentLoader loader);
    static void loadContent(const std::optional<std::string>& url, const std::string& digest,
                            std::function<void(std::optional<base::Data>)> done);
    static gfx::ImageCache& cache();
    // Fetches and decodes a cover (no larger than fills `side` pixels), keeps it in the cache and hands it
    // over on the main thread (nullptr when it could not be had).
    static void fetch(const std::optional<std::string>& url, const std::string& digest, int side,
                      std::function<void(const std::shared_ptr<gfx::Image>&)> done);
};

}  // namespace murvel
