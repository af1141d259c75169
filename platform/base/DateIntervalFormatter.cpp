/*
 * Writes the text for a date span through an ICU interval format that is built when first needed
 * and then kept. The setters change the settings and drop the kept format through changed(), so
 * the next string() builds one from the new values. string() holds the mutex for its whole run,
 * since get() hands out a raw pointer that changed() would otherwise free while it is in use.
 */
#include "base/DateIntervalFormatter.h"

#include <unicode/dtitvfmt.h>

#include <mutex>

#include "base/IcuBridge.h"

namespace base {

namespace {

// The skeleton the platform's interval formatter builds for a date and a time style.
std::string skeletonFor(DateStyle dateStyle, DateStyle timeStyle) {
    // The date part comes first and the time part is appended: Medium with Short gives "yMMMdjmm".
    // The letter j asks ICU for the locale's own hour cycle. None for both leaves the skeleton
    // empty.
    std::string s;
    switch (dateStyle) {
        case DateStyle::None:
            break;
        case DateStyle::Short:
            s += "yMd";
            break;
        case DateStyle::Medium:
            s += "yMMMd";
            break;
        case DateStyle::Long:
            s += "yMMMMd";
            break;
        case DateStyle::Full:
            s += "yMMMMEEEEd";
            break;
    }
    switch (timeStyle) {
        case DateStyle::None:
            break;
        case DateStyle::Short:
            s += "jmm";
            break;
        case DateStyle::Medium:
            s += "jmmss";
            break;
        case DateStyle::Long:
            s += "jmmssz";
            break;
        case DateStyle::Full:
            s += "jmmsszzzz";
            break;
    }
    return s;
}

}  // namespace

struct DateIntervalFormatter::Impl {
    DateStyle dateStyle = DateStyle::None, timeStyle = DateStyle::None;
    std::string skeleton;  // a template, when set
    Locale locale = Locale::current();
    TimeZone zone = TimeZone::current();

    std::mutex mutex;
    std::unique_ptr<icu::DateIntervalFormat> format;

    void changed() {
        std::lock_guard lock(mutex);
        format.reset();
    }

    // Call with the mutex held, and use the result only while it is held. Null means there is no
    // skeleton or ICU reported a failure; a failure is not kept, so the next call tries again.
    icu::DateIntervalFormat* get() {
        if (format) return format.get();
        const std::string s = skeleton.empty() ? skeletonFor(dateStyle, timeStyle) : skeleton;
        if (s.empty()) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::DateIntervalFormat::createInstance(icu_bridge::unicode(s),
                                                             icu_bridge::locale(locale), status));
        if (U_FAILURE(status)) {
            format.reset();
            return nullptr;
        }
        // adoptTimeZone takes ownership, hence the release().
        format->adoptTimeZone(icu_bridge::timeZone(zone).release());
        return format.get();
    }
};

DateIntervalFormatter::DateIntervalFormatter() : impl_(std::make_unique<Impl>()) {}
DateIntervalFormatter::~DateIntervalFormatter() = default;

void DateIntervalFormatter::setDateStyle(DateStyle style) {
    impl_->dateStyle = style;
    // Styles apply only while no template is set, so choosing one discards the template. The other
    // style survives: Short date, then a template, then Short time gives "yMdjmm".
    impl_->skeleton.clear();
    impl_->changed();
}

void DateIntervalFormatter::setTimeStyle(DateStyle style) {
    impl_->timeStyle = style;
    impl_->skeleton.clear();
    impl_->changed();
}

void DateIntervalFormatter::setDateTemplate(std::string skeleton) {
    // An empty template brings the styles back into use, since they are kept.
    impl_->skeleton = std::move(skeleton);
    impl_->changed();
}

void DateIntervalFormatter::setLocale(Locale locale) {
    impl_->locale = std::move(locale);
    impl_->changed();
}

void DateIntervalFormatter::setTimeZone(TimeZone zone) {
    impl_->zone = std::move(zone);
    impl_->changed();
}

std::string DateIntervalFormatter::string(Date from, Date to) const {
    std::lock_guard lock(impl_->mutex);
    icu::DateIntervalFormat* format = impl_->get();
    if (!format) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    icu::DateInterval interval(icu_bridge::udate(from), icu_bridge::udate(to));
    icu::UnicodeString out;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format->format(&interval, out, position, status);
    if (U_FAILURE(status)) return std::string();
    return icu_bridge::utf8(out);
}

}  // namespace base
