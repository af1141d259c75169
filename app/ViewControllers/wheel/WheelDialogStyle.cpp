/*
 * Builds ready-styled views, fades and icons for the wheel's dialogs, fetches cover bytes and
 * shifts a box with the keyboard. The view builders return views without a parent, while buttonRow
 * and addFade attach what they make to the view they are given. Two things are shared between
 * calls, the cache of drawn icons and the installed cover loader, each behind its own mutex. An
 * icon is drawn when the resources have none, and a cover comes from the content store when no
 * loader is installed. A fade has to be refitted when its view changes size.
 */
#include "ViewControllers/wheel/WheelDialogStyle.h"

#include <cmath>
#include <map>
#include <mutex>

#include "Vello/ContentManager.h"
#include "base/NotificationCenter.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "net/URL.h"
#include "ui/TextFieldWithMargins.h"
#include "ui/Theme.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/Label.h"
#include "views/View.h"

namespace murvel::wheel {

// Clipping makes subviews follow the rounded corners; without it, content at the edges would stick
// out over them.
std::shared_ptr<views::View> box(const gfx::Rect& frame, double cornerRadius) {
    auto view = views::View::create(frame);
    view->setBackgroundColor(Theme::brand());
    view->layer()->setCornerRadius(cornerRadius);
    view->setClipsToBounds(true);
    return view;
}

std::shared_ptr<views::Label> label(const gfx::Rect& frame, const std::string& text, double size, bool bold,
                                    gfx::Color color) {
    auto view = std::make_shared<views::Label>();
    view->setFrame(frame);
    view->setFont(Theme::font(bold ? Theme::Bold : Theme::Regular, size));
    view->setTextColor(color);
    view->setTextAlignment(gfx::TextAlignment::center);
    view->setText(text);
    return view;
}

// The two looks are opposites: filled has a bold title in the base colour on white, the other a
// white title on a faint white ground. Both share the colour for a disabled title.
std::shared_ptr<views::Button> button(const gfx::Rect& frame, const std::string& title, bool filled) {
    auto view = views::Button::create(views::ButtonType::Custom);
    view->setFrame(frame);
    view->setTitle(title, views::ControlState::Normal);
    view->titleLabel()->setFont(Theme::font(filled ? Theme::Bold : Theme::Regular, 17));
    view->setTitleColor(filled ? Theme::brand() : gfx::Color::white(), views::ControlState::Normal);
    view->setTitleColor(Theme::color(ColorRole::disabledTitle), views::ControlState::Disabled);
    view->setBackgroundColor(filled ? gfx::Color::white() : gfx::Color::white().withAlpha(0.12));
    view->layer()->setCornerRadius(5);
    return view;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs `paint` before it returns, so the painter may refer to locals of the caller. The painter
// gets the side so that it can place shapes from the far edge.
std::shared_ptr<gfx::Image> draw(double side, const std::function<void(gfx::Context&, double)>& paint) {
    gfx::BitmapContext context(gfx::Size(side, side), 3, false);
    paint(context, side);
    return context.makeImage();
}

gfx::Color spotifyGreen() {
    return Theme::color(ColorRole::musicServiceIcon);
}

// Each icon is painted in a square of its own side, and many coordinates are fixed numbers for
// that side, so changing a side means changing the numbers too.
std::shared_ptr<gfx::Image> drawnIcon(const std::string& name) {
    if (name == "create_button")
        return draw(30, [](gfx::Context& c, double s) {
            c.setStrokeColor(gfx::Color::white());
            c.setLineWidth(2);
            c.strokeEllipse(gfx::Rect(1, 1, s - 2, s - 2));
            c.setLineCap(gfx::LineCap::round);
            c.beginPath();
            // Two strokes crossing in the middle; with a side of 30 each runs from 9 to 21.
            c.moveTo({s / 2, 9});
            c.lineTo({s / 2, s - 9});
            c.moveTo({9, s / 2});
            c.lineTo({s - 9, s / 2});
            c.strokePath();
        });
    if (name == "spotify_apps_icon")
        return draw(40, [](gfx::Context& c, double s) {
            c.setFillColor(spotifyGreen());
            c.fillEllipse(gfx::Rect(0, 0, s, s));
            c.setStrokeColor(gfx::Color::black());
            c.setLineCap(gfx::LineCap::round);
            const double widths[] = {3.6, 3, 2.4};
            for (int i = 0; i < 3; ++i) {
                // The centre is moved by the radius so that the middle of each arc lands at 14 +
                // 6.2 * i. The radii are 17, 12.8 and 8.6, the centres 31, 33 and 35, and the arc
                // middles 14, 20.2 and 26.4.
                double radius = 17 - 4.2 * i, y = 14 + 6.2 * i + radius;
                c.setLineWidth(widths[i]);
                c.beginPath();
                // The two angles lie 0.28 pi on either side of 1.5 pi, which keeps the arc
                // symmetric about the vertical middle line.
                c.arc({s / 2, y}, radius, kPi * 1.22, kPi * 1.78, true);
                c.strokePath();
            }
        });
    if (name == "create_topic_icon")
        return draw(40, [](gfx::Context& c, double s) {
            c.setFillColor(Theme::color(ColorRole::createTopicIcon));
            c.fillEllipse(gfx::Rect(0, 0, s, s));
            c.setFillColor(gfx::Color::white());
            c.fillEllipse(gfx::Rect(9, 9, 12, 12));
            c.fillEllipse(gfx::Rect(21, 12, 9, 9));
            c.fillEllipse(gfx::Rect(14, 22, 10, 10));
        });
    if (name == "checkmark")
        return draw(36, [](gfx::Context& c, double s) {
            c.setFillColor(gfx::Color::white());
            c.fillEllipse(gfx::Rect(0, 0, s, s));
            c.setStrokeColor(Theme::brand());
            c.setLineWidth(3.5);
            c.setLineCap(gfx::LineCap::round);
            c.setLineJoin(gfx::LineJoin::round);
            c.beginPath();
            c.moveTo({10, 18.5});
            c.lineTo({16, 24.5});
            c.lineTo({26.5, 12.5});
            c.strokePath();
        });
    if (name == "spotify_play_button" || name == "spotify_pause_button") {
        bool play = name == "spotify_play_button";
        return draw(72, [play](gfx::Context& c, double s) {
            c.setFillColor(spotifyGreen());
            c.fillEllipse(gfx::Rect(0, 0, s, s));
            c.setFillColor(gfx::Color::white());
            if (play) {
                // The triangle reaches from 28 to 53 and so sits right of the middle; its centre
                // of gravity is at about 36.3, close to the centre of the 72 wide disc, which
                // makes it look centred.
                c.beginPath();
                c.moveTo({28, 21});
                c.lineTo({53, 36});
                c.lineTo({28, 51});
                c.closePath();
                c.fillPath();
            } else {
                // The bars cover 25 to 33 and 39 to 47, and 22 to 50 in height, so the pair is
                // centred on 36 both ways.
                c.fillRect(gfx::Rect(25, 22, 8, 28));
                c.fillRect(gfx::Rect(39, 22, 8, 28));
            }
        });
    }
    if (name == "close_button")
        return draw(28, [](gfx::Context& c, double s) {
            c.setFillColor(gfx::Color::white().withAlpha(0.15));
            c.fillEllipse(gfx::Rect(0, 0, s, s));
            c.setStrokeColor(gfx::Color::white());
            c.setLineWidth(2);
            c.setLineCap(gfx::LineCap::round);
            c.beginPath();
            c.moveTo({9, 9});
            c.lineTo({s - 9, s - 9});
            c.moveTo({s - 9, 9});
            c.lineTo({9, s - 9});
            c.strokePath();
        });
    if (name == "placeholder_coverart")
        return draw(300, [](gfx::Context& c, double s) {
            c.setFillColor(Theme::color(ColorRole::coverPlaceholder));
            c.fillRect(gfx::Rect(0, 0, s, s));
            c.setFillColor(Theme::color(ColorRole::coverPlaceholderRecord));
            c.fillEllipse(gfx::Rect(60, 60, 180, 180));
            c.setStrokeColor(gfx::Color::white().withAlpha(0.08));
            c.setLineWidth(1.5);
            // Draws seven rings, with radii from 30 to 84. They stay between the label of radius
            // 22 and the rim of the record at 90.
            for (double r = 30; r < 88; r += 9)
                c.strokeEllipse(gfx::Rect(s / 2 - r, s / 2 - r, 2 * r, 2 * r));
            c.setFillColor(Theme::color(ColorRole::coverPlaceholderLabel));
            c.fillEllipse(gfx::Rect(s / 2 - 22, s / 2 - 22, 44, 44));
            c.setFillColor(Theme::color(ColorRole::coverPlaceholderRecord));
            c.fillEllipse(gfx::Rect(s / 2 - 5, s / 2 - 5, 10, 10));
        });
    return nullptr;
}

}  // namespace

// Resources come first, so adding an asset of the same name replaces the drawn artwork without a
// change here.
std::shared_ptr<gfx::Image> icon(const std::string& name) {
    if (auto asset = gfx::Image::imageNamed(name)) return asset;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<gfx::Image>> drawn;
    // Held while drawing as well, so two threads asking for the same icon do not both draw it. A
    // drawn image is kept for the life of the process with the theme colours it was drawn in.
    std::lock_guard guard(lock);
    // An unknown name leaves a null entry, which is returned as null and tried again at the next
    // call.
    auto& image = drawn[name];
    if (!image) image = drawnIcon(name);
    return image;
}

std::shared_ptr<views::GradientLayer> addFade(views::View& view, FadeEdge edge, double opaqueTo,
                                              double clearAt) {
    auto fade = views::GradientLayer::create();
    // The clear end is the base colour with no opacity, not a neutral clear, so the blend keeps
    // its hue on the way out.
    auto opaque = Theme::brand(), clear = Theme::brand().withAlpha(0);
    bool fromStart = edge == FadeEdge::top || edge == FadeEdge::left;
    fade->setColors(fromStart ? std::vector{opaque, opaque, clear} : std::vector{clear, opaque, opaque});
    // Locations have to rise, so opaqueTo may not exceed clearAt. With 0.3 and 1, a top fade gets
    // 0, 0.3, 1 and is opaque over the first 30 percent; a bottom fade gets the mirror image 0,
    // 0.7, 1.
    fade->setLocations(fromStart ? std::vector{0.0, opaqueTo, clearAt}
                                 : std::vector{1 - clearAt, 1 - opaqueTo, 1.0});
    bool across = edge == FadeEdge::left || edge == FadeEdge::right;
    fade->setStartPoint(across ? gfx::Point{0, 0.5} : gfx::Point{0.5, 0});
    fade->setEndPoint(across ? gfx::Point{1, 0.5} : gfx::Point{0.5, 1});
    fade->setFrame(view.bounds());
    view.layer()->insertSublayer(fade, 0);
    // The gradient now paints the ground; a solid background would show through its transparent
    // part and hide the fade.
    view.setBackgroundColor(gfx::Color::clear());
    return fade;
}

// Resizes every gradient layer directly on the view, including any not made by addFade. The
// locations are fractions, so the frame is all that has to change.
void fitFade(views::View& view) {
    for (const auto& layer : view.layer()->sublayers())
        if (std::dynamic_pointer_cast<views::GradientLayer>(layer)) layer->setFrame(view.bounds());
}

}  // namespace murvel::wheel

