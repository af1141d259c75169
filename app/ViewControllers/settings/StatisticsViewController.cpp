/*
 * Shows how much each source has delivered, as a table of total, week and today figures, with a
 * storage gauge above it. The root controller builds the frame, embeds the list as a child and
 * fills the gauge from its own storage request. The list sends a single statistics request, keeps
 * the answer's rows in statisticsRows and reloads; each cell then reads its raw row value. Icons
 * may depend on the provider registry, which can load later than the figures, so the list reloads
 * once more when the registry reports.
 */
#include "ViewControllers/settings/StatisticsViewController.h"

#include "Providers/ProvidersManager.h"
#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/settings/StorageIndicatorView.h"
#include "ViewControllers/shared/ScreenFrame.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/FilterManager.h"
#include "services/MurvelMixpanel.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/ObjectStorageImageView.h"
#include "ui/Theme.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"

namespace murvel {

namespace {

// The rows and the table header both compute their columns from these two widths, so a change here
// moves figures and captions together.
constexpr double StatisticsSide = 20;
constexpr double FigureWidth = 62;

std::shared_ptr<views::Label> statisticsLabel(double size, bool bold, gfx::TextAlignment alignment) {
    auto label = std::make_shared<views::Label>();
    label->setFont(Theme::font(bold ? Theme::Semibold : Theme::Regular, size));
    label->setTextColor(Theme::brand());
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

// --- A source's row ---

StatisticsCell::StatisticsCell() : views::TableViewCell(views::TableViewCellStyle::Default, Identifier) {
    // Nothing happens when a row is tapped, so it shows no selection either.
    selectionStyle = views::TableViewCellSelectionStyle::None;
    setBackgroundColor(gfx::Color::white());
    iconView = std::make_shared<ObjectStorageImageView>(std::shared_ptr<gfx::Image>());
    iconView->setContentMode(views::ContentMode::ScaleAspectFill);
    // Aspect fill can draw beyond the frame, and the rounded corners only show on the picture if
    // it is clipped.
    iconView->setClipsToBounds(true);
    iconView->layer()->setCornerRadius(8);
    iconView->setBackgroundColor(Theme::color(ColorRole::iconPlate));
    contentView()->addSubview(iconView);
    nameView = statisticsLabel(17, true, gfx::TextAlignment::left);
    contentView()->addSubview(nameView);
    // The loop goes over pointers to the members, so each new label is stored in the cell itself.
    // The order total, week, day is the same in the layout, in the answer's figures and in the
    // header.
    for (auto* figure : {&totalView, &weekView, &dayView}) {
        *figure = statisticsLabel(16, false, gfx::TextAlignment::right);
        contentView()->addSubview(*figure);
    }
}

// The figures are laid out from the right edge and the name takes what is left. At a width of 390
// the figures start at 390 - 20 - 186 = 184 and end at 370; the name runs from 70 to 178, which
// leaves 6 before the first figure.
void StatisticsCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    const double w = contentView()->bounds().width(), h = contentView()->bounds().height();
    iconView->setFrame({StatisticsSide, (h - 36) / 2, 36, 36});
    double x = w - StatisticsSide - 3 * FigureWidth;
    nameView->setFrame({StatisticsSide + 50, 0, x - StatisticsSide - 56, h});
    for (auto* figure : {&totalView, &weekView, &dayView}) {
        (*figure)->setFrame({x, 0, FigureWidth, h});
        x += FigureWidth;
    }
}

// Fills the cell from one element of the answer. Cells are reused, so every branch sets the icon,
// the name and all three figures, even when a value is missing; otherwise the former row's content
// would stay. A value that isn't a dictionary is treated as an empty one and gives blank texts.
void StatisticsCell::setStatisticsRow(const base::Value& row) {
    const base::Dictionary values = row.isDictionary() ? row.dictionary() : base::Dictionary();
    const base::Value url = values.get("imageURL"), digest = values.get("imageDigest");
    const base::Value name = values.get("displayName");
    // A picture bundled with the app goes before the downloaded one. The match is on the display
    // name, which must be exactly equal; with several matches the last one counts. While the
    // registry has no types yet, the lookup finds nothing and the address from the answer is used.
    std::shared_ptr<gfx::Image> shipped;
    if (name.isString())
        for (const auto& type : ProvidersManager::getSingletonInstance().providerTypes())
            if (type && type->displayName() == name.string()) shipped = type->bundledImage();
    if (shipped) {
        // The address is cleared before the bundled picture is set, so that a download still under
        // way for the row's former icon no longer belongs to this view.
        iconView->setImageUrl(std::nullopt, std::nullopt);
        iconView->setImage(shipped);
    } else if (url.isString() && digest.isString()) {
        // The view drops an answer for a digest it no longer shows, so a reused row keeps its own icon.
        iconView->setImageUrl(url.string(), digest.string());
    } else {
        iconView->setImageUrl(std::nullopt, std::nullopt);
    }
    nameView->setText(name.isString() ? name.string() : "");
    const base::Value figures = values.get("statistics");
    // The figures are shown all together or not at all. The size is tested before the elements are
    // read, and further elements are ignored: [120, 14, 3] gives 120, 14 and 3, while [120, 14]
    // leaves all three labels blank.
    const bool usable = figures.isArray() && figures.array().size() >= 3 && figures.array()[0].isNumber() &&
                        figures.array()[1].isNumber() && figures.array()[2].isNumber();
    std::shared_ptr<views::Label>* labels[] = {&totalView, &weekView, &dayView};
    for (int i = 0; i < 3; ++i)
        (*labels[i])
            ->setText(usable ? std::to_string(figures.array()[static_cast<size_t>(i)].intValue()) : "");
}

// --- The list ---

StatisticsViewController::~StatisticsViewController() {
    // Ends the delivery of answers together with the controller. The callbacks set up in
    // viewDidLoad hold only weak pointers, so they don't keep it alive.
    statisticsRetriever.observation.cancel();
}

void StatisticsViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 600});
    statisticsTableView = views::TableView::create(root->bounds());
    statisticsTableView->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                             views::Autoresizing::FlexibleHeight);
    statisticsTableView->setBackgroundColor(gfx::Color::clear());
    statisticsTableView->rowHeight = StatisticsCell::Height;
    statisticsTableView->separatorColor = Theme::color(ColorRole::separator);
    statisticsTableView->registerClass<StatisticsCell>(StatisticsCell::Identifier);
    root->addSubview(statisticsTableView);
    // Centred for the initial width, (390 - 40) / 2 = 175, and kept centred by the flexible
    // margins. It is added after the table so that it lies over it.
    activityIndicator = MurvelActivityIndicator::create({(root->bounds().width() - 40) / 2, 80, 40, 40});
    activityIndicator->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin |
                                           views::Autoresizing::FlexibleRightMargin);
    root->addSubview(activityIndicator);
    setView(root);
}

