// The mail and iCloud credentials dialogs: prefill, focus, the red marking of empty fields, what Connect and
// Cancel hand over, and the mail-port probe chain that picks the store while the host is typed.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>

#include "UiFixture.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "support/LoopbackPort.h"
#include "ui/EMailCredentialsViewController.h"
#include "ui/ICloudCredentialsViewController.h"
#include "views/SegmentedControl.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

using Dialog = CredentialsMessageBoxViewController;

// The mail dialog with its port probes answered by the test.
struct ScriptedMail : EMailCredentialsViewController {
    // A probe that was started and not yet answered. Calling its completion reports the result for
    // `host`, after which the chain ends or tries its next port.
    struct Probe {
        int port;
        std::string host;
        PortCompletion completion;
    };
    std::vector<Probe> pending;
    // Unlike `pending`, this keeps the ports after their probes are answered, so it shows the
    // whole order of a chain.
    std::vector<int> portsTried;

    // No connection is opened. The dialog waits until the test calls answer(), which makes the
    // order of late and early answers a matter of the script.
    void tryConnectingToPort(int port, const std::string& host, PortCompletion completion) override {
        portsTried.push_back(port);
        pending.push_back({port, host, std::move(completion)});
    }
    // Answers the pending probe of `host`; false when there is none.
    bool answer(const std::string& host, bool success) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->host != host) continue;
            // The probe is moved out and erased before its completion runs, because the completion
            // may start the next probe. That pushes onto `pending` and could leave the iterator
            // invalid.
            auto probe = std::move(*it);
            pending.erase(it);
            probe.completion(host, success);
            return true;
        }
        return false;
    }
};

class CredentialsDialogTest : public test::UiTest {
protected:
    // The counts tell a callback that did not run from one that ran with empty texts, which the
    // values alone could not.
    int mailCalls = 0;
    std::array<std::string, 4> mailValues;
    int icloudCalls = 0;
    std::array<std::string, 2> icloudValues;

    void SetUp() override {
        UiTest::SetUp();
        // The dialogs read the refused account from the defaults, so the in-memory store is in
        // place before a dialog is made.
        base::UserDefaults::install(base::UserDefaults::inMemory());
        // The scene's factory makes the scripted subclass, so the ordinary presenting call yields
        // a dialog whose probes the test can answer. The cast in presentMail() relies on this
        // registration.
        views::Storyboard::registerScene("Main", EMailCredentialsViewController::kSceneIdentifier,
                                         [] { return std::make_shared<ScriptedMail>(); });
        ICloudCredentialsViewController::registerScene("Main");
    }
    void TearDown() override {
        views::Storyboard::clearRegistry();
        base::UserDefaults::install(nullptr);
        UiTest::TearDown();
    }

    std::shared_ptr<ScriptedMail> presentMail() {
        auto dialog = EMailCredentialsViewController::presentCredentialsViewFrom(
            root,
            [this](const std::string& a, const std::string& p, const std::string& h, const std::string& s) {
                ++mailCalls;
                // The order is account, password, host, store; the tests index the array by it.
                mailValues = {a, p, h, s};
            });
        advance(1);  // presented
        return std::dynamic_pointer_cast<ScriptedMail>(dialog);
    }
    // Returns without moving the clock, unlike presentMail(), so that a test can look at the focus
    // right after presenting.
    std::shared_ptr<ICloudCredentialsViewController> presentICloud() {
        auto dialog = ICloudCredentialsViewController::presentCredentialsViewFrom(
            root, [this](const std::string& a, const std::string& p) {
                ++icloudCalls;
                icloudValues = {a, p};
            });
        return dialog;
    }
    static bool isRed(const std::shared_ptr<views::TextField>& field) {
        return field->backgroundColor() == Dialog::kEmptyFieldColor;
    }
    static bool isWhite(const std::shared_ptr<views::TextField>& field) {
        return field->backgroundColor() == Dialog::kFilledFieldColor;
    }
    // The letters go in one by one, so that each is an edit of its own, as from a keyboard. For
    // the host field this means one probe chain per letter.
    static void type(const std::shared_ptr<views::TextField>& field, const std::string& letters) {
        field->becomeFirstResponder();
        for (char c : letters) field->insertText(std::string(1, c));
    }
};

TEST_F(CredentialsDialogTest, MailDialogShowsTheRefusedAccountAndFocusesItOnceShown) {
    // The empty string checks that a stored but empty account still leads to a normal dialog with
    // the focus on the account field.
    for (std::string failed : {"bob@example.com", ""}) {
        base::UserDefaults::standard().setObject(EMailCredentialsViewController::kFailedAccountKey,
                                                 base::Value(failed));
        auto dialog = EMailCredentialsViewController::presentCredentialsViewFrom(root, nullptr);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(root->presentedViewController(), dialog);
        EXPECT_EQ(dialog->accountView()->text(), failed);
        EXPECT_EQ(dialog->passwordView()->text(), "");
        EXPECT_EQ(dialog->hostView()->text(), "");
        EXPECT_TRUE(dialog->passwordView()->isSecureTextEntry());
        EXPECT_EQ(dialog->storeView()->selectedSegmentIndex(), 0);
        for (const auto& field : {dialog->accountView(), dialog->passwordView(), dialog->hostView()})
            EXPECT_TRUE(isWhite(field));
        EXPECT_FALSE(dialog->accountView()->isFirstResponder());  // not before it has appeared
        advance(1);
        EXPECT_TRUE(dialog->accountView()->isFirstResponder());
        // The field already has the focus, so asking again reports false.
        EXPECT_FALSE(dialog->focusOnFirstField());
        // Dismissed at once, so that the root can present the dialog of the next round.
        root->dismiss(false);
    }
}

