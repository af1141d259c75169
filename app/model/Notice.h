// One short in-app message for the notice strip at the top of the screen: that a playlist was sent, that a
// provider was attached, that the preferences were saved... Anybody makes one with noticeWithMessage(),
// adjusts it and posts it to the notice queue (NoticesManager); the notice views show the most important
// queued notice.
//
// A notice is identified by itself: the queue and the views compare notices by identity, never by content.
// Observable key: "message" (the notice views show a new text at once).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/KeyValueObservable.h"
#include "gfx/AttributedString.h"
#include "gfx/Color.h"
#include "gfx/Image.h"

namespace views {
class View;
}

namespace murvel {

class Notice;
using NoticePtr = std::shared_ptr<Notice>;

class Notice : public base::KeyValueObservable {
    struct Private {};

public:
    using CloseBlock = std::function<void()>;
    using ClickBlock = std::function<void(views::View* view)>;

    static constexpr std::int64_t DefaultPriority = 800;
    // The notices about attaching a provider and those of the multi-tag editor.
    static constexpr std::int64_t RaisedPriority = 900;

    // Closable, priority 800, made now, on the notice colour (KindColors::notice), category 0, no icon, no
    // click block.
    static NoticePtr noticeWithMessage(gfx::AttributedString message, CloseBlock closeBlock = nullptr);
    Notice(Private, gfx::AttributedString message, CloseBlock closeBlock);

    // Display rank: negative when this notice orders before `other` (lower priority, or equal priority and
    // made earlier), 0 when they rank the same, positive otherwise. A list sorted by it ends with the notice
    // to show.
    int compare(const Notice& other) const;
    static bool ordersBefore(const NoticePtr& a, const NoticePtr& b) { return a->compare(*b) < 0; }

    bool closableByUser() const { return closableByUser_; }
    void setClosableByUser(bool closable) { closableByUser_ = closable; }
    const gfx::AttributedString& message() const { return message_; }
    void setMessage(gfx::AttributedString message);
    const CloseBlock& closeBlock() const { return closeBlock_; }
    std::int64_t priority() const { return priority_; }
    void setPriority(std::int64_t priority) { priority_ = priority; }
    double timestamp() const { return timestamp_; }  // seconds since 1970, fixed at creation
    const gfx::Color& color() const { return color_; }
    void setColor(gfx::Color color) { color_ = color; }
    const std::shared_ptr<gfx::Image>& icon() const { return icon_; }
    void setIcon(std::shared_ptr<gfx::Image> icon) { icon_ = std::move(icon); }
    std::int64_t category() const { return category_; }
    void setCategory(std::int64_t category) { category_ = category; }
    const ClickBlock& onClick() const { return onClick_; }
    void setOnClick(ClickBlock onClick) { onClick_ = std::move(onClick); }

private:
    bool closableByUser_ = true;
    gfx::AttributedString message_;
    const CloseBlock closeBlock_;
    std::int64_t priority_ = DefaultPriority;
    const double timestamp_;
    gfx::Color color_;
    std::shared_ptr<gfx::Image> icon_;
    std::int64_t category_ = 0;
    ClickBlock onClick_;
};

}  // namespace murvel
