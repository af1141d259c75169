#include "ViewControllers/topics/TopicDiscPictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "base/Text.h"
#include "gfx/Context.h"
#include "gfx/CountedPictures.h"
#include "gfx/Image.h"
#include "gfx/TextLayout.h"
#include "ui/CoreTextStyle.h"
#include "ui/ImageAspectFill.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Layer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// The notch for the badge: a 20-point circle centred on the rim at the upper left.
constexpr double kNotchSize = 20;
constexpr double kDiagonal = 0.70710678;

std::optional<double> gTopicImageScale;

// The discs' colour, photo and title pictures, held by the discs while the topics show: the caches of
// pictures make room for them.
gfx::CountedPictures& discPictures() {
    static auto* pictures = new gfx::CountedPictures("topic discs");
    return *pictures;
}

CoreTextStyle& largeTopicStyle() {
    static CoreTextStyle style(Theme::fontName(Theme::Semibold), 19, gfx::TextAlignment::center);
    return style;
}

CoreTextStyle& smallTopicStyle() {
    static CoreTextStyle style(Theme::fontName(Theme::Semibold), 15, gfx::TextAlignment::center);
    return style;
}

std::string trimmedTitle(const std::string& text) {
    auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

// Whether the title takes at most `lines` lines of `width` in the style's current size, no word wider than a
// line.
bool titleFitsLines(const CoreTextStyle& style, const std::string& title, double width, std::size_t lines) {
    gfx::TextLayout layout(title, style.font());
    layout.setWidth(width);
    if (layout.lines().size() > lines) return false;
    std::size_t start = 0;
    while (start < title.size()) {
        std::size_t end = title.find(' ', start);
        if (end == std::string::npos) end = title.size();
        if (end > start && style.oneLineWidth(std::string_view(title).substr(start, end - start)) > width)
            return false;
        start = end + 1;
    }
    return true;
}

// The title cut short with an ellipsis where it does not fit at the size it is drawn in.
std::string titleCutToFit(const CoreTextStyle& style, const std::string& title, double width,
                          std::size_t lines) {
    if (titleFitsLines(style, title, width, lines)) return title;
    std::u16string units = base::utf8ToUtf16(title);
    while (!units.empty()) {
        units.pop_back();
        if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF)
            units.pop_back();  // half a pair
        std::string candidate = trimmedTitle(base::utf16ToUtf8(units)) + "\u2026";
        if (titleFitsLines(style, candidate, width, lines)) return candidate;
    }
    return "\u2026";
}

void punchNotch(gfx::Context& context, double w, double h) {
    context.save();
    context.setBlendMode(gfx::BlendMode::clear);
    gfx::Point centre{w / 2 - kDiagonal * w / 2, h / 2 - kDiagonal * w / 2};
    context.fillEllipse({centre.x - kNotchSize / 2, centre.y - kNotchSize / 2, kNotchSize, kNotchSize});
    context.restore();
}

// The disc pictures show straight from the images drawn for them, with no bitmap of their own: the force
// layout moves and scales them every frame, and once it stops the last frame shows them as they are (a bitmap
// of each, drawn when the discs came to rest, made one slow frame of a screenful of discs).
class DiscPictureLayer : public views::Layer {
public:
    bool showsContentsUnstored() const override { return true; }
};

}  // namespace

void TopicDiscPictures::setScale(std::optional<double> scale) {
    gTopicImageScale = scale;
}

double TopicDiscPictures::screenScale() {
    return gTopicImageScale.value_or(views::Screen::main().scale());
}

gfx::Size TopicDiscPictures::wholePoints(gfx::Size size) {
    return {std::floor(std::max(0.0, size.width)), std::floor(std::max(0.0, size.height))};
}

std::shared_ptr<gfx::Image> TopicDiscPictures::coloredDisc(const gfx::Color& color, gfx::Size size,
                                                           bool punchOut, double scale) {
    size = wholePoints(size);
    // A colour disc depends on nothing else, and topics of a type share its colour: the discs alive share one
    // picture of each, instead of one each.
    using Key = std::tuple<std::uint32_t, double, double, bool, double>;
    static std::mutex mutex;
    static std::map<Key, std::weak_ptr<gfx::Image>> drawn;
    Key key{color.toPremultipliedARGB32(), size.width, size.height, punchOut, scale};
    std::lock_guard lock(mutex);
    if (auto found = drawn.find(key); found != drawn.end())
        if (auto picture = found->second.lock()) return picture;
    gfx::BitmapContext context(size, scale);
    if (!context.isValid()) return nullptr;
    context.setFillColor(color);
    context.fillEllipse({{0, 0}, size});
    if (punchOut) punchNotch(context, size.width, size.height);
    auto picture = discPictures().count(context.makeImage());
    std::erase_if(drawn, [](const auto& entry) { return entry.second.expired(); });
    drawn[key] = picture;
    return picture;
}

