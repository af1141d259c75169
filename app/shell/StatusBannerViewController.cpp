/*
 * Builds the view of the status banners and reads their texts from RTF resources. Both scenes
 * share one controller class, whose label is left empty here and is found by its tag. The reader
 * makes a single pass over the RTF with a stack that mirrors the open groups and says for each
 * whether its text is dropped. It knows just enough of the format for short notices, and
 * formatting is lost.
 */
#include "shell/StatusBannerViewController.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/Bundle.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace murvel {

void StatusBannerViewController::registerScenes() {
    for (const char* scene : {ConnectivityScene, BackendScene}) {
        // A scene already registered under the name is kept, which also makes repeated calls
        // harmless.
        if (views::Storyboard::hasScene("Main", scene)) continue;
        views::Storyboard::registerScene("Main", scene,
                                         [] { return std::make_shared<StatusBannerViewController>(); });
    }
}

void StatusBannerViewController::loadView() {
    auto root = views::View::create({0, 0, 312, Height});
    root->setBackgroundColor(Theme::brand());
    root->setClipsToBounds(true);
    // A notice over the middle of the screen: touches go through it to what lies below.
    root->setUserInteractionEnabled(false);
    auto label = std::make_shared<views::Label>();
    label->setTag(TextTag);
    label->setFrame({10, 4, 292, Height - 8});
    label->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    label->setFont(Theme::detail());
    label->setTextColor(gfx::Color::white());
    label->setTextAlignment(gfx::TextAlignment::center);
    label->setNumberOfLines(2);
    root->addSubview(label);
    setView(root);
}

std::string StatusBannerViewController::textResource(const std::string& name) {
    auto path = base::Bundle::main().pathForResource(name, "rtf");
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return plainTextOfRTF(text.str());
}

std::string StatusBannerViewController::plainTextOfRTF(const std::string& rtf) {
    std::string out;
    // Depth of each open group and whether it is a destination ("{\*..." or a header table) to skip.
    std::vector<bool> skipping{false};
    std::size_t i = 0;
    auto skipped = [&] { return skipping.back(); };
    while (i < rtf.size()) {
        char c = rtf[i];
        if (c == '{') {
            // A nested group inherits the state of its parent, so everything inside a font table
            // stays dropped.
            skipping.push_back(skipped());
            ++i;
        } else if (c == '}') {
            // The bottom entry stands for the text outside all groups and is never popped, so
            // back() stays valid even with surplus closing braces.
            if (skipping.size() > 1) skipping.pop_back();
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= rtf.size()) break;
            char next = rtf[i];
            if (next == '\\' || next == '{' || next == '}') {
                if (!skipped()) out += next;
                ++i;
            } else if (next == '*') {
                // Marks only the innermost open group; its closing brace pops the mark and text is
                // kept again.
                skipping.back() = true;
                ++i;
            } else if (next == '\'') {
                // A hex-coded character of the document's code page: kept only when it is plain ASCII.
                if (i + 2 < rtf.size() && std::isxdigit(static_cast<unsigned char>(rtf[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(rtf[i + 2])) && !skipped()) {
                    // The digits were checked above, since stoi throws when it finds none. For
                    // example \'41 gives 65 and adds "A", while \'e9 gives 233 and adds nothing.
                    int value = std::stoi(rtf.substr(i + 1, 2), nullptr, 16);
                    if (value < 0x80) out += static_cast<char>(value);
                }
                // Steps over the quote and two digits. At a cut-off end this may pass the size,
                // which the loop condition catches.
                i += 3;
            } else if (std::isalpha(static_cast<unsigned char>(next))) {
                std::string word;
                while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) word += rtf[i++];
                while (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i]))))
                    ++i;
                // One space after a control word ends it and is not text. In "\fs24 Hi" the word
                // is "fs", the 24 and the space are passed over, and "Hi" remains; a second space
                // would be kept.
                if (i < rtf.size() && rtf[i] == ' ') ++i;
                if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
                    word == "expandedcolortbl") {
                    skipping.back() = true;
                } else if ((word == "par" || word == "line") && !skipped()) {
                    out += '\n';
                }
            } else {
                ++i;
            }
        } else {
            // Raw line breaks in the source only wrap the RTF; breaks in the text come from \par
            // and \line.
            if (!skipped() && c != '\n' && c != '\r') out += c;
            ++i;
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace murvel
