// The feed with mail cards of the sample archive: each body fetched as the backend prepares it, cleaned and
// rendered off screen into the card; the second card's body cannot be had, so it shows its text.
#include <filesystem>

#include "LoginController.h"
#include "LookBook.h"
#include "MailBody.h"
#include "Vello/BackendURL.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedContentAreaMailView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "net/Transport.h"

namespace page_FeedMail {

// Answers the raw-record query from the sample archive, as the backend does.
class RawRecordTransport : public net::Transport {
public:
    RawRecordTransport(const lookbook::Stage& stage, std::string missing)
        : stage_(stage), missing_(std::move(missing)) {}
    TaskId send(net::Request request, net::Completion completion) override {
        net::Response response;
        response.url = request.url;
        response.status = 404;
        std::string path = request.url.path();
        auto at = path.find("/when/get/");
        if (at != std::string::npos) {
            std::string id = path.substr(at + 10, path.find('/', at + 10) - at - 10);
            for (const auto& record : stage_.records) {
                if (std::to_string(record->dentId().intValue()) != id) continue;
                response.status = 200;
                response.body = base::Data("[]");
                auto body = backend::MailBody::prepare(stage_.content(*record).value_or(""));
                if (!body || id == missing_) break;
                response.status = 200;
                response.body =
                    base::Data(R"([{"dentId":)" + id + R"(,"contentType":")" + body->contentType +
                               R"(","content":")" + base::Crypto::base64Encode(body->text) + R"("}])");
            }
        }
        base::DispatchQueue::main()->async(
            [completion, response] { completion(net::Result::success(response)); });
        return nextTaskId();
    }
    void cancel(TaskId) override {}

private:
    const lookbook::Stage& stage_;
    std::string missing_;
};

struct FeedDelegate : murvel::CollectionDataSourceDelegate, views::CollectionViewDelegateFlowLayout {
    void prepareForNewData(bool) override {}
    void dataLoaded(bool) override {}
    void tagButtonPressed(murvel::FeedRegularCell&, const std::shared_ptr<murvel::SearchToken>&) override {}
    void sizeChanged(murvel::FeedRegularCell&) override {}
    double queryFullWidth() const override { return 390; }
    std::optional<gfx::Size> sizeForItemAtIndexPath(views::CollectionView&,
                                                    views::CollectionViewLayout& layout,
                                                    views::IndexPath path) override {
        return view->sizeForItemAtIndexPath(layout, path, source.get());
    }
    murvel::FeedCollectionView* view = nullptr;
    std::shared_ptr<murvel::CollectionDataSource> source;
};

lookbook::Page feedMail(
    "feed-mail", "The feed's mail cards: each body rendered into its card", [](lookbook::Stage& stage) {
        auto folder =
            std::filesystem::temp_directory_path() / ("murvel-lookbook-mail-" + std::to_string(::getpid()));
        base::AppPaths::setRoot(folder);
        auto mail = stage.recordsOf("mail", 6);
        net::Transport::setDefault(
            std::make_shared<RawRecordTransport>(stage, std::to_string(mail[1]->dentId().intValue())));
        murvel::BackendURL::load("https://127.0.0.1:8443/Vello/");
        murvel::LoginController::controller().setSessionId("lookbook");

        auto source = std::make_shared<murvel::CollectionDataSource>();
        source->requestMorePage = [] { return false; };
        source->pageArrived(mail, 0);
        auto delegate = std::make_shared<FeedDelegate>();
        auto feed = murvel::FeedCollectionView::create(stage.root->view()->bounds());
        stage.root->view()->addSubview(feed);
        delegate->view = feed.get();
        delegate->source = source;
        source->delegate = delegate;
        feed->dataSource = source;
        feed->delegate = delegate;
        feed->reloadData();
        feed->layoutIfNeeded();
        stage.advance(1);
        feed->layoutIfNeeded();
        stage.advance(1);

        static std::shared_ptr<FeedDelegate> kept;
        kept = delegate;  // the view holds its delegate weakly; keep it until the picture is taken
        net::Transport::setDefault(nullptr);
        murvel::BackendURL::load("");
        base::AppPaths::setRoot(std::nullopt);
        std::filesystem::remove_all(folder);
    });

}  // namespace page_FeedMail