std::shared_ptr<gfx::Image> TopicDiscPictures::photoDisc(const gfx::Color& color,
                                                         const std::shared_ptr<gfx::Image>& photo,
                                                         gfx::Size size, bool punchOut, double scale) {
    size = wholePoints(size);
    gfx::BitmapContext context(size, scale);
    if (!context.isValid() || !photo) return nullptr;
    gfx::Rect whole{{0, 0}, size};
    // The colour under the photo, as the colour disc shows it where the photo lets it through: the photo disc
    // then stands for both, and the colour disc needs no picture of its own while the photo covers it.
    context.setFillColor(color);
    context.fillEllipse(whole);
    context.save();
    context.addRoundedRect(whole, size.width / 2);
    context.clip();
    drawImageAspectFillInContext(context, *photo, 0, 0, size.width, size.height, -0.7);
    context.setFillColor(Theme::color(ColorRole::topicPhotoShade, 0.3));
    context.fillRect(whole);
    context.restore();
    if (punchOut) punchNotch(context, size.width, size.height);
    return discPictures().count(context.makeImage());
}

gfx::Rect TopicDiscPictures::titleRect(gfx::Size size, bool oneLine) {
    double w = std::floor(size.width), h = std::floor(size.height);
    // One line: 34 points high, its bottom 10 points below the middle. Wrapped: 44 high, ending at the same
    // place, so that the lines stay inside the disc above the separator.
    return oneLine ? gfx::Rect{12, h / 2 - 24, w - 24, 34} : gfx::Rect{12, h / 2 - 34, w - 24, 44};
}

TopicDiscPictures::DrawnTitle TopicDiscPictures::titleAsDrawn(const std::string& text, gfx::Size size) {
    size = wholePoints(size);
    DrawnTitle drawn{trimmedTitle(text), largeTopicStyle().initialFontSize(), false};
    auto& large = largeTopicStyle();
    drawn.oneLine = large.fitOnOneLine(drawn.text, size.width - 24);
    gfx::Rect rect = titleRect(size, drawn.oneLine);
    if (drawn.oneLine)
        large.changeFontSizeToFitTextOnOneLine(drawn.text, rect);
    else
        large.changeFontSizeToFitText(drawn.text, rect);
    // A long title shrinks no further than the smallest readable size; what does not fit then ends in an
    // ellipsis.
    if (large.fontSize() < MinimumTitleSize) {
        large.changeFontSize(MinimumTitleSize);
        drawn.text = titleCutToFit(large, drawn.text, rect.width(), drawn.oneLine ? 1 : 2);
    }
    drawn.fontSize = large.fontSize();
    large.resetFontSize();
    return drawn;
}

std::shared_ptr<gfx::Image> TopicDiscPictures::infoDisc(const std::string& text,
                                                        const std::vector<std::shared_ptr<gfx::Image>>& icons,
                                                        gfx::Size size, double scale) {
    size = wholePoints(size);
    double w = size.width, h = size.height;
    gfx::BitmapContext context(size, scale);
    if (!context.isValid()) return nullptr;
    context.setShadow({0, 0}, 5, gfx::Color::black().withAlpha(1.0 / 3));
    auto drawn = titleAsDrawn(text, size);
    bool oneLine = drawn.oneLine;
    gfx::Rect rect = titleRect(size, oneLine);
    auto& large = largeTopicStyle();
    large.changeFontSize(drawn.fontSize);
    if (oneLine)
        large.drawText(drawn.text, gfx::Color::white(), rect, context);
    else
        large.drawMultiLineText(drawn.text, gfx::Color::white(), rect, 18, context);
    large.resetFontSize();
    // Separator, in screen coordinates (origin top left).
    double e = std::round(w / 10);
    context.setFillColor(gfx::Color::white());
    context.fillRect({e, h / 2 + (oneLine ? 12 : 14), w - 2 * e, 1});
    // Source icons.
    double iconTop = h / 2 + (oneLine ? 20 : 22);
    std::size_t c = std::min<std::size_t>(icons.size(), 4);
    context.save();
    context.setBlendMode(gfx::BlendMode::copy);
    context.setFillColor(gfx::Color::white().withAlpha(0.5));
    for (std::size_t k = 0; k < c; ++k) {
        gfx::Rect at{w / 2 - 21.0 * static_cast<double>(c) / 2 + 3.5 + 21.0 * static_cast<double>(k), iconTop,
                     14, 14};
        if (icons[k])
            context.drawImage(*icons[k], at);
        else
            context.fillEllipse(at);
    }
    context.restore();
    if (icons.size() > 4) {
        std::string more = "+" + std::to_string(icons.size() - 4);
        smallTopicStyle().drawText(more, gfx::Color::white(), {12, iconTop + 14, w - 24, 24}, context);
    }
    return discPictures().count(context.makeImage());
}

std::shared_ptr<views::ImageView> TopicDiscPictures::discView(std::shared_ptr<gfx::Image> image,
                                                              double side) {
    auto view = std::make_shared<views::ImageView>(std::make_shared<DiscPictureLayer>());
    view->setImage(std::move(image));
    view->setFrame({0, 0, side, side});
    view->setUserInteractionEnabled(false);
    return view;
}

}  // namespace murvel
