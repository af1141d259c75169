/*
 * Keeps the active contexts as a stack of plain pointers, so a context must outlive its Scope and
 * Scopes must end in reverse order.
 */
#include "views/AnimationContext.h"

#include <vector>

namespace views {
namespace {
std::vector<AnimationContext*>& contexts() {
    static std::vector<AnimationContext*> stack;
    return stack;
}
}  // namespace

AnimationContext* AnimationContext::current() {
    return contexts().empty() ? nullptr : contexts().back();
}

AnimationContext::Scope::Scope(AnimationContext& context) {
    contexts().push_back(&context);
}

AnimationContext::Scope::~Scope() {
    contexts().pop_back();
}

}  // namespace views
