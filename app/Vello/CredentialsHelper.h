// The one keychain item of the installation (an internet-password item without service name): account = the
// device user id, description = the account name, comment = the e-mail address, data = the account id in
// UTF-8. Every write makes the item readable from the first unlock on, on this device only.
//
// Every completion runs once, on the caller's thread, before the method returns. Failures hand the error
// completion a text with the keychain's status code.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/Value.h"

namespace murvel {

class CredentialsHelper {
public:
    using Item = base::Dictionary;  // the item's attributes and data, as a read answers them
    using Success = std::function<void()>;
    using ItemSuccess = std::function<void(const Item& item)>;
    using NotFound = std::function<void()>;
    using Failure = std::function<void(const std::string& message)>;

    // Reads: found, missing (-25300) or failed.
    static void retrieveCredentials(const ItemSuccess& success, const NotFound& notFound,
                                    const Failure& error);
    // The same, with a missing item reported as an error.
    static void retrieveCredentials(const ItemSuccess& success, const Failure& error);
    // The same read, synchronous: the status; `item` is written only on success.
    static int retrieveCredentialsForItem(Item* item);

    // Deletes the item; success receives its account attribute (the device user id), if it had one.
    static void deleteCredentialsForItem(const Item& item,
                                         const std::function<void(std::optional<std::string>)>& success,
                                         const Failure& error);
    // Adds an item holding only the device user id.
    static void clearCredentialsForAccount(const std::string& userid, const Success& success,
                                           const Failure& error);
    // Sets data, description and, when an e-mail is given, comment (otherwise the old comment stays).
    static void updateCredentialsForItem(const Item& item, const base::Data& uuid, const std::string& name,
                                         const std::optional<std::string>& email, const Success& success,
                                         const Failure& error);
    static void updateCredentialsForItemWithUserid(const Item& item, const std::string& userid,
                                                   const Success& success, const Failure& error);
    static void addCredentialForUuid(const base::Data& uuid, const std::string& name,
                                     const std::optional<std::string>& email, const Success& success,
                                     const Failure& error);
    static void addCredentialForUserid(const std::string& userid, const Success& success,
                                       const Failure& error);

    // Composite operations, each beginning with a read; a failed step ends them with its text.
    static void setUnregisteredCredentials(const Success& success, const Failure& error);
    static void updateCredentialsWithUuid(const base::Data& uuid, const std::string& name,
                                          const std::optional<std::string>& email, const Success& success,
                                          const Failure& error);
    static void updateOrAddCredentialsWithUuid(const base::Data& uuid, const std::string& name,
                                               const std::optional<std::string>& email,
                                               const Success& success, const Failure& error);
    static void updateOrAddCredentialsWithUserid(const std::string& userid, const Success& success,
                                                 const Failure& error);
};

}  // namespace murvel
