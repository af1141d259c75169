// Turns HTML documents into still pictures for the feed's cards: one off-screen web view and a queue of
// render jobs, loaded one at a time on the main queue. The first request also queues a warm-up job (one
// space) ahead of its own. Pages are shown at half scale (a viewport with an initial scale of 0.5) in a
// picture (imageWidth - 10) points wide and 200 high at the screen's scale. No script runs, ever. Every job
// completes exactly once: with its picture, or with none when its page fails to load or does not finish
// within kJobTimeout seconds; the next job then starts.
#pragma once

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "views/WebView.h"

namespace murvel {

class WebViewRenderer : public views::WebViewNavigationDelegate,
                        public std::enable_shared_from_this<WebViewRenderer> {
public:
    using Completion = std::function<void(const base::Data& data, const std::any& object,
                                          std::shared_ptr<gfx::Image> image)>;
    static constexpr double kJobTimeout = 20;
    static constexpr double kDefaultImageWidth = 300;
    static constexpr double kSnapshotHeight = 200;

    static void configureParent(std::shared_ptr<views::View> view);
    static std::shared_ptr<views::View> parent();

    void configureImageWidth(double width) { imageWidth_ = width; }
    void configureMimeType(std::string mimeType) { mimeType_ = std::move(mimeType); }
    double imageWidth() const { return imageWidth_; }
    const std::optional<std::string>& mimeType() const { return mimeType_; }

    void addRenderRequest(base::Data data, std::any object, Completion completion);
    void resetFrameWithHeight(double height);
    void checkQueueForJob();
    void queueJobDone();

    bool queueRunning() const { return queueRunning_; }
    std::size_t queuedJobs() const { return queue_ ? queue_->size() : 0; }
    const std::shared_ptr<views::WebView>& htmlView() const { return htmlView_; }

    void webViewDidFinishNavigation(views::WebView&) override;
    void webViewDidFailNavigation(views::WebView&, const base::Error&) override;
    bool webViewDecidePolicyForLink(views::WebView&, const std::string&) override { return false; }

    virtual ~WebViewRenderer() = default;

protected:
    // Loads the first job's data into the web view (the step that tests replace to stall a load).
    virtual void loadJob(const base::Data& data);

private:
    struct Job {
        base::Data data;
        std::any object;
        Completion completion;
    };
    void finishJob(std::shared_ptr<gfx::Image> image);

    bool queueRunning_ = false;
    std::optional<std::deque<Job>> queue_;
    std::shared_ptr<views::WebView> htmlView_;
    double imageWidth_ = 0;
    double jobWidth_ = 0;
    std::optional<std::string> mimeType_;
    unsigned jobNumber_ = 0;  // the job in progress, so that late answers of an earlier one are ignored
};

}  // namespace murvel
