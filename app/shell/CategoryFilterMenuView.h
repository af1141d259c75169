// The category filter menu: it folds out of the root container's filter-menu button as a small cloud of round
// category buttons with labels, each with a coloured dot that marks it as chosen. Every tap on a category
// applies the new choice to all primary views at once; when the menu closes with a choice that differs from
// the one it opened with, the change becomes a drill-down step (so that back returns to the earlier filter)
// and a usage event is sent.
//
// Five or six categories: Music leads the table unless the account's profile is "legacy" without the
// preference "music" set to "true". Bit i of a flags value stands for entry i of the table. Nothing chosen
// and everything chosen count as the same choice. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/DentFilter.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/View.h"

namespace murvel {

class LetterDiscView;

class CategoryFilterMenuView : public views::View {
public:
    struct Entry {
        std::string color, label, filter, image;
    };
    // One element of the fly-out: where it goes from the menu button and when it starts.
    struct Component {
        std::shared_ptr<views::View> element;
        double translateX = 0, translateY = 0, delay = 0;
        bool keepAlpha = false;
    };

    explicit CategoryFilterMenuView(const gfx::Rect& frame = {});
    static std::shared_ptr<CategoryFilterMenuView> create(const gfx::Rect& frame = {});

    // Handed over by the root container when it loads.
    void setTapOutsideView(std::shared_ptr<views::View> view) { tapOutsideView_ = view; }
    void setFilterGradientView(std::shared_ptr<views::View> view) { filterGradientView_ = view; }
    void setFilterMenuButton(std::shared_ptr<views::Button> button) { filterMenuButton_ = button; }

    void configureAppearance();
    void updateAppearance();
    void showFilterMenu();
    void hideFilterMenu();
    bool isOpen() const { return filterMenuVisible_; }
    void filterButtonPressed();
    void categoryFilterButtonPressed(views::Button& button);
    void toggleFilterCategory(std::size_t index);

    std::uint32_t getFilterFlagsFromFilter() const;
    std::uint32_t getFilterFlagsFromButtons() const;
    DentFilterPtr calculateCommitFilter() const;
    void updateFilterCheckmarks();
    void hideFilterCheckmarks();
    void adjustCategoryFilterItemsToDeviceSize();
    void updateButtonStatesWithFlags(std::uint32_t flags);
    void updateCategoryButtonSizes();
    bool flagsDifferent() const;

    // The category table as it would be built now.
    static std::vector<Entry> categoryTable();

    const std::vector<Entry>& filterProperties() const { return filterProperties_; }
    const std::vector<Component>& filterMenuAnimationData() const { return filterMenuAnimationData_; }
    const std::vector<std::shared_ptr<views::Button>>& categoryFilterButtons() const {
        return categoryFilterButtons_;
    }
    const std::vector<std::shared_ptr<views::Label>>& categoryFilterLabels() const {
        return categoryFilterLabels_;
    }
    const std::vector<std::shared_ptr<LetterDiscView>>& categoryCheckmarkViews() const {
        return categoryCheckmarkViews_;
    }
    std::uint32_t savedFilterFlags() const { return savedFilterFlags_; }
    std::uint32_t currentFilterFlags() const { return currentFilterFlags_; }
    const DentFilterPtr& savedDentFilter() const { return savedDentFilter_; }
    bool scaledAnimationsToDeviceSize() const { return scaledAnimationsToDeviceSize_; }

    // Touches land only on the category buttons, and only while the menu is open.
    bool pointInside(gfx::Point point, const views::Event* event) const override;

private:
    std::uint32_t allEntriesFlags() const;
    void computeFlyOut(double scale, gfx::Point origin);
    static gfx::AffineTransform smallAt(const Component& component);
    void animateWithComponents(const std::vector<Component>& components, std::function<void()> extra,
                               std::function<void()> springy);
    void animateReverseWithComponents(const std::vector<Component>& components, std::function<void()> extra,
                                      std::function<void()> springy);
    void setMenuButtonImage(const char* name);

    bool filterMenuVisible_ = false;
    bool scaledAnimationsToDeviceSize_ = false;
    std::uint32_t savedFilterFlags_ = 0;
    std::uint32_t currentFilterFlags_ = 0;
    std::weak_ptr<views::View> tapOutsideView_, filterGradientView_;
    std::weak_ptr<views::Button> filterMenuButton_;
    std::vector<std::shared_ptr<LetterDiscView>> categoryCheckmarkViews_;
    std::vector<std::shared_ptr<views::Button>> categoryFilterButtons_;
    std::vector<std::shared_ptr<views::Label>> categoryFilterLabels_;
    std::vector<Entry> filterProperties_;
    std::vector<Component> filterMenuAnimationData_;
    DentFilterPtr savedDentFilter_;
};

}  // namespace murvel