// Connects the table, then starts the statistics request and, if needed, the loading of the
// provider types. The controller must already be owned by a shared pointer, because strongSelf is
// taken here.
void StatisticsViewController::viewDidLoad() {
    views::ViewController::viewDidLoad();
    auto self = base::strongSelf(this);
    statisticsTableView->dataSource = self;
    statisticsTableView->delegate = self;
    statisticsTableView->estimatedRowHeight = statisticsTableView->rowHeight;
    activityIndicator->startAnimating();
    statisticsRetriever.request = JSONVelloRetriever::withCommand("getstatistics");
    std::weak_ptr<StatisticsViewController> weak = self;
    // The one request of the screen: each of its answers is shown.
    statisticsRetriever.observation =
        deliverOnMain(statisticsRetriever.request, weak, anyAnswer, parseOff(&JSONVelloRetriever::response),
                      [](StatisticsViewController& self, const std::optional<base::Value>& answer) {
                          // The old rows go first, so a missing answer or one that isn't an array
                          // leaves an empty table. refresh runs in either case; without it the
                          // activity indicator would keep turning after a failure.
                          self.statisticsRows.clear();
                          if (answer && answer->isArray())
                              self.statisticsRows.assign(answer->array().begin(), answer->array().end());
                          self.refresh();
                      });
    statisticsRetriever.request->fetch();
    // The rows show the services' own pictures once the registry knows the kinds of source.
    auto& registry = ProvidersManager::getSingletonInstance();
    // The reload makes setStatisticsRow look up the bundled pictures again. It is moved to the
    // main queue because it touches the table, and the weak pointer is locked only there, since
    // the screen may be gone by then. Without rows there is nothing to redraw; the answer brings
    // its own reload.
    typesObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        ProvidersManager::UpdatedProvidersNotification, nullptr, [weak](const base::Notification&) {
            base::DispatchQueue::main()->async([weak] {
                if (auto self = weak.lock(); self && !self->statisticsRows.empty())
                    self->statisticsTableView->reloadData();
            });
        });
    // Comes after the observer is added, so the report of this fetch reaches it. Types that are
    // already loaded are found by the first lookup.
    if (!registry.providersLoaded()) registry.fetchProviders();
}

// Runs on each appearance, so coming back to the screen is tracked as a further view.
void StatisticsViewController::viewDidAppear(bool animated) {
    views::ViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("statistics", std::nullopt, FilterManager::manager().dentFilter());
}

void StatisticsViewController::refresh() {
    activityIndicator->stopAnimating();
    statisticsTableView->reloadData();
}

