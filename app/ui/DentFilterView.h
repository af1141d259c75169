// One line of the filter bar: one part of the current filter shown as a coloured stripe at the left edge, a
// text or a row of token buttons saying what the part selects, a close button at the right and a thin
// delimiter under it. The bar makes one line per part and decides whether the lines are folded; the line
// decides its own text, colours and inner layout and asks the bar how to look.
//
// A negated part is shown like its operand. An area part shows the centre of the area in degrees and
// minutes until its place name is known; a part of sources shows "..." until the provider registry has its
// lists. Main thread only: the asynchronous names are moved to the main queue before they are shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/DentFilter.h"
#include "model/ReverseGeolocationLookup.h"
#include "ui/TokensView.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/View.h"

namespace murvel {

class DentFilterView;
class ProvidersManager;

// What a line asks of the bar it sits in.
class DentFilterAppearanceDelegate {
public:
    virtual ~DentFilterAppearanceDelegate() = default;
    // Folded with more than one part: the line hides its contents and shows only its stripe.
    virtual bool isCompressed() const = 0;
    // The number of parts while folded, else 1.
    virtual double compressionFactor() const = 0;
    // 0 light, 1 dark; any other value leaves the line unstyled.
    virtual long colorScheme() const = 0;
    // Whether the line's delimiter is hidden (the bottom line's).
    virtual bool hideDelimiterBar(const DentFilterView& line) const = 0;
    virtual void dentFilterViewUpdated(DentFilterView& line) = 0;
    virtual void dentFilterViewWantToClose(DentFilterView& line) = 0;
};

class DentFilterView : public views::View {
public:
    static constexpr double LineHeight = 36;

    DentFilterView(const gfx::Rect& frame, std::weak_ptr<DentFilterAppearanceDelegate> delegate);
    static std::shared_ptr<DentFilterView> create(const gfx::Rect& frame,
                                                  std::weak_ptr<DentFilterAppearanceDelegate> delegate);
    ~DentFilterView() override;

    void setFilter(DentFilterPtr filter);
    const DentFilterPtr& filter() const { return filter_; }
    // The label's text; nothing for a token part.
    std::optional<std::string> filterDescription() const;

    const std::shared_ptr<views::Button>& searchTokenButtonTemplate() const {
        return searchTokenButtonTemplate_;
    }
    void setSearchTokenButtonTemplate(std::shared_ptr<views::Button> button) {
        searchTokenButtonTemplate_ = std::move(button);
    }

    void deleteButtonPressed();
    void layoutSubviews() override;

    long colorScheme() const { return colorScheme_; }
    const std::shared_ptr<views::Label>& filterDescriptionLabel() const { return filterDescriptionLabel_; }
    const std::shared_ptr<TokensView>& searchTokensView() const { return searchTokensView_; }
    const std::shared_ptr<views::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<views::View>& colorBar() const { return colorBar_; }
    const std::shared_ptr<views::View>& delimiterBar() const { return delimiterBar_; }
    const std::shared_ptr<ReverseGeolocationLookup>& geoName() const { return geoName_; }

    // Where the names of sources come from (the process-wide registry unless a test sets another).
    static void setProvidersManagerForTesting(std::function<ProvidersManager&()> registry);

private:
    void showText(std::optional<std::string> text);
    void addTokensView();
    void removeTokensView();
    void showAreaName(const DentFilterPtr& positive);
    void showProviderNames(const DentFilterPtr& positive);

    DentFilterPtr filter_;
    std::shared_ptr<views::Button> searchTokenButtonTemplate_;
    std::shared_ptr<views::Label> filterDescriptionLabel_;
    std::shared_ptr<TokensView> searchTokensView_;
    std::shared_ptr<views::Button> deleteButton_;
    std::shared_ptr<views::View> backgroundView_, colorBar_, delimiterBar_;
    std::weak_ptr<DentFilterAppearanceDelegate> delegate_;
    long colorScheme_ = 0;
    std::shared_ptr<ReverseGeolocationLookup> geoName_;
    // The label holds text (a token part holds none).
    bool hasText_ = false;
};

}  // namespace murvel
