#include "ui/Theme.h"

#include "model/HTMLColor.h"

namespace murvel {

const char* Theme::hex(ColorRole role) {
    // clang-format off
    switch (role) {
        case ColorRole::brand: return "36314c";
        case ColorRole::drilldownBar: return "1b1824";
        case ColorRole::multiSelectBar: return "403a54";
        case ColorRole::barItemTitle: return "E4E4E4";
        case ColorRole::tabTopics: return "4a435d";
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
        case ColorRole::discMessage: return "c91d55";
        case ColorRole::discDocument: return "48afa7";
        case ColorRole::discMedia: return "862389";
        case ColorRole::discEvent: return "e24517";
        case ColorRole::discContact: return "6bae2e";
        case ColorRole::discUnknown: return "ff0000";

        case ColorRole::hintGesture: return "D53668";
        case ColorRole::hintTimeline: return "147461";
        case ColorRole::hintRange: return "F2B845";
        case ColorRole::hintPeople: return "347490";
    }
    // clang-format on
    return "36314c";
}

gfx::Color Theme::color(ColorRole role, double alpha) {
    return HTMLColor::constant(hex(role), alpha);
}

gfx::Font Theme::font(Weight weight, double size) {
    return gfx::Font(fontName(weight), size);
}

}  // namespace murvel
