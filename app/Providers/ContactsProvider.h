// The provider of the address book's contacts: each needed contact travels as a jCard record (the JSON form
// of vCard 4.0), with a second record for its picture when it has one. Uploads go only over a path that
// providers may use freely, never over cellular.
#pragma once

#include <memory>

#include "Providers/Provider.h"
#include "device/ContactStore.h"

namespace murvel {

class ContactsProvider : public Provider {
public:
    static constexpr std::size_t MaximumContactsPerRun = 500;

    static std::shared_ptr<ContactsProvider> make(std::shared_ptr<device::ContactStore> addressBook);

    std::string className() const override { return "ContactsProvider"; }
    bool isActive() const override;
    std::optional<base::Data> availabilityBody() override;
    std::optional<std::vector<Item>> updatesForList(
        const base::Array& ids, int listType, const std::shared_ptr<base::DispatchQueue>& queue) override;
    std::optional<base::Date> sendUpdate(const Item& item) override;
    void resetProvider() override;
    bool canUpload() const override;
    bool allowsCellularAccess() const override { return false; }
    std::string providerTypeUuid() const override { return "23d3e99b-3603-5759-a476-0ac01e88c484"; }
    std::string providerTypeIdentifier() const override { return "contacts"; }
    std::string switchKey() const override { return "ActivateContactsProvider"; }

    std::vector<device::Contact> contactsForList(const base::Array& ids, int listType);
    static std::string contentHash(const base::Data& data);
    static std::optional<std::string> typeFromLabel(const std::optional<std::string>& label);
    static std::string telephonyURIForNumber(const std::string& number);
    // The jCard of a contact, with the picture JPEG (when it has one) already made.
    static base::Array jCard(const device::Contact& contact, const std::optional<base::Data>& pictureJPEG);
    // The upload body: the contact record and, with a picture, the picture record.
    base::Array uploadBody(const device::Contact& contact, const std::optional<base::Data>& pictureJPEG,
                           const std::string& jCardText) const;
    // The thumbnail decoded and encoded again as JPEG (quality 0.85); nothing when it does not decode.
    static std::optional<base::Data> pictureJPEG(const device::Contact& contact);

    explicit ContactsProvider(std::shared_ptr<device::ContactStore> addressBook)
        : addressBook_(std::move(addressBook)) {}

private:
    std::shared_ptr<device::ContactStore> addressBook_;
};

// Whether an id of an availability answer names this record id: by integer value, whether the answer sent
// it as a number or as text.
bool answerIdMatches(const base::Value& id, std::int64_t recordId);

}  // namespace murvel
