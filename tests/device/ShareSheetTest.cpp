// The desktop share sheet: what each target is handed, what is reported, and that nothing is kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/AppPaths.h"
#include "base/RunLoop.h"
#include "device/AlertPresenter.h"
#include "device/ShareSheet.h"
#include "support/TempAppFolder.h"
#include "views/Pasteboard.h"

namespace device {
namespace {

// Hands out a fixed item and type. The base class gets only an empty placeholder, so the text and
// bytes checked below must have come through item(). The slash in the subject is deliberate: a
// file name cannot hold it, so saved files are expected as "Trip plan", while mail gets
// "Trip/plan" unchanged.
class SharedThing : public ActivityItemProvider {
public:
    SharedThing(base::Value item, std::string type)
        : ActivityItemProvider(base::Value("")), item_(std::move(item)), type_(std::move(type)) {}
    std::optional<base::Value> item() override { return item_; }
    std::string subject() const override { return "Trip/plan"; }
    std::string dataTypeIdentifier() const override { return type_; }

private:
    base::Value item_;
    std::string type_;
};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, so a
// comparison with the expected text fails instead of throwing.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The save folder, the mail program, the alert presenter and the system pasteboard are shared by
// the whole process, so each test sets up what it needs and TearDown puts the rest back.
class ShareSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An alert left by an earlier test would be taken by share() for the sheet it waits for.
        AlertPresenter::shared().reset();
        std::filesystem::create_directories(saved);
        ShareSheet::setSaveFolderForTesting(saved);
        ShareSheet::setMailProgramForTesting(temp / "no-such-mail-program");
    }
    void TearDown() override {
        AlertPresenter::shared().reset();
        ShareSheet::setSaveFolderForTesting(std::nullopt);
        ShareSheet::setMailProgramForTesting(std::nullopt);
        // The handler a test installs refers to that test's local variables and must not stay
        // installed after it.
        views::Pasteboard::setSystem({});
    }
    // A text and a PDF shared; the person picks `choice` ("" for none: a direct target is expected).
    std::optional<ShareSheet::Result> share(const std::string& choice,
                                            std::vector<ShareSheet::Target> direct = {}) {
        // Stays empty if the completion does not come within the wait, and an empty optional
        // equals no Result, so the caller's expectation fails.
        std::optional<ShareSheet::Result> result;
        ShareSheet::present(
            {std::make_shared<SharedThing>(base::Value("Hello"), "public.plain-text"),
             std::make_shared<SharedThing>(base::Value(base::Data("%PDF-1.4")), "application/pdf")},
            [&](ShareSheet::Result r, const auto&) { result = r; }, {}, std::move(direct));
        auto& alerts = AlertPresenter::shared();
        auto& loop = base::RunLoop::main();
        if (!choice.empty()) {
            EXPECT_TRUE(loop.runUntil([&] { return alerts.current().has_value(); }, 30));
            // share() runs several times in one test, so the titles of the previous sheet must go
            // first. A direct share skips this block and leaves them as they were.
            offered.clear();
            auto sheet = alerts.current();
            for (const auto& action : sheet->actions) offered.push_back(action.title);
            EXPECT_TRUE(alerts.chooseAction(choice)) << choice;
        }
        loop.runUntil([&] { return result.has_value(); }, 30);
        // Whatever alert is up once the result is in becomes "title: message", or "" without one.
        // The reset after it matters: the next share() would otherwise find this alert at once and
        // look for its choice there.
        outcome = alerts.current() ? alerts.current()->title + ": " + alerts.current()->message : "";
        alerts.reset();
        return result;
    }
    // A stand-in mail program: writes its arguments, one a line, and the first attachment's bytes.
    std::filesystem::path mailProgram(int exitStatus) {
        auto path = temp / ("mail-" + std::to_string(exitStatus));
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete before it is made executable and run. The loop remembers the previous argument
        // in prev, which is how it knows that the argument after --attach is a path to copy.
        std::ofstream(path) << "#!/bin/sh\nout=" << (temp / "mail").string()
                            << "\nprintf '%s\\n' \"$@\" > \"$out.args\"\nprev=\nfor a; do [ \"$prev\" = "
                               "--attach ] && cat \"$a\" > \"$out.attached\"; "
                               "prev=$a; done\nexit "
                            << exitStatus << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Must stay first: members are initialised in the order of declaration, so the temporary
    // folder is asked for only once this scope exists, and saved is built from temp.
    support::TempAppFolderScope folder;
    std::filesystem::path temp = base::AppPaths::temporary();
    std::filesystem::path saved = temp / "saved";
    std::vector<std::string> offered;
    std::string outcome;
};

// The steps build on each other: later ones rely on files, handlers and mail programs left by
// earlier ones, so their order matters.
TEST_F(ShareSheetTest, EachTargetTakesTheItemsAndOnlyWhatWasDoneIsShared) {
    // Without a clipboard or a mail program only files are offered; cancelling shares nothing.
    EXPECT_EQ(share("Cancel"), ShareSheet::Result::Cancelled);
    EXPECT_EQ(offered, (std::vector<std::string>{"Save to a file", "Cancel"}));

    // Files: each item its own, named after the subject, never over another file.
    EXPECT_EQ(share("Save to a file"), ShareSheet::Result::Shared);
    // The first save took "Trip plan.txt" and "Trip plan.pdf". This one finds both names in use
    // and puts " (2)" before the extension.
    EXPECT_EQ(share("Save to a file"), ShareSheet::Result::Shared);
    EXPECT_EQ(contents(saved / "Trip plan.txt"), "Hello");
    EXPECT_EQ(contents(saved / "Trip plan.pdf"), "%PDF-1.4");
    EXPECT_EQ(contents(saved / "Trip plan (2).pdf"), "%PDF-1.4");
    EXPECT_NE(outcome.find("Shared: Saved to " + (saved / "Trip plan (2).txt").string()), std::string::npos)
        << outcome;
    // This folder is never created, so the write fails, and the failure has to reach both the
    // result and the alert.
    ShareSheet::setSaveFolderForTesting(temp / "missing");
    EXPECT_EQ(share("Save to a file"), ShareSheet::Result::Failed);
    // rfind with position 0 tests only for a prefix, which leaves the rest of the message free.
    EXPECT_EQ(outcome.rfind("Not shared: Could not write a file", 0), 0u) << outcome;

    // The clipboard takes the text; a clipboard that refuses is no share.
    std::string clipboard;
    bool accepts = true;
    // Only the writing function is given. It reads accepts by reference, so changing the variable
    // below makes the same clipboard refuse without installing it again.
    views::Pasteboard::setSystem({{}, [&](const std::string& text) {
                                      clipboard = text;
                                      return accepts;
                                  }});
    EXPECT_EQ(share("Copy"), ShareSheet::Result::Shared);
    EXPECT_EQ(offered.front(), "Copy");
    EXPECT_EQ(clipboard, "Hello");
    accepts = false;
    EXPECT_EQ(share("Copy"), ShareSheet::Result::Failed);

    // Mail: the text is the body, the PDF attached; a mail program that fails is no share.
    ShareSheet::setMailProgramForTesting(mailProgram(0));
    EXPECT_EQ(share("Send by mail"), ShareSheet::Result::Shared);
    auto args = contents(temp / "mail.args");
    // Only the beginning is compared, because the path of the attachment follows it.
    EXPECT_EQ(args.rfind("--utf8\n--subject\nTrip/plan\n--body\nHello\n--attach\n", 0), 0u) << args;
    EXPECT_EQ(contents(temp / "mail.attached"), "%PDF-1.4");
    auto attachments = base::AppPaths::caches() / "share";
    // The attachment outlives the share: a mail that was handed over leaves one entry in the
    // caches folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(attachments), {}), 1);
    // A direct target needs no choice; the next mail's attachment replaces the last one.
    EXPECT_EQ(share("", {ShareSheet::Target::Mail}), ShareSheet::Result::Shared);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(attachments), {}), 1);
    // A mail that was not handed over keeps nothing of its attachments.
    ShareSheet::setMailProgramForTesting(mailProgram(1));
    EXPECT_EQ(share("Send by mail"), ShareSheet::Result::Failed);
    EXPECT_EQ(outcome.rfind("Not shared:", 0), 0u) << outcome;
    // The whole folder is gone, including what the earlier successful mails had left in it.
    EXPECT_FALSE(std::filesystem::exists(attachments));
    ShareSheet::setMailProgramForTesting(mailProgram(0));
    // Creates a new leftover. Without it the folder would already be missing, and the check after
    // removeLeftovers() would prove nothing.
    EXPECT_EQ(share("Send by mail"), ShareSheet::Result::Shared);
    ShareSheet::removeLeftovers();
    EXPECT_FALSE(std::filesystem::exists(attachments));
}

