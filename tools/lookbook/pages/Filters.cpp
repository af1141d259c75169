// The filter widgets: the filter bar over the main content, folded into a summary over coloured stripes and
// unfolded into its lines; the category filter menu folded out with two categories chosen; the token field
// with pills wrapping over two rows and one pill selected; and the token buttons, drawn tag buttons and the
// sort picker.
#include <algorithm>
#include <ctime>
#include <map>

#include "InProcessBackend.h"
#include "LookBook.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "gfx/Context.h"
#include "model/DeetSearchToken.h"
#include "model/DentFilter.h"
#include "shell/CategoryFilterMenuView.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AutocompleteView.h"
#include "ui/DentFiltersView.h"
#include "ui/SortView.h"
#include "ui/TagsPlateView.h"
#include "ui/TokensView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"

namespace page_Filters {

using murvel::DentFilter;

// A tag made by hand (category 1), or made automatically (2) as the person who is not named yet is.
murvel::SearchTokenPtr tag(const std::string& name, const std::string& type = "tag", int category = 1) {
    // The one name serves as both the shown text and the value, while the type goes under the
    // "name" key: tag("Saint Lucia", "location") is a token named "location" whose value is "Saint
    // Lucia". Two calls with the same arguments therefore give tokens with the same contents.
    return murvel::DeetSearchToken::withDictionary(
        base::Dictionary{{"displayValue", name}, {"name", type}, {"value", name}, {"category", category}});
}

// A filter of four parts, as drilling down from the people, the places and the timeline and choosing
// categories makes it, over what the sample archive holds: the person met most often in its photos and events
// at one place, that place, the years those records span, and photos and events.
murvel::DentFilterPtr sampleFilter(const lookbook::Stage& stage) {
    // What is gathered for one person at one place: the two tokens as the records hold them, and
    // one timestamp per record. The number of dates is the score by which pairs are compared, and
    // their extremes later give the period.
    struct Meetings {
        base::Dictionary person, place;
        std::vector<double> dates;
    };
    // Entries of a std::map stay where they are when others are inserted, so `most` can point into
    // the map while the loop still adds pairs. A container that moves its elements would leave it
    // dangling.
    std::map<std::string, Meetings> byPair;
    const Meetings* most = nullptr;
    for (const auto& record : stage.records) {
        if (record->category() != "image" && record->category() != "event") continue;
        // A record without a token list, or with something other than an array there, leaves
        // `tokens` null and is passed over below, as is one without a timestamp, which could not
        // be placed in a period.
        const auto* listed = record->values().find("searchTokens");
        const auto* tokens = listed ? listed->getArray() : nullptr;
        if (!tokens || !record->timestamp()) continue;
        const base::Dictionary *person = nullptr, *place = nullptr;
        // When a record holds several people or places, the last of each wins, so a record counts
        // for one pair at most.
        for (const auto& token : *tokens) {
            const auto* object = token.getDictionary();
            if (!object) continue;
            if (object->get("name").stringValue() == "person") person = object;
            if (object->get("name").stringValue() == "location") place = object;
        }
        if (!person || !place) continue;
        // The line break keeps the two values apart in the key: without it "ab" with "c" and "a"
        // with "bc" would fall into the same entry.
        auto& meetings =
            byPair[person->get("value").stringValue() + "\n" + place->get("value").stringValue()];
        meetings.person = *person;
        meetings.place = *place;
        meetings.dates.push_back(*record->timestamp());
        // Compared after the date is added, and strictly, so on a tie the pair that reached the
        // count first stays. With records of the pairs A, B, B, A in that order, B takes the lead
        // at two and A's second record does not take it back.
        if (!most || meetings.dates.size() > most->dates.size()) most = &meetings;
    }
    auto categories = DentFilter::withCategories({"media", "event"});
    // Without any record that has both a person and a place there is nothing to build the other
    // three parts from, so the filter consists of the categories alone.
    if (!most) return categories;
    // Takes a time in seconds to the start of its year in UTC: 40000000, in April 1971, becomes
    // 31536000, the first of January 1971. gmtime_r and timegm both work in UTC, so the picture
    // does not depend on the time zone of the machine.
    auto year = [](double at) {
        auto seconds = static_cast<std::time_t>(at);
        std::tm parts{};
        gmtime_r(&seconds, &parts);
        std::tm start{};
        start.tm_year = parts.tm_year;
        // The zeroed month already means January, but days count from 1: a day of 0 would give the
        // last day of the year before.
        start.tm_mday = 1;
        return static_cast<double>(timegm(&start));
    };
    // There is at least one date here, because `most` is only set after a date has been added, so
    // both iterators can be dereferenced.
    const auto [first, last] = std::minmax_element(most->dates.begin(), most->dates.end());
    // The end is moved on by 366 days before it is cut to its year, so that the last record's own
    // year lies inside the period: dates from July 2012 to July 2014 give the first of January
    // 2012 to the first of January 2015. With 365 days, a record of the first of January in a leap
    // year would stay in its own year.
    auto period = DentFilter::withPeriodFrom(year(*first), year(*last + 366 * 86400.0));
    auto inTokens = [](const base::Dictionary& token) {
        return DentFilter::withDictionary(
            base::Dictionary{{"operation", "inSearchTokens"}, {"tokens", base::Array{base::Value(token)}}});
    };
    return DentFilter::withConjunctFilters(
        {period, inTokens(most->place), inTokens(most->person), categories});
}

// The shell on the sample archive's feed, with the filter handed to the views and the bar as the category
// menu would; `show` runs once the feed behind the bar has loaded.
void shellWithFilter(lookbook::Stage& stage,
                     const std::function<void(murvel::WheelsMenuViewController&)>& show = nullptr) {
    lookbook::BackendShell shell(stage, [] { murvel::installFeed(); });
    auto container = shell.root();
    if (!container) return;
    container->showPrimaryViewWithId("feed");
    container->updateAllMainViewsWithFilter(sampleFilter(stage));
    // The feed gets time to take up the filter before its photos are waited for; `show` then works
    // on a filled feed.
    stage.advance(3);
    lookbook::waitForFeedPhotos(stage, *container);
    // The default nullptr makes an empty function, and calling that would throw.
    if (show) show(*container);
    // Lets whatever `show` changed settle before the picture is taken.
    stage.advance(1);
}

lookbook::Page folded("filter-bar", "The filter bar folded: the summary of four parts over their stripes",
                      [](lookbook::Stage& stage) { shellWithFilter(stage); });

lookbook::Page unfolded("filter-bar-unfolded",
                        "The filter bar unfolded: one line per part with its close button",
                        [](lookbook::Stage& stage) {
                            shellWithFilter(stage, [](murvel::WheelsMenuViewController& container) {
                                container.dentFiltersView()->setVisuallyCompressed(false, false);
                            });
                        });

lookbook::Page barsAway(
    "filter-bar-bars-away",
    "The filter bar with the top bars scrolled away: it stops whole under the status-bar plate",
    [](lookbook::Stage& stage) {
        shellWithFilter(stage, [](murvel::WheelsMenuViewController& container) {
            // The feed scrolled on as a person scrolls it: at the top of the content the bars stay whole.
            auto feed =
                std::dynamic_pointer_cast<murvel::FeedV2ViewController>(container.activeViewController());
            // If the active controller is not the feed, the scrolling is left out and only the
            // bars are changed.
            if (feed) {
                auto view = feed->collectionView();
                const double end = view->contentSize().height - view->bounds().height();
                // Scrolls to 300, or to the end of shorter content, and never back up. With a view
                // 800 high, content of 2000 gives 300 and content of 1000 gives 200; content of
                // 500 makes `end` -300, and the current offset is kept.
                view->setContentOffset({0, std::max(view->contentOffset().y, std::min(end, 300.0))});
            }
            // Comes after the scrolling, since at the top of the content the bars would stay
            // whole.
            container.setTopBarsState(0);
        });
    });

lookbook::Page menu("category-menu", "The category filter menu folded out, Images and Events chosen",
                    [](lookbook::Stage& stage) {
                        lookbook::FeedShell shell(stage);
                        if (auto container = shell.root()) {
                            container->filterMenuButton()->setAlpha(1);
                            auto& categories = *container->categoryFilterMenuView();
                            categories.showFilterMenu();
                            // The menu is given a moment to start folding out before categories
                            // are toggled in it; the longer wait below lets both finish.
                            stage.advance(0.2);
                            categories.toggleFilterCategory(1);
                            categories.toggleFilterCategory(4);
                            stage.advance(2);
                        }
                    });

// Only makes the label; the caller adds it to a view and may recolour it first, as the dark token
// field pages do.
std::shared_ptr<views::Label> caption(const std::string& text, double y) {
    auto label = std::make_shared<views::Label>();
    label->setText(text);
    label->setFont(gfx::Font("ProximaNova-Semibold", 13));
    label->setTextColor(gfx::Color::fromWhite(0.4));
    label->setFrame({16, y, 358, 18});
    return label;
}

// A token field on the dark plate of the top bar; only one field can be editing at a time.
std::shared_ptr<murvel::AutocompleteView> tokenFieldOn(const std::shared_ptr<views::View>& screen, double y,
                                                       const std::string& title) {
    screen->setBackgroundColor(gfx::Color::fromRGB255(0x36, 0x31, 0x4c));
    // The caption is 18 high and starts 24 above the field, which leaves a gap of 6 between them.
    auto label = caption(title, y - 24);
    label->setTextColor(gfx::Color::white());
    screen->addSubview(label);
    auto field = murvel::AutocompleteView::create({16, y, 358, 44});
    field->setSummaryFormat("%d tags");
    screen->addSubview(field);
    return field;
}

// Shared by the pages with pills. Their combined length is what makes them wrap in a field 358
// wide, so shorter or fewer names may no longer fill two rows.
const char* const kPills[] = {"Stockholm", "Summer", "Anna Lindqvist", "Sailing", "Archipelago"};

lookbook::Page tokenField(
    "token-field", "The token field: pills over two rows with a typed prefix and suggestions; its summary",
    [](lookbook::Stage& stage) {
        auto screen = stage.root->view();
        auto summary = tokenFieldOn(screen, 80, "Not editing: the summary of the tokens");
        // The tokens are added while the field is editing, and giving up the focus then folds them
        // into the summary. This has to be done before the second field below takes the focus.
        summary->becomeFirstResponder();
        for (const char* name : kPills) summary->addToken(tag(name));
        summary->resignFirstResponder();

        auto typing = tokenFieldOn(screen, 200, "Editing: pills, then the typed text");
        typing->becomeFirstResponder();
        for (const char* name : kPills) typing->addToken(tag(name));
        // The typed letters follow noTextString instead of replacing it, as on the page with the
        // six suggestions.
        typing->textField()->setText(murvel::TextWithTokensField::noTextString + "sai");
        // The suggestions are handed over directly, so the list does not depend on a search for
        // the typed text.
        typing->displayAutocompleteResults(std::vector<murvel::SearchTokenPtr>{
            tag("Sailing"), tag("Saint Lucia", "location"), tag("Saimaa")});
        stage.advance(1);
    });

lookbook::Page tokenFlash(
    "token-field-scroll-flash",
    "The token field with six suggestions: the list, four rows and a half high, flashes its scroll bar",
    [](lookbook::Stage& stage) {
        auto field = tokenFieldOn(stage.root->view(), 80, "More suggestions than rows: the bar flashes");
        field->becomeFirstResponder();
        field->textField()->setText(murvel::TextWithTokensField::noTextString + "s");
        // Six rows against the four and a half that fit leave one and a half to scroll, without
        // which there would be no scroll bar to flash.
        field->displayAutocompleteResults(
            std::vector<murvel::SearchTokenPtr>{tag("Sailing"), tag("Saint Lucia", "location"), tag("Saimaa"),
                                                tag("Stockholm"), tag("Summer"), tag("Skiing")});
        stage.advance(0.6);  // opened, and the bar holding before it fades
    });

lookbook::Page tokenSelected("token-field-selected",
                             "The token field with its last pill selected by a backspace",
                             [](lookbook::Stage& stage) {
                                 auto field = tokenFieldOn(stage.root->view(), 80,
                                                           "A backspace selected the last pill");
                                 field->becomeFirstResponder();
                                 for (const char* name : kPills) field->addToken(tag(name));
                                 // The key press names no field, so the field must already have
                                 // the focus. Nothing has been typed after the pills, so the
                                 // backspace meets the last pill and not a letter.
                                 views::TestDriver::typeBackspace();
                                 stage.advance(1);
                             });

// Lets the plate's buttons be drawn without anything happening on a press; its one real answer is
// that special tokens are shown in colour.
class NoTagOwner : public murvel::TagImageButtonDelegate {
public:
    void tagButtonPressed(murvel::TagImageButton&) override {}
    void tagButtonLongPressed(murvel::TagImageButton&) override {}
    bool specialTokenInColor() override { return true; }
};

lookbook::Page tagButtons("tag-buttons",
                          "Token buttons from a template, a plate of drawn tag buttons and the sort picker",
                          [](lookbook::Stage& stage) {
                              auto screen = stage.root->view();
                              screen->setBackgroundColor(gfx::Color::fromWhite(0.96));
                              murvel::TokensView::configureTokensViewClass();
                              // The same list feeds the token buttons and the plate below, so the
                              // two can be compared tag by tag.
                              std::vector<murvel::SearchTokenPtr> tokens = {
                                  tag("Stockholm", "location"),
                                  tag("Summer"),
                                  tag("Anna Lindqvist", "person"),
                                  tag("murvel:who-is-this?", "person", 2),
                                  tag("Sailing"),
                                  tag("Volvo V70", "tagfenro"),
                                  tag("Archipelago"),
                                  tag("Midsummer"),
                                  tag("Lake house")};

                              screen->addSubview(caption("Tags with a delete button on each", 60));
                              auto templ = views::Button::create();
                              templ->titleLabel()->setFont(gfx::Font("ProximaNova-Regular", 14));
                              templ->setTitleColor(gfx::Color::fromRGB255(0x36, 0x31, 0x4c),
                                                   views::ControlState::Normal);
                              templ->setBackgroundColor(gfx::Color::white());
                              templ->setContentEdgeInsets({3, 6, 3, 6});
                              templ->titleEdgeInsets = {0, 4, 0, 0};
                              auto remove = views::Button::create();
                              remove->setFrame({0, 0, 18, 18});
                              remove->setTitle("×", views::ControlState::Normal);
                              remove->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
                              // Drawn at the scale of the screen, so the edge of the disc stays
                              // sharp: at a scale of 3, the 18 points are 54 pixels.
                              gfx::BitmapContext disc(gfx::Size{18, 18}, views::Screen::main().scale());
                              disc.setFillColor(gfx::Color::fromRGB255(0xd5, 0x36, 0x68));
                              disc.fillEllipse({0, 0, 18, 18});
                              remove->setBackgroundImage(disc.makeImage(), views::ControlState::Normal);
                              // Inset as a screen places it: the buttons start under the caption, their
                              // delete buttons inside the screen.
                              auto tokensView = murvel::TokensView::create({6, 84, 368, 200});
                              // Both templates are set before setTokens, which needs them to make
                              // its buttons. They are not added to the screen themselves.
                              tokensView->templateButton = templ;
                              tokensView->templateDeleteButton = remove;
                              screen->addSubview(tokensView);
                              tokensView->setTokens(tokens);

                              // Read after setTokens, so that it reflects the rows the tokens take
                              // up and not the 200 given at creation. A height of 100 puts the
                              // caption at 204 and the plate at 228.
                              const double plateTop = 84 + tokensView->heightConstant() + 20;
                              screen->addSubview(caption("A tag plate under a feed card", plateTop));
                              auto owner = std::make_shared<NoTagOwner>();
                              auto plate = murvel::TagsPlateView::create({0, plateTop + 24, 390, 0});
                              plate->setBackgroundColor(gfx::Color::fromRGB255(0xe4, 0xe2, 0xec));
                              plate->setLowerRightInset(60);
                              screen->addSubview(plate);
                              plate->setTagsWithTokens(tokens, owner);

                              // The plate is created with no height and gets its own from its
                              // tags, so its lower edge is only known after setTagsWithTokens.
                              const double sortTop = plate->frame().maxY() + 30;
                              screen->addSubview(caption("The sort picker, Time chosen", sortTop));
                              auto sort = murvel::SortView::create({16, sortTop + 24, 358, 44});
                              screen->addSubview(sort);
                              sort->setSortOrder("time");
                              sort->setAlpha(1);
                              stage.advance(1);
                          });

}  // namespace page_Filters
