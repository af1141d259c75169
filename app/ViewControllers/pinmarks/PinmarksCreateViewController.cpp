/*
 * Runs the form that creates a pinmark or edits one; whether pinmark_ is set decides the titles
 * and whether create or save runs. loadView builds the fixed views, viewDidLoad adds the name
 * field and the observers, and viewWillAppear fills the form. Events change a few numbers, such as
 * nameConstraint_, scrollViewBottom_ and countryPickerConstraint_, and ask for a layout, which
 * viewDidLayoutSubviews turns into frames. Subclasses place their fields through
 * layoutCategoryFields and open the phrases through restShown.
 */
#include "ViewControllers/pinmarks/PinmarksCreateViewController.h"

#include <algorithm>

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/pinmarks/PinmarkCell.h"
#include "ViewControllers/shared/ScreenFrame.h"
#include "ViewControllers/tags/TagEntry.h"
#include "base/Bundle.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "model/BackendCommands.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/KeyboardChange.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "ui/UnderConstructionView.h"
#include "views/AppNotification.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/ScrollView.h"

namespace murvel {

namespace {

// The margin at both sides of the form. The subclasses write it as a plain 20 and 40 in
// layoutCategoryFields, so the values have to change together.
constexpr double kFormSide = 20;
constexpr double kPickerHeight = 216;
constexpr double kPickerBar = 44;

std::string formLocalized(std::string_view key) {
    return base::Bundle::main().localizedString(key);
}

}  // namespace

PinmarksCreateViewController::PinmarksCreateViewController() = default;

PinmarksCreateViewController::~PinmarksCreateViewController() = default;

// Runs work on a later turn of the main queue, in the order of the calls, and drops it if the
// controller is gone by then. The locked pointer keeps the controller alive while work runs, but
// not after it returns, so work that starts something longer has to take a weak pointer of its
// own.
void PinmarksCreateViewController::later(std::function<void(PinmarksCreateViewController&)> work) {
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, work = std::move(work)] {
        if (auto s = weak.lock()) work(*s);
    });
}

std::string PinmarksCreateViewController::infoText() const {
    return "Name a place or a thing and the phrases your items use for it: every item that mentions one of "
           "them gets the pinmark as a tag.";
}

// Makes a field in the form's style and puts it into scrollView_, so loadView must have run. It
// gets no frame here; the layout sets that. Each field reports the start and end of its editing,
// which keeps currentTextField_ in step with the focus. changed runs on each edit and may be null.
std::shared_ptr<views::TextField> PinmarksCreateViewController::makeField(const std::string& placeholder,
                                                                          std::function<void()> changed) {
    auto field = std::make_shared<views::TextField>();
    field->setPlaceholder(placeholder);
    field->setFont(Theme::field());
    field->setBorderStyle(views::TextBorderStyle::RoundedRect);
    field->setBackgroundColor(Theme::color(ColorRole::fieldBackground));
    field->layer()->setCornerRadius(6);
    field->returnKeyType = views::ReturnKeyType::Next;
    field->delegate = base::strongSelf(this);
    // The handlers live in a field that the controller holds, so they keep the controller only
    // weakly.
    auto weak = base::weakSelf(this);
    field->addTarget(
        [weak](views::Control& sender) {
            if (auto s = weak.lock()) s->beganEditing(static_cast<views::TextField&>(sender));
        },
        views::ControlEvent::EditingDidBegin);
    field->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->finishedEditing();
        },
        views::ControlEvent::EditingDidEnd);
    if (changed)
        field->addTarget([changed](views::Control&) { changed(); }, views::ControlEvent::EditingChanged);
    scrollView_->addSubview(field);
    return field;
}

void PinmarksCreateViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    bar_ = views::View::create();
    bar_->setBackgroundColor(Theme::brand());
    barTitle_ = std::make_shared<views::Label>();
    barTitle_->setFont(Theme::barTitle());
    barTitle_->setTextColor(gfx::Color::white());
    barTitle_->setTextAlignment(gfx::TextAlignment::center);
    bar_->addSubview(barTitle_);
    cancelButton_ = views::Button::create();
    cancelButton_->setTitle("Cancel", views::ControlState::Normal);
    cancelButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    cancelButton_->titleLabel()->setFont(Theme::barButton());
    // The button belongs to this controller, so the handler takes plain this; a shared pointer
    // would form a cycle.
    cancelButton_->addTarget([this](views::Control&) { cancel(); }, views::ControlEvent::TouchUpInside);
    bar_->addSubview(cancelButton_);
    scrollView_ = views::ScrollView::create();
    scrollView_->alwaysBounceVertical = true;
    root->addSubview(scrollView_);
    root->addSubview(bar_);

    thumbnailView_ = views::Button::create();
    thumbnailView_->setBackgroundColor(Theme::color(ColorRole::infoBackground));
    // Half of the 96 by 96 frame from the layout, which makes the picture round.
    thumbnailView_->layer()->setCornerRadius(48);
    thumbnailView_->setClipsToBounds(true);
    thumbnailView_->addTarget([this](views::Control&) { updatePhoto(); }, views::ControlEvent::TouchUpInside);
    pictureHint_ = std::make_shared<views::Label>();
    pictureHint_->setText("Tap the picture to choose another");
    pictureHint_->setFont(Theme::font(Theme::Regular, 13));
    pictureHint_->setTextColor(Theme::color(ColorRole::hintText));
    pictureHint_->setTextAlignment(gfx::TextAlignment::center);
    nameView_ = std::make_shared<views::Label>();
    nameView_->setFont(Theme::font(Theme::Bold, 24));
    nameView_->setTextColor(Theme::color(ColorRole::titleText));
    nameView_->setTextAlignment(gfx::TextAlignment::center);
    infoView_ = std::make_shared<views::Label>();
    infoView_->setFont(Theme::detail());
    infoView_->setTextColor(Theme::color(ColorRole::detailText));
    infoView_->setNumberOfLines(4);
    phrasesTitle_ = TagEntry::sectionLabel("PHRASES");
    phrasesView_ = TokensView::create();
    TagEntry::styleTokensView(*phrasesView_, true);
    phrasesView_->setColorScheme(2);  // phrases are plain texts: no type icon
    addPhraseButton_ = views::Button::create();
    addPhraseButton_->setTitle("+  Add phrase", views::ControlState::Normal);
    addPhraseButton_->setTitleColor(Theme::color(ColorRole::callToAction), views::ControlState::Normal);
    addPhraseButton_->titleLabel()->setFont(Theme::font(Theme::Bold, 15));
    addPhraseButton_->setContentEdgeInsets({0, 8, 0, 8});
    addPhraseButton_->addTarget([this](views::Control&) { addPhrase(); }, views::ControlEvent::TouchUpInside);
    doneButton_ = views::Button::create();
    doneButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    doneButton_->titleLabel()->setFont(Theme::barBoldButton());
    doneButton_->setBackgroundColor(Theme::color(ColorRole::callToAction));
    doneButton_->layer()->setCornerRadius(22);
    // Chosen at the time of the tap, by whether there is a pinmark to edit.
    doneButton_->addTarget([this](views::Control&) { pinmark_ ? save() : create(); },
                           views::ControlEvent::TouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<views::View>>{
             thumbnailView_, pictureHint_, nameView_, infoView_, phrasesTitle_, phrasesView_,
             addPhraseButton_, doneButton_}) {
        scrollView_->addSubview(v);
    }

    // The wheel and its Done button share one box, so the layout can raise and lower them as a
    // whole.
    pickerBox_ = views::View::create();
    pickerBox_->setBackgroundColor(Theme::color(ColorRole::fieldBackground));
    countryPickerView_ = views::PickerView::create();
    pickerBox_->addSubview(countryPickerView_);
    pickerDoneButton_ = views::Button::create();
    pickerDoneButton_->setTitle("Done", views::ControlState::Normal);
    pickerDoneButton_->setTitleColor(Theme::color(ColorRole::callToAction), views::ControlState::Normal);
    pickerDoneButton_->titleLabel()->setFont(Theme::barBoldButton());
    pickerDoneButton_->addTarget([this](views::Control&) { hideCountryPicker(); },
                                 views::ControlEvent::TouchUpInside);
    pickerBox_->addSubview(pickerDoneButton_);
    root->addSubview(pickerBox_);
    setView(root);
}

