// One topic of the topics view: a grouping of records that the backend made and named, with the filter that
// selects them, a type, a count, cover images and a state (new, displayed, explored).
//
// The item decodes itself from one element of a "gettopics" answer, fetches the icons of its records'
// sources ("queryproviders"), loads its cover, looks up a place name for a topic that covers a map area, and
// reports to the backend when the person has seen or explored it ("reportevent"). It also carries its disc
// view and the drawing of its layers (each drawn once into an image per change, so the force layout only
// moves and scales finished views) and the state the force layout simulates. It is an action-wheel item.
//
// The class is written in three files: TopicsDiscItem.cpp (data, decoding, simulation state, the wheel item),
// TopicsDiscLoading.cpp (the requests and the cover) and TopicsDiscView.cpp (the disc view and its
// animations). The pictures are drawn by TopicDiscPictures, the covers cached by TopicCovers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/topics/TopicCovers.h"
#include "ViewControllers/topics/TopicDiscPictures.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "model/DentFilter.h"
#include "model/WheelActionItemBase.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class ImageView;
class View;
}  // namespace views

namespace murvel {

class JSONVelloRetriever;
class TopicsDiscItem;
using TopicsDiscItemPtr = std::shared_ptr<TopicsDiscItem>;

class TopicsDiscItemDelegate {
public:
    virtual ~TopicsDiscItemDelegate() = default;
    virtual void shortPressedTopicsDiscItem(const TopicsDiscItemPtr& item) = 0;
    virtual void longPressedTopicsDiscItem(const TopicsDiscItemPtr& item) = 0;
    virtual void selectStateChanged(const TopicsDiscItemPtr& item) = 0;
};

// One picture of a topic: a cover image or a source icon.
struct TopicsDiscItemImage {
    std::shared_ptr<gfx::Image> image;
    std::optional<std::string> imageURL;
    std::optional<std::string> imageDigest;
    // A source icon's entry as a record of its provider type, through which the icon is asked for: the
    // application's own mark of a type it lists, else the linked picture.
    std::shared_ptr<Dent> source;
};

class TopicsDiscItem : public WheelActionItemBase {
public:
    enum State : std::int32_t { New = 0, Displayed = 1, Explored = 2 };
    struct TypeData {
        std::string icon;   // image resource, empty for none
        std::string color;  // HTML hex colour
    };
    // Disc subview tags.
    static constexpr int ColoredDiscTag = 4101, PhotoDiscTag = 4102, InfoDiscTag = 4103, CheckmarkTag = 4105,
                         CheckboxTag = 4106, ButtonTag = 4107;
    static constexpr const char* SeenKeyPrefix = "topics-seen-";

    explicit TopicsDiscItem(double zoom);
    static TopicsDiscItemPtr initWithZoom(double zoom) { return std::make_shared<TopicsDiscItem>(zoom); }
    ~TopicsDiscItem() override;

    // Decoding.
    bool decodeData(const base::Dictionary& data);
    static std::vector<TopicsDiscItemImage> decodeTopicsItemPhotos(const base::Value& value);
    void updateWithTitle(const std::string& title, const std::optional<std::string>& image);
    // The row of the type table; an unknown type logs and gets the "unknown" row.
    static TypeData topicDataFromTypeString(const std::string& type);
    // The class-like name of a JSON value in the log lines ("NSString", "NSNumber", ...).
    static std::string valueClassName(const base::Value& value);

