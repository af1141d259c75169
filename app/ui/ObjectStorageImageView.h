// Shows an image kept in the object storage behind the content store: given the object's URL and its content
// digest, it fetches the decrypted bytes (ContentManager) and shows them. An answer for a digest the view no
// longer wants is dropped, so the last image asked for wins. Main thread only; answers hop to the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "views/ImageView.h"

namespace murvel {

class ContentManager;

class ObjectStorageImageView : public views::ImageView {
public:
    using ImageView::ImageView;

    // Without a URL (or with one that is not https) or a digest, the image is cleared at once and nothing is
    // fetched.
    void setImageUrl(const std::optional<std::string>& url, const std::optional<std::string>& digest);

    // The digest of the image the view should show now.
    const std::optional<std::string>& digest() const { return digest_; }
    void setDigest(std::optional<std::string> digest) { digest_ = std::move(digest); }

    // The store asked (tests); the process-wide one by default.
    void setContentManager(std::shared_ptr<ContentManager> store) { store_ = std::move(store); }

private:
    void contentArrived(const std::string& digest, const std::optional<base::Data>& data);

    std::optional<std::string> digest_;
    std::shared_ptr<ContentManager> store_;
};

}  // namespace murvel
