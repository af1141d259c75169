/*
 * Builds the HTML pages for mails and notes. A mail is parsed, its main header fields become a
 * table, and the table goes to the start of the body; a note gets a single line with its time and
 * source in the same place. Text from the record is HTML-encoded before it enters either header,
 * so it can't act as markup there. extractMailBodyToView passes the finished mail page to
 * loadPage.
 */
#include "ViewControllers/viewers/MailDentViewController.h"

#include <array>
#include <map>

#include "base/Assert.h"
#include "base/Charset.h"
#include "base/DateFormatter.h"
#include "base/Locale.h"
#include "ui/Theme.h"

namespace murvel {

namespace {

const char* const kUndecodablePage =
    "<html><head></head><body><br/>Unable to decode mail content</br></body></html>";

// Lower-case header name to its row.
const std::map<std::string, int>& showHeaderNames() {
    // The numbers index the slots array in createHtmlHeader, so they must stay below
    // HEADER_ITEM_COUNT; the assertion ties the two sizes together. Keys are in lower case because
    // the lookup lowers the field name.
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> table{{"from", 0}, {"to", 1}, {"cc", 2}, {"date", 3}, {"subject", 4}};
        MURVEL_ASSERT(table.size() == MailDentViewController::HEADER_ITEM_COUNT, "header table size");
        return table;
    }();
    return names;
}

std::string lowercase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string MailDentViewController::createHtmlHeader(MailMessageParser& parser) {
    auto* header = parser.topHeader();
    if (!header) return {};
    // One slot per row fixes the order on screen, whatever the order in the message. A missing
    // field leaves its slot empty and adds no row; of a repeated field the last one stays.
    std::array<std::string, HEADER_ITEM_COUNT> slots;
    for (std::string_view line : header->headerLines()) {
        std::string name = mimeHeaderFieldName(line);
        auto found = showHeaderNames().find(lowercase(name));
        if (found == showHeaderNames().end()) continue;
        int row = found->second;
        // Decoding comes first, because the decoded text may contain "<" or "&" that still has to
        // be encoded.
        std::string value = encodeHtmlString(decodeMimeHeaderValue(line));
        // The paperclip appears only in the From row, and only when the mail has attachments.
        std::string marker = row == 0 && parser.attachmentCount() > 0 ? "\U0001F4CE" : "&nbsp;";
        slots[row] = "<tr style=\"font-size:80%\"><td>&nbsp;&nbsp;</td><td style=\"vertical-align:top\"><b>" +
                     encodeHtmlString(name) + ":</b></td><td>&nbsp;</td><td style=\"vertical-align:top\">" +
                     value + "</td><td>" + marker + "</td></tr>";
    }
    std::string table = std::string("<table style=\"width:98%; background-color:#") +
                        Theme::hex(ColorRole::mailHeaderTable) + "\">";
    for (const auto& row : slots) table += row;
    return table + "</table><br/>";
}

std::string MailDentViewController::pageForMessage(const base::Data& message) {
    MailMessageParser parser;
    parser.parseMessage(message);
    auto page = parser.pageHtml();
    // When no page can be made from the mail, the notice takes its place and still gets the header
    // table if a top header was parsed.
    return insertAtBodyStart(page ? *page : std::string(kUndecodablePage), createHtmlHeader(parser));
}

void MailDentViewController::extractMailBodyToView(const std::optional<base::Data>& message) {
    // Parsed on the delivering thread; the page is loaded on the main queue.
    loadPage(pageForMessage(message.value_or(base::Data())));
}

std::string HtmlDentViewController::noteHeader(const Dent& note) {
    static const base::DateFormatter formatter("d MMM yyyy, HH:mm", base::Locale("en_US"));
    std::string line;
    if (auto at = note.timestamp()) line = formatter.string(base::Date(*at));
    // The dot is added only between two parts, so a note without a time shows its source alone.
    if (auto source = note.providerTypeName(); source && !source->empty())
        line += (line.empty() ? "" : " \u00b7 ") + *source;
    if (line.empty()) return {};
    return std::string("<div style=\"font-size:80%; color:#") + Theme::hex(ColorRole::noteHeaderText) +
           "; margin-bottom:8px\">" + MailMessageParser::encodeHtmlString(line) + "</div>";
}

// Missing or undecodable bytes give an empty page. The header still shows then, as
// insertAtBodyStart puts it in front when there is no body tag.
std::string HtmlDentViewController::pageForNote(const std::optional<base::Data>& bytes, const DentPtr& note) {
    std::string page =
        bytes ? base::Charset::toUTF8(bytes->view(), "utf-8").value_or(std::string()) : std::string();
    if (!note) return page;
    auto header = noteHeader(*note);
    return header.empty() ? page : insertAtBodyStart(page, header);
}

}  // namespace murvel
