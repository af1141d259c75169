/*
 * Turns an unexpected error into a console line, an observer call, an alert and, when the person
 * asks for it, a mail with attachments. reportError passes the place of the call on to
 * reportErrorInFunction, which masks, logs and calls the observer on the calling thread, then
 * queues the alert on the main queue. The alert's "Report" action leads to sendReportForFunction,
 * which builds subject, body and attachments and posts the composer. That method can also be
 * called directly; it then uses its message as given. The observer slot is the only state kept
 * here, guarded by observerLock.
 */
#include "Vello/ErrorReporter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <typeinfo>

#include "Vello/Session.h"
#include "Vello/VelloHooks.h"
#include "Vello/VelloLogger.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/Log.h"
#include "base/NavigationFaults.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "device/AlertPresenter.h"
#include "device/MailComposer.h"

namespace murvel {

namespace {

std::mutex observerLock;
// A function-local static is built on first use, so a report made while other globals are still
// being constructed finds a valid, empty slot.
std::function<void(const ErrorReporter::Report&)>& observerSlot() {
    static std::function<void(const ErrorReporter::Report&)> slot;
    return slot;
}

std::string localized(const char* key) {
    return base::Bundle::main().localizedString(key);
}

// Gives the readable form of a type name, for example "St13runtime_error" becomes
// "std::runtime_error". When demangling fails, the name is returned as it came.
std::string demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : name;
    // __cxa_demangle allocates its result with malloc, so it must go back through free, and only
    // after the text was copied. After a failure the pointer is null, which free accepts.
    std::free(readable);
    return text;
}

// The identifiers of this installation that a message may hold: the session id, the user and account ids.
std::vector<std::string> knownIdentifiers() {
    std::vector<std::string> ids;
    auto& session = Session::current();
    if (auto id = session.sessionId()) ids.push_back(*id);
    if (auto credentials = session.credentials()) {
        // A key that is absent from the credentials adds nothing, so the list may be empty.
        for (const char* key : {"userid", "accountid"})
            if (const auto* id = credentials->getString(key)) ids.push_back(*id);
    }
    return ids;
}

// Absent text becomes an empty string, so callers choose their fallback with a single empty()
// test.
std::string textOf(const base::Dictionary& entry, const char* key) {
    const auto* text = entry.getString(key);
    return text ? *text : std::string();
}

}  // namespace

// typeid on a reference to a polymorphic type gives the dynamic type: a std::runtime_error passed
// as std::exception is named as the former. The call stack stays empty, since std::exception
// carries none.
ErrorReporter::ExceptionInfo ErrorReporter::ExceptionInfo::from(const std::exception& exception) {
    return ExceptionInfo{demangled(typeid(exception).name()), exception.what(), {}};
}

void ErrorReporter::reportError(const std::exception* exception, std::optional<base::Array> datas,
                                std::string message, base::SourceLocation where) {
    reportErrorInFunction(where.function_name(), where.file_name(), static_cast<int>(where.line()), exception,
                          std::move(datas), std::move(message));
}

void ErrorReporter::reportErrorInFunction(const char* function, const char* file, int line,
                                          const std::exception* exception, std::optional<base::Array> datas,
                                          std::string message) {
    // The console line, the observer and the report see the message with its identifiers masked.
    message = VelloLogger::maskedText(message, knownIdentifiers());
    Report report;
    report.function = function ? function : "";
    report.file = file ? file : "";
    report.line = line;
    if (exception) report.exception = exception->what();
    // Copied, not moved, because the queued alert below needs the attachments too.
    report.datas = datas;
    report.message = message;
    base::Log::error("[ErrorReporter]: %s (%s:%d): %s", report.function.c_str(), report.file.c_str(), line,
                     report.message.c_str());
    // The observer is copied under the lock and called after its release. An observer that calls
    // setObserver would otherwise block on the mutex its own thread holds.
    std::function<void(const Report&)> observer;
    {
        std::lock_guard lock(observerLock);
        observer = observerSlot();
    }
    if (observer) observer(report);

    // The exception and both C strings belong to the caller and may be gone when the main queue
    // runs the block, so their contents are copied here. A null function or file becomes nothing
    // and is turned back into null for the mail.
    std::optional<ExceptionInfo> info;
    if (exception) info = ExceptionInfo::from(*exception);
    std::optional<std::string> functionName = function ? std::optional<std::string>(function) : std::nullopt;
    std::optional<std::string> fileName = file ? std::optional<std::string>(file) : std::nullopt;
    std::optional<std::string> formatted =
        message.empty() ? std::nullopt : std::optional<std::string>(message);
    base::DispatchQueue::main()->async([functionName, fileName, line, info, datas, formatted] {
        device::Alert alert;
        alert.title = localized("Unexpected error");
        if (device::MailComposer::canSendMail()) {
            alert.message = localized(
                "An unexpected error has occurred.\n\nDo you want to ignore it, or do you want to send an "
                "error report?");
            alert.actions.push_back({localized("Ignore"), device::AlertAction::Cancel, nullptr});
            // The action holds its own copies, because it runs when the person taps, long after
            // the enclosing block has ended.
            alert.actions.push_back({localized("Report"), device::AlertAction::Default,
                                     [functionName, fileName, line, info, datas, formatted] {
                                         sendReportForFunction(functionName ? functionName->c_str() : nullptr,
                                                               fileName ? fileName->c_str() : nullptr, line,
                                                               info, datas, formatted);
                                     }});
        } else {
            alert.message = localized("An unexpected error has occurred.\n\nPress OK to continue.");
            alert.actions.push_back({localized("OK"), device::AlertAction::Cancel, nullptr});
        }
        VelloHooks::installed().presentErrorAlert(std::move(alert));
    });
}