void PinmarksCreateViewController::viewDidLoad() {
    // The picker's data source and delegate are set from this shared pointer; the handlers below
    // use the weak one.
    auto me = base::strongSelf(this);
    // No callback is passed, because the name needs two handlers of its own: one for each
    // keystroke and one for the end of editing.
    nameField_ = makeField("Name", nullptr);
    nameField_->returnKeyType = views::ReturnKeyType::Done;
    nameField_->setTextAlignment(gfx::TextAlignment::center);
    std::weak_ptr<PinmarksCreateViewController> weak = me;
    // Each keystroke shows the name and opens the rest of the form; the next field follows only when the
    // name is done.
    nameField_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->showName();
        },
        views::ControlEvent::EditingChanged);
    nameField_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->updatedName();
        },
        views::ControlEvent::EditingDidEnd);
    countryPickerView_->dataSource = std::static_pointer_cast<views::PickerViewDataSource>(me);
    countryPickerView_->delegate = std::static_pointer_cast<views::PickerViewDelegate>(me);
    phrasesView_->templateDeleteButton->addTarget(
        [weak](views::Control& sender) {
            // The sender tells which token to remove; a sender that isn't a TokenButton is
            // ignored.
            auto* button = dynamic_cast<TokenButton*>(&sender);
            if (auto s = weak.lock(); s && button) s->removePhrase(button->token());
        },
        views::ControlEvent::TouchUpInside);
    barTitle_->setText(pinmark_ ? "Edit pinmark" : "New pinmark");
    doneButton_->setTitle(pinmark_ ? "Save" : "Create", views::ControlState::Normal);
    infoView_->setText(infoText());
    phrases_.clear();
    // Remembers the bottom margin without a keyboard, from which the keyboard handlers work.
    scrollViewBottomMargin_ = scrollViewBottom_;
    // The center is shared by the whole program, so its handlers hold the editor only weakly.
    auto& center = base::NotificationCenter::defaultCenter();
    keyboardShowToken_ = center.addObserver(views::AppNotification::KeyboardWillShow, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto s = weak.lock()) s->keyboardWillShow(n);
                                            });
    keyboardHideToken_ = center.addObserver(views::AppNotification::KeyboardWillHide, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto s = weak.lock()) s->keyboardWillHide(n);
                                            });
    view()->addSubview(UnderConstructionView::create());
}

void PinmarksCreateViewController::viewWillAppear(bool animated) {
    views::ViewController::viewWillAppear(animated);
    if (!pinmark_) {
        // The category's picture is the starting point, and a picture already chosen replaces it
        // at once.
        showThumbnail(gfx::Image::imageNamed(PinmarkCell::categoryImageName(pinmarkCategory(), false)));
        if (updatedImage_) showThumbnail(updatedImage_);
        nameField_->becomeFirstResponder();
        return;
    }
    std::string name = pinmark_->name().value_or("");
    nameField_->setText(name);
    nameView_->setText(name);
    // The same rule as in showName: 250 with a name, which opens the fields after it, and 750
    // without.
    nameConstraint_ = name.empty() ? 750 : 250;
    phrases_ = pinmark_->phraseTokens();
    // Copied into a new vector, because setTokens takes the general token type while phrases_
    // holds DeetSearchToken pointers.
    phrasesView_->setTokens(std::vector<SearchTokenPtr>(phrases_.begin(), phrases_.end()));
    populateFieldsWithPinmark(*pinmark_);
    // A picture chosen in this editor goes before the stored one, which then isn't even requested.
    if (updatedImage_) {
        showThumbnail(updatedImage_);
    } else {
        auto weak = base::weakSelf(this);
        // The answer may come late, so it is shown only if the editor is still there and still
        // edits the same pinmark.
        PinmarkCell::requestThumbnail(
            pinmark_, false,
            [weak](const PinmarkPtr& p) {
                auto s = weak.lock();
                return s && s->pinmark_ == p;
            },
            [weak](std::shared_ptr<gfx::Image> image) {
                if (auto s = weak.lock()) s->showThumbnail(std::move(image));
            });
    }
    view()->setNeedsLayout();
}

