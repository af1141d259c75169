// The look-book: every screen and dialog of the application rendered headless to PNG files, at the phone's
// 390 x 844 points and scale 3, against the local backend's sample archive, so that anyone can look at the
// application without a display.
//
// A page is one picture. Each page registers itself once, in its own file under pages/:
//
//   static lookbook::Page alert("alert", "The own alert over a screen", [](lookbook::Stage& stage) {
//       ...build the screen on stage.root, present dialogs...
//       stage.advance(1);  // let animations and queued work finish
//   });
//
// After the page's function returns, the window is rendered to <folder>/<name>.png.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/TemporaryFolder.h"
#include "model/Dent.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace lookbook {

// The time the pages are drawn at (the manual clock's start); the sample archive is made for its day.
inline constexpr double kPageTime = 1'700'000'000.0;

// What a page builds on: a fresh window with a plain root screen, the sample archive's records, and time.
struct Stage {
    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::ViewController> root;
    // Every record of the sample archive, in record-number order, and the plain content of those that have
    // one (by digest), as the backend serves it.
    const std::vector<murvel::DentPtr>& records;
    const std::map<std::string, std::string>& contents;

    // Moves the manual clock on: animations advance, timers fire and queued work runs.
    void advance(double seconds) const;
    // Moves the clock on in steps of a tenth of a second until `ready` answers true, for at most `limit`
    // seconds; answers whether it came (and says on stderr when it did not).
    bool advanceUntil(const std::function<bool()>& ready, double limit) const;
    // Runs the queued work that is due now.
    void runUntilIdle() const;
    // Records of one category ("mail", "contact", ...), at most `limit`.
    std::vector<murvel::DentPtr> recordsOf(const std::string& category, size_t limit = 1000) const;
    // At most `limit` records taking each kind (extended category) in turn, as a feed of a busy week shows.
    std::vector<murvel::DentPtr> variedRecords(size_t limit) const;
    // The plain content of a record; none when it has no content.
    std::optional<std::string> content(const murvel::Dent& record) const;
};

using Build = std::function<void(Stage&)>;

// A fresh temporary folder holding every folder of the application (AppPaths: settings files, caches, the
// keychain's files) for the life of the object; the folders as they were come back after and the temporary
// one is removed. Every page is drawn inside one, and a helper that wants a clean folder of its own (a
// backend, a signed-in account) nests another. The look-book never reaches the person's own data or keyring:
// its keychain keeps its items as files (MURVEL_KEYCHAIN=files for the whole run).
class AppFolder {
public:
    explicit AppFolder(const std::string& purpose);
    ~AppFolder();
    AppFolder(const AppFolder&) = delete;
    AppFolder& operator=(const AppFolder&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    base::TemporaryFolder folder_;
    std::optional<std::filesystem::path> previous_;
};

// The application's shell (the main storyboard) on the stage with the menu closed; answers the view that
// banners, badges and hints go over. The page clears the storyboard registry when it is done.
std::shared_ptr<views::View> showMainShell(Stage& stage);

// A plain stand-in for the system keyboard, which the renderer does not draw: a plate of keys `height` tall
// at the foot of the screen, for pages that show a field being typed in.
std::shared_ptr<views::View> keyboardPlate(double height);

struct Page {
    Page(std::string name, std::string description, Build build);
};

struct Entry {
    std::string name, description;
    Build build;
};
const std::vector<Entry>& pages();

}  // namespace lookbook
