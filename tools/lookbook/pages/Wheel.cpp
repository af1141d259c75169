// The action wheel over the feed's records: on one contact of the sample archive (its numbers and address
// looked up), on a selection of varied records (the middle disc counts them), the overview ring of that
// selection, the add menu, and the topic chooser over the feed with the archive's pictures as cover
// candidates (answered by the stand-in backend).
//
// The wheel counts and looks up through the backend. Here a small transport answers those commands from the
// sample archive's records in-process: "querycount" by category and the person lookup.
#include <unistd.h>

#include <map>

#include "InProcessBackend.h"
#include "LoginController.h"
#include "LookBook.h"
#include "Vello/BackendURL.h"
#include "ViewControllers/wheel/ImageAndTitleChooserViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelSetup.h"
#include "base/Json.h"
#include "device/URLOpener.h"
#include "model/DentCollection.h"
#include "net/Transport.h"
#include "shell/SubMenuView.h"
#include "views/Application.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace page_Wheel {

// The wheel's category of a record.
std::string wheelCategory(const murvel::Dent& record) {
    auto category = record.category();
    if (category == "image" || category == "video") return "media";
    if (category == "mail" || category == "sms" || category == "call") return "message";
    if (category == "event" || category == "music" || category == "contact") return category;
    return "document";
}

class ArchiveTransport : public net::Transport {
public:
    std::vector<murvel::DentPtr> items;  // the wheel item's records
    std::string person = "[]";

    TaskId send(net::Request request, net::Completion completion) override {
        auto path = request.url.path();
        std::vector<std::string> parts;
        for (std::size_t start = 0; start <= path.size();) {
            auto end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            parts.push_back(net::URL::percentDecode(path.substr(start, end - start)));
            start = end + 1;
        }
        std::string body = "[]";
        if (parts.size() >= 5 && parts[2] == "querycount") {
            std::int64_t count = 0;
            bool byCategory = parts[4].find("inCategories") != std::string::npos;
            for (const auto& record : items)
                if (!byCategory || parts[4].find("[\"" + wheelCategory(*record) + "\"]") != std::string::npos)
                    ++count;
            body = std::to_string(count);
        } else if (parts.size() > 5 && parts[2] == "query" && parts[4] == "who") {
            body = person;
        }
        net::Response response;
        response.status = 200;
        response.body = base::Data(body);
        completion(net::Result::success(std::move(response)));
        return nextTaskId();
    }
    void cancel(TaskId) override {}
};

// Answers the wheel's commands from `transport` while the page builds.
struct Backend {
    Backend() : transport(std::make_shared<ArchiveTransport>()) {
        net::Transport::setDefault(transport);
        murvel::BackendURL::load("https://lookbook.invalid/Vello/");
        murvel::LoginController::controller().setSessionId("lookbook");
        views::Application::shared().setCanOpenURLHandler(device::URLOpener::canOpenURL);
    }
    ~Backend() {
        murvel::LoginController::controller().setSessionId(std::nullopt);
        net::Transport::setDefault(nullptr);
    }
    std::shared_ptr<ArchiveTransport> transport;
};

// A plain screen under the wheel, as the feed would be.
void backdrop(lookbook::Stage& stage) {
    auto screen = stage.root->view();
    screen->setBackgroundColor(gfx::Color::fromWhite(0.95));
    for (int i = 0; i < 6; ++i) {
        auto card = views::View::create({12, 110 + i * 120.0, 366, 108});
        card->setBackgroundColor(i % 2 ? gfx::Color::fromRGB255(214, 54, 104)
                                       : gfx::Color::fromRGB255(72, 175, 167));
        card->layer()->setCornerRadius(8);
        screen->addSubview(card);
    }
}

std::shared_ptr<murvel::WheelActionView2Controller> openWheel(lookbook::Stage& stage,
                                                              murvel::WheelActionItemPtr item) {
    auto wheel =
        murvel::WheelActionView2Controller::wheelActionViewControllerWithItem(std::move(item), stage.root);
    stage.advance(2.5);
    return wheel;
}

std::shared_ptr<murvel::DentCollection> selection(lookbook::Stage& stage, Backend& backend) {
    auto records = stage.variedRecords(24);
    backend.transport->items = records;
    return std::make_shared<murvel::DentCollection>(records, "Feed selection");
}

lookbook::Page wheelRecord(
    "wheel-record", "The action wheel on one contact: its counts and its call, message and mail actions",
    [](lookbook::Stage& stage) {
        Backend backend;
        backdrop(stage);
        auto contacts = stage.recordsOf("contact", 1);
        if (contacts.empty()) return;
        auto contact = contacts.front();
        backend.transport->items = {contact};
        backend.transport->person = R"([{"phones": ["+46 70 123 45 67", "08 555 012 34"],
                                                                "emails": ["anna.berg@example.org"]}])";
        openWheel(stage, contact);
    });

lookbook::Page wheelSelection("wheel-selection", "The action wheel on a selection of feed cards: its actions",
                              [](lookbook::Stage& stage) {
                                  Backend backend;
                                  backdrop(stage);
                                  openWheel(stage, selection(stage, backend));
                              });

lookbook::Page wheelOverview("wheel-overview",
                             "The action wheel on a selection: the overview ring of counted categories",
                             [](lookbook::Stage& stage) {
                                 Backend backend;
                                 backdrop(stage);
                                 auto wheel = openWheel(stage, selection(stage, backend));
                                 wheel->subMenu->selectMenuItem(1);
                                 wheel->subMenuTapped(1);
                                 stage.advance(1.5);
                             });

lookbook::Page addMenu("wheel-add-menu",
                       "The add menu opened from the wheel: a playlist or a topic of the records",
                       [](lookbook::Stage& stage) {
                           // The menu counts the selection's songs and records: the stand-in backend answers.
                           lookbook::LiveBackend live;
                           backdrop(stage);
                           // The menu is a scene of the wheel's storyboard, as the application registers it.
                           views::Storyboard::clearRegistry();
                           murvel::installWheelScenes();
                           auto wheel = openWheel(stage, std::make_shared<murvel::DentCollection>(
                                                             stage.variedRecords(24), "Feed selection"));
                           wheel->onAddAction();
                           stage.advance(1.5);
                           views::Storyboard::clearRegistry();
                       });

lookbook::Page chooser(
    "topic-chooser", "The topic chooser: a title from the filter and the records' pictures as covers",
    [](lookbook::Stage& stage) {
        // Over the feed, as the add menu leaves it; the candidates and their pictures come from the stand-in
        // backend.
        lookbook::FeedShell shell(stage);
        auto tokens = murvel::DentFilter::withDictionary(base::Dictionary{
            {"operation", "inSearchTokens"},
            {"tokens", base::Array{base::Value(base::Dictionary{
                           {"name", "location"}, {"value", "Stockholm"}, {"displayValue", "Stockholm"}})}}});
        auto filter = murvel::DentFilter::withConjunctFilters(
            {murvel::DentFilter::withPeriodFrom(1'672'531'200, 1'704'067'199), tokens});
        auto box = std::make_shared<murvel::ImageAndTitleChooserViewController>();
        box->awakeFromNib();
        box->dentFilter = filter;
        box->chosenTitle = murvel::ImageAndTitleChooserViewController::dentFilterToTitleDescription(filter);
        box->commandTitle = "Create Topic";
        if (auto root = shell.root()) root->present(box, false);
        // The covers are decoded on background threads: give them real time, then let the main queue run.
        for (int i = 0; i < 20; ++i) {
            ::usleep(50'000);
            stage.advance(0.1);
        }
    });

}  // namespace page_Wheel
