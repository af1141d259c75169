// The popup in which the person names a topic and picks its cover among the pictures of the topic's records:
// a name field with a title proposed from the filter, and a horizontal strip of square slots (at most 250)
// that fetches pictures only around the slot in view. It only collects a title and a cover digest and
// reports whether the person saved; its caller sends the backend command.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "model/DentFilter.h"
#include "ui/ModalPopupViewController.h"
#include "views/ScrollView.h"
#include "views/TextField.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class MurvelActivityIndicator;

class ImageAndTitleChooserViewController : public ModalPopupViewController,
                                           public views::TextFieldDelegate,
                                           public views::ScrollViewDelegate {
public:
    static constexpr const char* kStoryboard = "TopicsView";
    static constexpr const char* kSceneIdentifier = "ImageAndTitleChooserViewController";
    static constexpr std::size_t MaxCandidates = 250;
    static constexpr double imageBorder = 4;

    struct Candidate {
        std::string url;
        std::string digest;
        bool inProcess = false;
        std::shared_ptr<gfx::Image> image;
    };
    // A phrase of the proposed title and its rank (lower first).
    struct Phrase {
        std::string phrase;
        int priority;
    };

    // In and out.
    std::string commandTitle;
    std::string chosenTitle;
    std::optional<std::string> chosenImageDigest;
    DentFilterPtr dentFilter;
    bool addWatermarkToImage = false;
    // After the chooser has been dismissed: whether the person saved, and the chooser.
    std::function<void(bool saved, ImageAndTitleChooserViewController& chooser)> completionHandler;

    // The proposed title: the phrases of the filter tree by priority, joined with ", ".
    static std::string dentFilterToTitleDescription(const DentFilterPtr& filter);
    static void filterComponentToPhrase(const DentFilterPtr& node, std::vector<Phrase>& result);
    static bool imageAlreadyAdded(const std::string& digest, const std::vector<Candidate>& candidates);

    // The strip.
    const std::vector<Candidate>& filteredImages() const { return filteredImages_; }
    long selectedImage() const { return selectedImage_; }
    gfx::Size imageSize() const { return imageSize_; }
    double sidePadding() const { return sidePadding_; }
    bool checkmarkVisible() const { return checkmarkVisible_; }
    bool isScrollingImageSelector() const { return isScrollingImageSelector_; }
    double xPosFromImageNumber(long index) const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::shared_ptr<views::View> swipeToCloseFadeView() override { return view(); }
    std::shared_ptr<views::View> swipeToCloseSwipeView() override { return boxView; }
    void swipeToCloseDone() override;

    void saveButtonPressed();
    void cancelButtonPressed();
    void selectButtonPressed(long index);
    void calculateImageSizes();
    void fillImageSelector();
    void loadImageForPage(long index);
    void placeCheckMarkOnImageNumber(long index);

    bool textFieldShouldReturn(views::TextField& field) override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(views::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) override;

    // Outlets.
    std::shared_ptr<views::View> boxView;
    std::shared_ptr<views::Label> commandTitleLabel;
    std::shared_ptr<views::Label> noImageMatchLabel;
    std::shared_ptr<views::Label> coverHintLabel;
    std::shared_ptr<views::TextField> nameField;
    std::shared_ptr<views::ScrollView> imageScrollView;
    std::shared_ptr<views::View> leftGradientView, rightGradientView;
    std::shared_ptr<views::Button> createButton, cancelButton;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator;
    std::shared_ptr<views::ImageView> checkmarkImageView;
    std::shared_ptr<MurvelActivityIndicator> imageActivityIndicator;

private:
    void candidatesCollected(std::vector<Candidate> candidates);
    void showPicture(long index, std::shared_ptr<gfx::Image> picture);
    void finish(bool saved, bool animated);
    static constexpr bool Saved = true, NotSaved = false;

    std::vector<Candidate> filteredImages_;
    long selectedImage_ = -1;
    gfx::Size imageSize_;
    double sidePadding_ = 0;
    bool checkmarkVisible_ = false;
    bool isScrollingImageSelector_ = false;
    bool firstPictureShown_ = false;
    double keyboardAdjustment_ = 0;
    base::ObserverToken keyboardShowToken_, keyboardHideToken_;
};

}  // namespace murvel
