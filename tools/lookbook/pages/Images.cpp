// Contact sheets of every picture of the resources, named, so that icons can be checked side by side: white
// pictures (for coloured buttons) sit on the dark brand colour, the others on white.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "LookBook.h"
#include "base/BuiltResources.h"
#include "gfx/Image.h"
#include "gfx/TextLayout.h"
#include "model/HTMLColor.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace page_Images {

constexpr int kColumns = 5;
constexpr int kRows = 7;
constexpr double kCellWidth = 78, kCellHeight = 110, kTop = 44;

bool isSkippedFrame(const std::string& name) {
    for (std::string animation : {"longpress", "pinch_zoom", "shortpress_longpress"}) {
        if (!name.starts_with(animation) || name.size() == animation.size()) continue;
        auto number = name.substr(animation.size());
        if (number.find_first_not_of("0123456789") == std::string::npos) return std::stoi(number) % 6 != 0;
    }
    return false;
}

// Resource pictures: "name" for images/, "Folder/.../name" for the others; sorted.
std::vector<std::string> resourcePictures() {
    std::vector<std::string> names;
    auto root = base::builtResourcesDirectory();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".svg") continue;
        auto relative = entry.path().lexically_relative(root).replace_extension().generic_string();
        if (relative.starts_with("images/")) relative = relative.substr(7);
        // Of the hint animations' frames, every sixth is enough to see the motion.
        if (isSkippedFrame(relative)) continue;
        names.push_back(relative);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<gfx::Image> picture(const std::string& name) {
    auto slash = name.rfind('/');
    if (slash == std::string::npos) return gfx::Image::imageNamed(name);
    return gfx::Image::fromResourceFolder(base::builtResourcesDirectory() / name.substr(0, slash),
                                          name.substr(slash + 1));
}

// Mostly white where it is drawn: a faint shadow or halo around white shapes (the fingertips of the hint
// animations) does not count.
bool isLight(const gfx::Image& image) {
    double sum = 0, weight = 0;
    for (int y = 0; y < image.pixelHeight(); y += 2)
        for (int x = 0; x < image.pixelWidth(); x += 2) {
            auto c = image.pixelAt(x, y);
            if (c.alpha < 0.5) continue;
            sum += c.alpha * (c.red + c.green + c.blue) / 3;
            weight += c.alpha;
        }
    return weight > 0 && sum / weight > 0.92;
}

// A name's caption breaks after "_" as after "/" and "-", and its font is smaller when a part between those
// is too long for one line, so that no part is cut in two.
std::string breakable(const std::string& name) {
    std::string shown;
    for (char c : name) {
        shown += c;
        if (c == '_') shown += "\u200B";  // a zero-width space: a place to break the line
    }
    return shown;
}

gfx::Font captionFont(const std::string& name, double width) {
    const gfx::Font regular("ProximaNova-Regular", 8.5);
    double longest = 0;
    for (size_t start = 0; start < name.size();) {
        size_t end = name.find_first_of(" /-_", start);
        if (end == std::string::npos) end = name.size();
        longest = std::max(
            longest, gfx::TextLayout::measure(name.substr(start, end + 1 - start), regular, 0, 1).width);
        start = end + 1;
    }
    return longest > width ? gfx::Font("ProximaNova-Regular", std::max(6.0, 8.5 * width / longest)) : regular;
}

void sheet(lookbook::Stage& stage, size_t first, int number, int count) {
    auto screen = stage.root->view();
    screen->setBackgroundColor(gfx::Color::fromWhite(0.94));
    auto title = std::make_shared<views::Label>(gfx::Rect{12, 12, 366, 24});
    title->setFont(gfx::Font("ProximaNova-Bold", 15));
    title->setText("Pictures " + std::to_string(number) + " of " + std::to_string(count));
    screen->addSubview(title);
    auto names = resourcePictures();
    gfx::Color dark = *murvel::HTMLColor::colorWithHTMLColor("36314C");
    for (size_t i = first; i < names.size() && i < first + kColumns * kRows; ++i) {
        int slot = static_cast<int>(i - first);
        gfx::Rect cell{(slot % kColumns) * kCellWidth, kTop + (slot / kColumns) * kCellHeight, kCellWidth - 2,
                       kCellHeight - 2};
        auto image = picture(names[i]);
        auto ground = views::View::create({cell.x() + 1, cell.y(), cell.width(), 72});
        ground->setBackgroundColor(image && isLight(*image) ? dark : gfx::Color::white());
        screen->addSubview(ground);
        if (image) {
            gfx::Size size = image->size();
            double k = std::min(1.0, std::min(64 / size.width, 64 / size.height));
            auto view = std::make_shared<views::ImageView>(image);
            view->setContentMode(views::ContentMode::ScaleAspectFit);
            view->setFrame({(ground->bounds().width() - size.width * k) / 2, (72 - size.height * k) / 2,
                            size.width * k, size.height * k});
            ground->addSubview(view);
        }
        auto label =
            std::make_shared<views::Label>(gfx::Rect{cell.x() + 2, cell.y() + 73, cell.width() - 2, 34});
        label->setFont(captionFont(names[i], label->bounds().width()));
        label->setNumberOfLines(3);
        label->setTextAlignment(gfx::TextAlignment::center);
        label->setTextColor(image ? gfx::Color::black() : gfx::Color(1, 0, 0));
        label->setText(breakable(names[i]));
        screen->addSubview(label);
    }
}

// One page per sheet of 35 pictures.
struct Sheets {
    Sheets() {
        static std::vector<lookbook::Page> pages;
        size_t total = resourcePictures().size();
        int count = static_cast<int>((total + kColumns * kRows - 1) / (kColumns * kRows));
        for (int n = 0; n < count; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "pictures-%02d", n + 1);
            pages.emplace_back(name, "The resources' pictures, sheet " + std::to_string(n + 1),
                               [n, count](lookbook::Stage& stage) {
                                   sheet(stage, static_cast<size_t>(n) * kColumns * kRows, n + 1, count);
                               });
        }
    }
} sheets;

}  // namespace page_Images
