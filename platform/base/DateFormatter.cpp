/*
 * Formats and parses dates with ICU, from settings held in an Impl that also caches the ICU
 * formatter. Setters store a value and then call changed(), which drops the cache; string() and
 * date() lock the mutex and call get(), which rebuilds it when needed. Setting a pattern turns the
 * styles off, and setting a style turns them on. The static functions build their own ICU objects
 * and share nothing with an instance.
 */
#include "base/DateFormatter.h"

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <mutex>

#include "base/IcuBridge.h"

namespace base {

namespace {

icu::DateFormat::EStyle icuStyle(DateStyle style) {
    switch (style) {
        case DateStyle::None:
            return icu::DateFormat::kNone;
        case DateStyle::Short:
            return icu::DateFormat::kShort;
        case DateStyle::Medium:
            return icu::DateFormat::kMedium;
        case DateStyle::Long:
            return icu::DateFormat::kLong;
        case DateStyle::Full:
            return icu::DateFormat::kFull;
    }
    // Reached only by a value outside the enumerators, which counts as no style.
    return icu::DateFormat::kNone;
}

enum class Names { Months, ShortMonths, Weekdays, ShortWeekdays };

// Copies one list of names out of ICU as UTF-8; an ICU failure gives an empty list. The array
// belongs to the local DateFormatSymbols object, so the copies must be made before it goes out of
// scope.
std::vector<std::string> symbols(const Locale& locale, Names which) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu_bridge::locale(locale), status);
    if (U_FAILURE(status)) return {};
    int32_t count = 0;
    const icu::UnicodeString* names = nullptr;
    switch (which) {
        case Names::Months:
            names = symbols.getMonths(count);
            break;
        case Names::ShortMonths:
            names = symbols.getShortMonths(count);
            break;
        case Names::Weekdays:
            names = symbols.getWeekdays(count);
            break;
        case Names::ShortWeekdays:
            names = symbols.getShortWeekdays(count);
            break;
    }
    std::vector<std::string> out;
    // ICU's weekday lists have an empty entry at index 0 (its days count from 1).
    const int32_t first = which == Names::Weekdays || which == Names::ShortWeekdays ? 1 : 0;
    for (int32_t i = first; i < count; ++i) out.push_back(icu_bridge::utf8(names[i]));
    return out;
}

}  // namespace

struct DateFormatter::Impl {
    std::string pattern;
    bool usesStyles = false;
    DateStyle dateStyle = DateStyle::None, timeStyle = DateStyle::None;
    Locale locale = Locale::posix();
    TimeZone zone = TimeZone::current();

    // Guards `format`, which const methods build lazily, so two threads may ask for it at the same
    // moment. The setters write the settings themselves without it.
    std::mutex mutex;
    std::unique_ptr<icu::DateFormat> format;  // built on first use, dropped when a setting changes

    Impl() = default;
    // A mutex cannot be copied and the ICU formatter has a single owner, so only the settings are
    // taken over; the copy builds its own formatter on first use.
    Impl(const Impl& o)
        : pattern(o.pattern),
          usesStyles(o.usesStyles),
          dateStyle(o.dateStyle),
          timeStyle(o.timeStyle),
          locale(o.locale),
          zone(o.zone) {}

    // Call it after the new setting is stored, and never with `mutex` held, because it locks the
    // mutex itself.
    void changed() {
        std::lock_guard lock(mutex);
        format.reset();
    }

    // Under `mutex`. Null when there is nothing to write.
    icu::DateFormat* get() {
        if (format) return format.get();
        UErrorCode status = U_ZERO_ERROR;
        if (usesStyles) {
            // One None is fine and leaves out the date or the time; with both there is nothing to
            // format.
            if (dateStyle == DateStyle::None && timeStyle == DateStyle::None) return nullptr;
            format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle),
                                                                 icu_bridge::locale(locale)));
        } else {
            if (pattern.empty()) return nullptr;
            format = std::make_unique<icu::SimpleDateFormat>(icu_bridge::unicode(pattern),
                                                             icu_bridge::locale(locale), status);
            // An invalid pattern must not leave a half-usable formatter in the cache.
            if (U_FAILURE(status)) format.reset();
        }
        // A failure is not remembered: `format` stays null and the next call tries to build it
        // again.
        if (!format) return nullptr;
        // ICU takes ownership of the zone, hence release().
        format->adoptTimeZone(icu_bridge::timeZone(zone).release());
        // Without this, parsing would roll impossible dates over, turning 30 February into a day
        // in March, instead of rejecting them.
        format->setLenient(false);
        return format.get();
    }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}

