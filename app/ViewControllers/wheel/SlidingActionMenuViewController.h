// The half-height add menu: makes a Spotify playlist of a set of records' music, or a topic of the set. It
// shows a one-line description of the set built from its filter's parts (which is also the playlist's
// proposed name) and how many songs and records each row would use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    struct Phrase {
        std::string phrase;
        int priority;
    };
    static std::string dentFilterToPlaylistDescription(const DentFilterPtr& filter);
    static void filterComponentToPhrase(const DentFilterPtr& node, std::vector<Phrase>& result);

    // The topic chooser (title and cover): given the filter, the preset title and the heading, it answers
    // whether the person saved, the typed title and the chosen cover's digest. Installed by the topics view.
    struct ChooserResult {
        bool saved = false;
        std::optional<std::string> title;
        std::optional<std::string> imageDigest;
    };
    using TopicChooser = std::function<void(SlidingActionMenuViewController& presenter, const DentFilterPtr& filter,
                                            const std::string& presetTitle, const std::string& heading,
                                            std::function<void(ChooserResult)> completion)>;
    static void setTopicChooser(TopicChooser chooser);
    // The chooser's description of a filter, its preset title (installed with the chooser).
    static void setTitleDescriber(std::function<std::string(const DentFilterPtr&)> describer);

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
    const std::shared_ptr<StringVelloRetriever>& retriever() const { return retriever_; }

private:
    void showCount(SlidingActionMenuButton& row, const char* format, std::int64_t count);

    DentFilterPtr dentFilter_;
    std::shared_ptr<StringVelloRetriever> retriever_;
};

}  // namespace murvel
