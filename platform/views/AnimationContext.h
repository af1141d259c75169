// The settings of the animation block being run (View::animate, a property animator's animations): the
// view-layer changes made inside it become animations with these settings. Blocks nest; the innermost wins.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "views/AnimatableValue.h"
#include "views/SpringTiming.h"
#include "views/TimingFunction.h"

namespace views {

class AnimationTimeSource;
class CompletionGroup;
class Layer;

struct AnimationContext {
    double duration = 0.2;
    double delay = 0;
    TimingFunction curve = TimingFunction::easeInEaseOut();
    std::optional<SpringTiming> spring;
    bool allowUserInteraction = false;
    bool repeat = false;
    bool autoreverse = false;
    bool animationsDisabled = false;  // performWithoutAnimation
    bool timelineOnly = false;        // direct changes do not animate; blocks inside join the time line
    bool collectOnly = false;         // keyframe blocks: changes are only reported to `recorded`
    std::shared_ptr<AnimationTimeSource> timeSource;
    std::shared_ptr<CompletionGroup> group;
    // Told of every change that becomes an animation (the property animator keeps the start values).
    std::function<void(Layer&, std::string_view keyPath, const AnimatableValue& from,
                       const AnimatableValue& to)>
        recorded;

    static AnimationContext* current();
    // Makes `context` current until the Scope ends.
    class Scope {
    public:
        explicit Scope(AnimationContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

}  // namespace views
