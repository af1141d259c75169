/*
 * Builds a whole PDF in memory as one string. The writer first collects the object bodies in
 * number order, then joins them while noting the byte position of each, and last writes the
 * cross-reference table and trailer from those positions. References use object numbers fixed
 * beforehand, so the order of the push_back calls must match them. Titles, headings and lines all
 * pass through literal, since a bare parenthesis or backslash would upset the string around it.
 */
#include "PdfWriter.h"

#include <cstdio>

namespace backend {

namespace {

// A PDF string literal: the three characters with a meaning inside one are escaped, UTF-8 letters of Latin-1
// become their one byte (the font's encoding), anything else "?".
std::string literal(const std::string& text) {
    std::string out = "(";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if ((c == 0xc2 || c == 0xc3) && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[++i]);
            char octal[8];
            // Two low bits of the lead byte and six of the next make one code: é is c3 a9, so 3 *
            // 64 + 41 = 233, written as \351.
            std::snprintf(octal, sizeof octal, "\\%03o", ((c & 0x03) << 6) | (next & 0x3f));
            out += octal;
        } else {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
            // The continuation bytes were skipped first, so a three-byte character such as the
            // euro sign gives one mark, not three.
            out += '?';
        }
    }
    return out + ")";
}

}  // namespace

std::string PdfWriter::write(const std::string& title, const std::vector<Page>& pages) {
    std::vector<std::string> objects;  // object n is objects[n - 1]
    // 1 catalogue, 2 page tree, 3 font, 4 information; then a page and its contents for each page.
    const std::size_t first = 5;
    std::string kids;
    // Page i is object 5 + 2i and its contents the number after: the first page is 5 and 6, the
    // second 7 and 8.
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(first + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Title " + literal(title) + " /Producer (Murvel sample archive) >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        std::string stream = "BT\n";
        double y = 780;
        if (!page.heading.empty()) {
            stream += "/F1 20 Tf 1 0 0 1 60 " + std::to_string(static_cast<int>(y)) + " Tm " +
                      literal(page.heading) + " Tj\n";
            y -= 40;
        }
        // Tm sets an absolute position, so the lines start at 740 below a heading and at 780
        // without one; each T* then moves down by the 16 set with TL. Nothing here wraps a line or
        // starts a new page, so the caller has to split the text.
        stream += "/F1 12 Tf 16 TL 1 0 0 1 60 " + std::to_string(static_cast<int>(y)) + " Tm\n";
        for (const auto& line : page.lines) stream += literal(line) + " Tj T*\n";
        stream += "ET\n";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents " +
            std::to_string(first + 2 * i + 1) + " 0 R >>");
        // The length is taken once the stream is complete, as it must count its bytes exactly.
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                          "endstream");
    }
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        // Noted before the object is appended, so it points at the object's number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
    // Entry 0 is the head of the free list, hence one entry more than there are objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char entry[24];
        // The format needs entries of exactly 20 bytes, which is why a space stands before the
        // line break.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace backend
