// A view a collection view places from layout attributes and keeps for reuse: supplementary views
// (section headers and footers) directly, cells through CollectionViewCell.
#pragma once

#include <string>

#include "views/View.h"

namespace views {

class CollectionViewLayout;
class CollectionViewLayoutAttributes;

class CollectionReusableView : public View {
public:
    using View::View;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    // Called when the view is handed out again by a dequeue.
    virtual void prepareForReuse() {}
    // Called after the view took new attributes (the view has already been placed by them).
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes&) {}
    virtual void willTransitionFromLayout(CollectionViewLayout* /*oldLayout*/,
                                          CollectionViewLayout* /*newLayout*/) {}
    virtual void didTransitionFromLayout(CollectionViewLayout* /*oldLayout*/,
                                         CollectionViewLayout* /*newLayout*/) {}

private:
    std::string reuseIdentifier_;
};

}  // namespace views
