#include "ViewControllers/older/DentView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/older/CardTokensView.h"
#include "ViewControllers/older/DentListResponder.h"
#include "ViewControllers/older/PhotoSlidesController.h"
#include "base/DateFormatter.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "model/HTMLColor.h"
#include "model/PreferencesManager.h"
#include "net/URL.h"
#include "services/CIDURLProtocol.h"
#include "ui/DataURLAttachment.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

constexpr double kFade = 0.3;
constexpr double kMetaHeight = 18;
constexpr double kControlsHeight = 32;
constexpr double kLocationHeight = 26;
constexpr double kTagToggleHeight = 24;
constexpr double kTokensMargin = 10;
constexpr double kGap = 8;
constexpr int kSummaryLines = 6;
const gfx::Color kSecondary{0.45, 0.45, 0.5, 1};
const gfx::Color kAccent{0xd5 / 255.0, 0x36 / 255.0, 0x68 / 255.0, 1};

std::string cardDentIdText(const DentPtr& dent) {
    if (!dent) return {};
    auto id = dent->dentId();
    if (auto* number = id.getInt()) return std::to_string(*number);
    if (auto* text = id.getString()) return std::string(*text);
    return {};
}

std::string cardValueText(const base::Value& value) {
    if (auto* text = value.getString()) return std::string(*text);
    if (value.isNumber()) return value.stringValue();
    return {};
}

std::vector<std::shared_ptr<SearchToken>> cardTokens(const DentPtr& dent) {
    std::vector<std::shared_ptr<SearchToken>> tokens;
    if (!dent) return tokens;
    for (auto& token : dent->searchTokens()) tokens.push_back(token);
    return tokens;
}

gfx::Color cardColorFromHex(const std::string& hex) {
    auto color = HTMLColor::colorWithHTMLColor(hex);
    return color ? *color : gfx::Color::white();
}

std::shared_ptr<views::Button> cardTextButton(const std::string& title, double size,
                                              const gfx::Color& color) {
    auto button = views::Button::create();
    button->setTitle(title, views::ControlState::Normal);
    button->setTitleColor(color, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::font(Theme::Semibold, size));
    return button;
}

const base::DateFormatter& cardDateFormatter() {
    static const base::DateFormatter formatter(base::DateStyle::Long, base::DateStyle::Short);
    return formatter;
}

}  // namespace

