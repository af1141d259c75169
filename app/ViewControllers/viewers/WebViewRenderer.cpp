/*
 * Renders queued HTML to images through one web view, in request order. A request joins the queue,
 * checkQueueForJob starts the front job on the main queue, and loadJob hands its text to the web
 * view. Success, failure and timeout meet in finishJob, which removes the job, starts the next and
 * then answers the caller. The job number ties delayed blocks to the job they were made for.
 */
#include "ViewControllers/viewers/WebViewRenderer.h"

#include <cstdio>

#include "ViewControllers/viewers/DentWebViewerViewController.h"
#include "ViewControllers/viewers/MailMessageParser.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Held weakly: the container owns its view, and a view kept past the window's end would be torn down with the
// program's statics.
std::weak_ptr<views::View>& hostView() {
    static std::weak_ptr<views::View> view;
    return view;
}

constexpr double kPageZoom = 0.5;  // the viewport's initial scale

}  // namespace

void WebViewRenderer::configureParent(std::shared_ptr<views::View> view) {
    hostView() = view;
}

std::shared_ptr<views::View> WebViewRenderer::parent() {
    return hostView().lock();
}

// The empty optional marks the first use, when the web view is made. shared_from_this needs the
// renderer to be owned by a shared_ptr already. The warm-up job sets queueRunning_ at once, so the
// second checkQueueForJob returns early and the caller's job waits behind it.
void WebViewRenderer::addRenderRequest(base::Data data, std::any object, Completion completion) {
    if (!queue_) {
        queue_.emplace();
        if (imageWidth_ == 0) imageWidth_ = kDefaultImageWidth;
        htmlView_ = views::WebView::create();
        htmlView_->setPageZoom(kPageZoom);
        htmlView_->navigationDelegate = shared_from_this();
        base::Data warmUp(" ");
        queue_->push_back(
            Job{warmUp, warmUp, [](const base::Data&, const std::any&, std::shared_ptr<gfx::Image>) {}});
        checkQueueForJob();
    }
    queue_->push_back(Job{std::move(data), std::move(object), std::move(completion)});
    checkQueueForJob();
}

// Puts the frame's bottom edge 200 points above the origin whatever the height: 200 gives y =
// -400, and 10 gives y = -210. A job width of 300 leaves 290 points.
void WebViewRenderer::resetFrameWithHeight(double height) {
    if (!htmlView_) return;
    htmlView_->setFrame(gfx::Rect{5, -(200 + height), jobWidth_ - 10, height});
    htmlView_->layoutSubviews();
}

void WebViewRenderer::checkQueueForJob() {
    if (queueRunning_ || !queue_ || queue_->empty()) return;
    // Set before the block is queued, so a request added in between cannot start the same job
    // twice. The timeout counts from here, not from the moment loading begins.
    queueRunning_ = true;
    unsigned number = ++jobNumber_;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, number] {
        auto self = weak.lock();
        if (!self || self->jobNumber_ != number || !self->queue_ || self->queue_->empty()) return;
        self->jobWidth_ = self->imageWidth_;  // the width in force when the job starts sizes its picture
        self->resetFrameWithHeight(10);
        if (!self->mimeType_) self->mimeType_ = "text/html";
        self->resetFrameWithHeight(kSnapshotHeight);
        self->loadJob(self->queue_->front().data);
    });
    base::DispatchQueue::main()->asyncAfter(kJobTimeout, [weak, number] {
        auto self = weak.lock();
        if (!self || self->jobNumber_ != number || !self->queueRunning_) return;
        std::fprintf(stderr, "[WebViewRenderer]: Render timed out.\n");
        self->finishJob(nullptr);
    });
}

void WebViewRenderer::loadJob(const base::Data& data) {
    std::string text = data.toString();
    // Anything but HTML is shown as text.
    if (mimeType_ && *mimeType_ != "text/html")
        text = "<pre>" + MailMessageParser::encodeHtmlString(text) + "</pre>";
    htmlView_->loadHTMLString(std::move(text), DentWebViewerViewController::applicationFolderURL(),
                              "body { font-family: 'Proxima Nova'; }");
}

void WebViewRenderer::queueJobDone() {
    if (queue_ && !queue_->empty()) queue_->pop_front();
    // Must be cleared before the check below, which otherwise returns early and leaves the
    // remaining jobs waiting.
    queueRunning_ = false;
    checkQueueForJob();
}

void WebViewRenderer::finishJob(std::shared_ptr<gfx::Image> image) {
    if (!queueRunning_ || !queue_ || queue_->empty()) return;
    // Moved out first because queueJobDone pops the front entry. The completion runs last, when
    // the queue is consistent again, so it may add a request itself.
    Job job = std::move(queue_->front());
    ++jobNumber_;  // answers still on their way for this job are ignored from here on
    queueJobDone();
    if (job.completion) job.completion(job.data, job.object, std::move(image));
}

void WebViewRenderer::webViewDidFinishNavigation(views::WebView&) {
    unsigned number = jobNumber_;
    auto weak = base::weakSelf(this);
    // The snapshot waits for another turn of the main queue. The job may time out meanwhile, so
    // its number is compared again before the picture is taken.
    base::DispatchQueue::main()->async([weak, number] {
        auto self = weak.lock();
        if (!self || self->jobNumber_ != number || !self->queueRunning_) return;
        auto image = self->htmlView_->snapshot(gfx::Size{self->jobWidth_ - 10, kSnapshotHeight},
                                               views::Screen::main().scale());
        self->finishJob(std::move(image));
    });
}

void WebViewRenderer::webViewDidFailNavigation(views::WebView&, const base::Error&) {
    std::fprintf(stderr, "[WebViewRenderer]: Failed to load web page.\n");
    finishJob(nullptr);
}

}  // namespace murvel
