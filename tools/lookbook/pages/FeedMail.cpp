// The feed with mail cards of the sample archive: each body fetched as the backend prepares it, cleaned and
// rendered off screen into the card; the second card's body cannot be had, so it shows its text.
#include "LookBook.h"
#include "RawRecords.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedContentAreaMailView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "base/Json.h"

namespace page_FeedMail {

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
        auto mail = stage.recordsOf("mail", 6);
        lookbook::RawRecords raw(stage, std::to_string(mail[1]->dentId().intValue()));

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
    });

}  // namespace page_FeedMail
