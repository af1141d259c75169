// The half-height add menu: makes a Spotify playlist of a set of records' music, or a topic of the set. It
// shows a one-line description of the set built from its filter's parts (which is also the playlist's
// proposed name) and how many songs and records each row would use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/wheel/ImageAndTitleChooserViewController.h"
#include "model/DentFilter.h"
#include "ui/ModalHalfSlideViewController.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class SlidingActionMenuButton;
class StringVelloRetriever;

class SlidingActionMenuViewController : public ModalHalfSlideViewController {
public:
    static constexpr const char* kStoryboard = "WheelsActionView";
    static constexpr const char* kSceneIdentifier = "SlidingActionMenuViewController";
    static constexpr const char* kTopicsSavedScene = "TopicsSavedViewController";
    static constexpr const char* RequestTopicsUpdateNotification = "RequestTopicsUpdateNotification";

    using Phrase = ImageAndTitleChooserViewController::Phrase;
    // Logs the filter and describes it as the topic chooser does.
    static std::string dentFilterToPlaylistDescription(const DentFilterPtr& filter);
    static void filterComponentToPhrase(const DentFilterPtr& node, std::vector<Phrase>& result) {
        ImageAndTitleChooserViewController::filterComponentToPhrase(node, result);
    }

    // What the topic chooser answered.
    struct ChooserResult {
        bool saved = false;
        std::optional<std::string> title;
        std::optional<std::string> imageDigest;
    };

    std::string mixpanelView;
    const DentFilterPtr& dentFilter() const { return dentFilter_; }
    void setFilter(DentFilterPtr filter);

    void viewDidLoad() override;
    void createPlaylistButtonPressed();
    void createTopicButtonPressed();
    void playPlaylistButtonPressed();
    void cancelButtonPressed();
    void unwindToSlidingActionMenu_Done();
    // Sends "createtopic" for what the chooser answered.
    void createTopicFromChooser(const DentFilterPtr& filter, const ChooserResult& result);

    std::shared_ptr<views::Label> filterDescriptionLabel;
    std::shared_ptr<SlidingActionMenuButton> createPlaylistButton;
    std::shared_ptr<SlidingActionMenuButton> createTopicButton;
    std::shared_ptr<views::Button> cancelButton;
    const std::shared_ptr<StringVelloRetriever>& retriever() const { return topicRequest_.request; }
    // A row's count: "- 1 song", "- 12 items".
    static std::string countText(const char* noun, std::int64_t count);

private:
    void showCount(SlidingActionMenuButton& row, const char* noun, std::int64_t count);

    DentFilterPtr dentFilter_;
    RequestSlot<StringVelloRetriever> topicRequest_;
};

}  // namespace murvel
