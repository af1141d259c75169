#include "ViewControllers/tags/TagResultView.h"

#include "base/DispatchQueue.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "model/TagCellData.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/Button.h"
#include "views/Layer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

TagResultView::WheelPresenter& stripWheelPresenter() {
    static TagResultView::WheelPresenter presenter;
    return presenter;
}

constexpr double kSpinnerSide = 40;
constexpr double kDotSide = 8;

}  // namespace

void TagResultView::setWheelPresenter(WheelPresenter presenter) { stripWheelPresenter() = std::move(presenter); }

TagResultView::TagResultView(const gfx::Rect& frame) : views::ScrollView(frame) {}

TagResultView::~TagResultView() { observation_ = {}; }

std::shared_ptr<TagResultView> TagResultView::create(const gfx::Rect& frame) {
    auto strip = std::make_shared<TagResultView>(frame);
    strip->initialize();
    return strip;
}

std::shared_ptr<TagResultView> TagResultView::self() { return std::static_pointer_cast<TagResultView>(shared_from_this()); }

void TagResultView::initialize() {
    auto me = self();
    delegate = std::static_pointer_cast<views::ScrollViewDelegate>(me);
    setBackgroundColor(gfx::Color::fromWhite(0.95));
    showsHorizontalScrollIndicator = false;
    showsVerticalScrollIndicator = false;
    endDotView_ = views::View::create({0, 0, kDotSide, kDotSide});
    endDotView_->setBackgroundColor(gfx::Color::fromWhite(0.8));
    endDotView_->layer()->setCornerRadius(kDotSide / 2);
    endDotView_->setAlpha(0);
    addSubview(endDotView_);
    goModalButton_.reset();
    goModalDelimiterView_.reset();
    activityIndicator_ = MurvelActivityIndicator::create({0, 0, kSpinnerSide, kSpinnerSide});
    activityIndicator_->setHidden(true);
    addSubview(activityIndicator_);
    activityIndicator_->setCenter({35, bounds().height() / 2});
    activityIndicator_->setHidden(false);
}

void TagResultView::layoutSubviews() {
    views::ScrollView::layoutSubviews();
    if (activityIndicator_) activityIndicator_->setCenter({activityIndicator_->center().x, bounds().height() / 2});
}

void TagResultView::updateWithFilter(DentFilterPtr filter, bool) {
    myFilter_ = std::move(filter);
    if (goModalButton_) goModalButton_->removeFromSuperview();
    if (goModalDelimiterView_) goModalDelimiterView_->removeFromSuperview();
    goModalButton_.reset();
    goModalDelimiterView_.reset();
    for (const auto& button : tagButtons()) button->removeFromSuperview();
    activityIndicator_->setCenter({35, bounds().height() / 2});
    nextTagPosition_ = 10;
    dataOffset_ = 0;
    setContentOffset({0, 0});
    fetchTagsFromOffset(0, PageSize);
}

void TagResultView::fetchTagsFromOffset(std::int64_t offset, std::int64_t count) {
    fetchInProgress_ = true;
    observation_ = {};
    auto request = TagsVelloRetriever::withDataOffset(offset, count, 1, myFilter_);
    std::weak_ptr<TagResultView> weak = self();
    std::weak_ptr<TagsVelloRetriever> weakRequest = request;
    observation_ = request->observe("response", [weak, weakRequest] {
        base::DispatchQueue::main()->async([weak, weakRequest] {
            auto s = weak.lock();
            auto r = weakRequest.lock();
            if (s && r && r == s->tagsDataRetriever_) s->pageAnswered(r);
        });
    });
    tagsDataRetriever_ = request;
    request->fetch();
}

void TagResultView::pageAnswered(const TagsVelloRetriever::Ptr& request) {
    observation_ = {};
    tagsDataRetriever_.reset();
    fetchInProgress_ = false;
    auto answer = request->response();
    // A failed page shows nothing new; the next scroll to the end asks again.
    if (const base::Array* entries = answer ? answer->getArray() : nullptr) receiveData(*entries);
}

std::shared_ptr<DeetSearchToken> TagResultView::searchTokenFromTagEntry(const base::Dictionary& entry) {
    auto take = [&](const char* key, const char* missing) -> base::Value {
        const base::Value& value = entry[key];
        return value.isNull() ? base::Value(missing) : value;
    };
    base::Dictionary token{{"displayValue", take("displayName", "\u2022")},
                           {"name", take("deetName", "(missing name)")},
                           {"value", take("id", "(missing value)")},
                           {"category", take("deetCategory", "(missing category)")},
                           {"imageDigest", take("imageDigest", "missing imageDigest")}};
    return DeetSearchToken::withDictionary(token);
}

