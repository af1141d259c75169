// The base screen of one record: a header with the record's type icon, kind, title, summary, picture, date
// (or its age) and the icon and name of the provider that made it. The search-token editor builds on it and
// lays its own rows below the header, inside the same scrolling content.
//
// The presenter sets the record before the view loads. Main thread only; the record's picture requests
// answer on the main queue, and the raw record of loadDent arrives on the request's callback queue and is
// moved to the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/KeyValueObservable.h"
#include "model/Dent.h"
#include "views/ViewController.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace views

namespace murvel {

class JSONVelloRetriever;

class DentViewController : public views::ViewController {
public:
    // The picture's aspect ratio (width to height) as the header keeps it: the ratio and how strongly it
    // holds. At priority 1 the picture keeps the height of the image it shows (none: no height).
    struct ImageConstraint {
        double multiplier = 1.5;
        double priority = 999;
    };

    DentViewController();
    ~DentViewController() override;

    void setDent(DentPtr dent) { dent_ = std::move(dent); }
    const DentPtr& dent() const { return dent_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void revealDateView();
    void revealAgeView();
    void setupImageConstraintForAspectRatio(double ratio);
    // Asks the backend for the record's raw form again and shows the picture of the answer.
    void loadDent(DentPtr dent);

    // The date and time in the shared formatter (long date, short time).
    static std::string dateText(double timestamp);

    const std::shared_ptr<JSONVelloRetriever>& dentRetriever() const { return dentRetriever_.request; }
    const ImageConstraint& imageConstraint() const { return imageConstraint_; }
    const std::shared_ptr<views::ImageView>& typeView() const { return typeView_; }
    const std::shared_ptr<views::Label>& titleView() const { return titleView_; }
    const std::shared_ptr<views::Label>& kindView() const { return kindView_; }
    const std::shared_ptr<views::Button>& dateView() const { return dateView_; }
    const std::shared_ptr<views::Button>& ageView() const { return ageView_; }
    const std::shared_ptr<views::Label>& textView() const { return textView_; }
    const std::shared_ptr<views::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<views::ImageView>& providerTypeIconView() const { return providerTypeIconView_; }
    const std::shared_ptr<views::Label>& providerTypeNameView() const { return providerTypeNameView_; }
    const std::shared_ptr<views::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<views::View>& navigationBarView() const { return navigationBarView_; }

protected:
    // The screen's own bar: its title and the back button's action (none: no back button).
    virtual std::string screenTitle() const { return "Details"; }
    virtual void backButtonPressed() { dismiss(true); }
    // Lays the header out from `top` at `width`; answers the y below it.
    double layoutHeader(double top, double width);
    // Lays out what follows the header in the scrolling content; answers the content's height.
    virtual double layoutContent(double top, double /*width*/) { return top; }
    // The space the keyboard and the margin take from the bottom of the scrolling content.
    virtual double bottomInset() const { return 0; }
    void showImage(const std::shared_ptr<gfx::Image>& image);
    void requestImage(const DentPtr& dent);
    std::shared_ptr<views::View> contentView_;

private:
    DentPtr dent_;
    RequestSlot<JSONVelloRetriever> dentRetriever_;
    ImageConstraint imageConstraint_;
    std::shared_ptr<views::View> navigationBarView_;
    std::shared_ptr<views::Label> barTitle_;
    std::shared_ptr<views::Button> backButton_;
    std::shared_ptr<views::ScrollView> scrollView_;
    std::shared_ptr<views::ImageView> typeView_;
    std::shared_ptr<views::Label> titleView_;
    std::shared_ptr<views::Label> kindView_;
    std::shared_ptr<views::Button> dateView_;
    std::shared_ptr<views::Button> ageView_;
    std::shared_ptr<views::Label> textView_;
    std::shared_ptr<views::ImageView> imageView_;
    std::shared_ptr<views::ImageView> providerTypeIconView_;
    std::shared_ptr<views::Label> providerTypeNameView_;
};

}  // namespace murvel
