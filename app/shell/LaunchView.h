// The animated launch screen: the logo pulses over the start-up, a tap lets the person go on before the
// splash time is over (the wait label then turns into a "Please wait" pill), and before onboarding the
// super-ellipse grows from the middle over the whole screen in the onboarding colour.
//
// interfaceFile() builds the view as the interface file "AnimatedLaunchScreen" lays it out. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/NotificationCenter.h"
#include "gfx/Color.h"
#include "views/View.h"

namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class LaunchView : public views::View {
public:
    static constexpr const char* InterfaceFileName = "AnimatedLaunchScreen";
    // The stages of the tap animation.
    enum : std::int64_t { NotTapped = 0, TapAnimating = 1, Waiting = 2 };

    using views::View::View;
    // The interface file's first object: the launch view with its outlets in place, at the phone's size.
    static std::shared_ptr<LaunchView> interfaceFile();

    void startAnimation();
    void fadeInLogo();
    void transitionToPink(std::function<void()> completion);
    void tapToContinueButtonTapped();
    void applicationWillResignActive();
    void applicationDidBecomeActive();

    void layoutSubviews() override;

    const std::shared_ptr<views::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<views::ImageView>& superEllipseImageView() const { return superEllipseImageView_; }
    const std::shared_ptr<views::Button>& tapToContinueButton() const { return tapToContinueButton_; }
    const std::shared_ptr<views::Label>& waitLabel() const { return waitLabel_; }
    const std::shared_ptr<views::View>& topBarView() const { return topBarView_; }
    const std::shared_ptr<views::View>& bottomBarView() const { return bottomBarView_; }
    std::int64_t tapAnimationStage() const { return tapAnimationStage_; }
    const gfx::Color& finalBackgroundColor() const { return finalBackgroundColor_; }
    // The uniform scale the onboarding transition gives the super-ellipse.
    double pinkScale() const;

private:
    void firstTap();
    void tapWhileWaiting();

    std::shared_ptr<views::ImageView> logoImageView_;
    std::shared_ptr<views::ImageView> superEllipseImageView_;
    std::shared_ptr<views::Button> tapToContinueButton_;
    std::shared_ptr<views::Label> waitLabel_;
    std::shared_ptr<views::View> topBarView_, bottomBarView_;
    std::int64_t tapAnimationStage_ = NotTapped;
    gfx::Color finalBackgroundColor_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
