// The application's shell: the main storyboard's containers with the side menu closed and open (the content
// blurred behind it), and the top bar's search panel: one token in the field, a typed prefix, and the
// suggestions the backend would give for it (the sample archive's tags that begin with it). The system
// keyboard, which the renderer does not draw, is shown as a plain plate of keys where it would sit.
#include <set>

#include "InProcessBackend.h"
#include "LookBook.h"
#include "PrimaryViewStandIns.h"
#include "base/Text.h"
#include "shell/MainStoryboard.h"
#include "shell/MurvelRevealViewController.h"
#include "shell/WindowController.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/Storyboard.h"

namespace page_Shell {

std::shared_ptr<views::ViewController> openShell(lookbook::Stage& stage) {
    views::Storyboard::clearRegistry();
    murvel::MainStoryboard::registerScenes();
    murvel::test::registerPrimaryViewStandIns();
    auto root = views::Storyboard(murvel::MainStoryboard::Name).instantiateInitial();
    if (!root) return nullptr;
    stage.window->setRootViewController(root);
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    return root;
}

// The shell signed in to the sample archive, on the feed: what a person sees after the start.
void showShell(lookbook::Stage& stage, bool menuOpen) {
    lookbook::FeedShell shell(stage);
    if (menuOpen)
        if (auto outer =
                std::dynamic_pointer_cast<murvel::KpRevealViewController>(stage.window->rootViewController()))
            if (auto inner = std::dynamic_pointer_cast<murvel::MurvelRevealViewController>(
                    outer->frontViewController()))
                inner->revealToggleAnimated(false);
    stage.advance(1);
}

lookbook::Page closed("shell", "The shell: the main content with the burger button",
                      [](lookbook::Stage& stage) { showShell(stage, false); });
lookbook::Page open("shell-menu", "The shell with the side menu open",
                    [](lookbook::Stage& stage) { showShell(stage, true); });

std::shared_ptr<murvel::WindowController> topBarOf(const std::shared_ptr<views::ViewController>& root) {
    auto outer = std::dynamic_pointer_cast<murvel::KpRevealViewController>(root);
    auto inner = outer
                     ? std::dynamic_pointer_cast<murvel::KpRevealViewController>(outer->frontViewController())
                     : nullptr;
    return inner ? std::dynamic_pointer_cast<murvel::WindowController>(inner->frontViewController())
                 : nullptr;
}

// Distinct tags of the archive's records whose name begins with `prefix`, as "getprefixedtags" answers.
std::vector<murvel::SearchTokenPtr> tagsWithPrefix(const lookbook::Stage& stage, const std::string& prefix,
                                                   size_t limit) {
    std::vector<murvel::SearchTokenPtr> found;
    std::set<std::string> seen;
    for (const auto& record : stage.records) {
        for (const auto& token : record->searchTokens()) {
            auto name = token->displayValue().value_or("");
            if (!base::hasPrefixCaseInsensitive(name, prefix) || !seen.insert(name).second) continue;
            found.push_back(token);
            if (found.size() == limit) return found;
        }
    }
    return found;
}

// A plain stand-in for the system keyboard: three rows of lettered keys and a space bar on a light plate.
std::shared_ptr<views::View> keyboardPlate(double height) {
    const auto screen = views::Screen::main().bounds();
    auto plate = views::View::create({0, screen.height() - height, screen.width(), height});
    plate->setBackgroundColor(gfx::Color::fromWhite(0.82));
    const std::string rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const double keyWidth = (screen.width() - 6) / 10 - 6, keyHeight = 42;
    for (int row = 0; row < 4; ++row) {
        int count = row < 3 ? static_cast<int>(rows[row].size()) : 1;
        double width = row < 3 ? keyWidth : screen.width() / 2;
        double total = count * width + (count - 1) * 6;
        for (int i = 0; i < count; ++i) {
            auto key = views::View::create({(screen.width() - total) / 2 + i * (width + 6),
                                            10 + row * (keyHeight + 12), width, keyHeight});
            key->setBackgroundColor(gfx::Color::white());
            key->layer()->setCornerRadius(5);
            auto letter = std::make_shared<views::Label>();
            letter->setFrame({0, 0, width, keyHeight});
            letter->setText(row < 3 ? rows[row].substr(static_cast<std::size_t>(i), 1) : "space");
            letter->setFont(gfx::Font("ProximaNova-Regular", row < 3 ? 22 : 16));
            letter->setTextColor(gfx::Color::black());
            letter->setTextAlignment(gfx::TextAlignment::center);
            key->addSubview(letter);
            plate->addSubview(key);
        }
    }
    return plate;
}

lookbook::Page search("search", "The top bar's search: a token, a typed prefix and its suggestions",
                      [](lookbook::Stage& stage) {
                          auto top = topBarOf(openShell(stage));
                          if (!top) return;
                          top->revealSearchView();
                          stage.advance(1);

                          auto& field = *top->searchField();
                          auto first = tagsWithPrefix(stage, "", 1);
                          if (!first.empty()) {
                              field.addToken(first.front());
                              top->didAddToken(field, first.front());
                          }
                          const std::string prefix = "Sa";
                          field.textField()->setText(murvel::TextWithTokensField::noTextString + prefix);
                          field.displayAutocompleteResults(tagsWithPrefix(stage, prefix, 6));
                          stage.advance(1);
                          stage.window->addSubview(keyboardPlate(top->keyboardHeight()));
                          views::Storyboard::clearRegistry();
                      });

}  // namespace page_Shell
