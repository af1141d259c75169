// Scenes by storyboard name and identifier: the application registers a factory per scene (and the segues
// leaving it); `Storyboard("Main").instantiate("id")` makes the controller, records where it came from and
// calls its awakeFromNib. A scene that refers to another storyboard's scene instantiates it from there: the
// controller keeps that origin, so the segues it performs are those of the storyboard it came from.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "views/StoryboardSegue.h"

namespace views {

class ViewController;

class Storyboard {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    explicit Storyboard(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Null for an unknown identifier.
    std::shared_ptr<ViewController> instantiate(const std::string& identifier) const;
    std::shared_ptr<ViewController> instantiateInitial() const;

    static void registerScene(const std::string& storyboard, const std::string& identifier, Factory factory);
    static void setInitialScene(const std::string& storyboard, const std::string& identifier);
    static void registerSegue(const std::string& storyboard, const std::string& sourceScene,
                              SegueDefinition segue);
    static std::vector<SegueDefinition> seguesFrom(const std::string& storyboard, const std::string& scene);
    static bool hasScene(const std::string& storyboard, const std::string& identifier);
    static bool hasInitialScene(const std::string& storyboard);
    // Every registered scene as (storyboard, identifier), in order.
    static std::vector<std::pair<std::string, std::string>> registeredScenes();
    static void clearRegistry();

    // Told of every controller made from a scene, with the storyboard and identifier it was made as (a scene
    // whose factory makes another storyboard's scene reports both), before its awakeFromNib. Tools that
    // follow the running application use it; nullptr removes it.
    using InstantiationObserver = std::function<void(
        const std::string& storyboard, const std::string& identifier, ViewController& controller)>;
    static void setInstantiationObserver(InstantiationObserver observer);

private:
    std::string name_;
};

}  // namespace views
