// What the older record list answers to its cells and cards. Cells and cards hold no reference to the list:
// they ask the chain of enclosing views and controllers (the responder chain) for the first object that
// answers these actions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/Date.h"
#include "model/Dent.h"
#include "views/IndexPath.h"
#include "views/Responder.h"
#include "views/ViewController.h"

namespace murvel {

class DentListResponder {
public:
    virtual ~DentListResponder() = default;
    virtual DentPtr dentAtIndexPath(views::IndexPath indexPath) const = 0;
    virtual void resizeDent(const DentPtr& dent) = 0;
    virtual void toggleMultitagging(const DentPtr& dent) = 0;
    virtual void toggleMultitaggingDate(double day) = 0;
    virtual void editSearchTokensWithDent(const DentPtr& dent) = 0;
    virtual void showLocationWithDent(const DentPtr& dent) = 0;
    // The height of the list screen's view.
    virtual double listViewHeight() const = 0;
    // The screen that presents the action wheel of a card.
    virtual std::shared_ptr<views::ViewController> listController() = 0;
};

// The first object from `start` on (itself included) along the responder chain that answers the list's
// actions.
inline DentListResponder* findDentListResponder(const views::Responder* start) {
    for (auto* at = start; at; at = at->nextResponder()) {
        if (auto* handler = dynamic_cast<DentListResponder*>(const_cast<views::Responder*>(at)))
            return handler;
    }
    return nullptr;
}

}  // namespace murvel
