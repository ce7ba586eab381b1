// Find-or-create base for components of which a scene holds exactly one: Instance(engine) returns the active
// T of that engine's scene, creating an object "(singleton) T" with a fresh T when there is none. Per T: the
// instance found, the lock held while it is looked up, and applicationIsQuitting, after which Instance
// refuses.
//
//   class FPSCounter : public Singleton<FPSCounter> { ... };
//   FPSCounter* counter = FPSCounter::Instance(GetEngine());
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

// The class name without its namespace: "FPSCounter".
template <class T>
std::string SingletonTypeName() {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(T).name();
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

template <class T>
class Singleton : public platform::Component {
  public:
    // Once set, Instance refuses for the rest of the run.
    static inline bool applicationIsQuitting = false;

    // The engine's one active T, found or created; nullptr once the application is quitting.
    static T* Instance(platform::Engine& engine) {
        if (applicationIsQuitting) {
            platform::Log::Warning(
                "[Singleton] Instance '" + SingletonTypeName<T>() +
                "' already destroyed on application quit. Won't create again - returning null.");
            return nullptr;
        }
        // Recursive, so a T whose creation step asks for Instance gets itself rather than a deadlock.
        std::lock_guard<std::recursive_mutex> hold(_lock);
        if (!_instance || &_instance->GetEngine() != &engine) Resolve(engine);
        return _instance.Get();
    }

  protected:
    // True when the instance's object is flagged never to be saved nor unloaded.
    static bool IsDontDestroyOnLoad() {
        return _instance && (_instance->Object().hideFlags & platform::kDontSave) == platform::kDontSave;
    }

    // A T that lives as long as the run goes only when the run ends.
    void OnDestroyed() override {
        if (IsDontDestroyOnLoad()) applicationIsQuitting = true;
    }

  private:
    static void Resolve(platform::Engine& engine) {
        _instance = engine.FindFirst<T>();
        if (engine.FindAll<T>().size() > 1) {
            platform::Log::Error(
                "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                "Reopening "
                "the scene might fix it.");
            return;
        }
        if (_instance) return;
        platform::SceneObject& object = engine.CreateObject("(singleton) " + SingletonTypeName<T>());
        object.template AddComponent<T>([](T& created) { _instance = &created; });
        platform::Log::Info("[Singleton] An instance of " + SingletonTypeName<T>() +
                            " is needed in the scene, so '" + platform::TextForm(object) + "' was created.");
    }

    static inline platform::Ref<T> _instance;
    static inline std::recursive_mutex _lock;
};