void PinmarksCreateViewController::showThumbnail(std::shared_ptr<gfx::Image> image) {
    thumbnailView_->setImage(std::move(image), views::ControlState::Normal);
    // Takes away the coloured placeholder that loadView put behind the empty picture.
    thumbnailView_->setBackgroundColor(gfx::Color::clear());
}

// Places the form from top to bottom with a running y, measured inside the scroll view, and ends
// by giving the scroll view its content height. It only reads the editor's state, so it can run
// again after each change of it.
void PinmarksCreateViewController::viewDidLayoutSubviews() {
    auto b = view()->bounds();
    double top = ScreenFrame::barTop(*view());
    bar_->setFrame({0, 0, b.width(), top + ScreenFrame::BarHeight});
    barTitle_->setFrame({90, top, b.width() - 180, ScreenFrame::BarHeight});
    cancelButton_->setFrame({b.width() - 86, top, 80, ScreenFrame::BarHeight});
    double barBottom = bar_->frame().maxY();
    // The form ends above the keyboard, or above the country picker while the picker is up, so that the
    // whole form (the save button too) can be scrolled to.
    double boxHeight = kPickerHeight + kPickerBar;
    // A factor of 0 or 1 for the box's height. On a view 844 high the box starts at 844, out of
    // sight, while hidden, and at 584 while shown.
    double shown = countryPickerConstraint_ > PickerHidden ? 1 : 0;
    // The larger of the two and not their sum, since both cover the same bottom edge: 300 for a
    // keyboard and 260 for the picker give 300.
    double formBottom = std::max(scrollViewBottom_, boxHeight * shown);
    // When bar and bottom together are higher than the view, the height stops at 0 and doesn't
    // turn negative.
    scrollView_->setFrame({0, barBottom, b.width(), std::max(0.0, b.height() - barBottom - formBottom)});
    double inner = b.width() - 2 * kFormSide;
    double y = 20;
    thumbnailView_->setFrame({(b.width() - 96) / 2, y, 96, 96});
    y += 100;
    pictureHint_->setHidden(!pinmark_ && !updatedImage_);
    pictureHint_->setText(updatedImage_ || pinmark_ ? "Tap the picture to choose another" : "");
    pictureHint_->setFrame({kFormSide, y, inner, 18});
    y += 24;
    nameView_->setFrame({kFormSide, y, inner, 30});
    y += 36;
    nameField_->setFrame({kFormSide, y, inner, 44});
    y += 56;
    infoView_->setFrame({kFormSide, y, inner, 60});
    y += 68;
    // The subclass places its fields from y on and returns the top of the next section. It gets
    // the full width and takes off the side margins itself.
    y = layoutCategoryFields(y, b.width());
    bool rest = restShown();
    for (const auto& v :
         std::initializer_list<std::shared_ptr<views::View>>{phrasesTitle_, phrasesView_, addPhraseButton_}) {
        // Until the category's own fields are complete, the phrases are dimmed and take no
        // touches.
        v->setAlpha(rest ? 1 : 0.35);
        v->setUserInteractionEnabled(rest);
    }
    phrasesTitle_->setFrame({kFormSide, y, inner, 16});
    y += 24;
    double phrasesHeight = TagEntry::placeTokensView(*phrasesView_, kFormSide, y, inner, 0);
    // The gap of 8 is added only when the tokens take up any height.
    y += phrasesHeight + (phrasesHeight > 0 ? 8 : 0);
    // Its title starts under the section's title; the insets widen what a touch reaches.
    addPhraseButton_->setFrame({kFormSide - 8, y, addPhraseButton_->sizeThatFits({0, 0}).width, 36});
    y += 56;
    doneButton_->setFrame({(b.width() - 220) / 2, y, 220, 44});
    // The button's height and a margin of 30, so that it can be scrolled clear of the lower edge.
    y += 44 + 30;
    scrollView_->setContentSize({b.width(), y});
    // The country picker rises from the bottom while it is shown.
    pickerBox_->setFrame({0, b.height() - boxHeight * shown, b.width(), boxHeight});
    pickerDoneButton_->setFrame({b.width() - 90, 0, 80, kPickerBar});
    countryPickerView_->setFrame({0, kPickerBar, b.width(), kPickerHeight});
}

