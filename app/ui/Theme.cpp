/*
 * Turns a colour role into its value through one switch, and gives that value out as a colour or
 * as hex text. The table holds two kinds of entry, hex literals and numeric components, and both
 * pass through the same small struct. A hex entry is converted when a colour is wanted and a
 * numeric one when text is wanted, so each role answers both ways. The texts written for numeric
 * entries are the only shared state; they sit in a map behind a mutex. Fonts take their face name
 * from the header.
 */
#include "ui/Theme.h"

#include <map>
#include <mutex>
#include <string>

#include "model/HTMLColor.h"

namespace murvel {

namespace {

// A role's value: an HTML hex text, or the colour's components where it was chosen as numbers.
struct Swatch {
    // Non-null marks a text entry, and then the components are not read. The pointer is to a
    // string literal, which outlives the Swatch, so hex() may return it after its local copy is
    // gone.
    const char* hex = nullptr;
    gfx::Color components;
    Swatch(const char* text) : hex(text) {}
    Swatch(gfx::Color color) : components(color) {}
};

Swatch rgb255(int red, int green, int blue) {
    return gfx::Color::fromRGB255(red, green, blue);
}

// A grey level, from 0 (black) to 1 (white).
Swatch grey(double level) {
    return gfx::Color::fromWhite(level);
}

// Has no default case, so a compiler that checks enum switches can point out a role added without
// a value. The line after the switch answers for a number outside the enum, with the same text as
// brand.
Swatch swatch(ColorRole role) {
    // clang-format off
    switch (role) {
        case ColorRole::brand: return "36314c";
        case ColorRole::drilldownBar: return "1b1824";
        case ColorRole::multiSelectBar: return "403a54";
        // hex() hands a literal back as spelled here, and the table mixes upper and lower case, so
        // texts from it should be compared without regard to case.
        case ColorRole::barItemTitle: return "E4E4E4";
        case ColorRole::tabTopics: return "4a435d";
        // The same value stands at callToAction, launchMark, categoryMessage, hintGesture,
        // olderSelectionMark and olderLink; a change here leaves those as they are.
        // onboardingPrimary is close but differs.
        case ColorRole::tabFeed: return "d53668";
        case ColorRole::tabPlaces: return "f3b946";
        case ColorRole::tabTimeline: return "147562";
        case ColorRole::slidePlaces: return "F5A623";
        case ColorRole::slideTimeline: return "6C5CE7";
        case ColorRole::topicsBackground: return "2b2639";
        case ColorRole::topicUnknown: return "4A455D";

        case ColorRole::screenBackground: return "F6F4F9";
        case ColorRole::menuBackground: return "f4f3f7";
        case ColorRole::launchWaitBackground: return "E4E0EC";
        case ColorRole::fieldBackground: return "f4f3f8";
        case ColorRole::infoBackground: return "eeedf3";
        case ColorRole::filterTokenBackground: return "EDECF2";
        case ColorRole::secondaryButton: return "EEEDF2";
        case ColorRole::iconPlate: return "EDEBF2";
        case ColorRole::shadedRow: return "F0F0F0";
        case ColorRole::loadingBackground: return "f8f8f8";
        case ColorRole::loadingShape: return "d0d0d0";
        case ColorRole::cardBackground: return "F5F5F5";
        case ColorRole::cardBackgroundAlternate: return "E8E8E8";
        case ColorRole::separator: return "E4E1EA";
        case ColorRole::listSeparator: return "DCD8E2";
        case ColorRole::musicDivider: return "8c8c8c";
        case ColorRole::placeholderDisc: return "d7e2e2";
        case ColorRole::selectionCheck: return "f07850";

        case ColorRole::onboardingPrimary: return "D33868";
        case ColorRole::onboardingSecondary: return "58BAB4";
        case ColorRole::switchOn: return "58BAB4";
        case ColorRole::noticeStrip: return "58BAB4";
        case ColorRole::callToAction: return "d53668";
        case ColorRole::launchMark: return "D53668";
        // badge and sliderTrack repeat this value, while menuBadge has a slightly different one.
        case ColorRole::warning: return "F65334";
        case ColorRole::warningBackground: return "FFF1EC";
        case ColorRole::permissionBackground: return "FDE8E3";
        case ColorRole::badge: return "F65334";
        case ColorRole::menuBadge: return "FC5339";
        case ColorRole::sliderTrack: return "F65334";
        case ColorRole::link: return "347591";
        case ColorRole::tag: return "347591";
        case ColorRole::people: return "7cb93c";
        case ColorRole::peopleLight: return "d9e9c9";
        case ColorRole::contactCard: return "6bae2e";

        case ColorRole::categoryMessage: return "d53668";
        case ColorRole::categoryDocument: return "54bbb6";
        case ColorRole::categoryMedia: return "993b9b";
        case ColorRole::categoryEvent: return "ea5b1d";
        case ColorRole::categoryContact: return "7cb93c";
        case ColorRole::categoryMusic: return "9a3160";
        case ColorRole::categoryPlace: return "f4ba38";
        // Each of the five category discs is darker than its category above in all three
        // components: c9, 1d, 55 against d5, 36, 68 for messages. Changing a category means
        // changing its disc too if that is to hold. Music and places have no disc role.
        case ColorRole::discMessage: return "c91d55";
        case ColorRole::discDocument: return "48afa7";
        case ColorRole::discMedia: return "862389";
        case ColorRole::discEvent: return "e24517";
        case ColorRole::discContact: return "6bae2e";
        case ColorRole::discUnknown: return "ff0000";

        case ColorRole::hintGesture: return "D53668";
        // This and the next two come within one step per component of tabTimeline, tabPlaces and
        // tag (147461 against 147562) but are not equal, so a search for one text misses the
        // other.
        case ColorRole::hintTimeline: return "147461";
        case ColorRole::hintRange: return "F2B845";
        case ColorRole::hintPeople: return "347490";

        case ColorRole::loaderPale: return gfx::Color::fromWhite(0.8);
        case ColorRole::loaderShade: return rgb255(135, 140, 149);
        case ColorRole::loaderRing: return rgb255(165, 167, 173);
        case ColorRole::pixelRuler: return gfx::Color(1, 0, 0);
        case ColorRole::emptyField: return gfx::Color(1, 0, 0);
        case ColorRole::launchWaitFlash: return gfx::Color(1, 0.5, 0.5);
        case ColorRole::musicPlaybackStatus: return gfx::Color(1, 0.55, 0.5);
        case ColorRole::dialogError: return gfx::Color(1, 0.42, 0.42);
        case ColorRole::placeAction: return gfx::Color(0.2, 0.45, 0.85);
        case ColorRole::placeRemove: return gfx::Color(0.85, 0.2, 0.2);
        case ColorRole::placeChoose: return gfx::Color(0.1, 0.6, 0.3);
        case ColorRole::placePin: return gfx::Color(0.89, 0.22, 0.21);
        case ColorRole::musicServiceIcon: return rgb255(30, 215, 96);
        case ColorRole::createTopicIcon: return rgb255(240, 120, 90);
        case ColorRole::coverPlaceholder: return rgb255(70, 64, 96);
        case ColorRole::coverPlaceholderRecord: return rgb255(24, 22, 34);
        case ColorRole::coverPlaceholderLabel: return rgb255(120, 110, 160);
        case ColorRole::topicPhotoShade: return rgb255(52, 47, 73);
        case ColorRole::rulerHeaderStrip: return rgb255(228, 228, 228);
        case ColorRole::rulerBandPast: return rgb255(156, 159, 159);
        case ColorRole::rulerBandFuture: return rgb255(213, 213, 213);
        case ColorRole::olderSelectionMark: return "d53668";
        case ColorRole::olderEvenRow: return gfx::Color(0.93, 0.93, 0.95);
        case ColorRole::olderSecondaryText: return gfx::Color(0.45, 0.45, 0.5);
        case ColorRole::olderHeaderText: return gfx::Color(0.2, 0.2, 0.25);
        case ColorRole::olderHeaderMarkBorder: return gfx::Color(0.7, 0.7, 0.75);
        case ColorRole::olderLink: return "d53668";
        case ColorRole::olderTitleText: return gfx::Color(0.13, 0.12, 0.2);
        case ColorRole::olderBodyText: return gfx::Color(0.2, 0.2, 0.25);
        case ColorRole::olderTokenBackground: return grey(0.93);

        case ColorRole::titleText: return grey(0.12);
        case ColorRole::fieldText: return grey(0.15);
        case ColorRole::listTitle: return grey(0.15);
        case ColorRole::bodyText: return grey(0.3);
        case ColorRole::detailText: return grey(0.4);
        case ColorRole::secondaryText: return grey(0.45);
        case ColorRole::hintText: return grey(0.5);
        case ColorRole::quietText: return grey(0.55);
        case ColorRole::disabledTitle: return grey(0.6);
        case ColorRole::onboardingHint: return grey(0.35);
        case ColorRole::placeholderText: return grey(0.7);
        case ColorRole::darkFieldPlaceholder: return grey(0.56);
        case ColorRole::fieldToken: return grey(0.85);
        case ColorRole::fieldTokenSelected: return grey(0.7);
        case ColorRole::refreshBackground: return grey(0.95);
        case ColorRole::feedCardEven: return grey(0.95);
        case ColorRole::feedCardOdd: return grey(0.9);
        // Halfway between the even and the odd card: (0.95 + 0.9) / 2 = 0.925. It has to move with
        // them to stay there.
        case ColorRole::feedCardInSession: return grey(0.925);
        case ColorRole::resultStrip: return grey(0.95);
        case ColorRole::dialogBox: return grey(0.96);
        case ColorRole::dialogSeparator: return grey(0.8);
        case ColorRole::placePanel: return grey(0.96);
        case ColorRole::pictureLoading: return grey(0.85);
        case ColorRole::tileHighlight: return grey(0.9);
        case ColorRole::listEndDot: return grey(0.8);
        case ColorRole::mergeRowEven: return grey(0.98);
        case ColorRole::mergeRowOdd: return grey(0.91);
        case ColorRole::openChoiceRing: return grey(0.62);
        case ColorRole::topicsLoadingDisc: return grey(0.9);
        case ColorRole::sketchCard: return grey(0.97);
        case ColorRole::sketchShape: return grey(0.88);
        case ColorRole::sketchShapeDark: return grey(0.8);
        case ColorRole::rulerScaleLine: return grey(0.9);
        case ColorRole::rulerLoadMark: return grey(0.95);
        case ColorRole::filterBarShadow: return grey(0.145);
        // The two delimiter levels mirror each other around the middle: 0.145 + 0.855 = 1.
        case ColorRole::filterDelimiterDark: return grey(0.145);
        case ColorRole::filterDelimiterLight: return grey(0.855);
        case ColorRole::subMenuTouch: return grey(0.92);
        case ColorRole::subMenuTop: return grey(0.64);
        case ColorRole::subMenuBottom: return grey(0.8);
        case ColorRole::subMenuSelectedTop: return grey(0.33);
        case ColorRole::subMenuSelectedBottom: return grey(0.55);
        // The wheel turns the order round. In the plain sub menu the upper part is darker than the
        // lower and the selected item darker than the rest (0.33 against 0.64); here the upper
        // part is lighter and so is the selected item (0.99 against 0.6).
        case ColorRole::wheelSubMenuTouch: return grey(0.8);
        case ColorRole::wheelSubMenuTop: return grey(0.6);
        case ColorRole::wheelSubMenuBottom: return grey(0.48);
        case ColorRole::wheelSubMenuSelectedTop: return grey(0.99);
        case ColorRole::wheelSubMenuSelectedBottom: return grey(0.7425);
        case ColorRole::blurExtraLightTint: return grey(0.97);
        case ColorRole::blurDarkTint: return grey(0.11);

        // Given as text, like the next two, so hex() returns them without touching the map or its
        // lock.
        case ColorRole::htmlPageBackground: return "ffffff";
        case ColorRole::mailHeaderTable: return "f0f0f0";
        case ColorRole::noteHeaderText: return "808080";
    }
    // clang-format on
    return "36314c";
}

}  // namespace

const char* Theme::hex(ColorRole role) {
    const Swatch value = swatch(role);
    if (value.hex) return value.hex;
    // Written once per role and kept: the callers hold on to the text.
    static std::mutex mutex;
    // A map keeps its nodes in place when others are added, and a text is not changed after it is
    // filled, so a pointer given out earlier stays valid. The lock covers looking up and filling
    // together, so no thread sees a text that is still empty.
    static std::map<ColorRole, std::string> texts;
    std::lock_guard lock(mutex);
    auto [text, added] = texts.try_emplace(role);
    // try_emplace adds an empty string for a new role, to be filled here once; substr(1) drops the
    // leading "#".
    if (added) text->second = HTMLColor::htmlColor(value.components).substr(1);
    return text->second.c_str();
}

gfx::Color Theme::color(ColorRole role, double alpha) {
    const Swatch value = swatch(role);
    // The table gives no alpha of its own, so the caller's alpha is used for both kinds of entry.
    return value.hex ? HTMLColor::constant(value.hex, alpha) : value.components.withAlpha(alpha);
}

gfx::Font Theme::font(Weight weight, double size) {
    return gfx::Font(fontName(weight), size);
}

}  // namespace murvel
