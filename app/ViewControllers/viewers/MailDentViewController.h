// The full-screen viewer of a mail: a grey table of its From, To, Cc, Date and Subject headers above the
// message's HTML, with inline images in place. Header values and plain text are escaped; nothing in the
// message runs or loads from outside.
#pragma once

#include <string>

#include "ViewControllers/viewers/DentWebViewerViewController.h"
#include "ViewControllers/viewers/MailMessageParser.h"

namespace murvel {

class MailDentViewController : public DentWebViewerViewController {
public:
    static constexpr const char* kStoryboardIdentifier = "MailDentViewController";
    static constexpr int HEADER_ITEM_COUNT = 5;

    // The page of a message: the header table, then its body (or the fixed page when it has none).
    static std::string pageForMessage(const base::Data& message);
    void extractMailBodyToView(const std::optional<base::Data>& message);
    static std::string createHtmlHeader(MailMessageParser& parser);
    static std::string encodeHtmlString(std::string_view text) {
        return MailMessageParser::encodeHtmlString(text);
    }
    void shareButtonPressed() {}

protected:
    double topContentInset() const override { return 60; }
    bool showsStatusBar() const override { return false; }
    void showContent(const std::optional<base::Data>& bytes) override { extractMailBodyToView(bytes); }
};

class HtmlDentViewController : public DentWebViewerViewController {
public:
    static constexpr const char* kStoryboardIdentifier = "HtmlDentViewController";

    // The page of a note: its bytes read as UTF-8 (an empty page when they are not), under a line that says
    // when the note was written and where it comes from ("14 Mar 2024, 09:30 · Evernote"; nothing without a
    // record).
    static std::string pageForNote(const std::optional<base::Data>& bytes, const DentPtr& note = nullptr);
    static std::string noteHeader(const Dent& note);
    void extractHtmlBodyToView(const std::optional<base::Data>& bytes) { loadPage(pageForNote(bytes, dent)); }

protected:
    double topContentInset() const override { return 20; }
    bool showsStatusBar() const override { return true; }
    void showContent(const std::optional<base::Data>& bytes) override { extractHtmlBodyToView(bytes); }
};

}  // namespace murvel
