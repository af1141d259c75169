// The application's look in one place: its colours by role, its typeface (Proxima Nova) by weight and its
// text styles by role. Screens name the role (`Theme::color(ColorRole::screenBackground)`, `Theme::body()`)
// rather than spelling colours and font names where they use them; a test of the sources
// (tools/check-colors) fails on a colour written as hex or as numbers anywhere else in app/. The colours of
// the archive's kinds as the model hands them out (a record's category, a filter, a notice) live one layer
// down, in model/KindColors.h.
#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"

namespace murvel {

// Every colour of the interface by what it is for. Theme.cpp holds the table of their values: HTML hex texts,
// or components (from 0 to 1, or of 255) where a colour was chosen that way; where two roles share a value
// today they stay two roles, so that one can change without the other. Pure black, white and clear, at any
// alpha, are gfx::Color's own named colours.
enum class ColorRole {
    // The dark base colour ("36314c"): bars and menus in their regular mode, the side menu, buttons and text
    // on white; also Theme::brand().
    brand,
    // The bars while a drill-down is open and while records are being selected.
    drilldownBar,
    multiSelectBar,
    // The title of a tab bar item that is not selected.
    barItemTitle,
    // The bottom menu's items, and the slides' colours of the screens they introduce.
    tabTopics,
    tabFeed,
    tabPlaces,
    tabTimeline,
    slidePlaces,
    slideTimeline,
    // The topics screen behind its discs, and the disc of a topic of a kind it does not know.
    topicsBackground,
    topicUnknown,

    // Grounds: a screen's (light lilac), the root menu scene's, the launch screen's wait label, a form's
    // field
    // or small button, an information box, a filter token, a secondary button, the plate behind a statistics
    // icon, a shaded list row, and the ground and shapes of a list still loading.
    screenBackground,
    menuBackground,
    launchWaitBackground,
    fieldBackground,
    infoBackground,
    filterTokenBackground,
    secondaryButton,
    iconPlate,
    shadedRow,
    loadingBackground,
    loadingShape,
    // A record's card in the older list, plain and in its alternate state.
    cardBackground,
    cardBackgroundAlternate,
    // Thin lines: between settings rows and panels, and between the rows of the providers' lists.
    separator,
    listSeparator,
    // The line under the music area's title.
    musicDivider,
    // A disc or picture not loaded yet (a tag's, a person's avatar).
    placeholderDisc,
    // The check of a record picked in the feed.
    selectionCheck,

    // The onboarding and account pages' main colour (buttons, plates) and their second one.
    onboardingPrimary,
    onboardingSecondary,
    // A switch that is on, and the strip that shows a screen's notices.
    switchOn,
    noticeStrip,
    // The buttons that act on a pinmark or tag (create, add, done, delete), and the launch screen's mark.
    callToAction,
    launchMark,
    // Text that warns (uploads suspended, demo mode, a provider's note), its strip's ground, the ground of
    // the
    // missing-permission view; a count badge or changed-value dot, the side menu button's badge, and the
    // topics slider's track.
    warning,
    warningBackground,
    permissionBackground,
    badge,
    menuBadge,
    sliderTrack,
    // Text that is tapped (settings buttons, providers' names), and the colour of tags.
    link,
    tag,
    // The colour of people, and its light tint (the scrubber's bar, section headers).
    people,
    peopleLight,
    // A contact's card button.
    contactCard,

    // The categories as the menus, the topics and the feed show them.
    categoryMessage,
    categoryDocument,
    categoryMedia,
    categoryEvent,
    categoryContact,
    categoryMusic,
    categoryPlace,
    // The categories' discs on the wheel and the timeline (a deeper shade), and the timeline's disc of an
    // unknown category.
    discMessage,
    discDocument,
    discMedia,
    discEvent,
    discContact,
    discUnknown,

    // The hints' colours: a gesture on content or the filter bar, the timeline's pinch, the range button, the
    // people who are not named yet.
    hintGesture,
    hintTimeline,
    hintRange,
    hintPeople,

    // The loading mark's colours: the pale grey and the shade its fill moves between, and the ring's start.
    loaderPale,
    loaderShade,
    loaderRing,
    // The lines of the pixel ruler laid over a screen while its layout is checked.
    pixelRuler,
    // A form's field that must be filled in and is empty.
    emptyField,
    // The flash of the launch screen's wait label when it is tapped.
    launchWaitFlash,
    // The music viewer's playback status, and the message of a dialog's failed action.
    musicPlaybackStatus,
    dialogError,
    // The map's place editing: its actions (edit, reset, done), removing a place, choosing one, and the pin
    // of the place edited.
    placeAction,
    placeRemove,
    placeChoose,
    placePin,
    // Drawn icons: the music service's mark and the disc of "Create a topic"; the cover art of a record
    // without one: its ground, the record and the record's label.
    musicServiceIcon,
    createTopicIcon,
    coverPlaceholder,
    coverPlaceholderRecord,
    coverPlaceholderLabel,
    // The shade over a topic's photo in its disc.
    topicPhotoShade,
    // The timeline's rulers: the strip behind a section's header, and the band before and after now.
    rulerHeaderStrip,
    rulerBandPast,
    rulerBandFuture,
    // The older list: the mark of a selected record or day, the ground of its even rows, small secondary
    // text (dates, kinds, providers, the tag buttons), a day header's date and its mark's border; a card's
    // links (show more or less, on the map), its title and its body text.
    olderSelectionMark,
    olderEvenRow,
    olderSecondaryText,
    olderHeaderText,
    olderHeaderMarkBorder,
    olderLink,
    olderTitleText,
    olderBodyText,
    // The ground of a token on an older card.
    olderTokenBackground,

