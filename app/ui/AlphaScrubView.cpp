#include "ui/AlphaScrubView.h"

#include <cmath>
#include <limits>

#include "base/SharedSelf.h"
#include "gfx/TextLayout.h"
#include "ui/Theme.h"
#include "views/Label.h"

namespace murvel {
namespace {

// The finger on the scrubber, from the moment it touches: it begins at once, so every other gesture that
// would share the touch (a pan of the views behind) fails before it could start, and it follows the finger
// until it lifts.
class ScrubGestureRecognizer : public views::GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    void touchesBegan(const views::TouchSet& touches, const views::Event& event) override {
        GestureRecognizer::touchesBegan(touches, event);
        if (state() == views::GestureState::Possible) setState(views::GestureState::Began);
    }
    void touchesMoved(const views::TouchSet& touches, const views::Event& event) override {
        GestureRecognizer::touchesMoved(touches, event);
        if (running()) setState(views::GestureState::Changed);
    }
    void touchesEnded(const views::TouchSet& touches, const views::Event& event) override {
        GestureRecognizer::touchesEnded(touches, event);
        if (numberOfTouches() == 0 && running()) setState(views::GestureState::Ended);
    }

private:
    bool running() const {
        return state() == views::GestureState::Began || state() == views::GestureState::Changed;
    }
};

}  // namespace

void AlphaScrubView::awakeFromNib() {
    // The scrubber itself takes the touches, never its parts: the letters are made anew whenever it is laid
    // out (the bars above the list move while the finger jumps through it), and a touch held by a letter
    // taken away would be heard no more, the rest of the drag and its end lost.
    backgroundContainerView_ = views::View::create();
    backgroundContainerView_->setAlpha(0.5);
    backgroundContainerView_->setUserInteractionEnabled(false);
    addSubview(backgroundContainerView_);
    longBarView_ = views::View::create();
    longBarView_->setUserInteractionEnabled(false);
    backgroundContainerView_->addSubview(longBarView_);
    labelsView_ = views::View::create();
    labelsView_->setUserInteractionEnabled(false);
    insertSubviewAbove(labelsView_, backgroundContainerView_.get());
    setPrimaryColor(Theme::color(ColorRole::people), Theme::color(ColorRole::peopleLight));
    currentPosition_ = 0;
    setBackgroundColor(gfx::Color::clear());
    auto weak = base::weakSelf(this);
    auto finger = std::make_shared<ScrubGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->scrubbed(g);
    });
    finger->name = "scrubber";
    addGestureRecognizer(finger);
    setNeedsLayout();
}

void AlphaScrubView::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Size size = frame().size;
    const gfx::Rect bar{0.35 * size.width, 0, 0.5 * size.width, size.height};
    if (backgroundContainerView_) backgroundContainerView_->setFrame({0, 0, size.width, size.height});
    if (longBarView_) {
        longBarView_->setFrame(bar);
        longBarView_->layer()->setCornerRadius(0.25 * size.width);
        longBarView_->setClipsToBounds(true);
    }
    if (labelsView_) labelsView_->setFrame(bar);
    if (!letters_.empty()) placeScrubberLetters();
}

void AlphaScrubView::setupScrubRange(std::vector<std::string> letters, ScrubberMovedBlock block) {
    letters_ = std::move(letters);
    scrubberMovedBlock_ = std::move(block);
    placeScrubberLetters();
}

void AlphaScrubView::setPrimaryColor(const gfx::Color& primary, const gfx::Color& secondary) {
    primaryColor_ = primary;
    secondaryColor_ = secondary;
    if (longBarView_) longBarView_->setBackgroundColor(secondaryColor_);
}

std::optional<std::string> AlphaScrubView::stringForPosition(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= letters_.size()) return std::nullopt;
    return letters_[static_cast<std::size_t>(position)];
}

std::int32_t AlphaScrubView::pointToLetter(gfx::Point point) const {
    const double height = frame().size.height;
    const double index = (point.y / height) * static_cast<double>(letters_.size() + 1) - 0.5;
    // A view without height, or a point far away, has no letter index: answer one that names no letter.
    if (!std::isfinite(index)) return -1;
    constexpr double low = std::numeric_limits<std::int32_t>::min(),
                     high = std::numeric_limits<std::int32_t>::max();
    if (index <= low || index >= high) return -1;
    return static_cast<std::int32_t>(index);  // toward zero
}

void AlphaScrubView::adjustScrubberPosition(std::int32_t) {}

void AlphaScrubView::placeScrubberLetters() {
    if (!labelsView_) return;
    for (int tag = FirstLabelTag; tag <= 9999; ++tag) {
        auto label = labelsView_->viewWithTag(tag);
        if (!label) break;
        label->removeFromSuperview();
    }
    const gfx::Font font(LetterFontName, LetterFontSize);
    const double letterHeight = gfx::TextLayout::measure("A", font).height;
    const double n = static_cast<double>(letters_.size());
    const gfx::Size room = labelsView_->frame().size;
    const double ratio = room.height / (letterHeight * n);
    const int skip = ratio > 1.5 ? 0 : ratio > 1 ? 1 : ratio > 0.5 ? 2 : 3;
    int counter = 0;
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        auto label = std::make_shared<views::Label>(
            gfx::Rect{0, room.height * (static_cast<double>(i) + 0.5) / (n + 1), room.width, LabelHeight});
        label->setText(ratio > 1.5 || counter == 0 ? letters_[i] : "-");
        label->setTag(FirstLabelTag + static_cast<int>(i));
        label->setFont(font);
        label->setTextColor(primaryColor_);
        label->setTextAlignment(gfx::TextAlignment::center);
        labelsView_->addSubview(label);
        counter = counter == 0 ? skip : counter - 1;
    }
}

void AlphaScrubView::report(std::int32_t index) const {
    if (scrubberMovedBlock_) scrubberMovedBlock_(index);
}

void AlphaScrubView::scrubbed(views::GestureRecognizer& finger) {
    switch (finger.state()) {
        case views::GestureState::Began:
        case views::GestureState::Changed:
            report(pointToLetter(finger.locationOfTouch(0, this)));
            break;
        case views::GestureState::Ended:
        case views::GestureState::Cancelled:
            report(-1);
            break;
        case views::GestureState::Possible:
        case views::GestureState::Failed:
            break;
    }
}

}  // namespace murvel