std::string ErrorReporter::reportSubject() {
    const auto& bundle = base::Bundle::main();
    return base::format("Error in %@ %@ (%@)", bundle.infoString("CFBundleName"),
                        bundle.infoString("MurvelVersion"), bundle.infoString("CFBundleVersion"));
}

// Each section after the message is preceded by an empty line, and the line number appears only
// together with a file. With function "f", no file, no message and no session the body is "An
// unexpected error has occurred.", an empty line, then "In function: f".
std::string ErrorReporter::reportBody(const char* function, const char* file, int line,
                                      const std::optional<std::string>& message) {
    std::vector<std::string> lines;
    lines.push_back(message && !message->empty() ? *message : "An unexpected error has occurred.");
    if (function) {
        lines.push_back("");
        lines.push_back(base::format("In function: %s", function));
    }
    if (file) {
        lines.push_back("");
        lines.push_back(base::format("In source file: %s, line %d", file, line));
    }
    // The session is read when the mail is composed, so it may differ from the one in use when the
    // error arose.
    if (auto session = Session::current().sessionId(); session && !session->empty()) {
        lines.push_back("");
        lines.push_back(base::format("Session id: %@", VelloLogger::maskedId(*session)));
    }
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) body += (i ? "\n" : "") + lines[i];
    return body;
}

std::shared_ptr<device::MailComposer> ErrorReporter::sendReportForFunction(
    const char* function, const char* file, int line, const std::optional<ExceptionInfo>& exception,
    const std::optional<base::Array>& datas, const std::optional<std::string>& message) {
    auto composer = std::make_shared<device::MailComposer>();
    composer->setSubject(reportSubject());
    const auto& settings = base::Settings::shared();
    std::string address = settings.string("supportAddress");
    std::string name = settings.string("supportName");
    // Without a configured address the recipient is left for the person to fill in; without a name
    // the bare address is used.
    if (!address.empty()) composer->setToRecipients({name.empty() ? address : name + " <" + address + ">"});
    composer->setMessageBody(reportBody(function, file, line, message), false);

    if (exception) {
        std::string text = exception->name + "\n" + exception->reason + "\n";
        for (const auto& symbol : exception->callStackSymbols) text += "\n" + symbol;
        composer->addAttachmentData(base::Data(text), "text/plain", "Exception.txt");
    }
    if (datas) {
        // Entries that are not dictionaries, or whose "data" is not binary, are skipped without
        // stopping the rest. "contentType" wins over "mimeType"; an entry with neither goes out as
        // "application/octet-stream".
        for (const auto& item : *datas) {
            const auto* entry = item.getDictionary();
            if (!entry) continue;
            const auto* data = entry->find("data");
            if (!data || !data->isData()) continue;
            std::string type = textOf(*entry, "contentType");
            if (type.empty()) type = textOf(*entry, "mimeType");
            if (type.empty()) type = "application/octet-stream";
            std::string fileName = textOf(*entry, "filename");
            if (fileName.empty()) fileName = "filename.not.set";
            composer->addAttachmentData(data->data(), type, fileName);
        }
    }
    const std::optional<base::Dictionary> logs[] = {VelloLogger::currentLog(),
                                                    VelloHooks::installed().providerLog()};
    for (const auto& log : logs) {
        if (!log) continue;
        const auto* data = log->find("data");
        if (data && data->isData())
            composer->addAttachmentData(data->data(), "text/plain", textOf(*log, "filename"));
    }
    // The handler uses the composer it is handed. Capturing the shared pointer instead would make
    // the composer own itself and never be freed.
    composer->setFinishHandler(
        [](device::MailComposer& mail, device::MailComposer::Result) { mail.dismiss(); });
    base::NotificationCenter::defaultCenter().post(PresentErrorViewController, composer);
    return composer;
}

void ErrorReporter::setObserver(std::function<void(const Report&)> observer) {
    std::lock_guard lock(observerLock);
    observerSlot() = std::move(observer);
}

}  // namespace murvel
