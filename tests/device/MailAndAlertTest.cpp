/*
 * Tests a mail composer that saves the message as a file in the documents folder, and an alert
 * presenter that queues alerts and shows one at a time. No user is needed: the mail test reads
 * back the file and the recorded message, and the alert test chooses actions by title.
 */
#include <gtest/gtest.h>

#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/Files.h"
#include "device/AlertPresenter.h"
#include "device/MailComposer.h"
#include "support/TempAppFolder.h"

namespace device {
namespace {

TEST(MailComposerTest, PresentRecordsAndWritesAnEmlFileIntoDocuments) {
    support::TempAppFolderScope folder;
    // The record is static and so shared by all composers in the process; without clearing it, the
    // count of 1 below would depend on earlier tests.
    MailComposer::clearRecordedMessages();
    auto composer = std::make_shared<MailComposer>();
    composer->setSubject("Error in Murvel 1.0 (1)\r\nBcc: evil@example.com");
    composer->setToRecipients({"Murvel Support <support@example.com>"});
    composer->setMessageBody("Line one\nLine two", false);
    composer->addAttachmentData(base::Data("log text"), "text/plain", "vellolog-20261214.log");
    std::optional<MailComposer::Result> finished;
    // Captures a local by reference, which works because the handler runs before present returns.
    composer->setFinishHandler([&](MailComposer& mail, MailComposer::Result result) {
        finished = result;
        mail.dismiss();
    });

    auto path = composer->present();
    ASSERT_TRUE(path);
    // An empty optional equals no result, so this also fails if the handler was never called.
    EXPECT_EQ(finished, MailComposer::Result::Saved);
    EXPECT_TRUE(composer->isDismissed());
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), base::AppPaths::documents());
    auto text = base::Files::readFile(*path)->toString();
    EXPECT_NE(text.find("To: Murvel Support <support@example.com>\r\n"), std::string::npos);
    // A line break in a header value never starts a header of its own.
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
    EXPECT_NE(text.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(text.find("filename=\"vellolog-20261214.log\""), std::string::npos);
    // Eight bytes encode to twelve characters, short enough to stand on one line of the file.
    EXPECT_NE(text.find(base::Crypto::base64Encode("log text")), std::string::npos);

    auto recorded = MailComposer::recordedMessages();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].attachments.at(0).fileName, "vellolog-20261214.log");
}

TEST(AlertPresenterTest, AlertsShowOneAtATimeAndActionsRunTheirHandler) {
    AlertPresenter presenter;
    int reported = 0;
    presenter.present(
        {"First", "one", {{"Ignore", AlertAction::Cancel, nullptr}, {"Report", AlertAction::Default, [&] {
                                                                         ++reported;
                                                                     }}}});
    // Presented while the first alert is up, so it waits.
    presenter.present({"Second", "two", {{"OK", AlertAction::Cancel, nullptr}}});
    ASSERT_TRUE(presenter.current());
    EXPECT_EQ(presenter.current()->title, "First");
    EXPECT_EQ(presenter.waitingCount(), 1u);

    EXPECT_FALSE(presenter.chooseAction("OK"));  // not on the alert on screen
    EXPECT_TRUE(presenter.chooseAction("Report"));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(presenter.current()->title, "Second");
    // This action has a null handler; choosing it still closes the alert.
    EXPECT_TRUE(presenter.chooseAction("OK"));
    EXPECT_FALSE(presenter.current());
    EXPECT_EQ(presenter.shownAlerts().size(), 2u);
}

}  // namespace
}  // namespace device