    // Loading.
    void fetchProviderImagesForFilter(const DentFilterPtr& filter);
    void receiveData(const base::Array& answer);
    void loadProviderImages();
    // Fetches and decodes the cover the disc shows (the first of `images`; the others are not loaded), from
    // the shared cache when it is there, and puts it on the disc when it comes.
    void loadCover();
    // Lets go of the decoded cover while the topics are not shown: the disc keeps what was drawn of it, and
    // the cover is loaded again (from the shared cache when it is still there) when the disc is drawn anew.
    void releaseCover();
    // Lets go of the disc's colour, photo and title pictures while the topics are not shown (redrawDiscs,
    // before the topics show again, draws them from what the item holds, the photo from the shared cover
    // cache; a cover no longer there is loaded again and fades in when it comes).
    void releaseDrawnDiscs();
    void redrawDiscs();
    // The colour disc's picture is drawn where it is seen and let go of under a photo disc that covers it
    // whole (the photo disc has the colour under its photo).
    void showColourWhereUncovered(bool photoCoversIt);
    void loadLocation();
    // Where cover bytes and source icons come from (by default the content store); nullptr restores it.
    using ContentLoader = TopicCovers::ContentLoader;
    static void setContentLoader(ContentLoader loader);
    // Forgets the covers shared by all topics (each is fetched again when a disc draws it).
    static void clearImageCache();

    // States and the interaction report.
    static void updateTopics(const std::vector<TopicsDiscItemPtr>& items, State state);
    static bool findAndUpdateNewTopics(const std::vector<TopicsDiscItemPtr>& items, bool recordNewTopics);
    static void markTopicsAsExplored(const std::vector<TopicsDiscItemPtr>& items);
    static std::string stateName(State state);

    // Simulation state.
    void clearPhysicsProperties();
    void copyInternalDataFrom(const TopicsDiscItemPtr& older);

    // Disc rendering.
    void renderTopicBubbleView();
    static std::shared_ptr<gfx::Image> createColoredDisc(const gfx::Color& color, gfx::Size size);
    static std::shared_ptr<gfx::Image> createColoredDisc(const gfx::Color& color, gfx::Size size,
                                                         bool punchOut);
    // At `scale` device pixels a point (the others draw at the screen's scale).
    static std::shared_ptr<gfx::Image> createColoredDisc(const gfx::Color& color, gfx::Size size,
                                                         bool punchOut, double scale);
    std::shared_ptr<gfx::Image> createPhotoDisc(const gfx::Color& color,
                                                const std::shared_ptr<gfx::Image>& photo, gfx::Size size,
                                                bool punchOut) const;
    std::shared_ptr<gfx::Image> createInfoDiscWithTitle(const std::string& title, std::int64_t count,
                                                        gfx::Size size) const;
    std::shared_ptr<gfx::Image> renderPhotoCollage(gfx::Size size) const;
    // Where a one-line and a wrapped title are drawn in an information disc of `size`.
    static gfx::Rect titleRect(gfx::Size size, bool oneLine);
    // The smallest size a title is shrunk to, and the title as the information disc of a size draws it.
    static constexpr double MinimumTitleSize = TopicDiscPictures::MinimumTitleSize;
    using DrawnTitle = TopicDiscPictures::DrawnTitle;
    static DrawnTitle titleAsDrawn(const std::string& title, gfx::Size size);
    void updateProvidersAnimated();
    void updateTitleAnimated();
    void updatePhotoDiscAnimated();
    void fadeInNewPhotoDisc();
    void fadeOutOldPhotoDisc();
    void setAppearance(double value);
    void hideItem(bool hidden);
    void setSelectMode(bool on);
    bool isSelected() const { return selected; }
    void buttonPressed();
    void buttonLongPressed(int gestureState);
    // The image scale of drawn discs (the screen's by default).
    static void setImageScale(std::optional<double> scale);

    // Pictures at the size the disc shows at. The shown scale is the disc's size on screen against its size
    // in the canvas's points: the canvas's zoom times the disc's magnification (at first the zoom the item
    // was made with). The colour, photo and title pictures are drawn for it, in steps of an eighth of the
    // screen's scale, and never sharper than the screen's scale.
    double shownScale() const { return shownScale_; }
    // The device pixels a point of the disc's colour, photo and title pictures.
    double pictureScale() const { return pictureScale_; }
    // The canvas tells the disc the scale it shows at: its pictures are drawn again when it has grown past
    // them or shrunk to less than half of them (a disc not drawn, or let go of while hidden, draws at this
    // scale when it is drawn). Whether they were drawn again.
    bool fitPicturesToShownScale(double shown);

