// People of the sample archive: initials discs in the category colours beside the alphabet scrubber.
#include <cctype>

#include "LookBook.h"
#include "model/HTMLColor.h"
#include "ui/AlphaScrubView.h"
#include "ui/LetterDiscView.h"
#include "views/Label.h"

namespace page_People {

// Collects up to two capitals by remembering whether the previous character was a space or the
// start of the name. "anna maria berg" gives "AM", the third word being stopped by the size test.
// A word that opens with something other than a letter contributes nothing, as the flag is already
// down when its first letter comes, so "(bo) ek" gives "E". A name without a usable letter, the
// empty one included, gives "?", so the disc has a text in each case.
std::string initials(const std::string& name) {
    std::string out;
    bool start = true;
    for (char c : name) {
        // The cast matters: std::isalpha is undefined for negative values, which a plain char can
        // hold for bytes of non-ASCII names.
        if (start && std::isalpha(static_cast<unsigned char>(c)) && out.size() < 2)
            out += static_cast<char>(std::toupper(c));
        start = c == ' ';
    }
    return out.empty() ? "?" : out;
}

lookbook::Page people(
    "people-initials", "Contacts as initials discs, with the alphabet scrubber", [](lookbook::Stage& stage) {
        auto screen = stage.root->view();
        screen->setBackgroundColor(gfx::Color::fromWhite(0.97));
        const char* colours[] = {"7cb93c", "d53668", "54bbb6", "993b9b", "ea5b1d", "f4ba38"};
        auto contacts = stage.recordsOf("contact", 13);
        // Rows step by 58 for discs 48 high, leaving a gap of 10. With thirteen contacts the last
        // disc starts at 60 + 12 * 58 = 756 and ends at 804.
        double y = 60;
        int i = 0;
        for (const auto& contact : contacts) {
            std::string name = contact->title().value_or("Someone");
            auto disc = std::make_shared<murvel::LetterDiscView>(gfx::Rect{20, y, 48, 48});
            disc->setBackgroundColor(gfx::Color::clear());
            // The modulo wraps around the six colours, so the seventh contact has the first one's
            // colour again. The array and the 6 must change together.
            disc->setDiscColor(*murvel::HTMLColor::colorWithHTMLColor(colours[i++ % 6]));
            disc->setText(initials(name));
            screen->addSubview(disc);
            auto label = std::make_shared<views::Label>(gfx::Rect{84, y + 10, 250, 28});
            label->setFont(gfx::Font("ProximaNova-Regular", 17));
            label->setText(name);
            screen->addSubview(label);
            y += 58;
        }
        auto scrubber = std::make_shared<murvel::AlphaScrubView>(gfx::Rect{346, 80, 40, 680});
        // The scrubber is built in code instead of being loaded from a nib, so this setup hook has
        // to be called by hand; it comes before the range is set.
        scrubber->awakeFromNib();
        screen->addSubview(scrubber);
        std::vector<std::string> alphabet;
        for (char c = 'A'; c <= 'Z'; ++c) alphabet.emplace_back(1, c);
        scrubber->setupScrubRange(alphabet, nullptr);
        scrubber->layoutIfNeeded();
    });

}  // namespace page_People
