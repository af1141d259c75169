// Asks for a mail account: address, password, server host and the kind of mail store (IMAP or POP3).
//
// While the person types the host, every edit starts a probe of the host's mail ports (143, 993, 110, 995,
// in that order; the first answer wins): a port of the first two selects the IMAP store, one of the last two
// the POP3 store. Only an answer for the host text shown at that moment changes the selection; a host that
// answers on none leaves it as it is. Connect hands over the four values once all three fields hold text;
// Cancel hands over nothing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/CredentialsMessageBoxViewController.h"
#include "views/TextField.h"

namespace views {
class SegmentedControl;
}

namespace murvel {

class PortConnector;

class EMailCredentialsViewController : public CredentialsMessageBoxViewController,
                                       public views::TextFieldDelegate {
public:
    static constexpr const char* kSceneIdentifier = "EMailCredentialsViewController";
    static constexpr const char* kFailedAccountKey = "FailedEMailAccount";
    static constexpr const char* kImapStore = "imaps";
    static constexpr const char* kPop3Store = "pop3";

    struct MailPort {
        int port;
        bool imap;
    };
    static constexpr MailPort kMailPorts[] = {{143, true}, {993, true}, {110, false}, {995, false}};

    using Completion = std::function<void(const std::string& account, const std::string& password,
                                          const std::string& host, const std::string& store)>;
    // The host's name and whether it speaks IMAP; nothing when none of the mail ports answered.
    using ServiceTypeCompletion = std::function<void(const std::string& hostName, std::optional<bool> imap)>;
    using PortCompletion = std::function<void(const std::string& hostName, bool success)>;

    // Registers the scene in a storyboard.
    static void registerScene(const std::string& storyboard);

    // Presents the dialog from `presenting`'s storyboard, with the account refused last time (if any) in the
    // account field. The completion runs on Connect only. Null when the storyboard lacks the scene.
    static std::shared_ptr<EMailCredentialsViewController> presentCredentialsViewFrom(
        const std::shared_ptr<views::ViewController>& presenting, Completion completion);

    void viewDidLoad() override;
    void connect(views::Responder* sender) override;

    // The host field's delegate: each edit (always allowed) starts a probe for the text it leaves.
    bool textFieldShouldChangeCharacters(views::TextField& field, views::TextRange range,
                                         const std::string& replacement) override;

    // Probes the mail ports of `host` in order, from any thread; the completion runs once, on the main queue
    // unless the host is empty.
    void determineServiceTypeForHost(const std::string& host, ServiceTypeCompletion completion);
    // One probe through a PortConnector, kept in the list of running connectors until it reports.
    virtual void tryConnectingToPort(int port, const std::string& host, PortCompletion completion);

    // "imaps" for segment 0, "pop3" for segment 1, "" for anything else.
    std::string selectedStore() const;
    size_t runningPortConnectorCount() const;

    std::shared_ptr<views::TextField> accountView() const { return accountView_.lock(); }
    std::shared_ptr<views::TextField> passwordView() const { return passwordView_.lock(); }
    std::shared_ptr<views::TextField> hostView() const { return hostView_.lock(); }
    std::shared_ptr<views::SegmentedControl> storeView() const { return storeView_.lock(); }

protected:
    std::shared_ptr<views::TextField> firstField() const override { return accountView(); }

private:
    void probeFrom(size_t step, const std::string& host, ServiceTypeCompletion completion);
    void serviceTypeDetermined(const std::string& hostName, std::optional<bool> imap);

    std::weak_ptr<views::TextField> accountView_;
    std::weak_ptr<views::TextField> passwordView_;
    std::weak_ptr<views::TextField> hostView_;
    std::weak_ptr<views::SegmentedControl> storeView_;
    Completion completionBlock_;
    mutable std::mutex portConnectorsLock_;
    std::vector<std::shared_ptr<PortConnector>> portConnectors_;
};

}  // namespace murvel
