// Reports of unexpected errors. Every failure that no other code handles comes here with its site, an
// optional exception, optional attachments ({"data", "contentType" or "mimeType", "filename"}) and a message.
//
// A report shows the "Unexpected error" alert on the main queue, through the presenter that the application
// installs at start (its own AlertController). When the
// device can send mail, its "Report" action composes the report mail to support: subject "Error in <name>
// <version> (<build>)", the message, the place of the error and the masked session id, the exception, the
// attachments and the current request log and the logs of the installed log sources (the provider log). The
// composer (a device::MailComposer) is posted as the object of "PresentErrorViewController"; whoever presents
// view controllers presents it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "base/SourceLocation.h"

#include "base/Value.h"

namespace device {
class MailComposer;
struct Alert;
}  // namespace device

namespace murvel {

class ErrorReporter {
public:
    struct Report {
        std::string function;
        std::string file;
        int line = 0;
        std::optional<std::string> exception;  // the exception's reason
        std::optional<base::Array> datas;
        std::string message;
    };

    // An exception as the report mail shows it.
    struct ExceptionInfo {
        std::string name;
        std::string reason;
        std::vector<std::string> callStackSymbols;
        static ExceptionInfo from(const std::exception& exception);
    };

    static constexpr const char* PresentErrorViewController = "PresentErrorViewController";

    // Shows the alert; returns at once. Callable from any thread. The report names the place of the call.
    static void reportError(const std::exception* exception, std::optional<base::Array> datas,
                            std::string message,
                            base::SourceLocation where = base::SourceLocation::current());
    // The same, naming the function as given (where the report's function name is fixed).
    static void reportErrorInFunction(const char* function, const char* file, int line,
                                      const std::exception* exception, std::optional<base::Array> datas,
                                      std::string message);
    // Composes the report mail at once, without the alert, and posts it for presentation. An empty message
    // stands for "An unexpected error has occurred.".
    static std::shared_ptr<device::MailComposer> sendReportForFunction(
        const char* function, const char* file, int line, const std::optional<ExceptionInfo>& exception,
        const std::optional<base::Array>& datas, const std::optional<std::string>& message);

    static std::string reportSubject();
    static std::string reportBody(const char* function, const char* file, int line,
                                  const std::optional<std::string>& message);

    // The alert shows through VelloHooks::presentErrorAlert; the mail attaches VelloHooks::providerLog.

    // Receives every report as it is made (tests). nullptr removes it.
    static void setObserver(std::function<void(const Report&)> observer);
};

}  // namespace murvel
