/*
 * Loads a filter's entries page by page and lays them out from left to right. updateWithFilter
 * clears the strip and asks for the first page; pageAnswered checks each answer and passes a good
 * one to receiveData, which has the subclass add entries and then places the end mark. Scrolling
 * near the end asks for the next page from dataOffset_. fetchInProgress_ and noMoreData_ hold back
 * needless requests, and nextPosition_ is the running x position shared with the subclass.
 * initialize must come before the first filter, as it makes the marks used here.
 */
#include "ui/ResultStripView.h"

#include "Vello/AnswerDelivery.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Layer.h"

namespace murvel {

ResultStripView::ResultStripView(const gfx::Rect& frame, Look look) : views::ScrollView(frame), look_(look) {}

ResultStripView::~ResultStripView() {
    pageRequest_.observation = {};
}

// Both marks are made once and afterwards only moved, shown or hidden. The dot starts transparent,
// since it stands for a list that has ended.
void ResultStripView::initialize() {
    delegate = base::strongSelf(this);
    setBackgroundColor(look_.background);
    setOpaque(look_.opaque);
    showsHorizontalScrollIndicator = false;
    showsVerticalScrollIndicator = false;
    endDotView_ = views::View::create({0, 0, MarkSide, MarkSide});
    endDotView_->setBackgroundColor(Theme::color(ColorRole::listEndDot));
    endDotView_->setOpaque(look_.opaque);
    endDotView_->layer()->setCornerRadius(MarkSide / 2);
    endDotView_->setAlpha(0);
    addSubview(endDotView_);
    activityIndicator_ = MurvelActivityIndicator::create({0, 0, 40, 40});
    activityIndicator_->setCenter({35, bounds().height() / 2});
    addSubview(activityIndicator_);
}

void ResultStripView::updateWithFilter(DentFilterPtr filter, bool) {
    myFilter_ = std::move(filter);
    if (goModalButton_) goModalButton_->removeFromSuperview();
    if (goModalDelimiterView_) goModalDelimiterView_->removeFromSuperview();
    // An empty pointer here is what makes receiveData add a new open button with the first page of
    // the new filter.
    goModalButton_.reset();
    goModalDelimiterView_.reset();
    removeEntries();
    activityIndicator_->setCenter({35, bounds().height() / 2 - look_.markDrop});
    nextPosition_ = FirstPosition;
    dataOffset_ = 0;
    noMoreData_ = false;
    setContentOffset({0, 0});
    fetchFromOffset(0, PageSize);
}

void ResultStripView::fetchFromOffset(std::int64_t offset, std::int64_t count) {
    fetchInProgress_ = true;
    // A page on its way shows the wait (stopped after a page that failed, or at the end of the last list).
    if (activityIndicator_->isHidden()) activityIndicator_->setHidden(false);
    // Lets go of the earlier request's observation first, so that a late page for the previous
    // filter is not added to this one.
    pageRequest_.observation = {};
    auto request = makePageRequest(offset, count);
    pageRequest_.observation = deliverOnMain(request, base::strongSelf(this), &ResultStripView::pageRequest_,
                                             &ResultStripView::pageAnswered);
    pageRequest_.request = request;
    // Started last, when the observation and the slot are already in place for the answer.
    request->fetch();
}

void ResultStripView::pageAnswered(const std::shared_ptr<FilterListVelloRetriever>& request) {
    auto answer = request->response();
    pageRequest_.observation = {};
    pageRequest_.request.reset();
    // A failed or malformed page ends this request: the next scroll to the end asks again. Until then nothing
    // is on its way, so the wait stops: left turning, its endless animation would keep the window drawing.
    fetchInProgress_ = false;
    // `page` points into `answer`, which therefore has to live until receiveData is done. After a
    // failure dataOffset_ is unchanged, so the next try asks for the same page.
    const auto* page = answer ? answer->getArray() : nullptr;
    if (!page) {
        base::Log::warning("Result strip: a page did not arrive");
        activityIndicator_->setHidden(true);
        return;
    }
    receiveData(*page);
}

void ResultStripView::setGoModalButton(std::shared_ptr<views::View> button) {
    goModalButton_ = std::move(button);
    addSubview(goModalButton_);
}

void ResultStripView::addGoModalDelimiter(const gfx::Color& color, double y) {
    goModalDelimiterView_ = views::View::create({nextPosition_ + 10, y, MarkSide, MarkSide});
    goModalDelimiterView_->setBackgroundColor(color);
    goModalDelimiterView_->layer()->setCornerRadius(MarkSide / 2);
    addSubview(goModalDelimiterView_);
    // With the button ending at 50, the dot spans 60 to 68 and the first entry starts at 78.
    nextPosition_ += MarkSide + 10 + 10;
}

void ResultStripView::popIn(const std::shared_ptr<views::View>& entry) {
    entry->setAlpha(0);
    entry->setTransform(gfx::AffineTransform::makeScale(0.5, 0.5));
    // Held weakly, so the animation does not keep an entry alive that the strip has dropped.
    std::weak_ptr<views::View> weak = entry;
    views::View::animateWithSpring(0.5, 0, 0.7, 0.7, views::AnimationOption::None, [weak] {
        if (auto e = weak.lock()) {
            e->setAlpha(1);
            e->setTransform(gfx::AffineTransform::identity());
        }
    });
}

void ResultStripView::receiveData(const base::Array& page) {
    if (!goModalButton_) addGoModalButton();
    addEntries(page);
    // Every entry holds its place in the backend's list, so the next page starts after all of them.
    const auto received = static_cast<std::int64_t>(page.size());
    dataOffset_ += received;
    const double h = bounds().height();
    // Read after addEntries has moved nextPosition_. The spinner is 40 wide, so a centre 25
    // further on leaves 5 points after the last entry.
    const gfx::Point end{nextPosition_ + 25, h / 2 - look_.markDrop};
    // A full page may have more behind it, a short one ends the list. With exactly 60 entries the
    // third page is empty and ends it.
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
        // An empty page counts as an empty filter only when nothing came before it; after 60
        // entries the offset is 60 and nothing is reported.
        if (dataOffset_ == 0) reportFinishedEmpty();
    }
    setContentSize({nextPosition_ + look_.trailingSpace, h});
}

void ResultStripView::scrollViewDidScroll(views::ScrollView&) {
    // Scrolling calls this many times near the end; the flags keep that to one request at a time
    // and to none after the last page.
    if (noMoreData_ || fetchInProgress_) return;
    // With content 1000 wide in a strip of 320, the next page is asked for from offset 630 on.
    if (contentOffset().x >= contentSize().width - bounds().width() - LoadDistance)
        fetchFromOffset(dataOffset_, PageSize);
}

}  // namespace murvel