TEST_F(CredentialsDialogTest, ConnectMarksOnlyTheEmptyFieldsAndHandsTheTextsOverOnce) {
    auto dialog = presentMail();
    dialog->connect(nullptr);
    EXPECT_TRUE(isRed(dialog->accountView()) && isRed(dialog->passwordView()) && isRed(dialog->hostView()));

    dialog->accountView()->setText(" bob@example.com ");
    dialog->hostView()->setText("mail.example.com");
    // The second press marks the fields afresh: the two now filled turn white again. The one still
    // empty is enough to keep the dialog up and the callback silent.
    dialog->connect(nullptr);
    EXPECT_TRUE(isWhite(dialog->accountView()));
    EXPECT_TRUE(isRed(dialog->passwordView()));
    EXPECT_TRUE(isWhite(dialog->hostView()));
    EXPECT_EQ(mailCalls, 0);
    EXPECT_EQ(root->presentedViewController(), dialog);

    // The space at the end belongs to the password. It must come through untrimmed, as must the
    // spaces around the account, while the field's displayed text must not reveal the letters.
    type(dialog->passwordView(), "s3cret ");
    EXPECT_EQ(dialog->passwordView()->displayedText().find("s3cret"), std::string::npos);
    dialog->connect(nullptr);
    EXPECT_TRUE(isWhite(dialog->passwordView()));
    EXPECT_EQ(mailCalls, 1);
    EXPECT_EQ(mailValues,
              (std::array<std::string, 4>{" bob@example.com ", "s3cret ", "mail.example.com", "imaps"}));
    EXPECT_FALSE(dialog->passwordView()->isFirstResponder());
    EXPECT_TRUE(dialog->isBeingDismissed());
    dialog->connect(nullptr);  // pressed again while it goes away
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(mailCalls, 1);
}

TEST_F(CredentialsDialogTest, StoreValueFollowsTheSelectedSegment) {
    // Index -1 is no selection and 2 lies past the two stores. Both hand over an empty store name,
    // and neither stops Connect from calling back.
    for (auto [segment, store] : {std::pair<int, std::string>{0, "imaps"}, {1, "pop3"}, {-1, ""}, {2, ""}}) {
        auto dialog = presentMail();
        dialog->accountView()->setText("a");
        dialog->passwordView()->setText("p");
        dialog->hostView()->setText("h");
        dialog->storeView()->setSelectedSegmentIndex(segment);
        dialog->connect(nullptr);
        EXPECT_EQ(mailValues[3], store) << segment;
        advance(1);
    }
}

TEST_F(CredentialsDialogTest, CancelDismissesWithoutHandingAnythingOver) {
    auto mail = presentMail();
    mail->accountView()->setText("a");
    mail->passwordView()->setText("p");
    mail->hostView()->setText("h");
    mail->cancel(nullptr);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    auto icloud = presentICloud();
    icloud->appleIdView()->setText("a");
    icloud->passwordView()->setText("p");
    icloud->cancel(nullptr);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(mailCalls + icloudCalls, 0);
}

TEST_F(CredentialsDialogTest, ProbeChainSelectsTheStoreOfTheFirstPortThatAnswers) {
    // `open` holds the ports that answer, `tried` the ports expected in order, and `before` and
    // `after` the selected segment, 0 for IMAP and 1 for POP3.
    struct Case {
        std::set<int> open;
        std::vector<int> tried;
        int before, after;
    };
    // Where a port answers, `before` is the opposite of `after`, so the result cannot be a
    // leftover. With 993 and 995 open, 143 fails and 993 answers: the chain stops there, selects
    // segment 0 and does not reach 995.
    const Case cases[] =
        {
            {{143, 110}, {143}, 1, 0},        {{993, 995}, {143, 993}, 1, 0},
            {{110}, {143, 993, 110}, 0, 1},   {{995}, {143, 993, 110, 995}, 0, 1},
            {{}, {143, 993, 110, 995}, 1, 1},  // no answer: left as the person set it
        };
    for (const auto& c : cases) {
        auto dialog = presentMail();
        dialog->storeView()->setSelectedSegmentIndex(c.before);
        // Setting the text starts no chain; the letter typed next does. So `tried` holds the ports
        // of a single chain for "mail.example.com".
        dialog->hostView()->setText("mail.example.co");
        type(dialog->hostView(), "m");
        runUntilIdle();
        while (!dialog->pending.empty()) {
            // The port is copied first, since answer() removes the probe from the list. Running
            // the loop afterwards lets the chain add its next probe, and the list stays empty once
            // the chain has ended.
            int port = dialog->pending.front().port;
            dialog->answer("mail.example.com", c.open.count(port) > 0);
            runUntilIdle();
        }
        EXPECT_EQ(dialog->portsTried, c.tried);
        EXPECT_EQ(dialog->storeView()->selectedSegmentIndex(), c.after) << c.tried.size();
        dialog->cancel(nullptr);
        advance(1);
    }
}

