/*
 * Runs the stored builder on a fresh root, then zeroes the root's position, overriding whatever
 * the builder set.
 */
#include "platform/core/Template.h"

namespace platform {

SceneObject* Template::Instantiate(Engine& engine, SceneObject* parent) const {
    if (!build_) return nullptr;
    Engine::BuildScope scope(engine);
    SceneObject& root = engine.CreateObject(name_, parent);
    build_(root);
    root.GetTransform().localPosition = {0, 0, 0};
    return &root;
}

}  // namespace platform