// The cast relies on loadView having registered StatisticsCell under this identifier. The index is
// checked against statisticsRows before it is used.
std::shared_ptr<views::TableViewCell> StatisticsViewController::cellForRowAtIndexPath(views::TableView& table,
                                                                                      views::IndexPath path) {
    auto cell =
        std::static_pointer_cast<StatisticsCell>(table.dequeueReusableCell(StatisticsCell::Identifier, path));
    if (path.row >= 0 && static_cast<size_t>(path.row) < statisticsRows.size())
        cell->setStatisticsRow(statisticsRows[static_cast<size_t>(path.row)]);
    return cell;
}

// Builds the captions with the same column arithmetic as the cells, from the table's width at the
// time of the call. At 390 the captions start at 184, 246 and 308, right-aligned like the figures
// below them.
std::shared_ptr<views::View> StatisticsViewController::viewForHeaderInSection(views::TableView& table, int) {
    auto header = views::View::create({0, 0, table.bounds().width(), 32});
    header->setBackgroundColor(Theme::color(ColorRole::screenBackground));
    auto title = statisticsLabel(12, true, gfx::TextAlignment::left);
    title->setText("SOURCE");
    title->setFrame({StatisticsSide, 0, 200, 32});
    title->setTextColor(Theme::brand().withAlpha(0.6));
    header->addSubview(title);
    double x = header->bounds().width() - StatisticsSide - 3 * FigureWidth;
    for (const char* name : {"TOTAL", "WEEK", "TODAY"}) {
        auto label = statisticsLabel(12, true, gfx::TextAlignment::right);
        label->setText(name);
        label->setTextColor(Theme::brand().withAlpha(0.6));
        label->setFrame({x, 0, FigureWidth, 32});
        header->addSubview(label);
        x += FigureWidth;
    }
    return header;
}

// --- The screen ---

void StatisticsRootViewController::loadView() {
    ScreenFrame frame = ScreenFrame::make("Statistics", false);
    const double width = frame.content->bounds().width();
    storageIndicatorView = StorageIndicatorView::create({0, 0, width, HeaderHeight});
    storageIndicatorView->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    storageIndicatorView->setBackgroundColor(gfx::Color::white());
    frame.content->addSubview(storageIndicatorView);
    // The header collapses when this constraint is raised above the one that opens it.
    frame.content->addConstraint(
        views::LayoutConstraint::create(storageIndicatorView, views::LayoutAttribute::Height, nullptr,
                                        views::LayoutAttribute::Height, 1, HeaderHeight));
    // back() is the constraint added just above, so nothing may be added between the two
    // statements. At 500 it outranks the collapsing constraint, which viewDidLoad sets to 250, and
    // the header is open.
    frame.content->constraints().back()->setPriority(500);
    hideStorageIndicatorViewConstraint = views::LayoutConstraint::create(
        storageIndicatorView, views::LayoutAttribute::Height, nullptr, views::LayoutAttribute::Height, 1, 0);
    frame.content->addConstraint(hideStorageIndicatorViewConstraint);

    // The child is added before its view is placed and told of its parent afterwards, the usual
    // order for embedding a controller. Its frame begins 12 below the header and is shortened by
    // the same amount, so it ends at the bottom of the content.
    list = std::make_shared<StatisticsViewController>();
    addChild(list);
    list->view()->setFrame(
        {0, HeaderHeight + 12, width, frame.content->bounds().height() - HeaderHeight - 12});
    list->view()->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                      views::Autoresizing::FlexibleHeight);
    frame.content->addSubview(list->view());
    list->didMoveToParent(this);
    setView(frame.root);
}

void StatisticsRootViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    hideStorageIndicatorViewConstraint->setPriority(250);
    storageIndicatorView->setHidden(false);
    // The gauge stays in its calculating state until storageArrived clears it.
    storageIndicatorView->calculating = true;
    storageIndicatorView->labelColor = Theme::brand();
    storageIndicatorView->limitColor = Theme::brand();
    storageIndicatorView->totalColor = gfx::Color::black().withAlpha(0.3);
    storageIndicatorView->limitFont = Theme::caption();
    storageIndicatorView->inset = {0, 30, 5, 30};
    storageIndicatorView->updateAppearance();
    auto weak = base::weakSelf(this);
    // The answer may come after the screen has closed; the weak pointer then drops it.
    storageIndicatorView->loadStorageData([weak](const base::Dictionary& answer) {
        if (auto self = weak.lock()) self->storageArrived(answer);
    });
}

// Turns the answer into the gauge's text and filled fraction. The values and the end of the
// calculating state are set before updateAppearance, so that one update shows them together.
void StatisticsRootViewController::storageArrived(const base::Dictionary& answer) {
    auto [text, fraction] = StorageIndicatorView::describeStorage(answer);
    storageIndicatorView->limitString = text;
    storageIndicatorView->limitPercentageValue = fraction;
    storageIndicatorView->calculating = false;
    storageIndicatorView->updateAppearance();
}

}  // namespace murvel
