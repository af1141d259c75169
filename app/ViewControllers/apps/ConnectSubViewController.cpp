/*
 * Runs the checklist from one dictionary of ticked services. When the view loads, properties is
 * split into the parallel vectors serviceIds and services, and a copy of it becomes
 * selectedServices, the record that both the tick marks and the connect button are drawn from. A
 * tap changes that record first and then the visible cell. Connecting closes the screen and passes
 * a copy of the record to the delegate from the dismissal's completion. Since properties and
 * serviceName are read once, in viewDidLoad, a later change to them does not reach the screen.
 */
#include "ViewControllers/apps/ConnectSubViewController.h"

#include <cctype>
#include <cstdlib>

#include "base/Bundle.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"

namespace murvel {

namespace {

constexpr double SubRowHeight = 56;

// "google" -> "Google", "microsoft office" -> "Microsoft Office".
std::string capitalizedName(std::string text) {
    // True at the beginning and after whitespace, so the first letter of a word goes to upper case
    // and the rest to lower case: "GOOGLE drive" becomes "Google Drive".
    bool start = true;
    for (auto& c : text) {
        // The character functions of the C library are undefined for negative values, which a
        // plain char may hold for bytes above 127, hence the cast.
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = std::isspace(u) != 0;
    }
    return text;
}

// Puts the argument in place of the first "%@" of the localized format; a further "%@" would stay
// as text. A format without the placeholder is returned unchanged. With the format "%@ services"
// and the argument "Google" the result is "Google services".
std::string subServiceText(const std::string& key, const std::string& argument) {
    const std::string format = base::Bundle::main().localizedString(key);
    const auto at = format.find("%@");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

// A sub-service id as the integer of its decimal text (0 when it is none).
std::int64_t identityOf(const std::string& key) {
    char* end = nullptr;
    const long long value = std::strtoll(key.c_str(), &end, 10);
    // When no digits could be read, strtoll leaves end at the start of the text, which is how
    // "abc" is told from a real "0". Reading stops at the first character that is not a digit, so
    // "12x" gives 12.
    return end && end != key.c_str() ? static_cast<std::int64_t>(value) : 0;
}

}  // namespace

// --- One sub-service ---

ConnectSubTableViewCell::ConnectSubTableViewCell()
    : views::TableViewCell(views::TableViewCellStyle::Default, Identifier) {
    selectionStyle = views::TableViewCellSelectionStyle::None;
    icon = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    icon->setContentMode(views::ContentMode::ScaleAspectFit);
    contentView()->addSubview(icon);
    name = std::make_shared<views::Label>();
    name->setFont(Theme::font(Theme::Regular, 17));
    name->setTextColor(Theme::brand());
    contentView()->addSubview(name);
    tickBox = views::View::create();
    tickBox->layer()->setBorderWidth(1.5);
    tickBox->layer()->setBorderColor(Theme::brand().withAlpha(0.4));
    tickBox->layer()->setCornerRadius(4);
    contentView()->addSubview(tickBox);
    tickMark = std::make_shared<views::ImageView>(gfx::Image::imageNamed("CheckIcon"));
    tickMark->setContentMode(views::ContentMode::ScaleAspectFit);
    // The mark starts transparent and is later switched by its alpha alone, so the empty box
    // behind it stays in view when a service is unticked.
    tickMark->setAlpha(0);
    contentView()->addSubview(tickMark);
}

void ConnectSubTableViewCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width(), h = contentView()->bounds().height();
    // In a row 375 wide and 56 high the icon sits at y 12, the name runs from x 60 to 315, and the
    // box starts at x 331. The mark is 20 wide inside the 24 wide box, so it is offset by 2 on
    // both axes to stay centred; move the two together.
    icon->setFrame({16, (h - 32) / 2, 32, 32});
    name->setFrame({60, 0, w - 120, h});
    tickBox->setFrame({w - 44, (h - 24) / 2, 24, 24});
    tickMark->setFrame({w - 42, (h - 20) / 2, 20, 20});
}

// --- The chooser ---

void ConnectSubViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(gfx::Color::white());
    const double W = root->bounds().width(), H = root->bounds().height();
    auto plate = views::View::create({0, 0, W, 108});
    plate->setBackgroundColor(Theme::brand());
    root->addSubview(plate);
    auto close = views::Button::create(views::ButtonType::Custom);
    close->setFrame({8, 52, 48, 48});
    close->setTitle("\u2715", views::ControlState::Normal);
    close->titleLabel()->setFont(Theme::closeButton());
    close->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    close->addTarget([this](views::Control&) { closeButtonPressed(); }, views::ControlEvent::TouchUpInside);
    root->addSubview(close);
    providerNameLabel = std::make_shared<views::Label>();
    providerNameLabel->setFrame({60, 52, W - 120, 48});
    providerNameLabel->setTextAlignment(gfx::TextAlignment::center);
    providerNameLabel->setFont(Theme::font(Theme::Semibold, 19));
    providerNameLabel->setTextColor(gfx::Color::white());
    root->addSubview(providerNameLabel);
    serviceQuestionLabel = std::make_shared<views::Label>();
    serviceQuestionLabel->setFrame({24, 124, W - 48, 60});
    serviceQuestionLabel->setNumberOfLines(0);
    serviceQuestionLabel->setFont(Theme::font(Theme::Regular, 17));
    serviceQuestionLabel->setTextColor(Theme::brand());
    root->addSubview(serviceQuestionLabel);
    // The table ends 100 above the bottom edge. The connect button starts 84 above it and is 52
    // high, which leaves a gap of 16 over the button and 32 below it.
    serviceTableView = views::TableView::create({0, 196, W, H - 196 - 100});
    serviceTableView->rowHeight = SubRowHeight;
    // The static cast in cellForRowAtIndexPath relies on this registration: cells dequeued under
    // this identifier must be of this class.
    serviceTableView->registerClass<ConnectSubTableViewCell>(ConnectSubTableViewCell::Identifier);
    root->addSubview(serviceTableView);
    connectButton = views::Button::create(views::ButtonType::Custom);
    connectButton->setFrame({40, H - 84, W - 80, 52});
    connectButton->setTitle(base::Bundle::main().localizedString("Connect"), views::ControlState::Normal);
    connectButton->titleLabel()->setFont(Theme::largeButton());
    connectButton->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    connectButton->setBackgroundColor(Theme::color(ColorRole::onboardingPrimary));
    connectButton->layer()->setCornerRadius(26);
    // The handler holds a plain this, because a shared pointer would make a cycle: the controller
    // owns connectButton, and the button owns its handler.
    connectButton->addTarget([this](views::Control&) { connectButtonPressed(); },
                             views::ControlEvent::TouchUpInside);
    root->addSubview(connectButton);
    setView(root);
}

void ConnectSubViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    // Both vectors are emptied and then filled in the same pass, so that index i of one belongs to
    // index i of the other and a second run adds no duplicate rows.
    serviceIds.clear();
    services.clear();
    for (const auto& entry : properties) {
        serviceIds.emplace_back(std::string(entry.first.view()));
        services.push_back(entry.second);
    }
    // A copy, so that unticking a service leaves properties as the presenting code set it.
    selectedServices = properties.copy();
    const std::string name = capitalizedName(serviceName);
    providerNameLabel->setText(subServiceText("%@ services", name));
    serviceQuestionLabel->setText(
        subServiceText("Which %@ services do you want searchable in Murvel?", name));
    // The data source and delegate must be in place before reloadData, which asks them for the
    // rows.
    auto self = base::strongSelf(this);
    serviceTableView->dataSource = self;
    serviceTableView->delegate = self;
    serviceTableView->reloadData();
    // Gives the button its first state; with empty properties it starts disabled.
    updateConnectButtonState();
}

std::shared_ptr<views::TableViewCell> ConnectSubViewController::cellForRowAtIndexPath(views::TableView& table,
                                                                                      views::IndexPath path) {
    auto cell = std::static_pointer_cast<ConnectSubTableViewCell>(
        table.dequeueReusableCell(ConnectSubTableViewCell::Identifier, path));
    const std::string& key = serviceIds[static_cast<size_t>(path.row)];
    const std::int64_t identity = identityOf(key);
    auto owner = delegate.lock();
    auto type = owner ? owner->providerForProviderId(identity) : nullptr;
    if (!type) return cell;  // left as it comes
    // Must be set before the image is requested, since the completion compares this id with the
    // one it was started for.
    cell->providerId = identity;
    cell->name->setText(type->displayName().value_or(""));
    cell->tickMark->setAlpha(selectedServices.contains(key) ? 1 : 0);
    cell->tickBox->setAlpha(1);
    cell->name->setAlpha(1);
    cell->setUserInteractionEnabled(true);
    // A reused cell still holds the icon of its former row, which would show until the new image
    // arrives.
    cell->icon->setImage(nullptr);
    // The request may outlast the cell, so the completion holds it weakly. If a cell goes from
    // service 3 to service 5 while the image for 3 is loading, the completion for 3 finds 5 in
    // providerId and drops the image.
    std::weak_ptr<ConnectSubTableViewCell> weak = cell;
    type->requestProviderImageWithCompletion([weak, identity](std::shared_ptr<gfx::Image> image, DentPtr) {
        auto shown = weak.lock();
        if (shown && shown->providerId == identity)
            shown->icon->setImage(std::move(image));  // not reused since
    });
    return cell;
}

void ConnectSubViewController::didSelectRowAtIndexPath(views::TableView& table, views::IndexPath path) {
    const auto row = static_cast<size_t>(path.row);
    if (row >= serviceIds.size()) return;
    const std::string& key = serviceIds[row];
    // This is the new state, not the current one: a service missing from the selection is about to
    // be ticked.
    const bool ticked = !selectedServices.contains(key);
    // Ticking again takes the scope from services at the same row, so a service that was unticked
    // and ticked again is sent with its original value.
    if (ticked)
        selectedServices.set(key, services[row]);
    else
        selectedServices.remove(key);
    // A row without a visible cell gives null here. Nothing is lost, because the selection is
    // already updated and cellForRowAtIndexPath sets the mark from it.
    if (auto cell = std::dynamic_pointer_cast<ConnectSubTableViewCell>(table.cellForRowAtIndexPath(path)))
        cell->tickMark->setAlpha(ticked ? 1 : 0);
    table.deselectRowAtIndexPath(path, true);
    updateConnectButtonState();
}

void ConnectSubViewController::updateConnectButtonState() {
    // The button does not exist until loadView has run.
    if (!connectButton) return;
    connectButton->setEnabled(!selectedServices.empty());
    connectButton->setAlpha(selectedServices.empty() ? 0.4 : 1);
}

void ConnectSubViewController::closeButtonPressed() {
    dismiss(true);
}

void ConnectSubViewController::connectButtonPressed() {
    // The completion runs after the dismissal, when this controller may be gone, so it captures a
    // weak delegate and a copy of the selection instead of this. If the delegate has gone too,
    // nothing is sent.
    std::weak_ptr<ConnectSubViewDelegate> owner = delegate;
    base::Dictionary chosen = selectedServices.copy();
    dismiss(true, [owner, chosen] {
        if (auto d = owner.lock()) d->selectedServices(chosen);
    });
}

}  // namespace murvel