    // Text in greys on light grounds, darkest first: a title (a pinmark's, a record's), text typed into a
    // search field, a list row's name, running text (summaries, explanations), details (counts, a
    // pinmark's place), secondary text (providers, small buttons, hints under a title), the kind of a record
    // and a hint beside a picture, quiet text (times, what an empty list says), a disabled button's title and
    // a row's chevron, and the hint at the bottom of the onboarding's apps page.
    titleText,
    fieldText,
    listTitle,
    bodyText,
    detailText,
    secondaryText,
    hintText,
    quietText,
    disabledTitle,
    onboardingHint,
    // The placeholder of a field of tokens, and of a field on a dark sheet.
    placeholderText,
    darkFieldPlaceholder,
    // A token in a field of tokens, plain and selected or pressed.
    fieldToken,
    fieldTokenSelected,
    // Grounds in greys: a pull-to-refresh control and the reload view; the feed's cards (even, odd and in an
    // open session); a strip of results; a dialog's box and its separators; the map's editing panel; a
    // picture still loading; a pressed tile (tags, people); the dot at a list's end; the rows of the
    // contacts to merge, alternating.
    refreshBackground,
    feedCardEven,
    feedCardOdd,
    feedCardInSession,
    resultStrip,
    dialogBox,
    dialogSeparator,
    placePanel,
    pictureLoading,
    tileHighlight,
    listEndDot,
    mergeRowEven,
    mergeRowOdd,
    // The ring of a choice not made in the people's lists.
    openChoiceRing,
    // The topics' loading pulse.
    topicsLoadingDisc,
    // The sketched cards of the feed's loading column: the card, its shapes and its darker shapes.
    sketchCard,
    sketchShape,
    sketchShapeDark,
    // The timeline's rulers: the lines of a section's scale, and the marks of its loading.
    rulerScaleLine,
    rulerLoadMark,
    // The filter bar's shadow and the lines between its filters, on the dark and on the light scheme.
    filterBarShadow,
    filterDelimiterDark,
    filterDelimiterLight,
    // A sub menu: the highlight of a pressed item, the upper (words, icons) and lower (bars) parts of the
    // items not selected and of the selected one; the action wheel's sub menu in its own greys.
    subMenuTouch,
    subMenuTop,
    subMenuBottom,
    subMenuSelectedTop,
    subMenuSelectedBottom,
    wheelSubMenuTouch,
    wheelSubMenuTop,
    wheelSubMenuBottom,
    wheelSubMenuSelectedTop,
    wheelSubMenuSelectedBottom,
    // The tints of the blurred pictures: extra light and dark.
    blurExtraLightTint,
    blurDarkTint,

    // Pages of a record shown as HTML: their ground, a mail's table of headers, and the line over a note.
    htmlPageBackground,
    mailHeaderTable,
    noteHeaderText,
};

class Theme {
public:
    // The colour of `role`, at `alpha`.
    static gfx::Color color(ColorRole role, double alpha = 1.0);
    // Its HTML hex text, for the tables and texts that carry colours as text ("36314c"); a role the table
    // gives as components gets the text HTMLColor::htmlColor writes for it, without the "#".
    static const char* hex(ColorRole role);

    // The base colour; the bars while a drill-down is open and while records are being selected.
    static gfx::Color brand() { return color(ColorRole::brand); }
    static gfx::Color drilldown() { return color(ColorRole::drilldownBar); }
    static gfx::Color multiSelect() { return color(ColorRole::multiSelectBar); }

    enum Weight { Light, Regular, Italic, Semibold, Bold };
    // The application's typeface in `weight` at `size` points, and the face's name for the text styles that
    // take a name.
    static gfx::Font font(Weight weight, double size);
    static constexpr const char* fontName(Weight weight) {
        switch (weight) {
            case Light:
                return "ProximaNova-Light";
            case Regular:
                return "ProximaNova-Regular";
            case Italic:
                return "ProximaNova-Italic";
            case Semibold:
                return "ProximaNova-Semibold";
            case Bold:
                return "ProximaNova-Bold";
        }
        return "ProximaNova-Regular";
    }

    // Text styles by role, as the screens use them. A text whose size or weight is its own keeps font().
    // The title in a screen's own top bar.
    static gfx::Font barTitle() { return font(Bold, 18); }
    // The buttons of a screen's own top bar: Cancel and Close; Done and Save; Back and Done on the bars that
    // set their buttons in bold.
    static gfx::Font barButton() { return font(Regular, 17); }
    static gfx::Font barDoneButton() { return font(Semibold, 17); }
    static gfx::Font barBoldButton() { return font(Bold, 17); }
    // A title or header inside a screen.
    static gfx::Font title() { return font(Semibold, 17); }
    // A screen's buttons, and the main button of an onboarding or account page.
    static gfx::Font button() { return font(Semibold, 16); }
    static gfx::Font largeButton() { return font(Semibold, 18); }
    // The "×" that closes a full-screen view.
    static gfx::Font closeButton() { return font(Regular, 22); }
    // Text typed into a form's field.
    static gfx::Font field() { return font(Regular, 17); }
    // Running text: explanations and messages on a screen.
    static gfx::Font body() { return font(Regular, 15); }
    // The message of a strip, banner or notice, and a record's summary.
    static gfx::Font detail() { return font(Regular, 14); }
    // Counts, dates and small labels.
    static gfx::Font caption() { return font(Regular, 12); }
    // What an empty list says instead of its items.
    static gfx::Font emptyMessage() { return font(Regular, 18); }
    // The type before a telephone number, address or mail address in a contact's text: the semibold face
    // under its other spelling, "ProximaNova-SemiBold".
    static gfx::Font contactFieldType() { return gfx::Font("ProximaNova-SemiBold", 14); }
};

}  // namespace murvel
