/*
 * Builds view controllers from process-wide tables that the application fills beforehand. A
 * Storyboard object carries just a name, so two objects of the same name see the same scenes.
 * Instantiating looks up the factory, runs it, marks the new controller with its origin, tells the
 * observer and then wakes the controller.
 */
#include "views/Storyboard.h"

#include <map>

#include "views/ViewController.h"

namespace views {
namespace {

// Scenes and segues are keyed by storyboard and identifier together, so two storyboards may use
// the same identifier. The map's sorting is what gives registeredScenes() its order.
struct Registry {
    std::map<std::pair<std::string, std::string>, Storyboard::Factory> scenes;
    std::map<std::string, std::string> initial;
    std::map<std::pair<std::string, std::string>, std::vector<SegueDefinition>> segues;
};

// Created on first use, so registrations made by static initializers in other source files work in
// whatever order those run.
Registry& registry() {
    static Registry r;
    return r;
}

// Kept apart from the registry, so clearRegistry() leaves the observer in place.
Storyboard::InstantiationObserver& instantiationObserver() {
    static Storyboard::InstantiationObserver observer;
    return observer;
}

}  // namespace

std::shared_ptr<ViewController> Storyboard::instantiate(const std::string& identifier) const {
    auto it = registry().scenes.find({name_, identifier});
    // A scene registered with an empty factory counts as unknown; calling an empty std::function
    // would throw.
    if (it == registry().scenes.end() || !it->second) return nullptr;
    auto controller = it->second();
    if (!controller) return nullptr;
    // A scene that refers to another storyboard answers that storyboard's controller, which keeps where it
    // came from (its segues are that storyboard's) and has woken already; the observer hears of the
    // reference too.
    if (!controller->storyboardName_.empty()) {
        if (const auto& observer = instantiationObserver()) observer(name_, identifier, *controller);
        return controller;
    }
    // The origin is set before the observer and awakeFromNib run, so both can rely on it. A
    // non-empty storyboard name is also how an outer instantiate() recognizes a controller that an
    // inner one has finished.
    controller->storyboardName_ = name_;
    controller->storyboardId_ = identifier;
    if (const auto& observer = instantiationObserver()) observer(name_, identifier, *controller);
    controller->awakeFromNib();
    return controller;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitial() const {
    auto it = registry().initial.find(name_);
    return it == registry().initial.end() ? nullptr : instantiate(it->second);
}

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier,
                               Factory factory) {
    // Registering the same scene again replaces its factory, whereas registerSegue() appends, so a
    // segue registered twice is listed twice.
    registry().scenes[{storyboard, identifier}] = std::move(factory);
}

bool Storyboard::hasInitialScene(const std::string& storyboard) {
    return registry().initial.count(storyboard) != 0;
}

void Storyboard::setInitialScene(const std::string& storyboard, const std::string& identifier) {
    registry().initial[storyboard] = identifier;
}

void Storyboard::registerSegue(const std::string& storyboard, const std::string& sourceScene,
                               SegueDefinition segue) {
    registry().segues[{storyboard, sourceScene}].push_back(std::move(segue));
}

std::vector<SegueDefinition> Storyboard::seguesFrom(const std::string& storyboard, const std::string& scene) {
    auto it = registry().segues.find({storyboard, scene});
    // The caller gets a copy, which later registrations do not change.
    return it == registry().segues.end() ? std::vector<SegueDefinition>{} : it->second;
}

bool Storyboard::hasScene(const std::string& storyboard, const std::string& identifier) {
    return registry().scenes.count({storyboard, identifier}) > 0;
}

std::vector<std::pair<std::string, std::string>> Storyboard::registeredScenes() {
    std::vector<std::pair<std::string, std::string>> scenes;
    for (const auto& [key, factory] : registry().scenes) scenes.push_back(key);
    return scenes;
}

void Storyboard::setInstantiationObserver(InstantiationObserver observer) {
    instantiationObserver() = std::move(observer);
}

void Storyboard::clearRegistry() {
    registry() = Registry();
}

}  // namespace views
