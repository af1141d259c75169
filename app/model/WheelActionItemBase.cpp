/*
 * Gives wheel items their default answers, most of them derived from the virtual dentFilter() and
 * sourceView(), so overriding those two is enough to change them. Sharing runs in two asynchronous
 * steps, a count and then a walk over the records, with the state of the walk held in shared
 * pointers by the callbacks. A replaceable maker, guarded by a mutex, turns each record into its
 * share item.
 */
#include "model/WheelActionItemBase.h"

#include <mutex>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/ActivityItemProvider.h"
#include "model/DentBlockEnumerator.h"
#include "model/DentContentProvider.h"
#include "model/ModelHooks.h"
#include "views/View.h"

namespace murvel {

namespace {

std::mutex hooksLock;

// Callers must hold hooksLock while they use the returned reference.
WheelActionItemBase::ShareItemMaker& shareItemMaker() {
    static WheelActionItemBase::ShareItemMaker maker;
    return maker;
}

ActivityItemProviderPtr shareItemFor(const DentPtr& dent) {
    WheelActionItemBase::ShareItemMaker maker;
    {
        std::lock_guard guard(hooksLock);
        // Copied under the lock and called after it is released, so a maker may itself call
        // setShareItemMaker without a deadlock.
        maker = shareItemMaker();
    }
    return maker ? maker(dent) : dent->activityItemProvider();
}

}  // namespace

void WheelActionItemBase::setShareItemMaker(ShareItemMaker maker) {
    std::lock_guard guard(hooksLock);
    shareItemMaker() = std::move(maker);
}

std::string WheelActionItemBase::actionTitle() const {
    return "(missing title)";
}

std::shared_ptr<gfx::Image> WheelActionItemBase::titleIcon() const {
    return gfx::Image::imageNamed("topic_docs_icon2");
}

bool WheelActionItemBase::respondsTo(Optional operation) const {
    // The wheel asks here first, so a subclass that answers further optional operations must
    // extend this as well.
    return operation == Optional::TitleIcon || operation == Optional::ActivityItemProviderWithCompletion;
}

std::optional<std::string> WheelActionItemBase::itemInfo() const {
    auto filter = dentFilter();
    auto period = filter ? filter->periodFilter() : nullptr;
    if (!period) return std::nullopt;
    return period->periodDescription();
}

DentFilterPtr WheelActionItemBase::dentFilterMergedWith(const DentFilterPtr& filter) const {
    return filterMerging(filter, dentFilter());
}

void WheelActionItemBase::requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) {
    auto self = base::strongSelf(this);
    auto view = sourceView();
    if (!view) {
        if (failure) failure(self);
        return;
    }
    // The captured self and view keep both alive until the main queue gets to the snapshot.
    base::DispatchQueue::main()->async([self, view, completion = std::move(completion)] {
        auto image = ModelHooks::installed().snapshotOf(*view);
        if (completion) completion(image, self);
    });
}

void WheelActionItemBase::activityItemProviderWithCompletion(ShareItemsCompletion completion) {
    activityItemProviderWithCompletion(std::move(completion), dentFilter());
}

void WheelActionItemBase::activityItemProviderWithCompletion(ShareItemsCompletion completion,
                                                             const DentFilterPtr& filter) {
    auto enumerator = DentBlockEnumerator::withDentFilter(filter);
    // Shared because both the count handler and the end of the walk need the one completion.
    auto done = std::make_shared<ShareItemsCompletion>(std::move(completion));
    enumerator->countWithCompletionHandler([enumerator, done](std::int64_t count) {
        // Exactly 99 records go on to the walk; 100 end here without any record being fetched.
        if (count > MaximumShareCount) {
            if (*done) (*done)(std::nullopt);
            return;
        }
        auto items = std::make_shared<std::vector<ActivityItemProviderPtr>>();
        items->reserve(10);
        auto tooMany = std::make_shared<bool>(false);
        enumerator->enumerateDentsWithChunkSize(
            10,
            [items, tooMany](const DentPtr& dent) {
                // The count may be unknown, or the records may have grown since it was taken.
                if (static_cast<std::int64_t>(items->size()) >= MaximumShareCount) {
                    *tooMany = true;
                    // Reached when a 100th record arrives with 99 items collected; the flag makes
                    // the final handler report nothing instead of a cut-off list.
                    return false;
                }
                items->push_back(shareItemFor(dent));
                return true;
            },
            [items, tooMany, done] {
                // An empty completion is tolerated, though the records have been walked by then.
                if (!*done) return;
                if (*tooMany)
                    (*done)(std::nullopt);
                else
                    (*done)(std::move(*items));
            });
    });
}

}  // namespace murvel
