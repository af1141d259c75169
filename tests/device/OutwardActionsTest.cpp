// Addresses that leave the application for the desktop's opener (a call, a message, a new mail, a file): on a
// desktop with a program for them, with one that finds no program, and with no opener at all. What the person
// is told, what the opener was handed, and that nothing of the address is kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/AppPaths.h"
#include "base/RunLoop.h"
#include "device/AlertPresenter.h"
#include "device/URLOpener.h"
#include "support/TempAppFolder.h"

namespace device {
namespace {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// PATH holds only a folder of the test's own, with a stand-in "xdg-open" that records its arguments and ends
// with the given status (3: "no method available"), or none at all.
class DesktopOpenerScope {
public:
    explicit DesktopOpenerScope(std::optional<int> exitStatus) {
        std::filesystem::remove_all(bin_);
        std::filesystem::create_directories(bin_);
        if (exitStatus) {
            auto program = bin_ / "xdg-open";
            std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record().string()
                                   << "'\nexit " << *exitStatus << "\n";
            ::chmod(program.c_str(), 0755);
        }
        if (const char* path = std::getenv("PATH")) previous_ = path;
        ::setenv("PATH", bin_.c_str(), 1);
        URLOpener::setDesktopOpenerEnabled(true);
    }
    ~DesktopOpenerScope() {
        URLOpener::reset();
        if (previous_)
            ::setenv("PATH", previous_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    std::filesystem::path record() const { return bin_ / "handed"; }

private:
    std::filesystem::path bin_ = base::AppPaths::temporary() / "opener-bin";
    std::optional<std::string> previous_;
};

TEST(OutwardActionsTest, EachAddressIsHandedToTheOpenerOrThePersonIsToldWhyNot) {
    support::TempAppFolderScope folder;
    auto& alerts = AlertPresenter::shared();
    auto& loop = base::RunLoop::main();
    struct Case {
        const char* address;
        std::optional<int> opener;  // the stand-in's exit status; nothing: no opener at all
        bool handedOn;              // what openURL answers
        const char* told;           // the alert's message, "" for none
    };
    const Case cases[] = {
        {"tel:+46-70-1234567", 0, true, ""},
        {"sms:+4670123", 0, true, ""},
        {"mailto:anna.k%2Bmurvel@example.com", 0, true, ""},
        {"tel:+46-70-1234567", 3, true,
         "No program on this desktop handles \"tel:\" links, so the call could not be made."},
        {"sms:+4670123", 3, true,
         "No program on this desktop handles \"sms:\" links, so the message could not be sent."},
        {"mailto:anna.k%2Bmurvel@example.com", 3, true,
         "No program on this desktop handles \"mailto:\" links, so no mail could be written."},
        {"tel:+46-70-1234567", std::nullopt, false,
         "No program on this desktop handles \"tel:\" links, so the call could not be made."},
        // Outside the allowed forms nothing is handed over, whatever the desktop has.
        {"tel:123;rm -rf ~", 0, false,
         "\"tel:\" addresses are handed to this desktop only as plain numbers or one mail address, so this "
         "one "
         "was not opened."},
        {"file:///home/anna/.ssh/id_rsa", 0, false,
         "Murvel does not hand \"file:\" addresses to this desktop, so nothing was opened."},
        {"app-settings:", 0, false,
         "Murvel does not hand \"app-settings:\" addresses to this desktop, so nothing was opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        alerts.reset();
        DesktopOpenerScope desktop(c.opener);
        EXPECT_EQ(URLOpener::openURL(c.address), c.handedOn);
        bool opens = c.handedOn && c.opener;
        if (opens) {
            EXPECT_TRUE(loop.runUntil([&] { return std::filesystem::exists(desktop.record()); }, 30));
        }
        if (*c.told) {
            ASSERT_TRUE(loop.runUntil([&] { return alerts.current().has_value(); }, 30));
            EXPECT_EQ(alerts.current()->message, c.told);
        }
        EXPECT_EQ(fileText(desktop.record()), opens ? std::string(c.address) + "\n" : "");
        // The desktop form keeps no record of what the person opened.
        EXPECT_TRUE(URLOpener::openedURLs().empty());
    }
    alerts.reset();
}

}  // namespace
}  // namespace device