// Gives the phrases alone; the subclasses copy this and add their own entries. The name isn't part
// of it: create passes it beside the arguments, and updatedProperties adds it to the body.
base::Dictionary PinmarksCreateViewController::pinmarkArguments() const {
    base::Array phrases;
    for (const auto& p : phrasesValues()) phrases.push_back(p);
    return base::Dictionary{{"phrases", phrases}};
}

// One text per phrase, in the order shown; a token without a display value gives an empty text, so
// the counts stay equal.
std::vector<std::string> PinmarksCreateViewController::phrasesValues() const {
    std::vector<std::string> values;
    for (const auto& p : phrases_) values.push_back(p->displayValue().value_or(""));
    return values;
}

// Builds the body of a save. pinmarkArguments is virtual, so a subclass's entries are in it. An
// empty name is left out, and a picture goes along only when one was chosen in this editor and
// could be turned into PNG data.
base::Dictionary PinmarksCreateViewController::updatedProperties() const {
    base::Dictionary body = pinmarkArguments().copy();
    if (!nameField_->text().empty()) body.set("name", nameField_->text());
    if (updatedImage_) {
        if (auto png = updatedImage_->pngData()) {
            body.set("imageType", "image/png");
            // The view is given the length of the data, as picture bytes may contain zeros that
            // would end a plain C string.
            body.set("image", base::Crypto::base64Encode(
                                  std::string_view(reinterpret_cast<const char*>(png->data()), png->size())));
        }
    }
    return body;
}

// Works out from the name's text whether the form opens. When the name of an existing pinmark is
// emptied, the heading goes back to the stored name, yet nameConstraint_ becomes 750 and the
// fields after the name close.
void PinmarksCreateViewController::showName() {
    bool named = !nameField_->text().empty();
    nameConstraint_ = named ? 250 : 750;
    nameView_->setText(named ? nameField_->text() : (pinmark_ ? pinmark_->name().value_or("") : ""));
    view()->setNeedsLayout();
    view()->layoutIfNeeded();  // the rest of the form opens with this keystroke
}

// Ends the entry of the name. showName has to come first, because it sets the nameConstraint_ that
// decides whether the focus moves on; an empty name leaves it where it is.
void PinmarksCreateViewController::updatedName() {
    showName();
    if (nameConstraint_ == 250) focusFieldAfterName();
}

bool PinmarksCreateViewController::textFieldShouldReturn(views::TextField& field) {
    // A shared pointer, so that the field is still there when the queued step runs.
    auto resigning = std::static_pointer_cast<views::TextField>(field.shared_from_this());
    // Put off until the field is done with the return key. For the name field the resigning ends
    // its editing, which leads to updatedName and from there to the next field.
    base::DispatchQueue::main()->async([resigning] { resigning->resignFirstResponder(); });
    return true;
}

void PinmarksCreateViewController::addPhrase() {
    auto alert = AlertController::alertControllerWithTitle(
        formLocalized("Add phrase"), formLocalized("Enter phrase to add to your Pinmark"), 1);
    alert->addTextFieldWithConfigurationHandler([](const std::shared_ptr<views::TextField>& field) {
        field->autocapitalizationType = views::TextAutocapitalizationType::None;
        field->returnKeyType = views::ReturnKeyType::Done;
    });
    alert->addAction(AlertAction::actionWithTitle(formLocalized("Cancel"), AlertAction::Cancel));
    auto weak = base::weakSelf(this);
    // The alert holds the action and the action holds its handler, so a strong pointer to the
    // alert would form a cycle.
    std::weak_ptr<AlertController> weakAlert = alert;
    auto add = AlertAction::actionWithTitle(formLocalized("Add phrase"), AlertAction::Destructive,
                                            [weak, weakAlert](AlertAction&) {
                                                auto s = weak.lock();
                                                auto a = weakAlert.lock();
                                                // Editor, alert and text field are each checked, as
                                                // the handler runs later and owns none of them.
                                                if (s && a && a->focusField())
                                                    s->addPhraseWithString(a->focusField()->text());
                                            });
    alert->addAction(add);
    alert->setPreferredAction(add);
    alert->present();
}

