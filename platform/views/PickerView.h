// Wheels of rows side by side, one per component, each with a selected row under the middle band. The data
// source gives the counts, the delegate the titles, widths and row height and hears about selections the
// person makes (by dragging a wheel or tapping a row); selectRow from code tells nobody. A wheel that was let
// go between rows, or told to turn with animation, settles on its selected row over 0.25 s.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx/Font.h"
#include "views/View.h"

namespace views {

class PickerView;
class Tween;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView&) = 0;
    virtual int numberOfRows(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int /*row*/, int /*component*/) { return {}; }
    // 0: the components share the width equally.
    virtual double widthForComponent(PickerView&, int /*component*/) { return 0; }
    virtual double rowHeightForComponent(PickerView&, int /*component*/) { return 32; }
    virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
public:
    using View::View;
    ~PickerView() override;
    static std::shared_ptr<PickerView> create(const gfx::Rect& frame = {}) {
        return std::make_shared<PickerView>(frame);
    }

    std::weak_ptr<PickerViewDataSource> dataSource;
    std::weak_ptr<PickerViewDelegate> delegate;
    gfx::Font font = gfx::Font::systemFont(21);
    gfx::Color textColor = gfx::Color::black();

    int numberOfComponents() const { return static_cast<int>(rows_.size()); }
    int numberOfRowsInComponent(int component) const;
    // Asks the data source again; selections are kept within the new counts.
    void reloadAllComponents();
    void reloadComponent(int component);
    // -1 when the component has no rows or does not exist.
    int selectedRowInComponent(int component) const;
    void selectRow(int row, int component, bool animated = false);
    // The row under the middle band now, in fractions of rows while the wheel is dragged or settles (-1
    // when the component has no rows or does not exist).
    double displayedRowInComponent(int component) const;
    static constexpr double settleDuration = 0.25;
    double rowHeightForComponent(int component) const;
    // The component's column in the bounds.
    gfx::Rect rectForComponent(int component) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width > 0 ? size.width : 320, 216}; }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

private:
    void ensureLoaded();
    int componentAt(gfx::Point p) const;
    // Turns the wheel from where it stands now onto its selected row.
    void settle(int component, bool animated);
    int dragComponent_ = -1;
    double dragStartY_ = 0;
    double dragStartTurn_ = 0;
    bool dragMoved_ = false;
    bool loaded_ = false;
    std::vector<int> rows_;
    std::vector<int> selected_;
    // How far (in rows) each wheel stands from its selected row: while a finger drags it, and while it
    // settles.
    std::vector<double> turned_;
    std::vector<std::shared_ptr<Tween>> settling_;
};

}  // namespace views
