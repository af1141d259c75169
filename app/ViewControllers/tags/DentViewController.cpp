#include "ViewControllers/tags/DentViewController.h"

#include <algorithm>
#include <cmath>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "base/DateFormatter.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "model/BackendCommands.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/ScrollView.h"

namespace murvel {

namespace {

constexpr double kSide = 20;
constexpr double kBarHeight = 44;

const base::DateFormatter& sharedDateFormatter() {
    static const base::DateFormatter formatter(base::DateStyle::Long, base::DateStyle::Short);
    return formatter;
}

std::shared_ptr<views::Label> label(const gfx::Font& font, gfx::Color colour, int lines = 1) {
    auto l = std::make_shared<views::Label>();
    l->setFont(font);
    l->setTextColor(colour);
    l->setNumberOfLines(lines);
    return l;
}

}  // namespace

DentViewController::DentViewController() = default;

DentViewController::~DentViewController() = default;

std::string DentViewController::dateText(double timestamp) {
    return sharedDateFormatter().string(base::Date(timestamp));
}

void DentViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    scrollView_ = views::ScrollView::create();
    scrollView_->alwaysBounceVertical = true;
    root->addSubview(scrollView_);
    contentView_ = scrollView_;

    navigationBarView_ = views::View::create();
    barTitle_ = label(Theme::barTitle(), gfx::Color::white());
    barTitle_->setTextAlignment(gfx::TextAlignment::center);
    navigationBarView_->addSubview(barTitle_);
    backButton_ = views::Button::create();
    backButton_->setTitle("Done", views::ControlState::Normal);
    backButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    backButton_->titleLabel()->setFont(Theme::barBoldButton());
    backButton_->addTarget([this](views::Control&) { backButtonPressed(); },
                           views::ControlEvent::TouchUpInside);
    navigationBarView_->addSubview(backButton_);
    root->addSubview(navigationBarView_);