// Adds a phrase at the end; an empty text adds nothing. The new token carries only a display
// value, which is what phrasesValues reads back for the request.
void PinmarksCreateViewController::addPhraseWithString(const std::string& text) {
    if (text.empty()) return;
    phrases_.push_back(std::make_shared<DeetSearchToken>(base::Dictionary{{"displayValue", text}}));
    phrasesView_->setTokens(std::vector<SearchTokenPtr>(phrases_.begin(), phrases_.end()));
    view()->setNeedsLayout();
}

void PinmarksCreateViewController::removePhrase(const SearchTokenPtr& phrase) {
    if (!phrase) return;
    // The button may carry an equal token that is a separate object, so equality counts as well as
    // identity. Phrases equal to each other are therefore removed together.
    std::erase_if(phrases_, [&](const DeetSearchTokenPtr& p) { return p == phrase || p->isEqual(*phrase); });
    phrasesView_->setTokens(std::vector<SearchTokenPtr>(phrases_.begin(), phrases_.end()));
    view()->setNeedsLayout();
}

// Closes on a later turn of the main queue, if the editor still exists. With twoLevels the
// dismissal goes to the presenter's presenter, which takes away this editor together with the
// screen that presented it; if there is no such second level, the editor alone is dismissed.
// cancel and create pass true, save passes false.
void PinmarksCreateViewController::closeEditor(bool twoLevels) {
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, twoLevels] {
        auto s = weak.lock();
        if (!s) return;
        auto presenter = s->presentingViewController();
        if (twoLevels && presenter && presenter->presentingViewController()) {
            presenter->presentingViewController()->dismiss(true);
        } else {
            s->dismiss(true);
        }
    });
}

void PinmarksCreateViewController::cancel() {
    closeEditor(true);
}

void PinmarksCreateViewController::create() {
    // A request under way blocks another one, so a double tap on the button creates a single
    // pinmark.
    if (createRetriever_.request) return;
    auto request = BackendCommands::createPinmark(nameField_->text(), pinmarkCategory(), pinmarkArguments());
    if (!request) return;  // without a name nothing is sent
    auto weak = base::weakSelf(this);
    // Set before the fetch, since this field is also the mark that a create is under way.
    createRetriever_.request = request;
    createRetriever_.observation = deliverOnMain(
        request, weak, &PinmarksCreateViewController::createRetriever_,
        [weak](PinmarksCreateViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            // Frees the field for another request, so that after a failure the button can be
            // tapped again.
            s.createRetriever_.reset();
            if (!answer) return;  // failed: the editor stays with its input
            // A picture chosen while creating follows in a save of the new pinmark, so that it is not lost.
            std::string identity = base::trim(*answer);
            // Only an answer made of digits is taken as the new pinmark's id. After trimming, an
            // answer of 42 with a line break passes and the picture is sent to 42; an empty answer
            // or one with a letter closes the editor without this second step.
            bool numeric = !identity.empty() && std::all_of(identity.begin(), identity.end(),
                                                            [](char c) { return c >= '0' && c <= '9'; });
            if (s.updatedImage_ && numeric) {
                // The editor stays open until the picture's request has been answered, and only
                // then closes.
                s.sendPicture(identity, [weak] {
                    if (auto again = weak.lock()) again->closeEditor(true);
                });
                return;
            }
            s.closeEditor(true);
        });
    // Fetching comes last, so that the observation is in place before an answer can arrive.
    request->fetch();
}