void TagResultView::receiveData(const base::Array& entries) {
    if (!goModalButton_) addGoModalButton();
    double x = nextTagPosition_;
    double h = bounds().height();
    std::int64_t received = 0;
    for (const auto& element : entries) {
        const base::Dictionary* entry = element.getDictionary();
        if (!entry) continue;
        ++received;
        auto token = searchTokenFromTagEntry(*entry);
        auto button = TagImageButton::create(token, std::static_pointer_cast<TagImageButtonDelegate>(self()));
        button->data = *entry;
        double width = TagImageButton::calculateTagViewSizeForToken(token, false).width + 10;
        button->setFrame({x, 5, width, h - 10});
        addSubview(button);
        x += width + 5;
        button->setAlpha(0);
        button->setTransform(gfx::AffineTransform::makeScale(0.5, 0.5));
        std::weak_ptr<TagImageButton> weakButton = button;
        views::View::animateWithSpring(0.5, 0, 0.7, 0.7, {}, [weakButton] {
            if (auto b = weakButton.lock()) {
                b->setAlpha(1);
                b->setTransform(gfx::AffineTransform::identity());
            }
        });
    }
    nextTagPosition_ = x;
    dataOffset_ += received;
    if (received >= PageSize) {
        endDotView_->setAlpha(0);
        activityIndicator_->setCenter({x + 25, h / 2});
        activityIndicator_->setHidden(false);
        noMoreData_ = false;
    } else {
        endDotView_->setCenter({x + 25, h / 2});
        endDotView_->setAlpha(1);
        activityIndicator_->setHidden(true);
        noMoreData_ = true;
        if (dataOffset_ == 0)
            if (auto d = resultDelegate.lock()) d->tagsResultFinishedEmpty();
    }
    setContentSize({x + 55, h});
}

void TagResultView::addGoModalButton() {
    auto button = views::Button::create();
    button->setImage(gfx::Image::imageNamed("open_tags_button", {24, 24}, views::Screen::main().scale()),
                     views::ControlState::Normal);
    std::weak_ptr<TagResultView> weak = self();
    button->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->goModalButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    button->sizeToFit();
    gfx::Size size = button->bounds().size;
    button->setFrame({nextTagPosition_, 12, size.width, size.height});
    addSubview(button);
    goModalButton_ = button;
    nextTagPosition_ += size.width + 5;
    goModalDelimiterView_ = views::View::create({nextTagPosition_ + 10, 22, kDotSide, kDotSide});
    goModalDelimiterView_->setBackgroundColor(*HTMLColor::colorWithHTMLColor("347591"));
    goModalDelimiterView_->layer()->setCornerRadius(kDotSide / 2);
    addSubview(goModalDelimiterView_);
    nextTagPosition_ += kDotSide + 10 + 10;
}

void TagResultView::goModalButtonPressed() {
    if (auto d = resultDelegate.lock()) d->goModalButtonPressedForTagResultView(*this);
}

void TagResultView::scrollViewDidScroll(views::ScrollView&) {
    if (noMoreData_ || fetchInProgress_) return;
    if (contentOffset().x >= contentSize().width - bounds().width() - LoadDistance) fetchTagsFromOffset(dataOffset_, PageSize);
}

DentFilterPtr TagResultView::filterForTappedToken(const SearchTokenPtr& token, const DentFilterPtr& current) {
    auto filter = token ? token->dentFilter() : nullptr;
    if (current && filter) filter = current->dentFilterByAddingOperation(filter);
    return filter;
}

void TagResultView::tagButtonPressed(TagImageButton& button) {
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Feed");
    auto filter = filterForTappedToken(button.token(), FilterManager::manager().dentFilter());
    if (!filter) return;
    MurvelMixpanel::trackFilter("taglist", false, "feed", filter);
    if (auto root = WheelsMenuViewController::getSingletonInstance()) root->pushNewPrimaryView("feed", filter);
}

void TagResultView::tagButtonLongPressed(TagImageButton& button) {
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Feed");
    const base::Dictionary* entry = button.data.getDictionary();
    if (!entry) return;
    auto item = TagCellData::TagCellDataWithData(*entry);
    if (item->identifier().isNull() || !item->fullName()) return;
    MurvelMixpanel::trackFilter("taglist", true, "feed", item->dentFilter());
    if (stripWheelPresenter()) stripWheelPresenter()(item);
}

std::vector<std::shared_ptr<TagImageButton>> TagResultView::tagButtons() const {
    std::vector<std::shared_ptr<TagImageButton>> buttons;
    for (const auto& view : subviews())
        if (auto button = std::dynamic_pointer_cast<TagImageButton>(view)) buttons.push_back(button);
    return buttons;
}

}  // namespace murvel
