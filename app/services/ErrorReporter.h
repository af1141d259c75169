// Reports of unexpected errors. Every unhandled failure of the application comes here with its site, an
// optional exception, optional attachments ({"data", "contentType" or "mimeType", "filename"}) and a
// message.
//
// This is the reporting interface the request objects and the filters call; the alert and the report mail
// are not built yet, so a report is written to the console and handed to the installed observer (tests).
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "base/Value.h"

namespace murvel {

class ErrorReporter {
public:
    struct Report {
        std::string function;
        std::string file;
        int line = 0;
        std::optional<std::string> exception;
        std::optional<base::Array> datas;
        std::string message;
    };

    static void reportErrorInFunction(const char* function, const char* file, int line,
                                      const std::exception* exception, std::optional<base::Array> datas,
                                      std::string message);

    // Receives every report (tests). nullptr removes it.
    static void setObserver(std::function<void(const Report&)> observer);
};

}  // namespace murvel
