#include "base/Locale.h"

#include <unicode/locid.h>

#include <mutex>

namespace base {

namespace {
std::mutex gMutex;
std::optional<Locale> gOverride;
}  // namespace

Locale Locale::current() {
    {
        std::lock_guard lock(gMutex);
        if (gOverride) return *gOverride;
    }
    return Locale(icu::Locale::getDefault().getName());
}

void Locale::setCurrent(std::optional<Locale> locale) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(locale);
}

}  // namespace base
