// The buttons of the help screen: rounded outlines or filled shapes in the base or the onboarding colour,
// with optional arrows or icons at either side, and a faint white highlight while a finger is on them.
#pragma once

#include <memory>

#include "views/Button.h"

namespace murvel {

class HelpViewButton : public views::Button {
public:
    // Outline or filled, in the base colour (0, 1) or the onboarding pages' colour (2, 3).
    int colorScheme() const { return colorScheme_; }
    void setColorScheme(int scheme);
    // 0 none; left: 1 arrow to the right, 2 arrow down; right: 1 arrow to the right, 2 play, 3 open outside.
    int leftSymbolType() const { return leftSymbolType_; }
    void setLeftSymbolType(int type);
    int rightSymbolType() const { return rightSymbolType_; }
    void setRightSymbolType(int type);

    // Made by Button::createAs; wires the highlight.
    static std::shared_ptr<HelpViewButton> create();

    void layoutSubviews() override;
    const std::shared_ptr<views::View>& leftSymbolView() const { return leftSymbol_; }
    const std::shared_ptr<views::View>& rightSymbolView() const { return rightSymbol_; }
    const std::shared_ptr<views::View>& highlightView();

private:
    void applyAppearance();
    void placeSymbol(const std::shared_ptr<views::View>& symbol, bool left, int type);
    void fadeHighlight(double alpha);

    int colorScheme_ = 0, leftSymbolType_ = 0, rightSymbolType_ = 0;
    std::shared_ptr<views::View> highlight_;
    std::shared_ptr<views::View> leftSymbol_, rightSymbol_;
};

}  // namespace murvel
