/*
 * Hands text to one process-wide writer function that sits behind a mutex and can be replaced
 * while other threads use it.
 */
#include "views/Clipboard.h"

#include <mutex>

namespace views {

namespace {

std::mutex& writerLock() {
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const std::string&)>& clipboardWriter() {
    static std::function<bool(const std::string&)> writer;
    return writer;
}

}  // namespace

bool Clipboard::setText(const std::string& text) {
    // The writer is copied under the lock but called after it, so a writer that calls back into
    // Clipboard does not deadlock.
    std::function<bool(const std::string&)> writer;
    {
        std::lock_guard guard(writerLock());
        writer = clipboardWriter();
    }
    return writer && writer(text);
}

bool Clipboard::isAvailable() {
    std::lock_guard guard(writerLock());
    return static_cast<bool>(clipboardWriter());
}

void Clipboard::setWriter(std::function<bool(const std::string&)> writer) {
    std::lock_guard guard(writerLock());
    clipboardWriter() = std::move(writer);
}

}  // namespace views
