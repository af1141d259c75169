// Scripted device stores for tests: the test sets the authorization, the records and what the access request
// answers, and reads back what was asked.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/CalendarStore.h"
#include "device/ContactStore.h"
#include "device/LocationManager.h"
#include "device/PhotoLibrary.h"

namespace support {

class FakeContactStore : public device::ContactStore {
public:
    device::AuthorizationStatus status = device::AuthorizationStatus::Authorized;
    bool grants = true;
    std::vector<device::Contact> contacts;
    int reverts = 0;

    device::AuthorizationStatus authorizationStatus() const override { return status; }
    void requestAccess(device::AccessCompletion completion) override {
        if (grants)
            status = device::AuthorizationStatus::Authorized;
        else
            status = device::AuthorizationStatus::Denied;
        if (completion) completion(grants);
    }
    void revert() override { ++reverts; }
    std::vector<device::Contact> people() const override { return contacts; }
};

class FakeCalendarStore : public device::CalendarStore {
public:
    device::AuthorizationStatus status = device::AuthorizationStatus::Authorized;
    std::vector<device::Event> allEvents;

    device::AuthorizationStatus authorizationStatus() const override { return status; }
    void requestAccess(device::AccessCompletion completion) override {
        if (completion) completion(status == device::AuthorizationStatus::Authorized);
    }
    std::vector<device::Event> events(double from, double to) const override {
        std::vector<device::Event> out;
        for (const auto& e : allEvents)
            if (e.endDate >= from && e.startDate <= to) out.push_back(e);
        return out;
    }
};

class FakePhotoLibrary : public device::PhotoLibrary {
public:
    device::AuthorizationStatus status = device::AuthorizationStatus::Authorized;
    std::vector<device::PhotoAsset> all;              // any order; sorted by modification time on request
    std::map<std::string, device::ImageData> images;  // by local identifier
    base::Data reencoded = base::Data::fromString("\xFF\xD8\xFF re-encoded");

    device::AuthorizationStatus authorizationStatus() const override { return status; }
    void requestAccess(device::AccessCompletion completion) override {
        if (completion) completion(status == device::AuthorizationStatus::Authorized);
    }
    std::vector<device::PhotoAsset> assets(bool ascending) const override {
        auto out = all;
        std::stable_sort(out.begin(), out.end(), [ascending](const auto& a, const auto& b) {
            double x = a.modificationDate.value_or(0), y = b.modificationDate.value_or(0);
            return ascending ? x < y : x > y;
        });
        return out;
    }
    std::optional<device::ImageData> requestImageData(const device::PhotoAsset& asset,
                                                      std::string* error) const override {
        auto it = images.find(asset.localIdentifier);
        if (it == images.end()) {
            if (error) *error = "no data";
            return std::nullopt;
        }
        return it->second;
    }
    std::optional<base::Data> jpegRepresentation(const base::Data&) const override { return reencoded; }
};

class FakeLocationManager : public device::LocationManager {
public:
    device::AuthorizationStatus status = device::AuthorizationStatus::Authorized;
    bool updating = false;
    int starts = 0;

    device::AuthorizationStatus authorizationStatus() const override { return status; }
    void requestAlwaysAuthorization() override {}
    void startUpdatingLocation() override {
        updating = true;
        ++starts;
    }
    void stopUpdatingLocation() override { updating = false; }
    bool isUpdating() const override { return updating; }
    // Delivers fixes as the device would.
    void deliver(const std::vector<device::LocationFix>& fixes) {
        if (auto d = delegate()) d->didUpdateLocations(fixes);
    }
    void changeAuthorization(device::AuthorizationStatus s) {
        status = s;
        if (auto d = delegate()) d->didChangeAuthorizationStatus(s);
    }
};

}  // namespace support