// An item that gives nullopt ends the share as Cancelled, not Failed, and the reason appears in an
// alert. share() is not used here because it resets the alert before returning.
TEST_F(ShareSheetTest, AnItemThatCannotBeReadIsNotSharedAndThePersonIsTold) {
    class Unreadable : public ActivityItemProvider {
    public:
        Unreadable() : ActivityItemProvider(base::Value("")) {}
        std::optional<base::Value> item() override { return std::nullopt; }
    };
    std::optional<ShareSheet::Result> result;
    ShareSheet::present({std::make_shared<Unreadable>()},
                        [&](ShareSheet::Result r, const auto&) { result = r; });
    auto& alerts = AlertPresenter::shared();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return result.has_value(); }, 30));
    EXPECT_EQ(result, ShareSheet::Result::Cancelled);
    // Fatal on purpose, since the next line dereferences the alert.
    ASSERT_TRUE(alerts.current());
    EXPECT_EQ(alerts.current()->message, "There was nothing to share: the item's content could not be read.");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved), {}), 0);
}

// A parameter such as "; charset=utf-8" does not disturb the lookup. An unknown type gives an
// empty extension instead of one cut from its name.
TEST(ShareSheet, FileExtensionsOfTypes) {
    for (auto [type, extension] :
         std::initializer_list<std::pair<const char*, const char*>>{{"application/pdf", "pdf"},
                                                                    {"public.vcard", "vcf"},
                                                                    {"image/jpeg", "jpeg"},
                                                                    {"text/plain; charset=utf-8", "txt"},
                                                                    {"application/x.unknown", ""}}) {
        EXPECT_EQ(ShareSheet::fileExtensionForType(type), extension) << type;
    }
}

}  // namespace
}  // namespace device
