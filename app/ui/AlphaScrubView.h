// The thin alphabet index at the side of a list: the index letters in a rounded bar, squeezed (letters with
// dashes between them) when they do not fit, and the index of the letter under the finger reported while it
// moves, then -1 when it lifts. A touch that starts on the scrubber is the scrubber's to the end: neither the
// list, nor a popup's swipe to close, nor the side menu takes the drag from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Theme.h"
#include "views/GestureRecognizer.h"
#include "views/View.h"

namespace murvel {

class AlphaScrubView : public views::View {
public:
    using ScrubberMovedBlock = std::function<void(std::int32_t letterIndex)>;
    static constexpr int FirstLabelTag = 1001;
    static constexpr const char* LetterFontName = Theme::fontName(Theme::Bold);
    static constexpr double LetterFontSize = 13;
    static constexpr double LabelHeight = 15;

    using View::View;

    // Builds the bar and the letters' view and sets the default colours.
    void awakeFromNib();
    void layoutSubviews() override;

    // Keeps the letters and the block, and places the letters at once.
    void setupScrubRange(std::vector<std::string> letters, ScrubberMovedBlock block);
    // Keeps both and fills the bar; the letters take the new colour when they are placed next.
    void setPrimaryColor(const gfx::Color& primary, const gfx::Color& secondary);
    void setPrimaryColor(const gfx::Color& primary) { primaryColor_ = primary; }
    void setSecondaryColor(const gfx::Color& secondary) { secondaryColor_ = secondary; }
    const gfx::Color& primaryColor() const { return primaryColor_; }
    const gfx::Color& secondaryColor() const { return secondaryColor_; }

    // The letter at the index; none outside the letters.
    std::optional<std::string> stringForPosition(std::int32_t position) const;
    // The index of the letter under a point of this view; it may lie outside the letters (-1, the count).
    std::int32_t pointToLetter(gfx::Point point) const;
    // The lists call this while they scroll; the scrubber does not follow them.
    void adjustScrubberPosition(std::int32_t position);
    void placeScrubberLetters();

    const std::shared_ptr<views::View>& backgroundContainerView() const { return backgroundContainerView_; }
    const std::shared_ptr<views::View>& longBarView() const { return longBarView_; }
    const std::shared_ptr<views::View>& labelsView() const { return labelsView_; }
    const std::vector<std::string>& letters() const { return letters_; }
    std::int64_t currentPosition() const { return currentPosition_; }

private:
    void report(std::int32_t index) const;
    void scrubbed(views::GestureRecognizer& finger);

    std::shared_ptr<views::View> backgroundContainerView_;
    std::shared_ptr<views::View> longBarView_;
    std::shared_ptr<views::View> labelsView_;
    std::int64_t currentPosition_ = 0;
    std::vector<std::string> letters_;
    ScrubberMovedBlock scrubberMovedBlock_;
    gfx::Color primaryColor_ = gfx::Color::black();
    gfx::Color secondaryColor_ = gfx::Color::black();
};

}  // namespace murvel