    // WheelActionItem.
    std::optional<std::string> abbreviatedName() const override;
    std::string actionTitle() const override;
    std::shared_ptr<gfx::Image> titleIcon() const override;
    std::optional<std::string> itemInfo() const override { return std::string(); }
    gfx::Color defaultColor() const override;
    DentFilterPtr dentFilter() const override { return queryFilter; }
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) override;
    std::optional<std::vector<std::string>> categories() const override;
    std::shared_ptr<views::View> sourceView() const override { return topicBubbleView; }

    // Accessors.
    const std::vector<std::string>& categoryNames() const { return topicCategoryNames; }
    std::optional<std::string> selectedImageDigest() const;
    std::optional<std::string> queryFilterLink() const;
    std::string title() const { return locationName ? *locationName : displayName; }

    // Topic data.
    std::string uuid;
    std::string displayName;
    std::string topicType;
    DentFilterPtr queryFilter;
    DentFilterPtr areaFilter;
    std::optional<std::string> locationName;
    std::int64_t dentCount = 0;
    std::vector<std::string> topicCategoryNames;
    State state = Explored;
    std::vector<TopicsDiscItemImage> images;
    std::vector<TopicsDiscItemImage> providerImages;
    std::int64_t decodedProviderImageCount = 0;
    double relevanceScore = 0;
    std::weak_ptr<TopicsDiscItemDelegate> delegate;

    // Simulation state (the force layout's).
    double x = 0, y = 0, velocityX = 0, velocityY = 0, anchorX = 0, anchorY = 0, radius = 0;
    double currentMagnification = 1, goalMagnification = 1;
    std::int64_t delayCounter = 0;

    // View state.
    double bubbleRadius = 135;
    std::shared_ptr<views::View> topicBubbleView;
    std::shared_ptr<views::ImageView> badgeImageView, coloredDisc, photoDisc, infoDisc, selectIcon,
        unselectIcon;
    std::shared_ptr<views::Button> button;
    double photoDiscAlpha = 1, infoDiscAlpha = 1;
    std::optional<std::string> photoDiscDigest;  // the cover drawn into photoDisc
    bool renderViewRequested = false;
    bool isHidden = false;
    bool selectMode = false;
    bool selected = false;

    const std::shared_ptr<JSONVelloRetriever>& providerImagesRetriever() const {
        return providerImagesRetriever_.request;
    }

private:
    std::shared_ptr<views::ImageView> makeInfoDisc();
    // The device pixels a point that pictures of the disc shown at `shown` are drawn at: whole pixels across.
    double pictureScaleFor(double shown) const;
    // Draws the colour, photo and title pictures again at the shown scale; a photo whose cover is no longer
    // at hand keeps its picture until the cover is loaded again.
    void drawPicturesAtShownScale();
    // The cover came back for the photo disc that shows it: drawn again when the disc's scale changed
    // meanwhile, then let go of.
    void coverBackForPhotoDisc();
    // Fetches and decodes `cover`, keeps it in the shared cache and hands it over on the main thread (nullptr
    // when it could not be had).
    void fetchCover(const TopicsDiscItemImage& cover,
                    std::function<void(const std::shared_ptr<gfx::Image>&)> done) const;
    void attachButtonActions();

    RequestSlot<JSONVelloRetriever> providerImagesRetriever_;
    bool coverLoading_ = false, coverReleased_ = false, discsReleased_ = false;
    double shownScale_ = 1, pictureScale_ = 1;
    // The item the disc's button reports to; shared by the items that took the view over.
    std::shared_ptr<std::weak_ptr<TopicsDiscItem>> buttonOwner_;
};

}  // namespace murvel
