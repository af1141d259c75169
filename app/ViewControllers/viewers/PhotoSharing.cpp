#include "ViewControllers/viewers/PhotoSharing.h"

#include <vector>

#include "base/Value.h"
#include "device/ShareSheet.h"
#include "gfx/Image.h"

namespace murvel {

namespace {

class SharedPhotoItem : public device::ActivityItemProvider {
public:
    explicit SharedPhotoItem(std::shared_ptr<gfx::Image> photo)
        : ActivityItemProvider(base::Value(base::Data())), photo_(std::move(photo)) {}
    std::optional<base::Value> item() override {
        auto jpeg = photo_->jpegData(0.9);
        if (!jpeg) return std::nullopt;
        return base::Value(base::Data(jpeg->data(), jpeg->size()));
    }
    std::string dataTypeIdentifier() const override { return "public.jpeg"; }
    std::shared_ptr<gfx::Image> thumbnailImage() const override { return photo_; }

private:
    std::shared_ptr<gfx::Image> photo_;
};

class SharedTitleItem : public device::ActivityItemProvider {
public:
    explicit SharedTitleItem(std::string title)
        : ActivityItemProvider(base::Value(title)), title_(std::move(title)) {}
    std::optional<base::Value> item() override { return base::Value(title_); }
    std::string dataTypeIdentifier() const override { return "public.plain-text"; }

private:
    std::string title_;
};

}  // namespace

void sharePhoto(const std::shared_ptr<gfx::Image>& photo, const std::optional<std::string>& title) {
    if (!photo) return;
    std::vector<std::shared_ptr<device::ActivityItemProvider>> items{
        std::make_shared<SharedPhotoItem>(photo)};
    if (title) items.push_back(std::make_shared<SharedTitleItem>(*title));
    device::ShareSheet::present(std::move(items), [](device::ShareSheet::Result, const auto&) {});
}

}  // namespace murvel