    typeView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    typeView_->setContentMode(views::ContentMode::ScaleAspectFit);
    kindView_ = label(Theme::font(Theme::Bold, 12), Theme::color(ColorRole::hintText));
    titleView_ = label(Theme::font(Theme::Bold, 21), Theme::color(ColorRole::titleText), 3);
    textView_ = label(Theme::font(Theme::Regular, 15), Theme::color(ColorRole::bodyText), 4);
    imageView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    imageView_->setContentMode(views::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->layer()->setCornerRadius(6);
    dateView_ = views::Button::create();
    ageView_ = views::Button::create();
    for (const auto& b : {dateView_, ageView_}) {
        b->titleLabel()->setFont(Theme::font(Theme::Regular, 14));
        b->setTitleColor(Theme::color(ColorRole::secondaryText), views::ControlState::Normal);
    }
    // A tap on the age shows the date, a tap on the date the age.
    ageView_->addTarget([this](views::Control&) { revealDateView(); }, views::ControlEvent::TouchUpInside);
    dateView_->addTarget([this](views::Control&) { revealAgeView(); }, views::ControlEvent::TouchUpInside);
    providerTypeIconView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    providerTypeIconView_->setContentMode(views::ContentMode::ScaleAspectFit);
    providerTypeNameView_ = label(Theme::font(Theme::Bold, 12), Theme::color(ColorRole::secondaryText));
    for (const auto& v : std::initializer_list<std::shared_ptr<views::View>>{
             typeView_, kindView_, titleView_, textView_, imageView_, dateView_, ageView_,
             providerTypeIconView_, providerTypeNameView_}) {
        contentView_->addSubview(v);
    }
    setView(root);
}

void DentViewController::viewDidLoad() {
    navigationBarView_->setBackgroundColor(Theme::brand());
    barTitle_->setText(screenTitle());
    dateView_->setAlpha(0);
    if (!dent_) return;
    typeView_->setImage(dent_->dentIcon());
    titleView_->setText(dent_->title().value_or(""));
    kindView_->setText(dent_->kindString());
    textView_->setText(dent_->summary().value_or(""));
    imageView_->setImage(nullptr);
    base::Value ratio = dent_->aspectRatio();
    if (ratio.isNumber() && ratio.doubleValue() > 0) {
        setupImageConstraintForAspectRatio(ratio.doubleValue());
    } else {
        imageConstraint_.priority = 1;
    }
    requestImage(dent_);
    auto timestamp = dent_->timestamp();
    dateView_->setTitle(timestamp ? std::optional<std::string>(dateText(*timestamp)) : std::nullopt,
                        views::ControlState::Normal);
    ageView_->setTitle(dent_->dateDescription(), views::ControlState::Normal);
    std::weak_ptr<views::ImageView> icon = providerTypeIconView_;
    auto weak = base::weakSelf(this);
    dent_->requestProviderTypeIconWithCompletion(
        [icon, weak](std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent>) {
            if (auto v = icon.lock()) v->setImage(std::move(image));
            if (auto s = weak.lock(); s && s->isViewLoaded()) s->view()->setNeedsLayout();
        });
    providerTypeNameView_->setText(base::toUpper(dent_->providerTypeName().value_or("")));
}

void DentViewController::requestImage(const DentPtr& dent) {
    auto weak = base::weakSelf(this);
    dent->requestThumbnailImageWithCompletion(
        [weak](std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent>) {
            if (auto s = weak.lock()) s->showImage(image);
        },
        [weak](std::shared_ptr<Dent> d) {
            if (!d) return;
            d->requestFullsizeImageWithCompletion(
                [weak](std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent>) {
                    if (auto s = weak.lock()) s->showImage(image);
                });
        });
}

void DentViewController::showImage(const std::shared_ptr<gfx::Image>& image) {
    imageView_->setImage(image);
    if (isViewLoaded()) view()->setNeedsLayout();
}

void DentViewController::revealDateView() {
    ageView_->setAlpha(0);
    dateView_->setAlpha(1);
}

void DentViewController::revealAgeView() {
    ageView_->setAlpha(1);
    dateView_->setAlpha(0);
}

void DentViewController::setupImageConstraintForAspectRatio(double ratio) {
    // The same ratio keeps its constraint; another one replaces it; either holds at 999.
    if (imageConstraint_.multiplier != ratio) imageConstraint_ = ImageConstraint{ratio, 999};
    imageConstraint_.priority = 999;
    if (isViewLoaded()) view()->setNeedsLayout();
}

void DentViewController::loadDent(DentPtr dent) {
    dent_ = dent;
    dentRetriever_.observation.cancel();
    dentRetriever_.request = dent ? BackendCommands::queryRawDent(dent->dentId().stringValue()) : nullptr;
    if (!dentRetriever_.request) return;
    dentRetriever_.observation =
        deliverOnMain(dentRetriever_.request, base::strongSelf(this), &DentViewController::dentRetriever_,
                      parseOff(&JSONVelloRetriever::response),
                      [](DentViewController& s, const std::optional<base::Value>& answer) {
                          const base::Dictionary* d = answer ? answer->getDictionary() : nullptr;
                          if (!d) return;
                          s.requestImage(Dent::withDictionary(*d));
                      });
    dentRetriever_.request->fetch();
}

double DentViewController::layoutHeader(double y, double width) {
    double inner = width - 2 * kSide;
    typeView_->setFrame({kSide, y, 22, 22});
    kindView_->setFrame({kSide + 30, y + 3, inner - 30, 16});
    y += 30;
    gfx::Size title = titleView_->sizeThatFits({inner, 0});
    titleView_->setFrame({kSide, y, inner, std::ceil(title.height)});
    y += std::ceil(title.height) + 6;
    if (!textView_->text().empty()) {
        gfx::Size text = textView_->sizeThatFits({inner, 0});
        textView_->setFrame({kSide, y, inner, std::ceil(text.height)});
        y += std::ceil(text.height) + 8;
    } else {
        textView_->setFrame({kSide, y, inner, 0});
    }
    double pictureHeight = 0;
    if (imageConstraint_.priority > 1 && imageConstraint_.multiplier > 0.0001) {
        pictureHeight = inner / imageConstraint_.multiplier;
    } else if (auto image = imageView_->image()) {
        gfx::Size s = image->size();
        if (s.width > 0) pictureHeight = inner * s.height / s.width;
    }
    if (!imageView_->image() && imageConstraint_.priority <= 1) pictureHeight = 0;
    pictureHeight = std::min(pictureHeight, 260.0);
    imageView_->setFrame({kSide, y, inner, pictureHeight});
    if (pictureHeight > 0) y += pictureHeight + 10;
    // The buttons are as wide as their titles, so that they start where the header's text does.
    for (const auto& b : {dateView_, ageView_}) {
        double w = std::min(inner, std::ceil(b->titleLabel()->sizeThatFits({0, 0}).width) + 2);
        b->setFrame({kSide, y, w, 22});
    }
    y += 26;
    double icon = providerTypeIconView_->image() ? 24 : 0;
    providerTypeIconView_->setFrame({kSide, y + 1, 16, 16});
    providerTypeNameView_->setFrame({kSide + icon, y, inner - icon, 18});
    return y + 30;
}

void DentViewController::viewDidLayoutSubviews() {
    auto bounds = view()->bounds();
    double top = std::max(20.0, view()->safeAreaInsets().top);
    navigationBarView_->setFrame({0, 0, bounds.width(), top + kBarHeight});
    barTitle_->setFrame({90, top, bounds.width() - 180, kBarHeight});
    backButton_->setFrame({8, top, 80, kBarHeight});
    double barBottom = navigationBarView_->frame().maxY();
    scrollView_->setFrame(
        {0, barBottom, bounds.width(), std::max(0.0, bounds.height() - barBottom - bottomInset())});
    double y = layoutHeader(16, bounds.width());
    y = layoutContent(y, bounds.width());
    scrollView_->setContentSize({bounds.width(), y + 20});
}

}  // namespace murvel
