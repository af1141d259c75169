// The record's pictures and content: the pictures it carries, those it fetches (its thumbnail, its full-size
// picture, the icon of its kind of source), its content fetched from the content store, and its share item.
#include "model/Dent.h"

#include <map>

#include "Vello/ContentManager.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/DentContentProvider.h"
#include "model/ModelHooks.h"
#include "model/ProviderType.h"

namespace murvel {

namespace {

std::shared_ptr<gfx::Image> imageFromBase64(const base::Value& value) {
    const auto* text = value.getString();
    if (!text) return nullptr;
    auto bytes = base::Crypto::base64DecodeLenient(*text);
    return bytes ? gfx::Image::decode(*bytes) : nullptr;
}

// Fetches the object behind `url` and `digest` (both texts of the record) and answers its picture on the
// main queue; nothing when either key is missing.
bool requestImage(const std::optional<std::string>& url, const std::optional<std::string>& digest,
                  std::function<void(std::shared_ptr<gfx::Image>)> answer) {
    if (!url || !digest) return false;
    auto parsed = net::URL::parse(*url);
    if (!parsed) {
        base::DispatchQueue::main()->async([answer] { answer(nullptr); });
        return true;
    }
    ContentManager::manager().requestContentWithURL(
        *parsed, *digest, [answer](const std::optional<base::Data>& data) {
            auto image = data ? gfx::Image::decode(*data) : nullptr;
            base::DispatchQueue::main()->async([answer, image] { answer(image); });
        });
    return true;
}

}  // namespace

std::shared_ptr<gfx::Image> Dent::personImage() const {
    const auto* type = values_.getString("imageType");
    if (!type || type->rfind("image/", 0) != 0) return nullptr;
    return imageFromBase64(values_.get("image"));
}

std::shared_ptr<gfx::Image> Dent::photo() const {
    return imageFromBase64(values_.get("content"));
}

void Dent::requestThumbnailImageWithCompletion(DentImageCompletion completion, DentImageFailure failure) {
    auto self = base::weakSelf(this).lock();
    if (auto picture = personImage()) {
        if (completion) completion(picture, self);
        return;
    }
    auto answer = [self, completion, failure](std::shared_ptr<gfx::Image> image) {
        if (image) {
            if (completion) completion(image, self);
        } else if (failure) {
            failure(self);
        }
    };
    if (requestImage(imageURL(), imageDigest(), answer)) return;
    base::DispatchQueue::main()->async([answer] { answer(nullptr); });
}

void Dent::requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) {
    requestThumbnailImageWithCompletion(
        [completion = std::move(completion)](std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent> dent) {
            if (completion) completion(std::move(image), std::move(dent));
        },
        [failure = std::move(failure)](std::shared_ptr<Dent> dent) {
            if (failure) failure(std::move(dent));
        });
}

void Dent::requestFullsizeImageWithCompletion(DentImageCompletion completion) {
    auto self = base::weakSelf(this).lock();
    auto answer = [self, completion](std::shared_ptr<gfx::Image> image) {
        if (completion) completion(image, self);
    };
    if (!requestImage(contentURL(), digest(), answer) && completion) completion(nullptr, self);
}

namespace {

// The icons fetched from provider-type links, by object digest (main thread only). Every record of a type
// links the same object: one download and one picture serve them all, and a view given the picture it
// already shows has nothing to draw again. An icon is kept only while something shows it.
struct LinkedTypeIcons {
    std::map<std::string, std::weak_ptr<gfx::Image>> pictures;
    std::map<std::string, std::vector<std::function<void(std::shared_ptr<gfx::Image>)>>> waiting;
};

LinkedTypeIcons& linkedTypeIcons() {
    static LinkedTypeIcons icons;
    return icons;
}

// Answers the picture at `url` with `digest` (at once when a record shows it already); false without keys.
bool requestLinkedTypeIcon(const std::optional<std::string>& url, const std::optional<std::string>& digest,
                           std::function<void(std::shared_ptr<gfx::Image>)> answer) {
    if (!url || !digest) return false;
    auto& icons = linkedTypeIcons();
    if (auto kept = icons.pictures.find(*digest); kept != icons.pictures.end()) {
        if (auto picture = kept->second.lock()) {
            answer(picture);
            return true;
        }
        icons.pictures.erase(kept);
    }
    auto& waiting = icons.waiting[*digest];
    waiting.push_back(std::move(answer));
    if (waiting.size() > 1) return true;  // joins the download under way
    const std::string key = *digest;
    const bool asked = requestImage(url, digest, [key](std::shared_ptr<gfx::Image> picture) {
        auto& icons = linkedTypeIcons();
        auto answers = std::move(icons.waiting[key]);
        icons.waiting.erase(key);
        if (picture) icons.pictures[key] = picture;
        for (auto& answer : answers) answer(picture);
    });
    if (!asked) icons.waiting.erase(key);
    return asked;
}

}  // namespace

void Dent::requestProviderTypeIconWithCompletion(DentImageCompletion completion) {
    auto self = base::weakSelf(this).lock();
    auto answerLinked = [self, completion, url = text("providerTypeImageURL"),
                         digest = text("providerTypeImageDigest")] {
        auto answer = [self, completion](std::shared_ptr<gfx::Image> image) {
            if (completion) completion(image, self);
        };
        if (!requestLinkedTypeIcon(url, digest, answer) && completion) completion(nullptr, self);
    };
    if (!self) {
        answerLinked();
        return;
    }
    // Until the types are known nothing is fetched: a type the application ships a mark for shows that mark,
    // not the backend's picture first and the mark later.
    ModelHooks::installed().providerTypeOf(
        self, [self, completion, answerLinked](std::shared_ptr<ProviderType> type) {
            if (auto mark = type ? type->bundledImage() : nullptr) {
                if (completion) completion(mark, self);
                return;
            }
            answerLinked();
        });
}

void Dent::requestContentWithCompletion(ContentCompletion completion) {
    requestContentWithCompletion(
        DentContentCompletion([completion = std::move(completion)](
                                  const std::optional<base::Data>& data, std::shared_ptr<Dent> dent,
                                  const std::optional<std::string>& contentType) {
            if (completion) completion(data, std::move(dent), contentType);
        }));
}

void Dent::requestContentWithCompletion(DentContentCompletion completion) {
    auto self = base::weakSelf(this).lock();
    const std::optional<std::string> type = actualContentType() ? actualContentType() : dentContentType();
    auto url = contentURL();
    auto object = digest();
    std::optional<net::URL> parsed = url ? net::URL::parse(*url) : std::nullopt;
    if (!url || !object || !parsed) {
        if (completion) completion(std::nullopt, self, std::nullopt);
        return;
    }
    ContentManager::manager().requestContentWithURL(
        *parsed, *object, [self, type, completion](const std::optional<base::Data>& data) {
            if (self) self->setContentData(data);
            if (completion) completion(data, self, type);
        });
}

std::shared_ptr<DentContentProvider> Dent::contentProvider() const {
    auto self = std::const_pointer_cast<Dent>(base::weakSelf(this).lock());
    return std::make_shared<DentContentProvider>(self ? self : copy());
}

ActivityItemProviderPtr Dent::activityItemProvider() const {
    return contentProvider();
}

}  // namespace murvel
