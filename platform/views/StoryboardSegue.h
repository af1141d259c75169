// A move from one scene's controller to another, as a storyboard defines it: shown (pushed when inside a
// navigation controller, else presented), presented modally, embedded as a child, unwound back to an
// earlier controller, or performed by a custom function.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace views {

class ViewController;

enum class SegueKind { Show, Present, Embed, Unwind, Custom };

struct SegueDefinition {
    std::string identifier;
    SegueKind kind = SegueKind::Show;
    std::string destination;   // scene id in the same storyboard (not for unwind)
    std::string unwindAction;  // unwind: the action the destination handles
    int containerTag = 0;      // embed: tag of the container view in the source's view (0: the view itself)
    bool animated = true;
    std::function<void(class StoryboardSegue&)> perform;  // custom
};

class StoryboardSegue {
public:
    StoryboardSegue(std::string identifier, SegueKind kind, std::shared_ptr<ViewController> source,
                    std::shared_ptr<ViewController> destination)
        : identifier_(std::move(identifier)),
          kind_(kind),
          source_(std::move(source)),
          destination_(std::move(destination)) {}

    const std::string& identifier() const { return identifier_; }
    SegueKind kind() const { return kind_; }
    const std::shared_ptr<ViewController>& source() const { return source_; }
    const std::shared_ptr<ViewController>& destination() const { return destination_; }

private:
    std::string identifier_;
    SegueKind kind_;
    std::shared_ptr<ViewController> source_;
    std::shared_ptr<ViewController> destination_;
};

}  // namespace views