// Sends the chosen picture as an update of the pinmark with this id and then calls done. The body
// holds just the picture and its type, as the other values have gone out with the create.
void PinmarksCreateViewController::sendPicture(const std::string& identity, std::function<void()> done) {
    base::Dictionary body;
    auto png = updatedImage_ ? updatedImage_->pngData() : std::nullopt;
    auto request =
        png ? BackendCommands::updatePinmark(
                  identity,
                  base::Dictionary{{"imageType", "image/png"},
                                   {"image", base::Crypto::base64Encode(std::string_view(
                                                 reinterpret_cast<const char*>(png->data()), png->size()))}})
            : nullptr;
    // Without a picture, PNG data or a request there is nothing to wait for, but done still has to
    // run, as the caller closes the editor in it.
    if (!request) return done();
    pictureRetriever_.request = request;
    pictureRetriever_.observation = deliverOnMain(
        request, base::strongSelf(this), firstAnswer,
        [done](PinmarksCreateViewController&, const std::shared_ptr<StringVelloRetriever>&) { done(); });
    request->fetch();
}

void PinmarksCreateViewController::save() {
    // A save under way blocks another one, and without a pinmark there is nothing to update.
    if (updateRetriever_.request || !pinmark_) return;
    auto request =
        BackendCommands::updatePinmark(pinmark_->values().get("id").stringValue(), updatedProperties());
    if (!request) return;  // a pinmark without id cannot be saved
    auto weak = base::weakSelf(this);
    updateRetriever_.request = request;
    updateRetriever_.observation =
        deliverOnMain(request, weak, &PinmarksCreateViewController::updateRetriever_,
                      [](PinmarksCreateViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
                          // Read first, then the field is freed. A failed save leaves the editor
                          // open with its input, ready for another tap.
                          auto answer = r->response();
                          s.updateRetriever_.reset();
                          if (answer) s.closeEditor(false);
                      });
    request->fetch();
}

// Opens the picture picker, with this controller as its delegate. The result comes back through
// imagePickerDidFinishPicking or imagePickerDidCancel, and both dismiss the picker.
void PinmarksCreateViewController::updatePhoto() {
    auto picker = device::ImagePickerController::create();
    picker->allowsEditing = true;
    picker->delegate = base::strongSelf(this);
    present(picker, true);
}

// Goes by way of PNG bytes, because the reducing function takes encoded data and not an image.
// Null when the image can't be encoded.
std::shared_ptr<gfx::Image> PinmarksCreateViewController::thumbnailImage(const gfx::Image& image) {
    auto png = image.pngData();
    if (!png) return nullptr;
    base::Data data(png->data(), png->size());
    return TokensView::maskedThumbnailFromData(data, MaximumThumbnailPixels);
}

void PinmarksCreateViewController::imagePickerDidFinishPicking(device::ImagePickerController& picker,
                                                               std::shared_ptr<gfx::Image> image) {
    picker.dismiss(true);
    auto weak = base::weakSelf(this);
    // Encoding and reducing can take long, so they run off the main queue and don't hold up the
    // interface. The work holds the editor weakly and is shown only if the editor is still there.
    base::DispatchQueue::global()->async([weak, image] {
        auto reduced = image ? thumbnailImage(*image) : nullptr;
        // Back to the main queue, as fields and views of the editor are touched only there.
        base::DispatchQueue::main()->async([weak, reduced] {
            auto s = weak.lock();
            if (!s) return;
            s->updatedImage_ = reduced;
            if (reduced) s->showThumbnail(reduced);
            s->view()->setNeedsLayout();
        });
    });
}

void PinmarksCreateViewController::imagePickerDidCancel(device::ImagePickerController& picker) {
    picker.dismiss(true);
}

// The keyboard and the picker use the same space, so starting to type lowers the picker.
// currentTextField_ is set first, because a subclass may look at it once the picker has gone, to
// leave the focus where it is.
void PinmarksCreateViewController::beganEditing(views::TextField& field) {
    currentTextField_ = std::static_pointer_cast<views::TextField>(field.shared_from_this());
    hideCountryPicker();
}

void PinmarksCreateViewController::finishedEditing() {
    currentTextField_.reset();
}

void PinmarksCreateViewController::loadCountries() {
    // The list is built on first use and then kept; until then the picker has no rows.
    if (countries_) return;
    countries_ = Country::allCountries();
    countryPickerView_->reloadAllComponents();
}

