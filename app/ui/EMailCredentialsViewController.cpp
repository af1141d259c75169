/*
 * Builds a mail account dialog and guesses the kind of mail store while the host is being typed.
 * Each host edit sends the resulting text to the global queue, where the ports are tried one after
 * another, each failed attempt starting the next from its callback. The outcome returns to the
 * main queue and moves the store segment if the host text still matches. Probes of successive
 * edits can overlap, so the list of running connectors they share is guarded by a mutex.
 */
#include "ui/EMailCredentialsViewController.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "services/PortConnector.h"
#include "views/SegmentedControl.h"
#include "views/Storyboard.h"

namespace murvel {

void EMailCredentialsViewController::registerScene(const std::string& storyboard) {
    views::Storyboard::registerScene(storyboard, kSceneIdentifier,
                                     [] { return std::make_shared<EMailCredentialsViewController>(); });
}

std::shared_ptr<EMailCredentialsViewController> EMailCredentialsViewController::presentCredentialsViewFrom(
    const std::shared_ptr<views::ViewController>& presenting, Completion completion) {
    auto dialog = presentScene<EMailCredentialsViewController>(presenting, kSceneIdentifier);
    if (!dialog) return nullptr;
    dialog->completionBlock_ = std::move(completion);
    // The field references are set in viewDidLoad and used here without a null check, so the view
    // must be loaded by the time presentScene returns.
    auto account = dialog->accountView();
    auto password = dialog->passwordView();
    auto host = dialog->hostView();
    account->setText(base::UserDefaults::standard().stringForKey(kFailedAccountKey).value_or(""));
    password->setText("");
    host->setText("");
    for (const auto& field : {account, password, host}) field->setBackgroundColor(kFilledFieldColor);
    dialog->storeView()->setSelectedSegmentIndex(0);
    dialog->setFocusOnFirstField(true);
    return dialog;
}

void EMailCredentialsViewController::viewDidLoad() {
    auto store = views::SegmentedControl::create({localized("IMAP"), localized("POP3")});
    store->setFrame({0, 0, 0, 30});
    store->setSelectedSegmentIndex(0);
    auto fields = buildBox(localized("Mail account"),
                           {{"E-mail address", false, views::KeyboardType::EmailAddress},
                            {"Password", true},
                            {"Mail server", false, views::KeyboardType::URL}},
                           store);
    // The indexes follow the order of the rows given to buildBox, so reordering the rows means
    // changing these lines too.
    accountView_ = fields[0];
    passwordView_ = fields[1];
    hostView_ = fields[2];
    storeView_ = store;
    // The aliasing constructor yields a pointer to the delegate base that shares the controller's
    // reference count, so the controller must already be owned by a shared_ptr, as the scene
    // factory ensures.
    fields[2]->delegate = std::shared_ptr<views::TextFieldDelegate>(shared_from_this(), this);
    CredentialsMessageBoxViewController::viewDidLoad();
}

void EMailCredentialsViewController::connect(views::Responder*) {
    auto account = accountView();
    auto password = passwordView();
    auto host = hostView();
    if (!account || !password || !host) return;
    // With an empty field the dialog stays open and the completion is kept for the next press.
    if (!markEmptyFields({account, password, host})) return;
    account->resignFirstResponder();
    password->resignFirstResponder();
    host->resignFirstResponder();
    dismiss(true);
    // Handed over once, even when Connect is pressed again while the dialog goes away.
    auto completion = std::move(completionBlock_);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly for the
    // test on a second press.
    completionBlock_ = nullptr;
    if (completion) completion(account->text(), password->text(), host->text(), selectedStore());
}

std::string EMailCredentialsViewController::selectedStore() const {
    auto store = storeView();
    int index = store ? store->selectedSegmentIndex() : views::SegmentedControl::noSegment;
    if (index == 0) return kImapStore;
    if (index == 1) return kPop3Store;
    return "";
}

bool EMailCredentialsViewController::textFieldShouldChangeCharacters(views::TextField& field,
                                                                     views::TextRange range,
                                                                     const std::string& replacement) {
    if (&field != hostView().get()) return true;
    const std::string& current = field.text();
    // The field still holds the old text, so the new one is assembled here. Inserting "a" at 7 in
    // "mail.exmple.org" gives "mail.example.org". Clamping keeps substr from throwing: location
    // 10, length 3 in a 7-byte text become 7 and 0, which appends.
    size_t location = std::min(range.location, current.size());
    size_t length = std::min(range.length, current.size() - location);
    std::string host = current.substr(0, location) + replacement + current.substr(location + length);
    auto self = base::strongSelf(this);
    base::DispatchQueue::global()->async([self, host] {
        self->determineServiceTypeForHost(
            host, [self](const std::string& hostName, std::optional<bool> imap) {
                // Views are touched on the main queue only, whichever thread reports the result.
                base::DispatchQueue::main()->async(
                    [self, hostName, imap] { self->serviceTypeDetermined(hostName, imap); });
            });
    });
    return true;
}

void EMailCredentialsViewController::serviceTypeDetermined(const std::string& hostName,
                                                           std::optional<bool> imap) {
    auto host = hostView();
    auto store = storeView();
    if (!imap || !host || !store || hostName != host->text()) return;  // no answer, or for an earlier text
    store->setSelectedSegmentIndex(*imap ? 0 : 1);
}

void EMailCredentialsViewController::determineServiceTypeForHost(const std::string& host,
                                                                 ServiceTypeCompletion completion) {
    if (host.empty()) {
        completion(host, std::nullopt);
        return;
    }
    probeFrom(0, host, std::move(completion));
}

// Tries the port at `step` and moves on only after it fails. If only 995 answers, steps 0 to 2
// fail and step 3 reports false, which selects segment 1; if that fails too, step 4 is past the
// table and reports nothing.
void EMailCredentialsViewController::probeFrom(size_t step, const std::string& host,
                                               ServiceTypeCompletion completion) {
    if (step >= std::size(kMailPorts)) {
        completion(host, std::nullopt);
        return;
    }
    auto self = base::strongSelf(this);
    tryConnectingToPort(kMailPorts[step].port, host,
                        [self, step, host, completion](const std::string& hostName, bool success) {
                            if (success) {
                                completion(hostName, kMailPorts[step].imap);
                            } else {
                                self->probeFrom(step + 1, host, completion);
                            }
                        });
}

void EMailCredentialsViewController::tryConnectingToPort(int port, const std::string& host,
                                                         PortCompletion completion) {
    auto connector = std::make_shared<PortConnector>(host, port);
    {
        std::lock_guard guard(portConnectorsLock_);
        // Listed before it starts, so that even an immediate report finds the entry to remove.
        portConnectors_.push_back(connector);
    }
    auto self = base::strongSelf(this);
    // The raw pointer serves only for comparison; capturing the shared pointer could let the
    // connector own itself through its completion.
    PortConnector* key = connector.get();
    connector->tryWithCompletion([self, key, host, completion](bool success) {
        {
            std::lock_guard guard(self->portConnectorsLock_);
            std::erase_if(self->portConnectors_, [key](const auto& c) { return c.get() == key; });
        }
        // Called after the lock is released, because a failure may start the next probe, which
        // locks the same non-recursive mutex.
        completion(host, success);
    });
}

size_t EMailCredentialsViewController::runningPortConnectorCount() const {
    std::lock_guard guard(portConnectorsLock_);
    return portConnectors_.size();
}

}  // namespace murvel
