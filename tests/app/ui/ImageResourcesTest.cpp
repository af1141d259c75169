// Every picture the application asks for by name is a real resource: the names in the code and the names of
// the screens still to come all have an SVG under resources/images, and every SVG of the resources renders.
#include "base/BuiltResources.h"
#include "gfx/Image.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The names the code passes to imageNamed as literals.
std::set<std::string> namesInCode() {
    // The sources are searched as plain text, not parsed, so a call inside a comment counts too. A
    // set keeps a name used in many places to one check.
    std::set<std::string> names;
    for (const char* folder : {"app", "platform", "tools"}) {
        auto root = support::sourceTree() / folder;
        // Iterating over a folder that does not exist would throw, so it is passed over. A wrong
        // source root therefore gives no names rather than an error, and the test has to notice
        // that itself.
        if (!std::filesystem::is_directory(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            auto ext = entry.path().extension();
            // Extensions are compared exactly; a source file with another ending is not searched.
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            std::string s = text.str();
            // The opening quote is part of the search text, so a name held in a variable is not
            // found, nor is a call with a space or line break before the quote. Such names are
            // covered only if they stand in the table below.
            const std::string call = "imageNamed(\"";
            // Searching on from at + 1 moves past the match just handled; from at itself it would
            // find the same call forever.
            for (auto at = s.find(call); at != std::string::npos; at = s.find(call, at + 1)) {
                // start is the first character after the opening quote and end the next quote, so
                // imageNamed("CheckIcon") yields the nine characters between them.
                auto start = at + call.size(), end = s.find('"', start);
                // A quote that is not closed before the end of the file, or a name with no
                // characters, is dropped instead of being looked up.
                if (end != std::string::npos && end > start) names.insert(s.substr(start, end - start));
            }
        }
    }
    return names;
}

// The images the screens name (tokens, bars, wheel, timeline, feed, filters, accounts, video, help, pinmarks,
// onboarding), so that they find their pictures when they are built.
const char* const kScreenImages[] = {
    // toolkit and waits
    "GrayButton",
    "RedButton",
    "boxpil",
    "MapViewCloseIcon",
    "WhiteGlow",
    "super_elipse",
    "splash_screen_logo",
    "AppIcon",
    "empty",
    "UnderConstruction",
    // categories and topic types
    "topic_docs_icon",
    "topic_docs_icon2",
    "topic_photos_icon",
    "topic_contact_icon",
    "topic_commu_icon",
    "topic_event_icon",
    "topics_music_icon",
    "topic_places_icon",
    "topic_tbt_icon",
    "topic_tags_icon",
    "topic_autotag_icon",
    "topic_pinmark_icon",
    // tokens
    "persontagg_icon",
    "autog_contact",
    "white_peopletag_icon",
    "white_people_autotag_icon",
    "eventtag",
    "autog_event",
    "item_tag",
    "autotagg_icon",
    "white_tag_icon",
    "white_autotag_icon",
    "positiontagg_icon",
    "tag_music",
    "unknowntag_icon",
    "freetext_icon",
    "whoisthis_tag_icon",
    "TokenMask",
    // bars, menus and buttons
    "tab_feed_icon",
    "tab_places_icon",
    "tab_timeline_icon",
    "tab_topic_icon",
    "tab_topic_icon_full",
    "CloseSearchIcon",
    "VideoPlayButton",
    "VideoPauseButton",
    "spotify_play_button",
    "spotify_pause_button",
    "playbutton_actionwheel",
    "plus_button",
    "action_share",
    "action_call",
    "action_sms",
    "action_mail",
    "create_button",
    "create_topic_icon",
    "spotify_apps_icon",
    "feed_fullview_icon",
    "feed_gridview_icon",
    "feed_listview_icon",
    "feed_tagview_icon",
    "all_timeline_button",
    "all_places_button",
    "typefilter_button_icon",
    "filter_folddown_select",
    "typefilter_images_icon_button",
    "typefilter_documents_icon_button",
    "typefilter_events_icon_button",
    "typefilter_contacts_icon_button",
    "commu_typefilter",
    "filterpil_ikon",
    "filterpil_ikon_dark",
    "multitagging_pil",
    "open_tags_button",
    "open_contacts_button",
    "Path 299",
    "Group 408",
    "Group 398",
    "Group 394",
    "Group 375",
    // timeline and wheel discs
    "timeline_document_small",
    "timeline_document_large",
    "timeline_media_small",
    "timeline_media_large",
    "timeline_people_small",
    "timeline_people_large",
    "timeline_message_small",
    "timeline_message_large",
    "timeline_event_small",
    "timeline_event_large",
    "timeline_music_small",
    "timeline_music_large",
    "music_icon_inbubbles",
    "wheel_docs_null_image",
    "wheel_image_null_image",
    "wheel_event_null_image",
    "wheel_commu_null_image",
    "wheel_contact_null_image",
    "music_category",
    // marks, checks, accounts and sources
    "CheckIcon",
    "check_icon",
    "select_checkbox",
    "checkbox_topics_select",
    "checkmark_topics_select",
    "albumcover_checkmark",
    "add_new_appaccount",
    "delete_appaccount",
    "account_note_small",
    "show_password",
    "hide_password",
    "show_password_dark",
    "hide_password_dark",
    "file_icon",
    "PhotoIcon",
    "ContactIcon",
    "calendar_ios",
    "locations_provider",
    // stand-in pictures and backgrounds
    "placeholder_coverart",
    "image_placeholder_loading",
    "pinmark_recidence_ill",
    "pinmark_vehicle_ill",
    "pinmark_other_ill",
    "pinmark_recidence_ill_2",
    "pinmark_vehicle_ill_2",
    "pinmark_other_ill_2",
    "loading_list_eventdoc",
    "loading_list_photos",
    "loading_list_comm",
    "images_onboardin_background",
    "music_onboardin_background",
    "places_onboardin_background",
    "startscreen_layer1_",
    "startscreen_layer2_",
    "murvel_watermark_spotify",
};

}  // namespace

