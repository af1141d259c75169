/*
 * Offers the address book to the backend and uploads the contacts picked from it. availabilityBody
 * puts the record ids of all contacts into a question; updatesForList takes a list of ids and
 * returns the matching contacts as Items, and sendUpdate uploads one such Item. There the picture
 * is made first, because the jCard and the separate picture record are both built from the same
 * JPEG bytes. The address book is the only state added here, and it is reverted before each
 * reading of its people.
 */
#include "Providers/ContactsProvider.h"

#include <cmath>
#include <set>

#include "Vello/ErrorReporter.h"
#include "base/Crypto.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/Regex.h"
#include "base/UserDefaults.h"
#include "gfx/Image.h"
#include "services/JSONDate.h"

namespace murvel {

namespace {

// Ids may come as numbers or as text: 12, 12.0 and "12" all give 12. A fraction such as 12.5, text
// with trailing characters such as "12a" and other kinds of value are left out without an error.
std::set<std::int64_t> integerIds(const base::Array& ids) {
    std::set<std::int64_t> out;
    for (const auto& id : ids) {
        if (id.isInt()) {
            out.insert(id.intValue());
        } else if (id.isDouble() && std::floor(id.doubleValue()) == id.doubleValue()) {
            out.insert(static_cast<std::int64_t>(id.doubleValue()));
        } else if (const auto* text = id.getString()) {
            const std::string& t = *text;
            char* end = nullptr;
            long long n = std::strtoll(t.c_str(), &end, 10);
            // For empty text strtoll also leaves end at the terminator and returns 0, so without
            // the separate test an empty id would name record 0.
            if (!t.empty() && end && *end == '\0') out.insert(n);
        }
    }
    return out;
}

}  // namespace

bool answerIdMatches(const base::Value& id, std::int64_t recordId) {
    return integerIds(base::Array{id}).count(recordId) > 0;
}

std::shared_ptr<ContactsProvider> ContactsProvider::make(std::shared_ptr<device::ContactStore> addressBook) {
    auto provider = std::make_shared<ContactsProvider>(std::move(addressBook));
    provider->start();
    return provider;
}

bool ContactsProvider::isActive() const {
    return base::UserDefaults::standard().boolForKey(switchKey());
}

bool ContactsProvider::canUpload() const {
    return environment().canProviderReachVello();
}

void ContactsProvider::resetProvider() {
    Provider::resetProvider();
}

// Gives no question without an address book, an originator or permission; of these only the
// missing permission is reported here. An empty address book does not stop the question.
std::optional<base::Data> ContactsProvider::availabilityBody() {
    if (!addressBook_) return std::nullopt;
    if (!originator()) return std::nullopt;
    if (addressBook_->authorizationStatus() != device::AuthorizationStatus::Authorized) {
        reportMissingPermissions();
        return std::nullopt;
    }
    addressBook_->revert();
    base::Array ids;
    for (const auto& person : addressBook_->people()) ids.push_back(base::Value(person.recordId));
    auto body = availabilityQuestion("application/vcard+json", ids);
    if (!body) return std::nullopt;
    log("availabilityBody", base::format("%lu contacts available", static_cast<unsigned long>(ids.size())));
    return body;
}

// With listType 1, ids names the wanted contacts; with any other value it names those to leave
// out. For people 1, 2 and 3 and ids holding 2, type 1 gives contact 2 and type 0 gives 1 and 3.
// Empty ids thus give nobody for type 1 and otherwise everybody, up to the limit.
std::vector<device::Contact> ContactsProvider::contactsForList(const base::Array& ids, int listType) {
    std::vector<device::Contact> out;
    if (!addressBook_) return out;
    addressBook_->revert();
    auto listed = integerIds(ids);
    for (auto& person : addressBook_->people()) {
        bool inList = listed.count(person.recordId) > 0;
        if ((listType == 1) != inList) continue;
        out.push_back(std::move(person));
        if (out.size() == MaximumContactsPerRun) break;
    }
    return out;
}

// Each Item holds a device::Contact, the exact type sendUpdate casts back to. When nothing
// matches, the result is an empty list, not nullopt.
std::optional<std::vector<Provider::Item>> ContactsProvider::updatesForList(
    const base::Array& ids, int listType, const std::shared_ptr<base::DispatchQueue>&) {
    std::vector<Item> items;
    for (auto& contact : contactsForList(ids, listType)) items.emplace_back(std::move(contact));
    return items;
}

std::string ContactsProvider::contentHash(const base::Data& data) {
    return base::Crypto::sha256Hex(data.view());
}

// A label outside the table is returned unchanged, so custom labels reach the jCard as they are.
// No label gives nothing, for which jCard writes its own placeholder text.
std::optional<std::string> ContactsProvider::typeFromLabel(const std::optional<std::string>& label) {
    if (!label) return std::nullopt;
    static const std::vector<std::pair<const char*, const char*>> known = {
        {device::ContactLabel::Work, "work"},       {device::ContactLabel::Home, "home"},
        {device::ContactLabel::Other, "other"},     {device::ContactLabel::Mobile, "mobile"},
        {device::ContactLabel::IPhone, "iPhone"},   {device::ContactLabel::Main, "main"},
        {device::ContactLabel::HomeFax, "homefax"}, {device::ContactLabel::OtherFax, "otherfax"},
        {device::ContactLabel::Pager, "pager"}};
    for (const auto& [from, to] : known)
        if (*label == from) return std::string(to);
    return label;
}

// Keeps the text before the first line break and drops the listed separators: "(555) 010-2233"
// becomes "tel:5550102233". Other characters stay, a leading plus sign included.
std::string ContactsProvider::telephonyURIForNumber(const std::string& number) {
    std::string first = number.substr(0, number.find_first_of("\r\n"));
    std::string cleaned;
    for (char c : first)
        if (c != '-' && c != ' ' && c != '.' && c != '(' && c != ')') cleaned += c;
    return base::format("tel:%@", cleaned);
}

std::optional<base::Data> ContactsProvider::pictureJPEG(const device::Contact& contact) {
    if (!contact.thumbnail) return std::nullopt;
    auto image = gfx::Image::decode(*contact.thumbnail);
    auto jpeg = image ? image->jpegData(0.85) : std::nullopt;
    if (!jpeg) return std::nullopt;
    return base::Data(std::move(*jpeg));
}

// Each property is an array of name, parameters, value type and value. Fields the contact lacks
// are left out, as are phones and mails with an empty value, so only the version is certain to be
// there.
base::Array ContactsProvider::jCard(const device::Contact& contact,
                                    const std::optional<base::Data>& picture) {
    base::Array properties;
    auto property = [&](const char* name, base::Dictionary parameters, const char* type, std::string value) {
        properties.push_back(base::Array{name, std::move(parameters), type, std::move(value)});
    };
    auto typeParameter = [](const std::optional<std::string>& label) {
        auto type = typeFromLabel(label);
        return base::Dictionary{{"type", type ? *type : std::string("<null>")}};
    };
    property("version", {}, "text", "4.0");
    if (contact.compositeName) property("fn", {}, "text", *contact.compositeName);
    for (const auto& phone : contact.phones)
        if (!phone.value.empty())
            property("tel", typeParameter(phone.label), "uri", telephonyURIForNumber(phone.value));
    for (const auto& mail : contact.emails)
        if (!mail.value.empty()) property("email", typeParameter(mail.label), "uri", mail.value);
    if (contact.modificationDate)
        property("rev", {}, "timestamp", JSONDate::jsonDateString(base::Date(*contact.modificationDate)));
    if (picture)
        property("photo", {}, "uri", "data:image/jpeg;base64," + base::Crypto::base64Encode(picture->view()));
    return base::Array{"vcard", properties};
}

base::Array ContactsProvider::uploadBody(const device::Contact& contact,
                                         const std::optional<base::Data>& picture,
                                         const std::string& jCardText) const {
    // Whole seconds as text: 1000.4 gives "1000", and a contact without a modification date gets
    // "0". Both records carry this date.
    std::string date =
        contact.modificationDate ? base::format("%0.0f", *contact.modificationDate) : std::string("0");
    base::Array deets;
    deets.push_back(deet("id", base::Value(contact.recordId)));
    if (contact.compositeName) deets.push_back(deet("name", *contact.compositeName));
    for (const auto& phone : contact.phones)
        if (!phone.value.empty()) deets.push_back(deet("phone", telephonyURIForNumber(phone.value)));
    for (const auto& mail : contact.emails)
        if (!mail.value.empty()) deets.push_back(deet("email", mail.value));
    deets.push_back(deet("date", date));
    base::Array body{record(base::Crypto::base64Encode(jCardText), "application/vcard+json", deets)};
    // The picture's id is the hash of its JPEG bytes, so equal bytes get the same id whichever
    // contact they belong to.
    if (picture)
        body.push_back(record(base::Crypto::base64Encode(picture->view()), "image/jpeg",
                              base::Array{deet("date", date), deet("id", contentHash(*picture))}));
    return body;
}

// Returns the modification date after an upload and distantPast when the session is lost. Nothing
// is returned when the card cannot be serialized, there is no originator, the upload did not
// succeed or the contact has no modification date. An Item of another type makes any_cast throw.
std::optional<base::Date> ContactsProvider::sendUpdate(const Item& item) {
    const auto& contact = std::any_cast<const device::Contact&>(item);
    auto picture = pictureJPEG(contact);
    auto card = jCard(contact, picture);
    std::string error;
    auto text = base::Json::write(base::Value(card), &error);
    if (!text) {
        ErrorReporter::reportErrorInFunction(
            __func__, __FILE__, __LINE__, nullptr,
            base::Array{
                base::Dictionary{{"data", base::Data::fromString(base::Json::describe(base::Value(card)))},
                                 {"mimeType", "application/x-plist"},
                                 {"filename", "vcard.plist"}}},
            base::format("Failed to serialize vcard data: %@", error));
        return std::nullopt;
    }
    if (!originator()) return std::nullopt;
    int result = sendDent(base::Value(uploadBody(contact, picture, *text)), nullptr, -1);
    if (result == SessionLost) return base::Date::distantPast();
    if (result == Uploaded && contact.modificationDate) return base::Date(*contact.modificationDate);
    return std::nullopt;
}

}  // namespace murvel
