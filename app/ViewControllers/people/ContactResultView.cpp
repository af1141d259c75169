#include "ViewControllers/people/ContactResultView.h"

#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "model/PeopleCellData.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelActivityIndicator.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"

namespace murvel {

ContactResultView::ContactResultView(const gfx::Rect& frame) : views::ScrollView(frame) {}

std::shared_ptr<ContactResultView> ContactResultView::create(const gfx::Rect& frame) {
    auto strip = std::make_shared<ContactResultView>(frame);
    strip->initialize();
    return strip;
}

ContactResultView::~ContactResultView() { observation_ = {}; }

void ContactResultView::initialize() {
    delegate = std::static_pointer_cast<views::ScrollViewDelegate>(self());
    setBackgroundColor(gfx::Color::fromWhite(1, 0.9));
    setOpaque(true);
    showsHorizontalScrollIndicator = false;
    showsVerticalScrollIndicator = false;
    endDotView_ = views::View::create({0, 0, 8, 8});
    endDotView_->setBackgroundColor(gfx::Color::fromWhite(0.8));
    endDotView_->setOpaque(true);
    endDotView_->layer()->setCornerRadius(4);
    endDotView_->setAlpha(0);
    addSubview(endDotView_);
    activityIndicator_ = MurvelActivityIndicator::create({0, 0, 40, 40});
    activityIndicator_->setCenter({35, bounds().height() / 2});
    addSubview(activityIndicator_);
}

DentFilterPtr ContactResultView::dentFilterFromData(const base::Dictionary& person) {
    base::Dictionary token{{"name", "person"}, {"value", person.get("id")}, {"displayValue", person.get("fullName")}};
    auto digest = person.get("imageDigest");
    if (!digest.isNull()) token.set("imageDigest", digest);
    return DentFilter::withDictionary(
        base::Dictionary{{"operation", "inSearchTokens"}, {"tokens", base::Array{base::Value(token)}}});
}

void ContactResultView::updateWithFilter(DentFilterPtr filter, bool) {
    myFilter_ = std::move(filter);
    if (goModalButton_) goModalButton_->removeFromSuperview();
    if (goModalDelimiterView_) goModalDelimiterView_->removeFromSuperview();
    goModalButton_.reset();
    goModalDelimiterView_.reset();
    for (const auto& card : cards_) card->removeFromSuperview();
    cards_.clear();
    activityIndicator_->setCenter({35, bounds().height() / 2 - 5});
    nextContactPosition_ = FirstPosition;
    dataOffset_ = 0;
    noMoreData_ = false;
    setContentOffset({0, 0});
    fetchPeopleFromOffset(0, PageSize);
}

void ContactResultView::fetchPeopleFromOffset(std::int64_t offset, std::int64_t count) {
    fetchInProgress_ = true;
    observation_ = {};
    auto request = PeopleVelloRetriever::withDataOffset(offset, count, 1, myFilter_);
    std::weak_ptr<ContactResultView> weak = self();
    std::weak_ptr<PeopleVelloRetriever> weakRequest = request;
    observation_ = request->observe("response", [weak, weakRequest] {
        base::DispatchQueue::main()->async([weak, weakRequest] {
            auto s = weak.lock();
            auto answered = weakRequest.lock();
            if (s && answered && answered == s->peopleDataRetriever_) s->pageAnswered(answered);
        });
    });
    peopleDataRetriever_ = request;
    request->fetch();
}

void ContactResultView::pageAnswered(const PeopleVelloRetriever::Ptr& request) {
    auto answer = request->response();
    observation_ = {};
    peopleDataRetriever_.reset();
    // A failed or malformed page ends this request: the next scroll to the end asks again.
    fetchInProgress_ = false;
    const auto* page = answer ? answer->getArray() : nullptr;
    if (!page) {
        base::Log::warning("Contact strip: a page did not arrive");
        return;
    }
    receiveData(*page);
}

void ContactResultView::addGoModalButton() {
    const double h = bounds().height();
    goModalButton_ = ContactCardButton::initWithTitle("Contacts", "", gfx::Image::imageNamed("open_contacts_button"),
                                                      std::static_pointer_cast<ContactCardButtonDelegate>(self()));
    goModalButton_->setFrame({nextContactPosition_, 5, CardWidth, h - 10});
    addSubview(goModalButton_);
    nextContactPosition_ += CardWidth;
    goModalDelimiterView_ = views::View::create({nextContactPosition_ + 10, 40, 8, 8});
    goModalDelimiterView_->setBackgroundColor(HTMLColor::constant("7cb93c"));
    goModalDelimiterView_->layer()->setCornerRadius(4);
    addSubview(goModalDelimiterView_);
    nextContactPosition_ += 8 + 10 + 10;
}

void ContactResultView::receiveData(const base::Array& page) {
    const double h = bounds().height();
    if (!goModalButton_) addGoModalButton();
    std::int64_t received = 0;
    for (const auto& entry : page) {
        ++received;
        const auto* person = entry.getDictionary();
        if (!person) continue;
        auto text = [&](const char* key) {
            const auto* value = person->getString(key);
            return value ? value->str() : std::string();
        };
        auto card = ContactCardButton::initWithTitle(text("displayName"), text("abbreviatedName"), nullptr,
                                                     std::static_pointer_cast<ContactCardButtonDelegate>(self()));
        card->setFrame({nextContactPosition_, 5, CardWidth, h - 10});
        card->setData(*person);
        addSubview(card);
        cards_.push_back(card);
        const auto* url = person->getString("imageURL");
        const auto* digest = person->getString("imageDigest");
        if (url && digest) card->loadImage(url->str(), digest->str());
        card->setAlpha(0);
        card->setTransform(gfx::AffineTransform::makeScale(0.5, 0.5));
        views::View::animateWithSpring(0.5, 0, 0.7, 0.7, views::AnimationOption::None, [card] {
            card->setAlpha(1);
            card->setTransform(gfx::AffineTransform::identity());
        });
        nextContactPosition_ += CardWidth + CardSpacing;
    }
    dataOffset_ += received;
    const gfx::Point end{nextContactPosition_ + 25, h / 2 - 5};
    if (received >= PageSize) {
        endDotView_->setAlpha(0);
        activityIndicator_->setCenter(end);
        activityIndicator_->setHidden(false);
        activityIndicator_->startAnimating();
        noMoreData_ = false;
    } else {
        endDotView_->setCenter(end);
        endDotView_->setAlpha(1);
        activityIndicator_->stopAnimating();
        activityIndicator_->setHidden(true);
        noMoreData_ = true;
        if (dataOffset_ == 0) {
            if (auto d = resultDelegate_.lock()) d->contactResultFinishedEmpty();
        }
    }
    setContentSize({nextContactPosition_ + 80, h});
}

void ContactResultView::scrollViewDidScroll(views::ScrollView&) {
    if (noMoreData_ || fetchInProgress_) return;
    if (contentOffset().x >= contentSize().width - bounds().width() - 50) fetchPeopleFromOffset(dataOffset_, PageSize);
}

void ContactResultView::contactCardButtonPressed(ContactCardButton& card) {
    if (!card.data()) {
        if (auto d = resultDelegate_.lock()) d->goModalButtonPressedForPeopleResultView(*this);
        return;
    }
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Feed");
    auto filter = dentFilterFromData(*card.data());
    if (auto current = FilterManager::manager().dentFilter()) filter = current->dentFilterByAddingOperation(filter);
    MurvelMixpanel::trackFilter("taglist", false, "feed", filter);
    if (auto root = WheelsMenuViewController::getSingletonInstance()) root->pushNewPrimaryView("feed", filter);
}

void ContactResultView::contactCardButtonLongPressed(ContactCardButton& card) {
    if (!card.data()) return;
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Feed");
    auto item = PeopleCellData::PeopleCellDataWithData(*card.data());
    if (!item->identifier().getString() || !item->fullName()) return;
    MurvelMixpanel::trackFilter("taglist", true, "feed", item->dentFilter());
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        WheelActionView2Controller::wheelActionViewControllerWithItem(item, root);
}

}  // namespace murvel
