#include "services/ErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Files.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "device/AlertPresenter.h"
#include "device/MailComposer.h"
#include "LoginController.h"
#include "services/ProviderLogger.h"
#include "services/VelloLogger.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

class ErrorReporterTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        device::AlertPresenter::shared().reset();
        device::MailComposer::setCanSendMailForTesting(true);
        base::Settings::setForTesting({{"supportAddress", "support@example.com"}, {"supportName", "Murvel Support"}});
        LoginController::controller().reset();
        token_ = base::NotificationCenter::defaultCenter().addObserver(
            ErrorReporter::PresentErrorViewController, nullptr,
            [this](const base::Notification& n) { composers.push_back(n.senderAs<device::MailComposer>()); });
    }
    void TearDown() override {
        token_.cancel();
        device::AlertPresenter::shared().reset();
        device::MailComposer::setCanSendMailForTesting(std::nullopt);
        base::Settings::reload();
        LoginController::controller().reset();
    }
    static std::string attachmentNames(const device::MailMessage& message) {
        std::string names;
        for (const auto& a : message.attachments) names += a.fileName + "(" + a.mimeType + ") ";
        return names;
    }

    support::TempAppFolderScope folder;
    std::vector<std::shared_ptr<device::MailComposer>> composers;

private:
    base::ObserverToken token_;
};

TEST_F(ErrorReporterTest, AlertOffersAReportWhenMailCanBeSent) {
    ErrorReporter::reportErrorInFunction("fetch", "VelloRetriever.cpp", 58, nullptr, std::nullopt, "first");
    ErrorReporter::reportErrorInFunction("fetch", "VelloRetriever.cpp", 59, nullptr, std::nullopt, "second");
    EXPECT_FALSE(device::AlertPresenter::shared().current());  // shown from the main queue
    runUntilIdle();
    auto& alerts = device::AlertPresenter::shared();
    ASSERT_TRUE(alerts.current());
    EXPECT_EQ(alerts.current()->title, "Unexpected error");
    EXPECT_EQ(alerts.current()->message,
              "An unexpected error has occurred.\n\nDo you want to ignore it, or do you want to send an error report?");
    ASSERT_EQ(alerts.current()->actions.size(), 2u);
    EXPECT_EQ(alerts.current()->actions[0].title, "Ignore");
    EXPECT_EQ(alerts.current()->actions[0].style, device::AlertAction::Cancel);
    // The second error waits behind the first alert instead of being lost.
    EXPECT_EQ(alerts.waitingCount(), 1u);
    EXPECT_TRUE(alerts.chooseAction("Report"));
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(composers[0]->message().body.substr(0, 5), "first");
    EXPECT_TRUE(alerts.chooseAction("Ignore"));
    EXPECT_EQ(composers.size(), 1u);

    device::MailComposer::setCanSendMailForTesting(false);
    ErrorReporter::reportErrorInFunction(nullptr, nullptr, 0, nullptr, std::nullopt, "");
    runUntilIdle();
    EXPECT_EQ(alerts.current()->message, "An unexpected error has occurred.\n\nPress OK to continue.");
    ASSERT_EQ(alerts.current()->actions.size(), 1u);
    EXPECT_EQ(alerts.current()->actions[0].title, "OK");
}

TEST_F(ErrorReporterTest, ReportMailSubjectBodyAndAttachments) {
    LoginController::controller().setSessionId("0123456789abcdef");
    // Logs of today (request log) and of an earlier day only (provider log).
    VelloLogger::logger().writeMessage("hello", std::nullopt);
    runUntilIdle();
    auto providerDir = ProviderLogger::logger().file().logsURL();
    ASSERT_TRUE(base::Files::createDirectories(providerDir));
    ASSERT_TRUE(base::Files::writeFileAtomically(providerDir / "providerlog-20231113.log", "earlier"));

    base::Array datas{
        base::Dictionary{{"data", base::Data("body")}, {"contentType", "application/json"}, {"mimeType", "text/plain"},
                         {"filename", "response.data"}},
        base::Dictionary{{"data", base::Data("raw")}},
        base::Dictionary{{"filename", "skipped.data"}},
    };
    std::runtime_error failure("parse failed");
    auto composer = ErrorReporter::sendReportForFunction("-[JSONVelloRetriever retrieveData]", "JSONVelloRetriever.cpp",
                                                         58, ErrorReporter::ExceptionInfo::from(failure), datas,
                                                         "Backend response format error");
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(composers[0], composer);
    const auto& mail = composer->message();
    EXPECT_EQ(mail.subject, "Error in Murvel 1.0 (1)");
    EXPECT_EQ(mail.toRecipients, std::vector<std::string>{"Murvel Support <support@example.com>"});
    EXPECT_FALSE(mail.bodyIsHTML);
    EXPECT_EQ(mail.body,
              "Backend response format error\n\nIn function: -[JSONVelloRetriever retrieveData]\n\n"
              "In source file: JSONVelloRetriever.cpp, line 58\n\nSession id: ********cdef");
    EXPECT_EQ(attachmentNames(mail),
              "Exception.txt(text/plain) response.data(application/json) filename.not.set(application/octet-stream) "
              "vellolog-20231114.log(text/plain) providerlog-20231113.log(text/plain) ");
    EXPECT_EQ(mail.attachments[0].data.toString(), "std::runtime_error\nparse failed\n");

    // Not signed in, no site, no message: the message line alone.
    LoginController::controller().setSessionId(std::nullopt);
    auto bare = ErrorReporter::sendReportForFunction(nullptr, nullptr, 0, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(bare->message().body, "An unexpected error has occurred.");
}

}  // namespace
}  // namespace murvel