TEST(ImageResources, EveryNamedImageIsAnSvgOfTheResources) {
    auto names = namesInCode();
    // If the scan came back nearly bare, the loop would check little more than the table and still
    // pass.
    EXPECT_GE(names.size(), 10u);  // the scan found the code
    // Names that are both in the code and in the table merge in the set and are checked once.
    names.insert(std::begin(kScreenImages), std::end(kScreenImages));
    // Files are looked up in the built resources, so a picture that exists in the sources but was
    // not built in fails here.
    auto folder = base::builtResourcesDirectory() / "images";
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // The file must lie directly in the images folder under exactly this name, spaces
        // included, as with "Path 299". A missing file is noted and the test goes on to the
        // lookup.
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / (name + ".svg")));
        auto image = gfx::Image::imageNamed(name);
        // The next check reads through the pointer, so a missing image has to end the test here;
        // names later in the set are then not checked.
        ASSERT_TRUE(image);
        // Named images come at three pixels to the point, the scale the rendering test below
        // passes in itself.
        EXPECT_EQ(image->scale(), 3);
    }
}

TEST(ImageResources, EverySvgOfTheResourcesRenders) {
    int count = 0;
    // The walk takes in every folder of the resources, so an SVG that no code or table names is
    // rendered as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base::builtResourcesDirectory())) {
        if (entry.path().extension() != ".svg") continue;
        SCOPED_TRACE(entry.path().string());
        // Binary mode hands the bytes over unchanged on platforms that translate line ends.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument matter: without them the line would
        // declare a function instead of reading the file.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        // The span only points into text, which therefore has to live until the call is done. On
        // failure the reason is expected in error and is printed with the check.
        auto image =
            gfx::Image::fromSvg(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                std::nullopt, 3, &error);
        // An EXPECT rather than an ASSERT, so one run lists every picture that fails.
        EXPECT_TRUE(image) << error;
        ++count;
    }
    // With an empty resources folder the loop would have nothing to fail on, so a minimum count is
    // required.
    EXPECT_GT(count, 100);
}
