/*
 * Fetches an image's bytes through the content store and decodes them when they arrive. The wanted
 * digest is recorded before the request starts and compared again when the answer comes, so
 * answers may arrive in any order.
 */
#include "ui/ObjectStorageImageView.h"

#include "Vello/ContentManager.h"
#include "base/DispatchQueue.h"
#include "base/MainQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "net/URL.h"

namespace murvel {

void ObjectStorageImageView::setImageUrl(const std::optional<std::string>& url,
                                         const std::optional<std::string>& digest) {
    MURVEL_ASSERT_MAIN_QUEUE("ObjectStorageImageView");
    // Stored before the checks, so even a refused request replaces the wanted digest; an answer
    // still under way for a different one then fails the comparison in contentArrived and cannot
    // refill the cleared view.
    digest_ = digest;
    const std::optional<net::URL> parsed = url ? net::URL::parse(*url) : std::nullopt;
    // The links come from backend answers: only https ones are fetched.
    if (!parsed || parsed->scheme() != "https" || !digest) {
        setImage(nullptr);
        return;
    }
    ContentManager& store = store_ ? *store_ : ContentManager::manager();
    store.deliverContentOnMain(
        parsed, *digest, base::strongSelf(this), [](const std::optional<base::Data>& data) { return data; },
        [wanted = *digest](ObjectStorageImageView& self, std::optional<base::Data> data) {
            self.contentArrived(wanted, data);
        });
}

void ObjectStorageImageView::contentArrived(const std::string& digest,
                                            const std::optional<base::Data>& data) {
    if (digest_ != digest) return;  // another image was asked for since
    setImage(data ? gfx::Image::decode(*data) : nullptr);
}

}  // namespace murvel
