// The popup in which the person names a new Spotify playlist and picks its cover among the photos of the same
// records, before the playlist is made in the background. It closes as soon as the person confirms; a notice
// says when the playlist has been sent (or that it arrived incomplete).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "base/Value.h"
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

class ConfirmPlaylistNameViewController : public ModalPopupViewController,
                                          public views::TextFieldDelegate,
                                          public views::ScrollViewDelegate {
public:
    static constexpr const char* kSceneIdentifier = "ConfirmPlaylistNameViewController";
    static constexpr const char* DefaultName = "Murvel playlist";
    static constexpr std::size_t MaxCandidates = 100;
    static constexpr const char* SentNotice = "Your playlist has been sent to Spotify";
    static constexpr const char* IncompleteNotice =
        "Your playlist was sent to Spotify, but not all of it arrived";

    struct Candidate {
        std::string url;
        std::string digest;
        bool inProcess = false;
        std::shared_ptr<gfx::Image> image;
    };

    std::string defaultPlaylistName;
    DentFilterPtr dentFilter;
    std::function<void()> completionHandler;

    const std::vector<Candidate>& filteredImages() const { return filteredImages_; }
    bool checkmarkVisible() const { return checkmarkVisible_; }
    bool isScrollingImageSelector() const { return isScrollingImageSelector_; }

    // Page arithmetic of the cover scroll view.
    static int pageToPreload(double offset, double pageWidth);
    static int selectedPage(double offset, double pageWidth, std::size_t count);
    int selectedPage() const;

    // How a candidate photo's bytes are fetched (tests answer them); the default is the content store.
    using PhotoLoader = std::function<void(const std::string& url, const std::string& digest,
                                           std::function<void(std::optional<base::Data>)> done)>;
    static void setPhotoLoader(PhotoLoader loader);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::shared_ptr<views::View> swipeToCloseFadeView() override { return view(); }
    std::shared_ptr<views::View> swipeToCloseSwipeView() override { return box; }

    void createButtonPressed();
    void cancelButtonPressed();
    void loadPage(std::size_t page);

    // views::TextFieldDelegate / views::ScrollViewDelegate
    bool textFieldShouldReturn(views::TextField& field) override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(views::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) override;

    std::shared_ptr<views::View> box;
    std::shared_ptr<views::TextField> nameField;
    std::shared_ptr<views::ScrollView> coverScrollView;
    std::shared_ptr<views::View> leftFade;
    std::shared_ptr<views::View> rightFade;
    std::shared_ptr<views::ImageView> checkmark;
    std::shared_ptr<views::Label> noImageMatchLabel;
    std::shared_ptr<views::Button> createButton;
    std::shared_ptr<views::Button> cancelButton;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator;
    std::shared_ptr<MurvelActivityIndicator> coverSpinner;

private:
    void collectCandidates();
    void candidatesCollected(std::vector<Candidate> candidates);
    void showPicture(std::size_t page, std::shared_ptr<gfx::Image> picture);
    void testCheckmark();
    void hideCheckmark();
    void keyboardMoved(const base::Notification& notification, bool showing);

    std::vector<Candidate> filteredImages_;
    bool checkmarkVisible_ = false;
    bool isScrollingImageSelector_ = false;
    double lift_ = 0;
    base::ObserverToken keyboardShowToken_;
    base::ObserverToken keyboardHideToken_;
};

}  // namespace murvel
