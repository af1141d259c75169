// The address book: people with a stable 32-bit record id, a composite name, labelled phone numbers and
// e-mail addresses, a modification date and a thumbnail picture.
//
// FolderContactStore reads a folder of vCard files (versions 3 and 4, one or many cards per file). Record ids
// are kept in a small id map in the application's data folder ("contact-ids.json"), keyed by the card's UID
// (else its file and position), so that a person keeps its id across launches. The modification date is the
// card's REV, else the file's modification time; PHOTO is the picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "device/Authorization.h"

namespace device {

// The address book's own labels; any other label text is the person's custom label.
namespace ContactLabel {
inline constexpr const char* Work = "_device_work";
inline constexpr const char* Home = "_device_home";
inline constexpr const char* Other = "_device_other";
inline constexpr const char* Mobile = "_device_mobile";
inline constexpr const char* IPhone = "_device_iphone";
inline constexpr const char* Main = "_device_main";
inline constexpr const char* HomeFax = "_device_homefax";
inline constexpr const char* OtherFax = "_device_otherfax";
inline constexpr const char* Pager = "_device_pager";
}  // namespace ContactLabel

struct LabeledValue {
    std::optional<std::string> label;  // nothing: no label
    std::string value;
};

struct Contact {
    std::int32_t recordId = 0;
    std::optional<std::string> compositeName;
    std::vector<LabeledValue> phones;
    std::vector<LabeledValue> emails;
    std::optional<double> modificationDate;  // seconds since 1970
    std::optional<base::Data> thumbnail;     // image bytes as stored
};

class ContactStore {
public:
    virtual ~ContactStore() = default;
    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void requestAccess(AccessCompletion completion) = 0;
    // Re-reads the stored state, so that changes made since the last read are seen.
    virtual void revert() = 0;
    // Every person, in the store's order.
    virtual std::vector<Contact> people() const = 0;
};

class FolderContactStore : public ContactStore {
public:
    // `idMap` defaults to "contact-ids.json" in the application's data folder.
    explicit FolderContactStore(std::filesystem::path folder,
                                std::optional<std::filesystem::path> idMap = std::nullopt);

    AuthorizationStatus authorizationStatus() const override;
    void requestAccess(AccessCompletion completion) override;
    void revert() override;
    std::vector<Contact> people() const override;

    // The cards of one vCard text; ids are left 0 and keys (UID or "<file>#<n>") are returned beside them.
    struct Card {
        std::string key;
        Contact contact;
    };
    static std::vector<Card> parseCards(const std::string& text, const std::string& fileKey,
                                        std::optional<double> fileDate);

private:
    std::filesystem::path folder_;
    std::filesystem::path idMap_;
    mutable std::mutex lock_;
    std::vector<Contact> people_;
    bool loaded_ = false;
};

}  // namespace device
