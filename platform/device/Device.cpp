/*
 * Reads the installation's identifier from its file, or makes and stores one when the file yields
 * no UUID. One mutex covers this and the test override, so two first calls on different threads
 * cannot make two different identifiers.
 */
#include "device/Device.h"

#include <mutex>

#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/Files.h"

namespace device {

namespace {

// The active flag is kept apart from the identifier so that a test can also make "no identifier"
// the answer.
struct Override {
    bool active = false;
    std::optional<std::string> identifier;
};

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

Override& testOverride() {
    static Override value;
    return value;
}

}  // namespace

std::optional<std::string> Device::identifierForVendor() {
    std::lock_guard guard(lock());
    if (testOverride().active) return testOverride().identifier;
    auto file = base::AppPaths::appData() / "identifierForVendor";
    if (auto bytes = base::Files::readFile(file)) {
        std::string text = bytes->toString();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (base::Crypto::isUUID(text)) return text;
    }
    std::string made = base::Crypto::uuidV4();
    // An identifier that cannot be stored is not handed out, since a later call would make a
    // different one.
    if (!base::Files::writeFileAtomically(file, made + "\n", 0600)) return std::nullopt;
    return made;
}

void Device::setIdentifierForVendorForTesting(std::optional<std::string> identifier) {
    std::lock_guard guard(lock());
    testOverride() = {true, std::move(identifier)};
}

void Device::resetIdentifierForVendorForTesting() {
    std::lock_guard guard(lock());
    testOverride() = {};
}

}  // namespace device
