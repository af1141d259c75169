// The provider of the photo library's images: each needed image travels as the library's bytes when they are
// JPEG, GIF or PNG, and re-encoded as JPEG otherwise. Over cellular it spends a byte allowance
// ("PhotosProviderMobiledataAllowance") that a complete run over a free path removes again; while it may not
// upload because of cellular, it counts the images still waiting for the mobile-upload report.
#pragma once

#include <memory>

#include "Providers/Provider.h"
#include "Vello/AnswerDelivery.h"
#include "device/PhotoLibrary.h"

namespace murvel {

class PhotosProvider : public Provider {
public:
    static constexpr std::size_t MaximumPhotosPerRun = 100;
    static constexpr std::int64_t MaximumCellularBody = 52'428'800;  // 50 MiB
    static constexpr std::int64_t GrantedAllowance = 262'144'000;    // 250 MiB
    static constexpr const char* AllowanceKey = "PhotosProviderMobiledataAllowance";

    static std::shared_ptr<PhotosProvider> make(std::shared_ptr<device::PhotoLibrary> library);

    std::string className() const override { return "PhotosProvider"; }
    bool isActive() const override;
    std::optional<base::Data> availabilityBody() override;
    std::optional<std::vector<Item>> updatesForList(
        const base::Array& ids, int listType, const std::shared_ptr<base::DispatchQueue>& queue) override;
    std::optional<base::Date> sendUpdate(const Item& item) override;
    bool sendUpdates(const std::vector<Item>& items) override;
    void determineNumberOfRemainingItems(std::function<void(std::optional<std::int64_t>)> block) override;
    bool needEnabledNetwork() const override { return true; }
    bool allowsCellularAccess() const override { return true; }
    bool canUpload() const override;
    std::string providerTypeUuid() const override { return "d79bb92f-e3d2-5e26-859b-2146b144d8be"; }
    std::string providerTypeIdentifier() const override { return "photos"; }
    std::string switchKey() const override { return "ActivatePhotosProvider"; }

    std::vector<device::PhotoAsset> photosForList(const base::Array& ids, int listType);
    std::int64_t numberOfPhotosForList(const base::Array& ids, int listType);
    // The allowance: nothing when none is stored.
    static std::optional<std::int64_t> allowance();
    // The byte limit of one upload: -1 (none) on a free path or without an allowance, 0 for a negative
    // allowance, else the smaller of the allowance and 50 MiB.
    static std::int64_t byteLimit(bool freePath, std::optional<std::int64_t> allowance);

    explicit PhotosProvider(std::shared_ptr<device::PhotoLibrary> library) : library_(std::move(library)) {}

private:
    std::optional<base::Data> question();

    std::shared_ptr<device::PhotoLibrary> library_;
    RequestSlot<class JSONVelloRetriever> remainingDentsRetriever_;
    std::function<void(std::optional<std::int64_t>)> remainingDentsCompletion_;
};

}  // namespace murvel