namespace murvel::wheel {

std::shared_ptr<views::TextField> nameField(const gfx::Rect& frame, const std::string& text,
                                            const std::string& placeholder) {
    auto field = std::make_shared<TextFieldWithMargins>(frame);
    field->leftMargin = 12;
    field->rightMargin = 12;
    field->setText(text);
    field->setPlaceholder(placeholder);
    field->setFont(Theme::font(Theme::Regular, 17));
    field->setTextColor(gfx::Color::white());
    field->setBackgroundColor(gfx::Color::white().withAlpha(0.1));
    field->layer()->setCornerRadius(6);
    return field;
}

ButtonRow buttonRow(views::View& box, double y, double width, const std::string& confirmTitle,
                    std::function<void()> onCancel, std::function<void()> onConfirm) {
    // Takes off a margin of 20 on each side and a gap of 12. A width of 300 gives two buttons of
    // 124, at 20 to 144 and 156 to 280.
    double buttonWidth = (width - 40 - 12) / 2;
    ButtonRow row{button({20, y, buttonWidth, 48}, "Cancel", false),
                  button({20 + buttonWidth + 12, y, buttonWidth, 48}, confirmTitle, true)};
    // The buttons keep these functions as long as they live, so a caller should not capture the
    // dialog strongly. Both functions must be set, as calling an empty std::function throws.
    row.cancel->addTarget([onCancel = std::move(onCancel)](views::Control&) { onCancel(); },
                          views::ControlEvent::TouchUpInside);
    row.confirm->addTarget([onConfirm = std::move(onConfirm)](views::Control&) { onConfirm(); },
                           views::ControlEvent::TouchUpInside);
    box.addSubview(row.cancel);
    box.addSubview(row.confirm);
    return row;
}

namespace {

std::mutex coverLoaderLock;
// Returns a reference to the one shared loader, so callers hold coverLoaderLock while they use it.
CoverLoader& installedCoverLoader() {
    static CoverLoader installed;
    return installed;
}

}  // namespace

// An empty loader brings back the content store. Calls that have already taken their copy go on
// with the previous loader.
void setCoverLoader(CoverLoader loader) {
    std::lock_guard guard(coverLoaderLock);
    installedCoverLoader() = std::move(loader);
}

void loadCover(const std::string& url, const std::string& digest,
               std::function<void(std::optional<base::Data>)> done) {
    CoverLoader loader;
    {
        // The loader is copied under the lock and called outside it, so it may itself call
        // loadCover or setCoverLoader without a deadlock.
        std::lock_guard guard(coverLoaderLock);
        loader = installedCoverLoader();
    }
    if (loader) {
        loader(url, digest, std::move(done));
        return;
    }
    auto parsed = net::URL::parse(url);
    // Without a usable URL or a digest nothing is requested, and `done` is called before this
    // function returns; callers must be ready for that.
    if (!parsed || digest.empty()) {
        done(std::nullopt);
        return;
    }
    ContentManager::manager().requestContentWithURL(
        *parsed, digest, [done = std::move(done)](const std::optional<base::Data>& data) { done(data); });
}

void followKeyboard(views::View& box, double& lift, const base::Notification& notification, bool showing) {
    const auto& info = notification.userInfo;
    auto frame = views::Application::rectFromValue(info[views::AppNotification::KeyboardFrameEndKey]);
    // Negative because moving up means a smaller y. Hiding aims at 0, the place the box had
    // before.
    double target = showing ? -frame.height() / 2 : 0;
    double duration = info[views::AppNotification::KeyboardAnimationDurationKey].doubleValue();
    // Moving by the difference copes with repeated notices. A keyboard of 300 gives -150; a second
    // notice for 340 gives -170 and moves by -20; hiding then moves by +170. Each box needs its
    // own `lift`, passed again on every call.
    double delta = target - lift;
    lift = target;
    // Keeps the box alive until the animation block has run, which requires that it is owned by a
    // shared_ptr.
    auto moved = box.shared_from_this();
    views::View::animate(duration, [moved, delta] {
        auto f = moved->frame();
        moved->setFrame({f.minX(), f.minY() + delta, f.width(), f.height()});
    });
}

}  // namespace murvel::wheel
