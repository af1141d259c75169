/*
 * Reads and writes the installation's single keychain item through Keychain::shared(), turning
 * each status into exactly one of the caller's completions. The composite operations at the end
 * start with retrieveCredentials and pass the item found to a delete or update, which uses it as
 * its search query, or go on to an add when nothing was found. Nothing is kept between calls; the
 * keychain holds all the state. The nested lambdas capture the caller's arguments by reference,
 * which holds only while each step completes before its method returns, so an asynchronous step
 * would have to capture copies.
 */
#include "Vello/CredentialsHelper.h"

#include "base/Format.h"
#include "device/Keychain.h"

namespace murvel {

namespace {

using device::Keychain;

// The attributes from a read serve as the search terms, so an update or delete aims at the item
// that was read. The class is set on a copy, which leaves the caller's item as it was.
base::Dictionary itemQuery(const base::Dictionary& item) {
    base::Dictionary query = item.copy();
    query.set(Keychain::Class, Keychain::ClassInternetPassword);
    return query;
}

// Names no account, so it matches an item whether or not a device user id has been stored in it.
// Asking for both data and attributes makes the keychain answer with one dictionary holding the
// two, which retrieveCredentialsForItem hands out as the Item.
base::Dictionary readQuery() {
    return base::Dictionary{{Keychain::Class, Keychain::ClassInternetPassword},
                            {"matchLimit", "one"},
                            {"returnData", true},
                            {"returnAttributes", true}};
}

// Shared ending of the add and update methods. Either completion may be empty, in which case that
// outcome is dropped silently. The format must contain exactly one %d, for the status.
void finish(int status, const char* failureFormat, const CredentialsHelper::Success& success,
            const CredentialsHelper::Failure& error) {
    if (status == Keychain::Success) {
        if (success) success();
    } else if (error) {
        error(base::format(failureFormat, status));
    }
}

}  // namespace

int CredentialsHelper::retrieveCredentialsForItem(Item* item) {
    // The read goes into a local dictionary first, so a failed read cannot touch the caller's
    // item. A null item is allowed when only the status matters.
    base::Dictionary found;
    int status = Keychain::shared().copyMatching(readQuery(), &found);
    if (status == Keychain::Success && item) *item = found;
    return status;
}

// Splits the status three ways. A missing item goes to notFound alone: when that completion is
// empty nothing is called, and error is not used in its place.
void CredentialsHelper::retrieveCredentials(const ItemSuccess& success, const NotFound& notFound,
                                            const Failure& error) {
    Item item;
    int status = retrieveCredentialsForItem(&item);
    if (status == Keychain::Success) {
        if (success) success(item);
    } else if (status == Keychain::ItemNotFound) {
        if (notFound) notFound();
    } else if (error) {
        error(base::format("Failed to retrieve credentials: %d", status));
    }
}

void CredentialsHelper::retrieveCredentials(const ItemSuccess& success, const Failure& error) {
    // Delegates to the three-way read and supplies a notFound that builds the error text.
    // Capturing error by reference is fine because the lambda runs, if at all, before this call
    // returns.
    retrieveCredentials(
        success,
        [&error] {
            if (error)
                error(base::format("Failed to retrieve credentials (not found): %d",
                                   static_cast<int>(Keychain::ItemNotFound)));
        },
        error);
}

// A failed delete ends in error and success is not called, so a caller can chain its next step on
// success without checking again.
void CredentialsHelper::deleteCredentialsForItem(
    const Item& item, const std::function<void(std::optional<std::string>)>& success, const Failure& error) {
    int status = Keychain::shared().deleteItem(itemQuery(item));
    if (status != Keychain::Success) {
        if (error) error(base::format("Failed to delete credentials: %d", status));
        return;
    }
    // The account comes from the caller's copy of the item, so it is still there after the
    // keychain entry has gone. An item without an account gives success an empty optional.
    const auto* account = item.getString(Keychain::Account);
    if (success) success(account ? std::optional<std::string>(*account) : std::nullopt);
}

// Adds a new item rather than updating one, so it belongs after a delete, as in
// setUnregisteredCredentials. The account id, name and e-mail are left out, which is what makes
// the result unregistered.
void CredentialsHelper::clearCredentialsForAccount(const std::string& userid, const Success& success,
                                                   const Failure& error) {
    int status = Keychain::shared().add(
        base::Dictionary{{Keychain::Class, Keychain::ClassInternetPassword},
                         {Keychain::Account, userid},
                         {Keychain::Accessible, Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}});
    finish(status, "Failed to update credentials with account: %d", success, error);
}

void CredentialsHelper::updateCredentialsForItem(const Item& item, const base::Data& uuid,
                                                 const std::string& name,
                                                 const std::optional<std::string>& email,
                                                 const Success& success, const Failure& error) {
    // An update changes only the attributes named here, so the device user id in the account
    // attribute survives.
    base::Dictionary changes{{Keychain::Data, uuid},
                             {Keychain::Description, name},
                             {Keychain::Accessible, Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}};
    // Without an e-mail the key is left out altogether. An empty string still counts as given and
    // overwrites the old comment.
    if (email) changes.set(Keychain::Comment, *email);
    finish(Keychain::shared().update(itemQuery(item), changes), "Failed to update credentials with item: %d",
           success, error);
}

void CredentialsHelper::updateCredentialsForItemWithUserid(const Item& item, const std::string& userid,
                                                           const Success& success, const Failure& error) {
    // The counterpart of updateCredentialsForItem: only the account changes, while the account id,
    // name and e-mail stay in the item.
    base::Dictionary changes{{Keychain::Account, userid},
                             {Keychain::Accessible, Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}};
    finish(Keychain::shared().update(itemQuery(item), changes),
           "Failed to update credentials with item for userid: %d", success, error);
}

void CredentialsHelper::addCredentialForUuid(const base::Data& uuid, const std::string& name,
                                             const std::optional<std::string>& email, const Success& success,
                                             const Failure& error) {
    // Unlike an update, an add has no separate query, so the class must stand among the
    // attributes. No account is set, so the item has no device user id until
    // updateOrAddCredentialsWithUserid stores one.
    base::Dictionary attributes{{Keychain::Class, Keychain::ClassInternetPassword},
                                {Keychain::Data, uuid},
                                {Keychain::Description, name},
                                {Keychain::Accessible, Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}};
    if (email) attributes.set(Keychain::Comment, *email);
    finish(Keychain::shared().add(attributes), "Failed to add credentials: %d", success, error);
}

void CredentialsHelper::addCredentialForUserid(const std::string& userid, const Success& success,
                                               const Failure& error) {
    // Holds no data or description; updateOrAddCredentialsWithUuid fills them in later by updating
    // this same item.
    base::Dictionary attributes{{Keychain::Class, Keychain::ClassInternetPassword},
                                {Keychain::Account, userid},
                                {Keychain::Accessible, Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}};
    finish(Keychain::shared().add(attributes), "Failed to add credentials ofr userid: %d", success, error);
}

// Reads, deletes, then adds a bare item with the same device user id. Replacing the item is needed
// because an update leaves unnamed attributes in place, and the old e-mail would stay. A missing
// item is reported through error, since the two-completion read is used.
void CredentialsHelper::setUnregisteredCredentials(const Success& success, const Failure& error) {
    retrieveCredentials(
        [&](const Item& item) {
            deleteCredentialsForItem(
                item,
                [&](std::optional<std::string> userid) {
                    if (!userid) {  // an item without device user id cannot keep one
                        if (success) success();
                        return;
                    }
                    clearCredentialsForAccount(*userid, success, error);
                },
                error);
        },
        error);
}

void CredentialsHelper::updateCredentialsWithUuid(const base::Data& uuid, const std::string& name,
                                                  const std::optional<std::string>& email,
                                                  const Success& success, const Failure& error) {
    // Updates only: with no item in the keychain, error is called and nothing is added.
    retrieveCredentials(
        [&](const Item& item) { updateCredentialsForItem(item, uuid, name, email, success, error); }, error);
}

void CredentialsHelper::updateOrAddCredentialsWithUuid(const base::Data& uuid, const std::string& name,
                                                       const std::optional<std::string>& email,
                                                       const Success& success, const Failure& error) {
    // Only a missing item leads to the add. Any other read failure goes to error, so an item that
    // exists but could not be read does not get a second one beside it.
    retrieveCredentials(
        [&](const Item& item) { updateCredentialsForItem(item, uuid, name, email, success, error); },
        [&] { addCredentialForUuid(uuid, name, email, success, error); }, error);
}

void CredentialsHelper::updateOrAddCredentialsWithUserid(const std::string& userid, const Success& success,
                                                         const Failure& error) {
    // Same choice as for the account id: update the item found, add one when there is none, and
    // stop with error on any other status. Either order of the two calls therefore ends with both
    // ids in one item.
    retrieveCredentials(
        [&](const Item& item) { updateCredentialsForItemWithUserid(item, userid, success, error); },
        [&] { addCredentialForUserid(userid, success, error); }, error);
}

}  // namespace murvel