TEST_F(CredentialsDialogTest, TypingLetterByLetterOnlyTheAnswerForTheShownTextCounts) {
    auto dialog = presentMail();
    type(dialog->hostView(), "mail");
    runUntilIdle();
    // One chain per edit, each for the text that edit leaves.
    ASSERT_EQ(dialog->pending.size(), 4u);
    for (const auto& [i, host] : std::map<int, std::string>{{0, "m"}, {1, "ma"}, {2, "mai"}, {3, "mail"}})
        EXPECT_EQ(dialog->pending[i].host, host);

    // "mail" speaks POP3 only; a late IMAP answer for "mai" changes nothing.
    for (bool open : {false, false, true}) {
        // The two refusals use up ports 143 and 993, so the yes is for 110 and selects POP3.
        dialog->answer("mail", open);
        runUntilIdle();
    }
    EXPECT_EQ(dialog->storeView()->selectedSegmentIndex(), 1);
    // This chain is still at its first port, where a yes means IMAP. The field reads "mail" by
    // now, so the answer for "mai" is dropped and segment 1 stays.
    dialog->answer("mai", true);
    runUntilIdle();
    EXPECT_EQ(dialog->storeView()->selectedSegmentIndex(), 1);

    // Deleting a letter probes the shorter text, whose answer counts now.
    dialog->hostView()->deleteBackward();
    runUntilIdle();
    ASSERT_EQ(dialog->pending.back().host, "mai");
    // answer() takes the oldest probe of a host. The earlier one for "mai" was used up above, so
    // this reaches the probe started by the deletion.
    dialog->answer("mai", true);
    runUntilIdle();
    EXPECT_EQ(dialog->storeView()->selectedSegmentIndex(), 0);
}

TEST_F(CredentialsDialogTest, RealProbeKeepsItsConnectorUntilItReports) {
    support::LoopbackPort port(support::LoopbackPort::Mood::Listening);
    // The plain class and not the scripted one, so the probe really connects. It works without the
    // dialog being presented.
    auto dialog = std::make_shared<EMailCredentialsViewController>();
    std::optional<std::pair<std::string, bool>> report;
    dialog->tryConnectingToPort(port.port(), "127.0.0.1", [&](const std::string& host, bool success) {
        report = {host, success};
    });
    EXPECT_EQ(dialog->runningPortConnectorCount(), 1u);
    // A real socket reports through the main run loop, so the loop is run here. The limit makes a
    // missing report fail the test instead of hanging it.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return report.has_value(); }, 20));
    EXPECT_EQ(report, (std::pair<std::string, bool>{"127.0.0.1", true}));
    EXPECT_EQ(dialog->runningPortConnectorCount(), 0u);

    // An empty host ends the chain at once, without an answer.
    int calls = 0;
    // Starts as true, so the empty value checked below must have come from the callback.
    std::optional<bool> imap = true;
    dialog->determineServiceTypeForHost("", [&](const std::string&, std::optional<bool> answer) {
        ++calls;
        imap = answer;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(imap, std::nullopt);
}

TEST_F(CredentialsDialogTest, ICloudDialogPrefillsFocusesAndMarksEmptyFields) {
    base::UserDefaults::standard().setObject(ICloudCredentialsViewController::kFailedAppleIdKey,
                                             base::Value("ann@icloud.com"));
    auto dialog = presentICloud();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->appleIdView()->text(), "ann@icloud.com");
    EXPECT_TRUE(dialog->appleIdView()->isFirstResponder());  // at once
    EXPECT_TRUE(dialog->passwordView()->isSecureTextEntry());
    advance(1);
    EXPECT_TRUE(dialog->appleIdView()->isFirstResponder());

    dialog->connect(nullptr);
    EXPECT_TRUE(isWhite(dialog->appleIdView()));
    EXPECT_TRUE(isRed(dialog->passwordView()));
    EXPECT_EQ(icloudCalls, 0);
    dialog->passwordView()->setText("abcd-efgh");
    dialog->connect(nullptr);
    // The second press comes while the dialog is already going away and must not hand the texts
    // over again.
    dialog->connect(nullptr);
    EXPECT_EQ(icloudCalls, 1);
    EXPECT_EQ(icloudValues, (std::array<std::string, 2>{"ann@icloud.com", "abcd-efgh"}));
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    base::UserDefaults::standard().setObject(ICloudCredentialsViewController::kFailedAppleIdKey,
                                             base::Value(""));
    EXPECT_EQ(presentICloud()->appleIdView()->text(), "");
}

}  // namespace
}  // namespace murvel