// Delegating to the default constructor creates impl_ first. The settings can be written directly,
// without changed(), as nothing is cached yet.
DateFormatter::DateFormatter(std::string pattern, Locale locale, TimeZone zone) : DateFormatter() {
    impl_->pattern = std::move(pattern);
    impl_->locale = std::move(locale);
    impl_->zone = std::move(zone);
}

DateFormatter::DateFormatter(DateStyle dateStyle, DateStyle timeStyle, Locale locale, TimeZone zone)
    : DateFormatter() {
    impl_->usesStyles = true;
    impl_->dateStyle = dateStyle;
    impl_->timeStyle = timeStyle;
    impl_->locale = std::move(locale);
    impl_->zone = std::move(zone);
}

DateFormatter::DateFormatter(const DateFormatter& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

// Replaces the whole Impl, so references obtained earlier from locale() or timeZone() no longer
// hold.
DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

// Moving leaves the source with a null impl_: it may be destroyed or assigned to, but its other
// members would dereference null. These are defaulted here because unique_ptr needs the complete
// Impl to delete it.
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string pattern) {
    impl_->pattern = std::move(pattern);
    impl_->usesStyles = false;
    impl_->changed();
}

// The template is resolved once, with the locale of this moment. A later setLocale() keeps the
// resulting pattern, so set the locale first.
void DateFormatter::setLocalizedDateFormatFromTemplate(std::string_view skeleton) {
    setDateFormat(dateFormatFromTemplate(skeleton, impl_->locale));
}

// The time style keeps its value, and a stored pattern stays in place but is ignored while styles
// are in use.
void DateFormatter::setDateStyle(DateStyle style) {
    impl_->dateStyle = style;
    impl_->usesStyles = true;
    impl_->changed();
}

void DateFormatter::setTimeStyle(DateStyle style) {
    impl_->timeStyle = style;
    impl_->usesStyles = true;
    impl_->changed();
}

void DateFormatter::setLocale(Locale locale) {
    impl_->locale = std::move(locale);
    impl_->changed();
}

void DateFormatter::setTimeZone(TimeZone zone) {
    impl_->zone = std::move(zone);
    impl_->changed();
}

const Locale& DateFormatter::locale() const {
    return impl_->locale;
}
const TimeZone& DateFormatter::timeZone() const {
    return impl_->zone;
}

std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->usesStyles) return impl_->pattern;
    // Only a SimpleDateFormat can tell its pattern. The cast also yields null when get() has no
    // formatter, so both cases give the empty text.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(impl_->get());
    if (!simple) return std::string();
    icu::UnicodeString pattern;
    return icu_bridge::utf8(simple->toPattern(pattern));
}

std::string DateFormatter::string(Date date) const {
    std::lock_guard lock(impl_->mutex);
    icu::DateFormat* format = impl_->get();
    if (!format) return std::string();
    icu::UnicodeString out;
    format->format(icu_bridge::udate(date), out);
    return icu_bridge::utf8(out);
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    std::lock_guard lock(impl_->mutex);
    icu::DateFormat* format = impl_->get();
    if (!format) return std::nullopt;
    const icu::UnicodeString input = icu_bridge::unicode(text);
    icu::ParsePosition position(0);
    const UDate ms = format->parse(input, position);
    // ICU may stop early and still succeed: "2024-05-01x" read with "yyyy-MM-dd" ends at index 10
    // of 11. Comparing the end position with the length rejects such leftovers.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return icu_bridge::fromUDate(ms);
}

// Falls back to the skeleton itself when ICU fails, so the caller still gets letters usable as a
// pattern.
std::string DateFormatter::dateFormatFromTemplate(std::string_view skeleton, const Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu_bridge::locale(locale), status));
    if (U_FAILURE(status) || !generator) return std::string(skeleton);
    const icu::UnicodeString pattern = generator->getBestPattern(icu_bridge::unicode(skeleton), status);
    if (U_FAILURE(status)) return std::string(skeleton);
    return icu_bridge::utf8(pattern);
}

std::vector<std::string> DateFormatter::monthSymbols(const Locale& locale) {
    return symbols(locale, Names::Months);
}
std::vector<std::string> DateFormatter::shortMonthSymbols(const Locale& locale) {
    return symbols(locale, Names::ShortMonths);
}
std::vector<std::string> DateFormatter::weekdaySymbols(const Locale& locale) {
    return symbols(locale, Names::Weekdays);
}
std::vector<std::string> DateFormatter::shortWeekdaySymbols(const Locale& locale) {
    return symbols(locale, Names::ShortWeekdays);
}

}  // namespace base
