/*
 * Loads the topics of a category, sends single topic edits, and saves or deletes a list of topics
 * one request at a time. Each request is observed on the main queue and paired with a time-out
 * there, so whichever comes first settles it. Identity checks make the later one harmless: the
 * request pointer for loads, editId_ for edits and stepId_ for runs. A run loops from processNext
 * to stepEnded and back until its list is empty, then reports once.
 */
#include "ViewControllers/topics/TopicsDataLoader.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/DataRetriever.h"
#include "Vello/RequestHelpers.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/TopicsVelloRetriever.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"

namespace murvel {

namespace {

std::string escapedTopicArgument(const std::string& text) {
    return stringByAddingPercentEscapesForNonASCIICharacters(text);
}

}  // namespace

TopicsDataLoader::~TopicsDataLoader() = default;

// ---- loading ----

void TopicsDataLoader::loadDataForCategory(const std::string& category, LoadCompletion completion) {
    // A new load replaces the one under way: its observation is let go and its completion
    // overwritten, so only the latest caller hears back.
    dataRetriever_.observation = {};
    completion_ = std::move(completion);
    category_ = category;
    auto request = TopicsVelloRetriever::withDataOffset(0, PageCount, category);
    auto weak = base::weakSelf(this);
    std::weak_ptr<TopicsVelloRetriever> weakRequest = request;
    // The observer is in place before fetch, so even a quick answer finds it.
    dataRetriever_.observation =
        deliverOnMain(request, weak, &TopicsDataLoader::dataRetriever_, &TopicsDataLoader::loadAnswered);
    dataRetriever_.request = request;
    request->fetch();
    // A load that never answers ends as a failure.
    base::DispatchQueue::main()->asyncAfter(StepTimeout, [weak, weakRequest] {
        auto loader = weak.lock();
        auto pending = weakRequest.lock();
        // loadAnswered resets the stored request, so the time-out of a load already answered or
        // replaced no longer matches and does nothing.
        if (loader && pending && pending == loader->dataRetriever_.request) loader->loadAnswered(nullptr);
    });
}

void TopicsDataLoader::loadAnswered(const std::shared_ptr<TopicsVelloRetriever>& request) {
    std::optional<base::Value> response;
    if (request) response = request->response();
    // The members are emptied before the block is called, so the block may start another load
    // without this one clearing it afterwards. A null request, as the time-out passes, has no
    // response and so reports failure.
    auto block = std::move(completion_);
    completion_ = nullptr;
    dataRetriever_.observation = {};
    dataRetriever_.request.reset();
    std::string category = std::move(category_);
    category_.clear();
    if (!block) return;
    if (response && response->isArray())
        block(true, category, *response->getArray());
    else
        block(false, category, std::nullopt);
}

// ---- one edit ----

std::vector<std::string> TopicsDataLoader::updateArguments(const TopicsDiscItem& topic,
                                                           const std::string& title, const std::string& image,
                                                           const std::string& category) {
    // The command takes these by position, so the order must stay. A topic without a filter link
    // sends the empty filter's representation instead.
    return {escapedTopicArgument(topic.uuid),
            escapedTopicArgument(topic.topicType),
            topic.queryFilterLink().value_or(DentFilter::emptyFilterURLRepresentation()),
            escapedTopicArgument(title),
            escapedTopicArgument(image),
            escapedTopicArgument(category)};
}

void TopicsDataLoader::updateTopic(const TopicsDiscItemPtr& topic, const std::string& newTitle,
                                   const std::string& newImage, EditCompletion completion) {
    if (!topic) {
        // Even this immediate failure is posted, so the completion does not run before updateTopic
        // returns.
        if (completion) base::DispatchQueue::main()->async([completion] { completion(false); });
        return;
    }
    std::string category = topic->categoryNames().empty() ? "Discover" : topic->categoryNames().front();
    auto request = StringVelloRetriever::withCommand("updatetopic",
                                                     updateArguments(*topic, newTitle, newImage, category));
    request->setPostBody(base::Data::fromString(""));
    // If edit 2 starts before edit 1 times out, edit 1 finds editId_ at 2 and leaves the newer
    // request alone, yet still calls its own completion.
    std::uint64_t id = ++editId_;
    // The answer handler and the timer hold copies of finish, so the completion sits in shared
    // storage; whichever runs first takes it out and the other finds it empty.
    auto done = std::make_shared<EditCompletion>(std::move(completion));
    auto weak = base::weakSelf(this);
    // The block runs once, on the main queue: on the first answer, failure or time-out.
    auto finish = [weak, id, done](bool success) {
        auto loader = weak.lock();
        if (loader && loader->editId_ == id) loader->editRequest_.reset();
        if (auto block = std::exchange(*done, nullptr)) block(success);
    };
    // A failure is the editor's to tell: nothing is reported.
    request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    editRequest_.request = request;
    editRequest_.observation =
        deliverOnMain(request, weak, anyAnswer,
                      [finish](TopicsDataLoader&, const std::shared_ptr<StringVelloRetriever>& r) {
                          // Any response value counts as success; its text is not looked at.
                          finish(r->response().has_value());
                      });
    request->fetch();
    base::DispatchQueue::main()->asyncAfter(StepTimeout, [finish] { finish(false); });
}

// ---- save and delete runs ----

void TopicsDataLoader::changeTopicsCategory(const std::vector<TopicsDiscItemPtr>& topics,
                                            RunCompletion completion) {
    startRun(RunKind::Save, topics, std::move(completion));
}

void TopicsDataLoader::removeTopics(const std::vector<TopicsDiscItemPtr>& topics, RunCompletion completion) {
    startRun(RunKind::Delete, topics, std::move(completion));
}

// The list is copied, so the caller may change its own during the run. Its entries must not be
// null, as processNext dereferences them.
void TopicsDataLoader::startRun(RunKind kind, const std::vector<TopicsDiscItemPtr>& topics,
                                RunCompletion completion) {
    runKind_ = kind;
    topicsToProcess_ = topics;
    simpleCompletion_ = std::move(completion);
    failedToProcessTopicCount_ = 0;
    processNext();
}

void TopicsDataLoader::processNext() {
    // A new number for each step, taken even when the list is empty, makes answers still due from
    // earlier steps stale.
    std::uint64_t step = ++stepId_;
    if (topicsToProcess_.empty()) {
        processRequest_.reset();
        // The run's state is cleared before the block is posted, so the block can start the next
        // run. An empty list reports success with no topics.
        auto block = std::move(simpleCompletion_);
        simpleCompletion_ = nullptr;
        bool allSucceeded = failedToProcessTopicCount_ == 0;
        auto processed = processedTopics_.value_or(std::vector<TopicsDiscItemPtr>{});
        processedTopics_.reset();
        topicsToProcess_.clear();
        if (block)
            base::DispatchQueue::main()->async(
                [block, allSucceeded, processed] { block(allSucceeded, processed); });
        return;
    }
    const auto& topic = *topicsToProcess_.front();
    std::shared_ptr<StringVelloRetriever> request;
    if (runKind_ == RunKind::Save) {
        // Saving sends the topic's present name and image back unchanged, with "Saved" as the
        // category; "-" goes in place of an absent image digest.
        request = StringVelloRetriever::withCommand(
            "updatetopic",
            updateArguments(topic, topic.displayName, topic.selectedImageDigest().value_or("-"), "Saved"));
    } else {
        request = StringVelloRetriever::withCommand("removetopic", {escapedTopicArgument(topic.uuid)});
    }
    request->setPostBody(base::Data::fromString(""));
    auto weak = base::weakSelf(this);
    // On the main queue: the step's answer, failure or time-out.
    auto answer = [weak, step](bool success) {
        // The weak reference means a pending timer does not keep the loader alive; once the loader
        // is gone, the run stops there.
        if (auto loader = weak.lock()) loader->stepEnded(step, success);
    };
    // A failure is counted and told by the run: nothing is reported.
    request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    processRequest_.request = request;
    processRequest_.observation =
        deliverOnMain(request, weak, anyAnswer,
                      [answer](TopicsDataLoader&, const std::shared_ptr<StringVelloRetriever>& r) {
                          answer(r->response().has_value());
                      });
    request->fetch();
    base::DispatchQueue::main()->asyncAfter(StepTimeout, [answer] { answer(false); });
}

void TopicsDataLoader::stepEnded(std::uint64_t step, bool success) {
    // Later answers of a step that already ended (a resend after a new session, the time-out) change nothing.
    if (step != stepId_ || topicsToProcess_.empty()) return;
    // This copy keeps the topic alive once its entry is erased.
    auto topic = topicsToProcess_.front();
    topicsToProcess_.erase(topicsToProcess_.begin());
    if (success) {
        if (!processedTopics_) {
            processedTopics_.emplace();
            processedTopics_->reserve(10);
        }
        processedTopics_->push_back(topic);
    } else {
        ++failedToProcessTopicCount_;
    }
    // A failed step does not stop the run. With three topics of which the second fails, the block
    // gets false and a list of the first and third.
    processNext();
}

}  // namespace murvel