std::string DentView::summaryText(const Dent& dent) {
    auto summary = dent.summary().value_or("");
    auto type = base::toLower(dent.contentType().value_or(""));
    if (type.rfind("text/html", 0) != 0) return summary;
    // An HTML body summarises as its words: tags go, block ends become line breaks, blank runs one blank.
    std::string out;
    bool inTag = false, space = false;
    std::string tag;
    for (char c : summary) {
        if (inTag) {
            if (c == '>') {
                inTag = false;
                auto name = base::toLower(tag);
                if (name.rfind("br", 0) == 0 || name.rfind("/p", 0) == 0 || name.rfind("/div", 0) == 0 ||
                    name.rfind("/h", 0) == 0 || name.rfind("/li", 0) == 0 || name.rfind("/tr", 0) == 0) {
                    while (!out.empty() && out.back() == ' ') out.pop_back();
                    if (!out.empty() && out.back() != '\n') out += '\n';
                    space = false;
                }
            } else {
                tag += c;
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            tag.clear();
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = !out.empty() && out.back() != '\n';
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    for (auto [entity, text] : {std::pair<const char*, const char*>{"&amp;", "&"},
                                {"&lt;", "<"},
                                {"&gt;", ">"},
                                {"&quot;", "\""},
                                {"&#39;", "'"},
                                {"&nbsp;", " "}}) {
        for (auto at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
            out.replace(at, std::strlen(entity), text);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

DentView::DentView(const gfx::Rect& frame) : views::View(frame) {
    setClipsToBounds(true);
    layer()->setCornerRadius(10);
    auto label = [this](const char* font, double size, const gfx::Color& color) {
        auto l = std::make_shared<views::Label>(gfx::Rect{});
        l->setFont(gfx::Font(font, size));
        l->setTextColor(color);
        addSubview(l);
        return l;
    };
    auto image = [this](views::ContentMode mode) {
        auto v = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
        v->setContentMode(mode);
        addSubview(v);
        return v;
    };
    typeView_ = image(views::ContentMode::ScaleAspectFit);
    titleView_ = label(Theme::fontName(Theme::Bold), 16, gfx::Color(0.13, 0.12, 0.2, 1));
    titleView_->setLineBreakMode(gfx::LineBreakMode::truncateTail);
    kindView_ = label(Theme::fontName(Theme::Semibold), 11, kSecondary);
    personView_ = image(views::ContentMode::ScaleAspectFill);
    personView_->setClipsToBounds(true);
    personView_->layer()->setCornerRadius(kIconSide / 2);
    subtypesView_ = views::View::create();
    addSubview(subtypesView_);
    dateView_ = cardTextButton("", 12, kSecondary);
    ageView_ = cardTextButton("", 12, kSecondary);
    for (auto* button : {&dateView_, &ageView_}) {
        (*button)->titleLabel()->setFont(Theme::font(Theme::Regular, 12));
        (*button)->titleLabel()->setTextAlignment(gfx::TextAlignment::left);
        addSubview(*button);
    }
    providerTypeIconView_ = image(views::ContentMode::ScaleAspectFit);
    providerTypeNameView_ = label(Theme::fontName(Theme::Semibold), 10, kSecondary);
    providerTypeNameView_->setTextAlignment(gfx::TextAlignment::right);
    textView_ = label(Theme::fontName(Theme::Regular), 14, gfx::Color(0.2, 0.2, 0.25, 1));
    textView_->setNumberOfLines(kSummaryLines);
    imageView_ = image(views::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->layer()->setCornerRadius(6);
    imageView_->setUserInteractionEnabled(true);
    imageBeingPreparedView_ = label(Theme::fontName(Theme::Semibold), 14, gfx::Color::white());
    imageBeingPreparedView_->setTextAlignment(gfx::TextAlignment::center);
    rawImageView_ = image(views::ContentMode::ScaleAspectFit);
    rawImageView_->setUserInteractionEnabled(true);
    htmlHeaderView_ = views::WebView::create();
    htmlHeaderView_->scrollView()->setScrollEnabled(false);
    addSubview(htmlHeaderView_);
    htmlView_ = views::WebView::create();
    htmlView_->scrollView()->setScrollEnabled(false);
    // The mail's inline pictures ("cid:" links) come from the record's own parts.
    htmlView_->setSubresourceLoader(&CIDURLProtocol::loadForWebView);
    addSubview(htmlView_);
    plainTextView_ = label(Theme::fontName(Theme::Regular), 14, gfx::Color(0.13, 0.12, 0.2, 1));
    plainTextView_->setNumberOfLines(0);
    plainTextView_->setClipsToBounds(true);
    zoomButton_ = views::Button::create();
    zoomButton_->setImage(gfx::Image::imageNamed("ZoomIcon"), views::ControlState::Normal);
    if (!zoomButton_->currentImage()) {
        zoomButton_->setTitle("\u2922", views::ControlState::Normal);
        zoomButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    }
    zoomButton_->setBackgroundColor(gfx::Color(0, 0, 0, 0.35));
    zoomButton_->layer()->setCornerRadius(16);
    addSubview(zoomButton_);
    showMoreButton_ = cardTextButton("Show more", 14, kAccent);
    showLessButton_ = cardTextButton("Show less", 14, kAccent);
    locationButton_ = cardTextButton("Show on map", 13, kAccent);
    moreTagsButton_ = cardTextButton("More tags", 12, kSecondary);
    lessTagsButton_ = cardTextButton("Fewer tags", 12, kSecondary);
    for (auto* button : {&showMoreButton_, &showLessButton_, &locationButton_}) addSubview(*button);
    tagsArea_ = views::View::create();
    View* card = this;
    tokensView_ = makeCardTokensView([card] {
        if (auto self = std::dynamic_pointer_cast<DentView>(card->shared_from_this()))
            self->editSearchTokens();
    });
    tagsArea_->addSubview(tokensView_);
    tagsArea_->addSubview(moreTagsButton_);
    tagsArea_->addSubview(lessTagsButton_);
    // A card without tags shows it as a line of its own; the tags themselves edit them otherwise.
    editTagsButton_ = cardTextButton("Add a tag", 12, kSecondary);
    tagsArea_->addSubview(editTagsButton_);
    addSubview(tagsArea_);

    auto on = [this](const std::shared_ptr<views::Button>& button, void (DentView::*action)()) {
        View* raw = this;
        button->addTarget(
            [raw, action](views::Control&) {
                if (auto self = std::dynamic_pointer_cast<DentView>(raw->shared_from_this()))
                    ((*self).*action)();
            },
            views::ControlEvent::TouchUpInside);
    };
    on(dateView_, &DentView::revealAgeView);
    on(ageView_, &DentView::revealDateView);
    on(zoomButton_, &DentView::showFullscreenImage);
    on(showMoreButton_, &DentView::showMoreText);
    on(showLessButton_, &DentView::showLessText);
    on(locationButton_, &DentView::showLocation);
    on(moreTagsButton_, &DentView::showMoreTags);
    on(lessTagsButton_, &DentView::showLessTags);
    on(editTagsButton_, &DentView::editSearchTokens);
    for (const auto& picture : {imageView_, rawImageView_}) {
        View* raw = this;
        picture->addGestureRecognizer(
            std::make_shared<views::TapGestureRecognizer>([raw](views::GestureRecognizer& g) {
                if (g.state() != views::GestureState::Ended) return;
                if (auto self = std::dynamic_pointer_cast<DentView>(raw->shared_from_this()))
                    self->expandImage();
            }));
    }
    clearView();
}

DentView::~DentView() = default;

std::shared_ptr<DentView> DentView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<DentView>(frame);
    return view;
}

std::weak_ptr<DentView> DentView::weakSelf() {
    return std::static_pointer_cast<DentView>(shared_from_this());
}

bool DentView::isTextLikeCategory(const std::string& category) {
    static const std::vector<std::string> table{"mail", "event", "contact", "sms"};
    return std::find(table.begin(), table.end(), category) != table.end();
}

std::vector<gfx::Rect> DentView::subtypeFrames(std::size_t count, double height) {
    std::vector<gfx::Rect> frames;
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back(gfx::Rect{static_cast<double>(i) * 24, 0, 36, height});
    return frames;
}

double DentView::subtypesWidth(std::size_t count) {
    return count == 0 ? 0 : static_cast<double>(count - 1) * 24 + 36;
}

void DentView::clearView() {
    for (const auto& image : {typeView_, imageView_, rawImageView_, personView_, providerTypeIconView_})
        image->setImage(nullptr);
    titleView_->setText("");
    kindView_->setText("");
    textView_->setText("");
    imageBeingPreparedView_->setText("");
    providerTypeNameView_->setText("");
    htmlHeaderView_->loadHTMLString("");
    plainTextView_->setText("");
    textView_->setAlpha(1);
    imageView_->setAlpha(1);
    htmlHeaderView_->setAlpha(1);
    imageBeingPreparedView_->setHidden(true);
    zoomButton_->setHidden(true);
    htmlView_->loadHTMLString("");
    htmlView_->setAlpha(1);
    location_ = Off;
    imagePriority_ = 500;
    showMore_ = showLess_ = showMoreTags_ = showLessTags_ = tags_ = Off;
    rawImageHeight_ = htmlHeight_ = plainTextHeight_ = 0;
    summaryHidden_ = false;
    ratio_.reset();
    htmlData_.clear();
    htmlContentType_.clear();
    htmlRetriever_.observation.cancel();
    htmlRetriever_.request.reset();
    setNeedsLayout();
}

void DentView::setDent(DentPtr dent) {
    tokensObservation_.cancel();
    dent_ = std::move(dent);
    clearView();
    setNeedsDisplay();
    if (!dent_) return;
    auto weak = weakSelf();
    DentPtr shown = dent_;
    tokensObservation_ = dent_->observe("searchTokens", [weak, shown] {
        base::DispatchQueue::main()->async([weak, shown] {
            auto self = weak.lock();
            if (!self || self->dent_ != shown) return;
            self->tokensView_->setTokens(cardTokens(shown));
            self->resize();
        });
    });
    typeView_->setImage(dent_->dentIcon());
    kindView_->setText(dent_->kindString());
    textView_->setText(summaryText(*dent_));
    textView_->setAlpha(1);
    imageView_->setAlpha(1);
    bool photo = dent_->category() == "image";
    if (photo) {
        imageView_->setImage(gfx::Image::imageNamed("image_placeholder_loading"));
        zoomButton_->setHidden(false);
        imageBeingPreparedView_->setText("Your image is being prepared!");
        imageBeingPreparedView_->setHidden(false);
    } else {
        imageView_->setImage(nullptr);
        zoomButton_->setHidden(true);
        imageBeingPreparedView_->setHidden(true);
    }
    auto ratio = dent_->aspectRatio();
    if (ratio.isNumber() && ratio.doubleValue() > 0) {
        bool fixed = PreferencesManager::manager().booleanForKey("thumbnail");
        ratio_ = fixed ? kThumbnailRatio : ratio.doubleValue();
        imagePriority_ = 999;
    } else {
        imagePriority_ = 1;
    }
    titleView_->setText(dent_->title().value_or(""));
    dent_->requestThumbnailImageWithCompletion(
        [weak, shown](std::shared_ptr<gfx::Image> image, DentPtr) {
            base::DispatchQueue::main()->async([weak, shown, image] {
                auto self = weak.lock();
                if (!self || self->dent_ != shown || !image) return;
                self->imageView_->setImage(image);
                self->imageBeingPreparedView_->setHidden(true);
                self->resize();
            });
        },
        [weak, shown](DentPtr) {
            base::DispatchQueue::main()->async([weak, shown] {
                auto self = weak.lock();
                if (!self || self->dent_ != shown) return;
                self->imagePriority_ = 1;
                if (shown->category() == "image") {
                    self->imageBeingPreparedView_->setText("Your image will soon be ready.");
                    self->imageBeingPreparedView_->setHidden(false);
                } else {
                    self->imageBeingPreparedView_->setHidden(true);
                }
                self->resize();
            });
        });
    rawImageHeight_ = htmlHeight_ = plainTextHeight_ = 0;
    personView_->setImage(dent_->personImage());
    auto time = dent_->timestamp();
    dateView_->setTitle(
        time ? std::optional<std::string>(cardDateFormatter().string(base::Date(*time))) : std::nullopt,
        views::ControlState::Normal);
    ageView_->setTitle(dent_->dateDescription(), views::ControlState::Normal);
    revealAgeView();
    location_ = dent_->hasLocation() ? On : Off;
    tokensView_->setTokens(cardTokens(dent_));
    tags_ = Off;
    rawImageView_->setImage(nullptr);
    rawImageView_->setAlpha(0);
    htmlView_->loadHTMLString("");
    htmlView_->setAlpha(0);
    htmlHeaderView_->loadHTMLString("");
    htmlHeaderView_->setAlpha(0);
    plainTextView_->setText("");
    plainTextView_->setAlpha(0);
    showMore_ = isTextLikeCategory(dent_->category()) ? On : Off;
    showLess_ = Off;
    showLessTags_ = Off;
    dent_->requestProviderTypeIconWithCompletion([weak](std::shared_ptr<gfx::Image> icon, DentPtr) {
        base::DispatchQueue::main()->async([weak, icon] {
            if (auto self = weak.lock()) self->providerTypeIconView_->setImage(icon);
        });
    });
    providerTypeNameView_->setText(base::toUpper(dent_->providerTypeName().value_or("")));
    for (const auto& old : subtypesView_->subviews()) old->removeFromSuperview();
    auto icons = dent_->subCategoriesIcons();
    auto frames = subtypeFrames(icons.size(), kMetaHeight);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        auto icon = std::make_shared<views::ImageView>(icons[i]);
        icon->setContentMode(views::ContentMode::ScaleAspectFit);
        icon->setFrame(frames[i]);
        // Each icon goes beneath the ones already there: the first lies on top.
        subtypesView_->insertSubview(icon, 0);
    }
    subtypesWidth_ = subtypesWidth(icons.size());
    setNeedsLayout();
}

void DentView::setAlternateState(long state) {
    if (state == 0) {
        backgroundColor_ = Theme::hex(ColorRole::cardBackground);
    } else if (state == 1) {
        backgroundColor_ = Theme::hex(ColorRole::cardBackgroundAlternate);
    } else {
        return;
    }
    setBackgroundColor(cardColorFromHex(backgroundColor_));
}

double DentView::pageHeight() const {
    auto* list = findDentListResponder(this);
    return (list ? list->listViewHeight() : 844) - 200;
}

bool DentView::shouldDoActionAtPoint(gfx::Point point) const {
    return point.y >= typeView_->frame().maxY() && point.y < tagsArea_->frame().minY();
}

bool DentView::isExpandedAsHtml() const {
    return htmlView_->alpha() > 0;
}
bool DentView::isExpandedAsText() const {
    return plainTextView_->alpha() > 0;
}
bool DentView::isExpandedAsImage() const {
    return rawImageView_->alpha() > 0;
}

void DentView::resize() {
    setNeedsLayout();
    // The row is measured again only when the card's height changes.
    if (bounds().width() > 0 && layoutAt(bounds().width(), false) == bounds().height()) return;
    if (auto* list = findDentListResponder(this)) list->resizeDent(dent_);
}

// Expanding.

void DentView::expandText() {
    if (isExpandedAsHtml() || isExpandedAsText() || !dent_) return;
    htmlRetriever_.observation.cancel();
    auto request = BackendCommands::queryRawDent(cardDentIdText(dent_));
    htmlRetriever_.request = request;
    if (!request) return;
    DentPtr shown = dent_;
    // An answer for a record the card no longer shows is dropped.
    htmlRetriever_.observation = deliverOnMain(
        request, weakSelf(), [shown](const DentView& self) { return self.dent_ == shown; },
        parseOff([](const JSONVelloRetriever& r) {
            auto answer = r.response();
            DentPtr record;
            if (answer) {
                const base::Dictionary* values = answer->getDictionary();
                if (const base::Array* list = answer->getArray(); list && list->size() > 0)
                    values = (*list)[0].getDictionary();
                if (values) record = Dent::withDictionary(*values);
            }
            return record;
        }),
        [shown](DentView& self, const DentPtr& record) {
            self.htmlRetriever_.observation.cancel();
            self.htmlRetriever_.request.reset();
            // A failed request or one without a record leaves the card as it is.
            if (!record) return;
            auto body = expandedBody(*record);
            if (body.plainText) {
                self.showPlainText(body.text, shown->category() == "mail");
            } else {
                self.showHtml(body.text, body.contentType);
            }
        });
    request->fetch();
}

DentView::ExpandedBody DentView::expandedBody(const Dent& record) {
    auto data = record.textData().value_or(base::Data());
    std::string text(reinterpret_cast<const char*>(data.bytes()), data.size());
    auto type = base::toLower(record.contentType().value_or(""));
    if (type.rfind("text/plain", 0) == 0) return {true, base::repairUTF8(text), type};
    // A message or a call in its structured form reads as its text, not as the form.
    if (type == "application/x.sms" || type == "application/x.call-log")
        return {true, record.summary().value_or(""), type};
    return {false, std::move(text), record.contentType().value_or("text/html")};
}

void DentView::expandContact() {
    if (isExpandedAsHtml() || isExpandedAsText() || !dent_) return;
    auto weak = weakSelf();
    DentPtr shown = dent_;
    dent_->deliverContentOnMain(
        weak,
        [](const std::optional<base::Data>& data) {
            // Content that is not JSON gives an empty contact text.
            return data ? base::Json::parse(*data) : std::nullopt;
        },
        [shown](DentView& view, const std::optional<base::Value>& parsed) {
            if (view.dent_ != shown) return;
            view.showContactText(parsed ? formatJCard(*parsed) : gfx::AttributedString());
        });
}

void DentView::fadeInBody(const std::shared_ptr<views::View>& body,
                          const std::shared_ptr<views::View>& other) {
    summaryHidden_ = true;
    resize();
    auto weak = weakSelf();
    auto summary = textView_;
    views::View::animate(
        kFade,
        [summary, body, other] {
            summary->setAlpha(0);
            body->setAlpha(1);
            if (other) other->setAlpha(1);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            self->showLess_ = On;
            self->resize();
        });
}

void DentView::showPlainText(const std::string& text, bool mail) {
    plainTextView_->setFont(mail ? gfx::Font("Menlo-Regular", 12) : Theme::font(Theme::Regular, 14));
    plainTextView_->setText(text);
    textIsMail_ = mail;
    presentTextBody();
}

void DentView::showContactText(gfx::AttributedString text) {
    plainTextView_->setFont(Theme::font(Theme::Regular, 14));
    plainTextView_->setAttributedText(std::move(text));
    presentTextBody();
}

void DentView::presentTextBody() {
    for (const auto& view : std::initializer_list<std::shared_ptr<views::View>>{
             htmlView_, htmlHeaderView_, plainTextView_, rawImageView_})
        view->setAlpha(0);
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    double natural = plainTextView_->sizeThatFits({width, 0}).height;
    plainTextHeight_ = std::min(natural, pageHeight());
    showMore_ = plainTextHeight_ < natural ? On : Off;
    rawImageHeight_ = 0;
    fadeInBody(plainTextView_, nullptr);
}

void DentView::showHtml(const std::string& body, const std::string& contentType) {
    CIDURLProtocol::registerProtocol();
    auto [page, header] = extractHeaderBlock(body);
    // The pages are laid out at the card's width as they load, so that their heights are known at the end.
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    htmlHeaderView_->setFrame(
        {kPadding, htmlHeaderView_->frame().minY(), width, std::max(1.0, htmlHeaderView_->frame().height())});
    htmlView_->setFrame(
        {kPadding, htmlView_->frame().minY(), width, std::max(1.0, htmlView_->frame().height())});
    if (header) {
        htmlHeaderView_->loadHTMLString(
            "<span style=\"font-family: Proxima Nova; font-size: 14px;\">" + *header + "</span>", "",
            "body { margin: 0; background-color: #" + backgroundColor_ + "; }");
    } else {
        htmlHeaderView_->loadHTMLString("");
    }
    htmlData_ = page;
    htmlContentType_ = contentType;
    htmlView_->navigationDelegate = std::static_pointer_cast<DentView>(shared_from_this());
    htmlHeaderView_->navigationDelegate = std::static_pointer_cast<DentView>(shared_from_this());
    // The card's colours and type are the page's own style sheet's last word; no script of the page runs.
    htmlView_->loadHTMLString(page, CIDURLProtocol::baseURLForDent(dent_ ? dent_->dentId() : base::Value()),
                              pageStyle());
    for (const auto& view : std::initializer_list<std::shared_ptr<views::View>>{
             htmlView_, htmlHeaderView_, plainTextView_, rawImageView_})
        view->setAlpha(0);
    htmlHeight_ = pageHeight();
    showMore_ = htmlHeight_ < htmlView_->pageHeight() ? On : Off;
    rawImageHeight_ = 0;
    fadeInBody(htmlView_, htmlHeaderView_);
}

std::string DentView::pageStyle() const {
    return "body { background-color: #" + backgroundColor_ +
           "; font-family: 'Proxima Nova'; font-size: 14px; margin: 0; }";
}

std::pair<std::string, std::optional<std::string>> DentView::extractHeaderBlock(const std::string& body) {
    auto start = body.find(HeaderStart);
    if (start == std::string::npos) return {body, std::nullopt};
    auto innerStart = start + std::string_view(HeaderStart).size();
    auto end = body.find(HeaderEnd, innerStart);
    if (end == std::string::npos) return {body, std::nullopt};
    std::string header = body.substr(innerStart, end - innerStart);
    std::string page = body.substr(0, start) + body.substr(end + std::string_view(HeaderEnd).size());
    return {page, header};
}

void DentView::webViewDidFinishNavigation(views::WebView& webView) {
    if (&webView == htmlView_.get()) htmlDidFinishLoading();
    if (&webView == htmlHeaderView_.get()) resize();
}

void DentView::webViewDidLoadSubresources(views::WebView& webView) {
    // Inline pictures change the page's height and maybe its width: measured as a finished load.
    if (&webView == htmlView_.get()) htmlDidFinishLoading();
}

bool DentView::webViewDecidePolicyForLink(views::WebView&, const std::string& url) {
    // A tapped link never navigates inside the card; the web view opens only http, https and mailto outside.
    return views::WebView::opensExternally(url);
}

void DentView::htmlDidFinishLoading() {
    if (!isExpandedAsHtml() && htmlHeight_ == 0) return;
    // A page wider than the card is shown again, zoomed out to the card's width. It keeps the record's base
    // URL, so that its inline pictures still load.
    if (isExpandedAsHtml() && !htmlView_->scalesPageToFit() &&
        htmlView_->contentWidth() > htmlView_->bounds().width() + 0.5) {
        htmlView_->setScalesPageToFit(true);
        htmlView_->loadHTMLString(htmlData_, htmlView_->baseURL(), pageStyle());
        return;
    }
    double previous = showMore_;
    showMore_ = htmlHeight_ < htmlView_->pageHeight() ? On : Off;
    // A page shorter than the first step takes only its own height.
    if (htmlView_->pageHeight() > 0 && htmlHeight_ > htmlView_->pageHeight()) {
        htmlHeight_ = htmlView_->pageHeight();
        resize();
        return;
    }
    if (previous != showMore_) resize();
}

double DentView::contentHeightOfExpandedBody() const {
    if (isExpandedAsHtml()) return htmlView_->pageHeight();
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    return plainTextView_->sizeThatFits({width, 0}).height;
}

void DentView::showMoreWithContentHeight(double contentHeight) {
    double& height = isExpandedAsHtml() ? htmlHeight_ : plainTextHeight_;
    double next = height + pageHeight();
    if (next > contentHeight) {
        next = contentHeight;
        showMore_ = Off;
    }
    height = next;
    resize();
}

void DentView::showMoreText() {
    if (isExpandedAsHtml() || isExpandedAsText()) {
        showMoreWithContentHeight(contentHeightOfExpandedBody());
        return;
    }
    if (!dent_) return;
    auto category = dent_->category();
    if (category == "contact") {
        expandContact();
    } else if (isTextLikeCategory(category)) {
        expandText();
    }
}

void DentView::showLessWithSummaryHeight(double summary) {
    bool html = isExpandedAsHtml();
    if (!html && !isExpandedAsText()) return;
    double& height = html ? htmlHeight_ : plainTextHeight_;
    double next = height - pageHeight();
    if (next > summary) {
        height = next;
        showMore_ = On;
        showLess_ = On;
        resize();
        return;
    }
    collapseBody(html);
}

void DentView::showLessText() {
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    showLessWithSummaryHeight(summaryHeight(width));
}

void DentView::collapseBody(bool html) {
    auto weak = weakSelf();
    auto summary = textView_;
    std::shared_ptr<views::View> body =
        html ? std::static_pointer_cast<views::View>(htmlView_) : plainTextView_;
    std::shared_ptr<views::View> header =
        html ? std::static_pointer_cast<views::View>(htmlHeaderView_) : nullptr;
    if (html) {
        htmlHeight_ = 0;
    } else {
        plainTextHeight_ = 0;
    }
    summaryHidden_ = false;
    showMore_ = On;
    showLess_ = Off;
    views::View::animate(
        kFade,
        [summary, body, header] {
            summary->setAlpha(1);
            body->setAlpha(0);
            if (header) header->setAlpha(0);
        },
        [weak, html](bool) {
            auto self = weak.lock();
            if (!self) return;
            if (html) {
                self->htmlView_->loadHTMLString("");
                self->htmlHeaderView_->loadHTMLString("");
            } else {
                self->plainTextView_->setText("");
            }
        });
    resize();
}

void DentView::expandImage() {
    if (!dent_) return;
    if (isExpandedAsImage()) {
        rawImageHeight_ = 0;
        auto raw = rawImageView_;
        auto thumbnail = imageView_;
        views::View::animate(kFade, [raw, thumbnail] {
            raw->setAlpha(0);
            thumbnail->setAlpha(1);
        });
        resize();
        return;
    }
    auto weak = weakSelf();
    DentPtr shown = dent_;
    dent_->requestFullsizeImageWithCompletion([weak, shown](std::shared_ptr<gfx::Image> image, DentPtr) {
        base::DispatchQueue::main()->async([weak, shown, image] {
            auto self = weak.lock();
            if (self && self->dent_ == shown) self->showFullsizeImage(image);
        });
    });
}

void DentView::showFullsizeImage(const std::shared_ptr<gfx::Image>& image) {
    if (!image || image->size().width <= 0) return;
    rawImageView_->setImage(image);
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    rawImageHeight_ = image->size().height / image->size().width * width;
    auto raw = rawImageView_;
    auto thumbnail = imageView_;
    views::View::animate(
        kFade, [raw] { raw->setAlpha(1); }, [thumbnail](bool) { thumbnail->setAlpha(0); });
    resize();
}

void DentView::showFullscreenImage() {
    if (auto slides = slidesController.lock()) slides->showDent(dent_, imageView_);
}

void DentView::showMoreTags() {
    tags_ = On;
    showMoreTags_ = Off;
    showLessTags_ = On;
    resize();
}

void DentView::showLessTags() {
    tags_ = Off;
    showMoreTags_ = On;
    showLessTags_ = Off;
    resize();
}

void DentView::revealDateView() {
    dateView_->setAlpha(1);
    ageView_->setAlpha(0);
    dateView_->setHidden(false);
    ageView_->setHidden(true);
}

void DentView::revealAgeView() {
    dateView_->setAlpha(0);
    ageView_->setAlpha(1);
    dateView_->setHidden(true);
    ageView_->setHidden(false);
}

void DentView::editSearchTokens() {
    if (auto* list = findDentListResponder(this)) list->editSearchTokensWithDent(dent_);
}

void DentView::showLocation() {
    if (auto* list = findDentListResponder(this)) list->showLocationWithDent(dent_);
}

// The contact card.

gfx::AttributedString DentView::formatJCard(const base::Value& jCard) {
    gfx::AttributedString out;
    gfx::TextAttributes regular, bold, semibold;
    regular.font = Theme::font(Theme::Regular, 14);
    bold.font = Theme::font(Theme::Bold, 14);
    semibold.font = Theme::contactFieldType();
    const base::Array* top = jCard.getArray();
    if (!top) return out;
    for (const auto& group : *top) {
        const base::Array* properties = group.getArray();
        if (!properties) continue;
        for (const auto& entry : *properties) {
            const base::Array* property = entry.getArray();
            if (!property || property->size() < 4) continue;
            std::string name = cardValueText((*property)[0]);
            const base::Dictionary* parameters = (*property)[1].getDictionary();
            std::string type = cardValueText((*property)[2]);
            const base::Value& value = (*property)[3];
            if (name == "fn") {
                out.append(cardValueText(value) + "\n", bold);
            } else if (name == "org" || name == "title") {
                out.append(cardValueText(value) + "\n", regular);
            } else if (name == "photo" && type == "uri") {
                auto url = net::URL::parse(cardValueText(value));
                if (auto attachment = url ? DataURLAttachment::textAttachmentFromData(*url) : nullptr) {
                    gfx::TextAttributes picture;
                    picture.attachment = attachment;
                    out.append("\xEF\xBF\xBC", picture);
                }
            } else if (name == "tel" || name == "adr" || name == "email") {
                if (parameters) {
                    if (const base::Value* kind = parameters->find("type")) {
                        std::string text = cardValueText(*kind);
                        if (const base::Array* kinds = kind->getArray()) {
                            for (const auto& k : *kinds)
                                text += (text.empty() ? "" : ", ") + cardValueText(k);
                        }
                        out.append(text + ": ", semibold);
                    }
                }
                const base::Value* label = parameters ? parameters->find("label") : nullptr;
                if (label && !cardValueText(*label).empty()) {
                    out.append(cardValueText(*label) + "\n", regular);
                } else if (const base::Array* parts = value.getArray()) {
                    std::string joined;
                    for (std::size_t i = 0; i < parts->size(); ++i)
                        joined += (i ? "\n" : "") + cardValueText((*parts)[i]);
                    out.append(joined + "\n", regular);
                } else {
                    std::string text = cardValueText(value);
                    if (name == "tel" && text.rfind("tel:", 0) == 0) text = text.substr(4);
                    out.append(text + "\n", regular);
                }
            }
        }
    }
    return out;
}

// Layout.

double DentView::summaryHeight(double width) const {
    if (textView_->text().empty()) return 0;
    return textView_->sizeThatFits({width, 0}).height;
}

double DentView::thumbnailHeight(double width) const {
    if (rawImageHeight_ > 0) return 0;
    auto image = imageView_->image();
    if (imagePriority_ == 999 && ratio_ && *ratio_ > 0 && (image || !imageBeingPreparedView_->isHidden()))
        return std::round(width / *ratio_);
    if (!image || image->size().width <= 0) return 0;
    return std::round(std::min(width * 1.25, width * image->size().height / image->size().width));
}

double DentView::tagsFullHeight(double width) const {
    return tokensView_->tokens().empty() ? 0 : tokensView_->heightForWidth(width + kTokensMargin);
}

double DentView::layoutAt(double width, bool apply) const {
    double inner = std::max(1.0, width - 2 * kPadding);
    auto place = [apply](const std::shared_ptr<views::View>& view, const gfx::Rect& frame, bool shown) {
        if (!apply) return;
        view->setHidden(!shown);
        if (shown) view->setFrame(frame);
    };
    double y = kPadding;
    bool person = personView_->image() != nullptr;
    double right = width - kPadding - (person ? kIconSide + kGap : 0);
    place(typeView_, {kPadding, y, kIconSide, kIconSide}, true);
    place(personView_, {width - kPadding - kIconSide, y, kIconSide, kIconSide}, person);
    place(subtypesView_, {right - subtypesWidth_, y + 6, subtypesWidth_, kMetaHeight}, subtypesWidth_ > 0);
    double textX = kPadding + kIconSide + 10;
    double textW = std::max(1.0, right - subtypesWidth_ - (subtypesWidth_ > 0 ? kGap : 0) - textX);
    place(titleView_, {textX, y - 1, textW, 19}, true);
    place(kindView_, {textX, y + 18, textW, 14}, true);
    y += kIconSide + 6;
    if (apply) {
        auto fit = [](const std::shared_ptr<views::Button>& button, double limit) {
            return std::min(limit, button->sizeThatFits({limit, kMetaHeight}).width);
        };
        dateView_->setFrame({kPadding, y, fit(dateView_, inner * 0.6), kMetaHeight});
        ageView_->setFrame({kPadding, y, fit(ageView_, inner * 0.6), kMetaHeight});
        bool icon = providerTypeIconView_->image() != nullptr;
        providerTypeIconView_->setHidden(!icon);
        providerTypeIconView_->setFrame({width - kPadding - 14, y + 2, 14, 14});
        providerTypeNameView_->setFrame(
            {kPadding + inner * 0.4, y, inner * 0.6 - (icon ? 20 : 0), kMetaHeight});
    }
    y += kMetaHeight + kGap;
    if (!summaryHidden_) {
        double h = summaryHeight(inner);
        place(textView_, {kPadding, y, inner, h}, h > 0);
        if (h > 0) y += h + kGap;
    } else if (apply) {
        textView_->setFrame({kPadding, y, inner, 0});
    }
    double thumb = thumbnailHeight(inner);
    place(imageView_, {kPadding, y, inner, thumb}, thumb > 0);
    place(imageBeingPreparedView_, {kPadding, y + thumb / 2 - 12, inner, 24},
          thumb > 0 && !imageBeingPreparedView_->isHidden());
    // The zoom button stands in the top right corner of the picture shown, the thumbnail or the full-size
    // image, and goes with it: a photo without a picture shown has none.
    bool photo = dent_ && dent_->category() == "image";
    if (apply) {
        double picture = thumb > 0 ? thumb : rawImageHeight_;
        zoomButton_->setHidden(!photo || picture <= 0);
        zoomButton_->setFrame({width - kPadding - 40, y + 8, 32, 32});
    }
    if (thumb > 0) y += thumb + kGap;
    place(rawImageView_, {kPadding, y, inner, rawImageHeight_}, rawImageHeight_ > 0);
    if (rawImageHeight_ > 0) y += rawImageHeight_ + kGap;
    double header = htmlHeight_ > 0 ? htmlHeaderView_->pageHeight() : 0;
    if (apply) {
        // Hidden or not, the pages keep the card's width so that a load lays them out.
        htmlHeaderView_->setFrame({kPadding, y, inner, std::max(header, 1.0)});
        htmlHeaderView_->setHidden(header <= 0);
    }
    if (header > 0) y += header + kGap;
    if (apply) {
        htmlView_->setFrame({kPadding, y, inner, std::max(htmlHeight_, 1.0)});
        htmlView_->setHidden(htmlHeight_ <= 0);
    }
    if (htmlHeight_ > 0) y += htmlHeight_ + kGap;
    place(plainTextView_, {kPadding, y, inner, plainTextHeight_}, plainTextHeight_ > 0);
    if (plainTextHeight_ > 0) y += plainTextHeight_ + kGap;
    bool more = showMore_ == On, less = showLess_ == On;
    auto fitted = [](const std::shared_ptr<views::Button>& button, double height) {
        return button->sizeThatFits({1000, height}).width;
    };
    place(showMoreButton_, {kPadding, y, fitted(showMoreButton_, kControlsHeight), kControlsHeight}, more);
    double lessWidth = fitted(showLessButton_, kControlsHeight);
    place(showLessButton_, {width - kPadding - lessWidth, y, lessWidth, kControlsHeight}, less);
    if (more || less) y += kControlsHeight;
    place(locationButton_, {kPadding, y, fitted(locationButton_, kLocationHeight), kLocationHeight},
          location_ == On);
    if (location_ == On) y += kLocationHeight;
    double full = tagsFullHeight(inner);
    double row = kCardTokensRowHeight;
    bool overflow = full > row + 1;
    double plate = tags_ == On ? full : std::min(full, row);
    double toggle = overflow ? kTagToggleHeight : 0;
    double areaHeight = full > 0 ? plate + toggle + 4 : kTagToggleHeight + 4;
    if (apply) {
        tagsArea_->setFrame({kPadding, y, inner, areaHeight});
        tagsArea_->setClipsToBounds(true);
        // The tokens view keeps a margin around its buttons: at the left it lies outside the area, so that
        // the tags line up with the card's text. It lays out every tag whatever its height; folded to one
        // row it shows that row only, and the rows below stay out of sight instead of running under "More
        // tags" and the area's edge.
        tokensView_->setFrame({-kTokensMargin, 4, inner + kTokensMargin, tags_ == On ? full : row});
        tokensView_->setClipsToBounds(true);
        tokensView_->setHidden(full == 0);
        moreTagsButton_->setHidden(!overflow || tags_ == On);
        lessTagsButton_->setHidden(!overflow || tags_ != On);
        moreTagsButton_->setFrame(
            {0, plate + 4, fitted(moreTagsButton_, kTagToggleHeight), kTagToggleHeight});
        lessTagsButton_->setFrame(
            {0, plate + 4, fitted(lessTagsButton_, kTagToggleHeight), kTagToggleHeight});
        editTagsButton_->setHidden(full > 0);
        editTagsButton_->setFrame({0, 4, fitted(editTagsButton_, kTagToggleHeight), kTagToggleHeight});
    }
    y += areaHeight;
    return std::ceil(y + kPadding);
}

gfx::Size DentView::sizeThatFits(gfx::Size size) const {
    return {size.width, layoutAt(size.width, false)};
}

void DentView::layoutSubviews() {
    views::View::layoutSubviews();
    layoutAt(bounds().width(), true);
}

}  // namespace murvel
