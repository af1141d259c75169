// The contact strip above the feed's results: a horizontal row of person cards for the persons in the records
// that match the feed's filter, most recent first, 30 at a time as the person scrolls sideways. The first
// card, "Contacts", opens the people popup; a tap on a person drills down to the feed within the current
// filter, a long press opens the action wheel. When the filter matches nobody, the owner hears it once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ViewControllers/people/ContactCardButton.h"
#include "base/SharedSelf.h"
#include "model/DentFilter.h"
#include "ui/ResultStripView.h"

namespace murvel {

class ContactResultView;

class ContactResultViewDelegate {
public:
    virtual ~ContactResultViewDelegate() = default;
    virtual void contactResultFinishedEmpty() = 0;
    virtual void goModalButtonPressedForPeopleResultView(ContactResultView& strip) = 0;
};

class ContactResultView : public ResultStripView, public ContactCardButtonDelegate {
public:
    static constexpr double CardWidth = 70;
    static constexpr double CardSpacing = 10;

    explicit ContactResultView(const gfx::Rect& frame = {});
    // Use create(): the set-up needs the strip owned.
    static std::shared_ptr<ContactResultView> create(const gfx::Rect& frame = {});

    void setResultDelegate(std::weak_ptr<ContactResultViewDelegate> delegate) {
        resultDelegate_ = std::move(delegate);
    }
    // The filter of one person: an "inSearchTokens" filter with the person's token.
    static DentFilterPtr dentFilterFromData(const base::Dictionary& person);

    // ContactCardButtonDelegate.
    void contactCardButtonPressed(ContactCardButton& card) override;
    void contactCardButtonLongPressed(ContactCardButton& card) override;

    double nextContactPosition() const { return nextPosition_; }
    std::shared_ptr<ContactCardButton> goModalButton() const {
        return std::static_pointer_cast<ContactCardButton>(goModalButtonView());
    }
    const std::vector<std::shared_ptr<ContactCardButton>>& cards() const { return cards_; }

private:
    std::shared_ptr<FilterListVelloRetriever> makePageRequest(std::int64_t offset,
                                                              std::int64_t count) override;
    void addGoModalButton() override;
    void addEntries(const base::Array& page) override;
    void removeEntries() override;
    void reportFinishedEmpty() override;
    std::shared_ptr<ContactCardButtonDelegate> cardDelegate() { return base::strongSelf(this); }

    std::weak_ptr<ContactResultViewDelegate> resultDelegate_;
    std::vector<std::shared_ptr<ContactCardButton>> cards_;
};

}  // namespace murvel
