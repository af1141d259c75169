// The topics view's link to the backend for whole topics: it loads the topics of a category ("gettopics"),
// changes one topic's title and cover ("updatetopic"), saves a list of topics into "Saved" (one "updatetopic"
// per topic) and deletes a list (one "removetopic" per topic).
//
// Lists are worked through one topic at a time, each request sent when the previous one has answered; the
// caller learns at the end which topics went through and whether any failed. Every completion runs once, on
// the main queue. A step that gets no answer within StepTimeout counts as failed, so a run always ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/topics/TopicsDiscItem.h"
#include "base/Subscription.h"
#include "base/Value.h"

namespace murvel {

class StringVelloRetriever;
class TopicsVelloRetriever;

class TopicsDataLoader : public std::enable_shared_from_this<TopicsDataLoader> {
public:
    using LoadCompletion =
        std::function<void(bool success, const std::string& category, std::optional<base::Array> list)>;
    using RunCompletion = std::function<void(bool allSucceeded, std::vector<TopicsDiscItemPtr> processed)>;
    using EditCompletion = std::function<void(bool success)>;

    static constexpr std::int64_t PageCount = 200;
    static constexpr double StepTimeout = 60;

    static std::shared_ptr<TopicsDataLoader> create() { return std::make_shared<TopicsDataLoader>(); }
    ~TopicsDataLoader();

    void loadDataForCategory(const std::string& category, LoadCompletion completion);
    void abortLoadData() {}
    void updateTopic(const TopicsDiscItemPtr& topic, const std::string& newTitle, const std::string& newImage,
                     EditCompletion completion);
    void changeTopicsCategory(const std::vector<TopicsDiscItemPtr>& topics, RunCompletion completion);
    void removeTopics(const std::vector<TopicsDiscItemPtr>& topics, RunCompletion completion);

    // The arguments of "updatetopic" (each escaped; the filter already in URL form).
    static std::vector<std::string> updateArguments(const TopicsDiscItem& topic, const std::string& title,
                                                    const std::string& image, const std::string& category);

    const std::shared_ptr<TopicsVelloRetriever>& dataRetriever() const { return dataRetriever_.request; }
    std::int64_t failedToProcessTopicCount() const { return failedToProcessTopicCount_; }

private:
    enum class RunKind { Save, Delete };
    void startRun(RunKind kind, const std::vector<TopicsDiscItemPtr>& topics, RunCompletion completion);
    void processNext();
    void stepEnded(std::uint64_t step, bool success);
    void loadAnswered(const std::shared_ptr<TopicsVelloRetriever>& request);

    RequestSlot<TopicsVelloRetriever> dataRetriever_;
    LoadCompletion completion_;
    std::string category_;

    RequestSlot<StringVelloRetriever> editRequest_;
    std::uint64_t editId_ = 0;

    RequestSlot<StringVelloRetriever> processRequest_;
    RunKind runKind_ = RunKind::Save;
    RunCompletion simpleCompletion_;
    std::vector<TopicsDiscItemPtr> topicsToProcess_;
    std::optional<std::vector<TopicsDiscItemPtr>> processedTopics_;
    std::int64_t failedToProcessTopicCount_ = 0;
    std::uint64_t stepId_ = 0;
};

}  // namespace murvel
