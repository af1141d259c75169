// A very small PDF writer for generated sample documents: A4 pages of plain text lines in Helvetica, with a
// cross-reference table whose offsets are exact, so that any PDF reader opens the file without repairing it.
#pragma once

#include <string>
#include <vector>

namespace backend {

class PdfWriter {
public:
    struct Page {
        std::string heading;             // drawn larger at the top; may be empty
        std::vector<std::string> lines;  // Latin-1 text: other bytes are drawn as "?"
    };
    // `title` goes into the document's information dictionary.
    static std::string write(const std::string& title, const std::vector<Page>& pages);
};

}  // namespace backend
