// The share sheet: offers items to what a desktop has. present() asks every item provider for its item on a
// worker thread of its own (as the phone's sheet does), then offers, in an alert titled "Share", what can be
// done here: "Copy" (the text items, to the desktop's clipboard), "Save to a file" (each item to its own new
// file in the download folder), "Send by mail" (a new mail in the desktop's mail program, "xdg-email", with
// the text as its body and the data items attached), and "Cancel". A choice is carried out and a second alert
// says what was done, or plainly why it could not be; only what was done is reported as shared.
//
// The sheet keeps nothing once it has finished: the items live in the alert's actions until one is chosen.
// Attachments handed to the mail program stay in a private folder of the cache (the program reads them
// after it was started) until the next mail is shared or the application starts again; a mail that was not
// handed over takes its attachments with it at once. Items that could not be read are not shared, and an
// alert says so.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"
#include "device/ActivityItemProvider.h"

namespace device {

class ShareSheet {
public:
    // Shared: a target took the items. Cancelled: a provider answered nothing, or the person cancelled.
    // Failed: the chosen target could not take them (the sheet has said why).
    enum class Result { Shared, Cancelled, Failed };
    struct SharedItem {
        base::Value item;  // text or data
        std::string subject;
        std::string dataTypeIdentifier;
    };
    using Completion = std::function<void(Result result, const std::vector<SharedItem>& items)>;

    enum class Target { Clipboard, File, Mail };

    // `subject`, when given, is what mail-like targets use as subject for every item (the sheet's own subject
    // replaces the items'). The first of `direct` that is available here takes the items at once, without
    // asking; when none is, the person chooses.
    static void present(std::vector<std::shared_ptr<ActivityItemProvider>> providers, Completion completion,
                        std::string subject = {}, std::vector<Target> direct = {});

    // The targets that can take these items here, in the order offered.
    static std::vector<Target> availableTargets(const std::vector<SharedItem>& items);
    static std::string targetTitle(Target target);  // "Copy", "Save to a file", "Send by mail"
    // Hands the items to the target; `done` hears, on the main queue (the clipboard and files at once),
    // whether it was done and a sentence that says what was done or why not.
    static void perform(Target target, const std::vector<SharedItem>& items,
                        std::function<void(bool done, const std::string& message)> done);

    // The file-name extension of a MIME type or type identifier ("application/pdf" and "com.adobe.pdf" give
    // "pdf"); empty when unknown.
    static std::string fileExtensionForType(std::string_view type);

    // Where "Save to a file" writes: $XDG_DOWNLOAD_DIR, else ~/Downloads when it exists, else the home
    // folder.
    static std::filesystem::path saveFolder();
    // The private folder of the attachments handed to the mail program, and its removal (at start).
    static std::filesystem::path mailAttachmentFolder();
    static void removeLeftovers();

    // Tests: another folder to save to, another mail program (nothing restores the defaults).
    static void setSaveFolderForTesting(std::optional<std::filesystem::path> folder);
    static void setMailProgramForTesting(std::optional<std::string> program);
};

}  // namespace device