void PinmarksCreateViewController::showCountryPicker() {
    loadCountries();
    // Ending the edit sends the keyboard away before the picker rises in the later step.
    if (currentTextField_) currentTextField_->resignFirstResponder();
    later([](PinmarksCreateViewController& s) {
        auto root = s.view();
        // The completion runs after the animation, when the reference s may no longer be valid, so
        // it takes a weak pointer.
        auto weak = base::weakSelf(&s);
        views::View::animate(
            0.25,
            [&s, root] {
                s.countryPickerConstraint_ = PickerShown;
                root->setNeedsLayout();
                // Laying out inside the block makes the new frames part of the animation.
                root->layoutIfNeeded();
            },
            [weak](bool) {
                // The rest of the form (the fields after the country and the button) comes into view above
                // it.
                if (auto again = weak.lock())
                    again->scrollView_->scrollRectToVisible(again->doneButton_->frame().insetBy(0, -16),
                                                            true);
            });
    });
}

void PinmarksCreateViewController::hideCountryPicker() {
    // With the picker already down nothing is queued, so countryPickerDidHide doesn't run and
    // can't move the focus.
    if (countryPickerConstraint_ <= PickerHidden) return;
    later([](PinmarksCreateViewController& s) {
        auto root = s.view();
        auto weak = base::weakSelf(&s);
        views::View::animate(
            0.25,
            [&s, root] {
                s.countryPickerConstraint_ = PickerHidden;
                root->setNeedsLayout();
                root->layoutIfNeeded();
            },
            [weak](bool) {
                // Told only after the animation, so that a subclass moves the focus on when the
                // picker is out of the way.
                if (auto again = weak.lock()) again->countryPickerDidHide();
            });
    });
}

int PinmarksCreateViewController::numberOfRows(views::PickerView&, int) {
    return countries_ ? static_cast<int>(countries_->size()) : 0;
}

std::string PinmarksCreateViewController::titleForRow(views::PickerView&, int row, int) {
    // A row outside the list, or a question before the list is loaded, gets an empty title.
    if (!countries_ || row < 0 || row >= static_cast<int>(countries_->size())) return "";
    const auto& c = (*countries_)[row];
    // A country without a name in the current locale is listed by its code.
    return c->name().value_or(c->countryCode());
}

void PinmarksCreateViewController::didSelectRow(views::PickerView&, int row, int) {
    // A row outside the list is ignored, so selectedCountry gets only countries from the list.
    if (countries_ && row >= 0 && row < static_cast<int>(countries_->size()))
        selectedCountry((*countries_)[row]);
}

void PinmarksCreateViewController::keyboardWillShow(const base::Notification& notification) {
    auto change = KeyboardChange::from(notification);
    auto root = view();
    auto weak = base::weakSelf(this);
    // Uses the keyboard's own duration and curve, so that the form moves along with it.
    views::View::animate(
        change.duration, 0, change.curve,
        [this, root, change] {
            // Added to the remembered margin and not to the current value, so repeated
            // notifications don't pile up: with a margin of 0, heights of 300 and then 340 give
            // 340.
            scrollViewBottom_ = scrollViewBottomMargin_ + change.height;
            root->setNeedsLayout();
            root->layoutIfNeeded();
        },
        [weak](bool) {
            auto s = weak.lock();
            // By the end of the animation the editor may be gone or the editing over.
            if (!s || !s->currentTextField_) return;
            auto field = s->currentTextField_;
            // The frame can be used as it is, because makeField puts the fields directly into the
            // scroll view.
            s->scrollView_->scrollRectToVisible(field->frame(), true);
        });
}

void PinmarksCreateViewController::keyboardWillHide(const base::Notification& notification) {
    auto change = KeyboardChange::from(notification);
    auto root = view();
    views::View::animate(change.duration, 0, change.curve, [this, root] {
        // Returns to the remembered margin whatever the keyboard's height was. If the picker is
        // up, the layout still keeps its space free.
        scrollViewBottom_ = scrollViewBottomMargin_;
        root->setNeedsLayout();
        root->layoutIfNeeded();
    });
}

}  // namespace murvel
