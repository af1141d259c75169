/*
 * Checks how an unexpected error reaches the user and the support address: an alert, a prepared
 * mail, a console line and an observer call. reportErrorInFunction() queues an alert, and choosing
 * Report there leads to a mail composer, which the fixture catches from a notification.
 * sendReportForFunction() builds the mail directly. Alerts appear only after runUntilIdle(), and
 * the alerts, window, settings, session and mail ability are process-wide, so SetUp and TearDown
 * reset them.
 */
#include "Vello/ErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "LoginController.h"
#include "Vello/BackendURL.h"
#include "Vello/VelloLogger.h"
#include "base/Files.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "device/MailComposer.h"
#include "services/ProviderLogger.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"
#include "ui/AlertController.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace murvel {
namespace {

class ErrorReporterTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        AlertController::resetForTesting();
        views::Application::shared().reset();
        // Gives the alerts a key window with a root view controller to appear on.
        window_ = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        window_->setRootViewController(std::make_shared<views::ViewController>());
        window_->makeKeyAndVisible();
        device::MailComposer::setCanSendMailForTesting(true);
        // The recipient of a report is built from these two values, as "name <address>".
        base::Settings::setForTesting(
            {{"supportAddress", "support@example.com"}, {"supportName", "Murvel Support"}});
        LoginController::controller().reset();
        // The composer arrives as the sender of the notification. Keeping it here lets a test read
        // the mail without presenting it.
        token_ = base::NotificationCenter::defaultCenter().addObserver(
            ErrorReporter::PresentErrorViewController, nullptr,
            [this](const base::Notification& n) { composers.push_back(n.senderAs<device::MailComposer>()); });
    }
    void TearDown() override {
        // The callback writes to composers in this fixture, so it is withdrawn before the rest is
        // taken down.
        token_.cancel();
        AlertController::resetForTesting();
        window_.reset();
        views::Application::shared().reset();
        views::AnimationEngine::shared().reset();
        device::MailComposer::setCanSendMailForTesting(std::nullopt);
        base::Settings::reload();
        LoginController::controller().reset();
    }
    static std::string attachmentNames(const device::MailMessage& message) {
        std::string names;
        // Each attachment becomes "name(type) " with a trailing space, so one string comparison
        // covers names, types and order.
        for (const auto& a : message.attachments) names += a.fileName + "(" + a.mimeType + ") ";
        return names;
    }

    // Taps the button of the action with this title on the alert on screen.
    static bool choose(const std::string& title) {
        auto alert = AlertController::currentAlert();
        if (!alert) return false;
        for (const auto& action : alert->actions())
            if (action->title() == title) {
                // Returns right after the tap, since the tap can dismiss this alert and bring up
                // the next one. The result is false when no alert is shown or none of its actions
                // has the title.
                alert->buttonClicked(action->button().get());
                return true;
            }
        return false;
    }
    static std::vector<std::string> actionTitles() {
        std::vector<std::string> titles;
        // Needs an alert on screen, so callers check for one first.
        for (const auto& action : AlertController::currentAlert()->actions())
            titles.push_back(action->title());
        return titles;
    }

    support::TempAppFolderScope folder;
    std::vector<std::shared_ptr<device::MailComposer>> composers;

private:
    base::ObserverToken token_;
    std::shared_ptr<views::Window> window_;
};

TEST_F(ErrorReporterTest, AlertOffersAReportWhenMailCanBeSent) {
    // Two errors in a row before the queue runs, so both alerts are requested while none is
    // visible.
    ErrorReporter::reportErrorInFunction("fetch", "VelloRetriever.cpp", 58, nullptr, std::nullopt, "first");
    ErrorReporter::reportErrorInFunction("fetch", "VelloRetriever.cpp", 59, nullptr, std::nullopt, "second");
    EXPECT_FALSE(AlertController::currentAlert());  // shown from the main queue
    runUntilIdle();
    auto alert = AlertController::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Unexpected error");
    EXPECT_EQ(alert->message(),
              "An unexpected error has occurred.\n\nDo you want to ignore it, or do you want to send an "
              "error report?");
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Ignore", "Report"}));
    EXPECT_EQ(alert->actions()[0]->style(), AlertAction::Cancel);
    // The second error waits behind the first alert instead of being lost.
    EXPECT_EQ(AlertController::waitingCount(), 1u);
    // Answering the first alert prepares its mail and lets the second one appear. Ignoring that
    // one must not add a composer, so the count stays at 1.
    EXPECT_TRUE(choose("Report"));
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(composers[0]->message().body.substr(0, 5), "first");
    EXPECT_TRUE(choose("Ignore"));
    EXPECT_EQ(composers.size(), 1u);
    EXPECT_FALSE(AlertController::currentAlert());

    // Without mail there is nothing to offer, so the text and the buttons change to a plain OK.
    // The call also shows that a missing function and file and an empty message are accepted.
    device::MailComposer::setCanSendMailForTesting(false);
    ErrorReporter::reportErrorInFunction(nullptr, nullptr, 0, nullptr, std::nullopt, "");
    runUntilIdle();
    ASSERT_TRUE(AlertController::currentAlert());
    EXPECT_EQ(AlertController::currentAlert()->message(),
              "An unexpected error has occurred.\n\nPress OK to continue.");
    EXPECT_EQ(actionTitles(), std::vector<std::string>{"OK"});
}

