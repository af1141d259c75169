/*
 * Collects items from their providers on a worker thread, then offers them on the main queue and
 * carries out the chosen target. The path runs from present() through offer() to perform(), whose
 * answer becomes a closing alert and then the caller's completion. Files for both saving and
 * mailing go through one routine that creates each under a fresh name. The save folder and mail
 * program can be overridden through settings shared by all threads, which are read and written
 * under their mutex.
 */
#include "device/ShareSheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/AppPaths.h"
#include "base/DispatchQueue.h"
#include "device/AlertPresenter.h"
#include "device/DesktopProgram.h"
#include "views/Pasteboard.h"

namespace device {

namespace {

// An empty optional means that the default applies.
struct SheetSettings {
    std::mutex mutex;
    std::optional<std::filesystem::path> saveFolder;
    std::optional<std::string> mailProgram;
};

SheetSettings& sheetSettings() {
    // Allocated once and never destroyed, so the mutex and settings stay usable for code that
    // still runs while static objects are torn down at exit.
    static SheetSettings* shared = new SheetSettings();
    return *shared;
}

std::string mailProgram() {
    auto& s = sheetSettings();
    std::lock_guard guard(s.mutex);
    return s.mailProgram.value_or("xdg-email");
}

bool isText(const ShareSheet::SharedItem& item) {
    return item.item.isString();
}

// A value that is neither data nor text gives no bytes, which writeNewFile() turns into an empty
// file.
std::string bytesOf(const ShareSheet::SharedItem& item) {
    if (const auto* data = item.item.getData())
        return std::string(reinterpret_cast<const char*>(data->bytes()), data->size());
    if (const auto* text = item.item.getString()) return *text;
    return {};
}

// A file name from the item's subject: no folder separators, no leading dot, not empty.
std::string fileStem(const ShareSheet::SharedItem& item) {
    std::string stem;
    // Slashes and control characters become spaces first, and leading dots and spaces are stripped
    // after that. The order matters: "../a/b" turns into ".. a b" and then "a b", so the name can
    // neither leave the folder nor be hidden.
    for (char c : item.subject)
        stem += (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    while (!stem.empty() && (stem.front() == '.' || stem.front() == ' ')) stem.erase(0, 1);
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // Counted in bytes; this leaves room for the number and the extension within the usual
    // 255-byte limit on file names.
    if (stem.size() > 100) stem.resize(100);
    return stem.empty() ? "Shared item" : stem;
}

// The declared type decides first, and text of an unknown type falls back to "txt". Data of an
// unknown type gets no extension, and writeNewFile() then leaves out the dot as well.
std::string extensionOf(const ShareSheet::SharedItem& item) {
    std::string extension = ShareSheet::fileExtensionForType(item.dataTypeIdentifier);
    if (extension.empty() && isText(item)) extension = "txt";
    return extension;
}

// Writes the bytes to a new file in `folder` named after the item ("Name.pdf", else "Name (2).pdf", ...),
// private to this user and never through a link; the path written, or nothing.
std::optional<std::filesystem::path> writeNewFile(const std::filesystem::path& folder,
                                                  const ShareSheet::SharedItem& item) {
    const std::string stem = fileStem(item), extension = extensionOf(item), bytes = bytesOf(item);
    // Tries the plain name, then " (2)" up to " (999)", and gives up after that.
    for (int n = 1; n < 1000; ++n) {
        std::string name =
            stem + (n > 1 ? " (" + std::to_string(n) + ")" : "") + (extension.empty() ? "" : "." + extension);
        auto path = folder / name;
        // O_EXCL makes the test for an existing name and the creation one step, so no existing
        // file is overwritten and two writers can't get the same one. A link already standing
        // under that name counts as taken, too. Mode 0600 keeps the file to its owner.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another number; a missing folder or a full disk would
            // fail for the next name just the same.
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            // write() may take only part of the bytes or be interrupted by a signal, so the loop
            // goes on from what has been written so far.
            ssize_t w = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            written += static_cast<std::size_t>(w);
        }
        // close() stands first in the condition so that the descriptor is released even after a
        // short write. Its result counts because some file systems report a failed write only
        // then.
        bool ok = ::close(fd) == 0 && written == bytes.size();
        if (!ok) {
            std::error_code ignored;
            // A partial file must not stay behind looking like a finished one.
            std::filesystem::remove(path, ignored);
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

// Puts a line break between texts only where the previous one doesn't end in one: "a", "b\n" and
// "c" give "a\nb\nc". Data items are skipped, so the result is empty when there is no text.
std::string joinedText(const std::vector<ShareSheet::SharedItem>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!isText(item)) continue;
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += item.item.string();
    }
    return text;
}

// Uses the first subject that isn't empty: two items of which only the second has the subject
// "Plan" give "Share 2 items: Plan", and without a subject it is "Share 2 items."
std::string describe(const std::vector<ShareSheet::SharedItem>& items) {
    std::string subject;
    for (const auto& item : items) {
        if (!item.subject.empty()) {
            subject = item.subject;
            break;
        }
    }
    std::string count =
        items.size() == 1 ? "Share one item" : "Share " + std::to_string(items.size()) + " items";
    return subject.empty() ? count + "." : count + ": " + subject;
}

void offer(std::vector<ShareSheet::SharedItem> items, ShareSheet::Completion completion,
           const std::vector<ShareSheet::Target>& direct) {
    // Every action of the alert shares this one completion. report() empties it before calling it,
    // so the caller hears at most one result whichever path gets there first, and an empty
    // completion is simply skipped.
    auto finish = std::make_shared<ShareSheet::Completion>(std::move(completion));
    auto report = [finish, items](ShareSheet::Result result) {
        if (auto done = std::exchange(*finish, nullptr)) done(result, items);
    };
    // Holds its own copy of the items, since the choice may come long after offer() has returned.
    // The closing alert is presented before the completion runs.
    auto carryOut = [items, report](ShareSheet::Target target) {
        ShareSheet::perform(target, items, [report](bool done, const std::string& message) {
            AlertPresenter::shared().present(
                Alert{done ? "Shared" : "Not shared", message, {{"OK", AlertAction::Cancel, nullptr}}});
            report(done ? ShareSheet::Result::Shared : ShareSheet::Result::Failed);
        });
    };
    auto available = ShareSheet::availableTargets(items);
    // The order of `direct` decides, not the order of the available targets: {Mail, File} goes to
    // File when the mail program isn't installed.
    for (auto target : direct) {
        if (std::find(available.begin(), available.end(), target) != available.end()) return carryOut(target);
    }
    std::vector<AlertAction> actions;
    for (auto target : available)
        actions.push_back({ShareSheet::targetTitle(target), AlertAction::Default,
                           [carryOut, target] { carryOut(target); }});
    actions.push_back({"Cancel", AlertAction::Cancel, [report] { report(ShareSheet::Result::Cancelled); }});
    AlertPresenter::shared().present(Alert{"Share", describe(items), std::move(actions)});
}

}  // namespace

void ShareSheet::present(std::vector<std::shared_ptr<ActivityItemProvider>> providers, Completion completion,
                         std::string subject, std::vector<Target> direct) {
    // A provider may take a while to produce its item, so the caller isn't kept waiting. The
    // thread is detached and owns all it uses by value, because nothing of the caller's frame may
    // still exist when it runs.
    std::thread([providers = std::move(providers), completion = std::move(completion),
                 subject = std::move(subject), direct = std::move(direct)] {
        std::vector<SharedItem> items;
        // An empty list of providers counts as unanswered. One provider without an item also drops
        // the items already collected, so a share is never offered in part.
        bool answered = !providers.empty();
        for (const auto& provider : providers) {
            auto item = provider->item();
            if (!item) {
                answered = false;
                items.clear();
                break;
            }
            items.push_back({std::move(*item), subject.empty() ? provider->subject() : subject,
                             provider->dataTypeIdentifier()});
        }
        // Alerts and the completion belong on the main queue. The lambda is mutable so that the
        // items can be moved on into offer() instead of being copied.
        base::DispatchQueue::main()->async(
            [completion, answered, direct, items = std::move(items)]() mutable {
                if (!answered) {
                    AlertPresenter::shared().present(
                        Alert{"Not shared",
                              "There was nothing to share: the item's content could not be read.",
                              {{"OK", AlertAction::Cancel, nullptr}}});
                    // The completion gets no items here, whereas the Cancel button of the sheet
                    // reports the ones that were offered.
                    if (completion) completion(Result::Cancelled, {});
                    return;
                }
                offer(std::move(items), completion, direct);
            });
    }).detach();
}

// The order of the pushes is the order of the buttons in the sheet. One text item among data is
// enough for the clipboard, which then takes just the text. The mail program is looked up on each
// call, so the answer can change between two shares.
std::vector<ShareSheet::Target> ShareSheet::availableTargets(const std::vector<SharedItem>& items) {
    std::vector<Target> targets;
    bool anyText = false;
    for (const auto& item : items) anyText |= isText(item);
    if (anyText && views::Pasteboard::hasSystem()) targets.push_back(Target::Clipboard);
    if (!items.empty()) targets.push_back(Target::File);
    if (!items.empty() && DesktopProgram::isInstalled(mailProgram())) targets.push_back(Target::Mail);
    return targets;
}

std::string ShareSheet::targetTitle(Target target) {
    switch (target) {
        case Target::Clipboard:
            return "Copy";
        case Target::File:
            return "Save to a file";
        case Target::Mail:
            return "Send by mail";
    }
    return {};
}

// The clipboard and file targets answer before this returns. Mail answers from the callback of the
// started program, or at once when an attachment can't be written or the program can't be started.
void ShareSheet::perform(Target target, const std::vector<SharedItem>& items,
                         std::function<void(bool, const std::string&)> done) {
    auto answer = [done](bool ok, std::string message) {
        if (done) done(ok, message);
    };
    switch (target) {
        case Target::Clipboard: {
            std::string text = joinedText(items);
            if (text.empty()) return answer(false, "There is no text to copy.");
            if (!views::Pasteboard::setText(text))
                return answer(false, "The desktop's clipboard could not take the text.");
            return answer(true, "Copied to the clipboard.");
        }
        case Target::File: {
            auto folder = saveFolder();
            std::vector<std::string> written;
            // All or nothing: when one item can't be written, the files this call has already
            // saved are removed before the failure is reported.
            for (const auto& item : items) {
                auto path = writeNewFile(folder, item);
                if (!path) {
                    for (const auto& p : written) {
                        std::error_code ignored;
                        std::filesystem::remove(p, ignored);
                    }
                    return answer(false, "Could not write a file in " + folder.string() + ".");
                }
                written.push_back(path->string());
            }
            std::string message = "Saved to ";
            for (std::size_t i = 0; i < written.size(); ++i) message += (i ? ", " : "") + written[i];
            return answer(true, message + ".");
        }
        case Target::Mail: {
            // The previous mail's attachments go; this mail's wait in a private folder for the mail program,
            // and go at once when it was not handed over.
            auto folder = mailAttachmentFolder();
            // Has to come before the folder is created again, as it removes the folder itself
            // along with its contents.
            removeLeftovers();
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            ::chmod(folder.c_str(), 0700);
            auto discard = [folder] {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            };
            std::vector<std::string> argv{mailProgram(), "--utf8"};
            std::string subject;
            // A mail has one subject, so the first item that has one supplies it.
            for (const auto& item : items) {
                if (subject.empty()) subject = item.subject;
            }
            if (!subject.empty()) argv.insert(argv.end(), {"--subject", subject});
            if (auto body = joinedText(items); !body.empty()) argv.insert(argv.end(), {"--body", body});
            for (const auto& item : items) {
                // Text is already in the body.
                if (isText(item)) continue;
                auto path = writeNewFile(folder, item);
                if (!path) {
                    discard();
                    return answer(false, "Could not prepare the attachment.");
                }
                argv.insert(argv.end(), {"--attach", path->string()});
            }
            std::string program = argv.front();
            // The callback may run after perform() has returned, so it keeps copies of all it
            // needs. After a success the attachments have to stay, because the mail program may
            // not have read them yet.
            bool started = DesktopProgram::start(argv, [answer, program, discard](bool ok) {
                if (!ok) discard();
                answer(ok, ok ? "Handed to the desktop's mail program."
                              : program + " could not open a new mail, so nothing was sent.");
            });
            if (!started) {
                discard();
                answer(false, "There is no mail program here (" + program + " could not be started).");
            }
            return;
        }
    }
}

std::filesystem::path ShareSheet::mailAttachmentFolder() {
    return base::AppPaths::caches() / "share";
}

// A folder that doesn't exist is no error, so this can be called at any time; a mail program still
// reading attachments would lose them, though.
void ShareSheet::removeLeftovers() {
    std::error_code ignored;
    std::filesystem::remove_all(mailAttachmentFolder(), ignored);
}

std::string ShareSheet::fileExtensionForType(std::string_view type) {
    static const std::pair<const char*, const char*> known[] = {
        {"application/pdf", "pdf"},
        {"com.adobe.pdf", "pdf"},
        {"text/plain", "txt"},
        {"public.plain-text", "txt"},
        {"text/html", "html"},
        {"public.html", "html"},
        {"image/jpeg", "jpeg"},
        {"public.jpeg", "jpeg"},
        {"image/png", "png"},
        {"public.png", "png"},
        {"image/gif", "gif"},
        {"text/calendar", "ics"},
        {"text/vcard", "vcf"},
        {"public.vcard", "vcf"},
        {"application/zip", "zip"},
        {"application/msword", "doc"},
        {"application/xhtml+xml", "xhtml"},
        {"message/rfc822", "eml"},
        {"application/gpx+xml", "gpx"},
    };
    // Compares beginnings, so parameters after the type do no harm: "text/html; charset=utf-8"
    // gives "html". Case matters. The first match wins, so a new entry that extends an existing
    // name has to stand before it.
    for (const auto& [name, extension] : known) {
        if (type.rfind(name, 0) == 0) return extension;
    }
    return {};
}

std::filesystem::path ShareSheet::saveFolder() {
    {
        auto& s = sheetSettings();
        std::lock_guard guard(s.mutex);
        if (s.saveFolder) return *s.saveFolder;
    }
    // Relative values of this variable and of HOME are ignored, since they would depend on the
    // working directory. Without a usable HOME the base is /tmp.
    if (const char* downloads = std::getenv("XDG_DOWNLOAD_DIR"); downloads && *downloads == '/')
        return downloads;
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home && *home == '/' ? home : "/tmp";
    std::error_code error;
    if (std::filesystem::is_directory(base / "Downloads", error)) return base / "Downloads";
    return base;
}

void ShareSheet::setSaveFolderForTesting(std::optional<std::filesystem::path> folder) {
    auto& s = sheetSettings();
    std::lock_guard guard(s.mutex);
    s.saveFolder = std::move(folder);
}

void ShareSheet::setMailProgramForTesting(std::optional<std::string> program) {
    auto& s = sheetSettings();
    std::lock_guard guard(s.mutex);
    s.mailProgram = std::move(program);
}

}  // namespace device
