// Object templates: a named build function that makes a fresh object tree. Cloning is running it.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Engine.h"

namespace platform {

class Template {
  public:
    using Builder = std::function<void(SceneObject& root)>;
    Template() = default;
    Template(std::string name, Builder build) : name_(std::move(name)), build_(std::move(build)) {}

    const std::string& Name() const { return name_; }
    explicit operator bool() const { return static_cast<bool>(build_); }

    // Builds a new tree under `parent` at local position (0, 0, 0); the template's builder sets its own local
    // rotation and scale. Creation steps run once the whole tree is built. Returns nullptr for an empty
    // template.
    SceneObject* Instantiate(Engine& engine, SceneObject* parent) const;

  private:
    std::string name_;
    Builder build_;
};

}  // namespace platform
