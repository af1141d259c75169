// What the stand-in backend reads from a request: the request target split into decoded path components, a
// filter argument, and an upload body (JSON, or JSON percent-escaped). Every component that is accepted must
// be UTF-8, and every text that reads must write back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Call.h"
#include "Filter.h"
#include "Json.h"
#include "Service.h"
#include "base/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    if (backend::Service::splitPath(input, parts)) {
        for (const auto& part : parts) {
            if (!base::isValidUTF8(part)) std::abort();
            std::string error;
            if (backend::looksLikeFilter(part)) (void)backend::Filter::parse(part, &error);
        }
    }
    std::string error;
    if (auto filter = backend::Filter::parse(input, &error)) (void)filter->jsonText();
    std::string body = input;
    if (!body.empty() && body.front() == '%') {
        auto decoded = base::percentDecodeBytes(body);
        if (!decoded) return 0;
        body = *decoded;
    }
    if (auto doc = backend::Json::parse(body)) {
        if (!base::isValidUTF8(backend::Json::write(*doc))) std::abort();
    }
    return 0;
}
