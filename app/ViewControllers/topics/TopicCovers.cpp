/*
 * Gets a topic cover's bytes, decodes them and keeps the picture in a shared cache under its
 * digest. The bytes come from a replaceable loader or, when none is set, from ContentManager. The
 * cache is filled only on the main queue, where the caller's callback runs too.
 */
#include "ViewControllers/topics/TopicCovers.h"

#include <span>

#include "Vello/ContentManager.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "net/URL.h"

namespace murvel {

namespace {

TopicCovers::ContentLoader& contentLoader() {
    static TopicCovers::ContentLoader loader;
    return loader;
}

}  // namespace

void TopicCovers::setContentLoader(ContentLoader loader) {
    contentLoader() = std::move(loader);
}

void TopicCovers::loadContent(const std::optional<std::string>& url, const std::string& digest,
                              std::function<void(std::optional<base::Data>)> done) {
    // An empty std::function tests false, so an unset loader falls through to ContentManager.
    if (auto& loader = contentLoader()) return loader(url, digest, std::move(done));
    std::optional<net::URL> parsed;
    if (url) parsed = net::URL::parse(*url);
    ContentManager::manager().requestContentWithEitherURL(
        parsed, digest, [done = std::move(done)](const std::optional<base::Data>& data) { done(data); });
}

// Covers by digest, shared by every item (main thread only); the least recently shown go first.
gfx::ImageCache& TopicCovers::cache() {
    // Allocated once and never deleted, so no destructor runs at exit while other code may still
    // use it.
    static auto* cache = new gfx::ImageCache(32u << 20, "topic covers");
    return *cache;
}

// The cache is not consulted here; a caller wanting a cached cover looks in cache() first.
void TopicCovers::fetch(const std::optional<std::string>& url, const std::string& digest, int side,
                        std::function<void(const std::shared_ptr<gfx::Image>&)> done) {
    loadContent(url, digest, [digest, side, done = std::move(done)](std::optional<base::Data> data) mutable {
        std::shared_ptr<gfx::Image> picture;
        if (data)
            picture =
                gfx::Image::fillingFromData(std::span<const std::uint8_t>(data->bytes(), data->size()), side);
        // Missing bytes and bytes that do not decode end alike: nothing is cached and done
        // receives nullptr.
        if (!picture) base::Log::warning("Failed to retrieve topic image");
        base::DispatchQueue::main()->async([digest, picture, done = std::move(done)] {
            if (picture) cache().put(digest, picture);
            done(picture);
        });
    });
}

}  // namespace murvel
