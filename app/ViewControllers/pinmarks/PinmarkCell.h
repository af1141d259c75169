// One row of the pinmark list: the pinmark's picture (its category's picture when it has none), name,
// number of tagged records and number of sources. An answer that arrives after the cell was reused for
// another pinmark is dropped.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/Pinmark.h"
#include "views/TableViewCell.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class PinmarkCell : public views::TableViewCell {
public:
    static constexpr const char* ReuseIdentifier = "Pinmark";
    static constexpr double Height = 84;

    PinmarkCell();
    ~PinmarkCell() override;

    void showPinmark(const PinmarkPtr& pinmark);
    const PinmarkPtr& pinmark() const { return pinmark_; }

    const std::shared_ptr<views::Label>& nameView() const { return nameView_; }
    const std::shared_ptr<views::Button>& thumbnailView() const { return thumbnailView_; }
    const std::shared_ptr<views::Label>& dentsView() const { return dentsView_; }
    const std::shared_ptr<views::Label>& providersView() const { return providersView_; }

    // The category picture: "pinmark_vehicle_ill", "pinmark_recidence_ill" or "pinmark_other_ill", with
    // "_2" for the large form.
    static std::string categoryImageName(const std::optional<std::string>& category, bool large);
    // "tags-count-singular" for 1, else "tags-count-plural", with the count (missing: 0).
    static std::string dentsText(std::optional<std::int64_t> count);
    // "provider-type-capitalized-singular" or "-plural" with the count; empty without a count.
    static std::string providersText(std::optional<std::int64_t> count);
    // The pinmark's picture, or its category's when it has none; each only while `shows` still holds.
    static void requestThumbnail(const PinmarkPtr& pinmark, bool large,
                                 std::function<bool(const PinmarkPtr&)> shows,
                                 std::function<void(std::shared_ptr<gfx::Image>)> show);

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    PinmarkPtr pinmark_;
    std::shared_ptr<views::Label> nameView_;
    std::shared_ptr<views::Button> thumbnailView_;
    std::shared_ptr<views::Label> dentsView_;
    std::shared_ptr<views::Label> providersView_;
};

}  // namespace murvel