TEST_F(ErrorReporterTest, ConsoleLineObserverAndMailMaskTheSessionId) {
    // 16 characters, of which the mask keeps the last four: "********cdef".
    const std::string session = "0123456789abcdef";
    LoginController::controller().setSessionId(session);
    // The message below holds a link under this backend address, with the session id as a path
    // segment.
    BackendURL::load("https://a.example:8443/Vello/");
    std::vector<std::string> seen;
    ErrorReporter::setObserver([&](const ErrorReporter::Report& r) { seen.push_back(r.message); });
    testing::internal::CaptureStderr();
    // The id occurs twice, in the link and in a header line, so masking just the first occurrence
    // would fail the check below.
    ErrorReporter::reportErrorInFunction(
        "f", "f.cpp", 1, nullptr, std::nullopt,
        "Failed with status 302\n\tLocation: https://a.example:8443/Vello/query/" + session +
            "/x\n\tX-Session: " + session);
    std::string console = testing::internal::GetCapturedStderr();
    // The observer refers to the local vector seen, so it is removed before the test can end.
    ErrorReporter::setObserver(nullptr);
    runUntilIdle();
    ASSERT_TRUE(choose("Report"));
    runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(composers.size(), 1u);
    // All three outputs must be free of the full id, yet keep the rest of the link, including the
    // "/x" after it, so that the report stays useful.
    for (const std::string& text : {console, seen[0], composers[0]->message().body}) {
        EXPECT_EQ(text.find(session), std::string::npos) << text;
        EXPECT_NE(text.find("/Vello/query/********cdef/x"), std::string::npos) << text;
    }
    // The backend address is process-wide and is cleared for the tests that follow.
    BackendURL::load("");
}

TEST_F(ErrorReporterTest, ReportMailSubjectBodyAndAttachments) {
    LoginController::controller().setSessionId("0123456789abcdef");
    // Logs of today (request log) and of an earlier day only (provider log).
    VelloLogger::logger().writeMessage("hello", std::nullopt);
    // Lets the log message reach its file before the report collects the logs.
    runUntilIdle();
    auto providerDir = ProviderLogger::logger().file().logsURL();
    ASSERT_TRUE(base::Files::createDirectories(providerDir));
    // The provider log has no file for the current day, 20231114, so the one from the day before
    // must be attached in its place.
    ASSERT_TRUE(base::Files::writeFileAtomically(providerDir / "providerlog-20231113.log", "earlier"));

    // The first entry has two types, and contentType wins over mimeType. The second has data alone
    // and gets the fallback name and type. The third has no data and is left out.
    base::Array datas{
        base::Dictionary{{"data", base::Data("body")},
                         {"contentType", "application/json"},
                         {"mimeType", "text/plain"},
                         {"filename", "response.data"}},
        base::Dictionary{{"data", base::Data("raw")}},
        base::Dictionary{{"filename", "skipped.data"}},
    };
    std::runtime_error failure("parse failed");
    // The composer is both returned and posted as a notification, and the two must be the same
    // object.
    auto composer = ErrorReporter::sendReportForFunction(
        "-[JSONVelloRetriever retrieveData]", "JSONVelloRetriever.cpp", 58,
        ErrorReporter::ExceptionInfo::from(failure), datas, "Backend response format error");
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(composers[0], composer);
    const auto& mail = composer->message();
    EXPECT_EQ(mail.subject, "Error in Murvel 1.0 (1)");
    EXPECT_EQ(mail.toRecipients, std::vector<std::string>{"Murvel Support <support@example.com>"});
    EXPECT_FALSE(mail.bodyIsHTML);
    // The parts come in a fixed order, separated by blank lines: message, function, source line,
    // session id. The id is masked here as well.
    EXPECT_EQ(mail.body,
              "Backend response format error\n\nIn function: -[JSONVelloRetriever retrieveData]\n\n"
              "In source file: JSONVelloRetriever.cpp, line 58\n\nSession id: ********cdef");
    // The exception comes first, then the given data in its own order, then the request log and
    // the provider log.
    EXPECT_EQ(attachmentNames(mail),
              "Exception.txt(text/plain) response.data(application/json) "
              "filename.not.set(application/octet-stream) "
              "vellolog-20231114.log(text/plain) providerlog-20231113.log(text/plain) ");
    // The exception text is the type name and the message, each on its own line.
    EXPECT_EQ(mail.attachments[0].data.toString(), "std::runtime_error\nparse failed\n");

    // Not signed in, no site, no message: the message line alone.
    LoginController::controller().setSessionId(std::nullopt);
    auto bare =
        ErrorReporter::sendReportForFunction(nullptr, nullptr, 0, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(bare->message().body, "An unexpected error has occurred.");
}

}  // namespace
}  // namespace murvel
