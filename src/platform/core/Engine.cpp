/*
 * Owns the scene objects and takes them and their components from creation to destruction.
 * Creation steps run at once, or wait in a queue while a BuildScope is open, so that they see the
 * finished structure. Destruction has two phases: Destroy only marks, and DestroyMarked later runs
 * the callbacks and frees the memory. Scene loads use both, and wait while a frame or a callback
 * is running. Callbacks can re-enter the engine almost anywhere, so flags are set before calls and
 * lists are walked by index.
 */
#include "platform/core/Engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#include "platform/core/Log.h"
#include "platform/core/RoutineRecord.h"

namespace platform {

namespace {

// Rethrowing is the way to learn the type behind an exception_ptr. Only running out of memory
// counts as fatal.
bool IsFatal(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string Describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// The class name of a component, without its namespaces.
std::string TypeName(const Component& component) {
    const char* mangled = typeid(component).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangler allocates its result with malloc, so it is released with free, which also
    // accepts null.
    std::free(demangled);
    // Template names keep their namespaces: cutting a::Box<b::C> at its last colons would leave
    // only C>.
    if (name.find('<') == std::string::npos)
        if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

// A component that fails on every frame is logged on its 1st, 10th, 100th... failure, not 60 times a second.
bool WorthLogging(std::uint32_t failures) {
    while (failures % 10 == 0 && failures > 1) failures /= 10;
    // Dividing out the tens leaves 1 only for powers of ten: 100 becomes 10, then 1, while 20
    // stops at 2.
    return failures == 1;
}

}  // namespace

void Engine::ReportFailure(const Component& component, const std::string& what,
                           const std::exception_ptr& failure) {
    std::string line = TypeName(component) + " on '" + component.Object().name + "' failed in its " + what +
                       ": " + Describe(failure);
    if (IsFatal(failure)) {
        Log::Error(line + "; out of memory, the run stops");
        // Leaves through RunStep as well, since RunStep calls this from inside its catch block.
        std::rethrow_exception(failure);
    }
    auto& failures = const_cast<Component&>(component).failures_;
    // Stops at the maximum; wrapping to 0 would start the series of logged failures again.
    if (failures < UINT32_MAX) ++failures;
    if (!WorthLogging(failures)) return;
    if (failures > 1) line += " (" + std::to_string(failures) + " failures so far)";
    Log::Error(line);
}

// Catches what the step throws, so one failing component does not keep the others from running.
void Engine::RunStep(Component& component, const char* step, void (Component::*call)()) {
    try {
        (component.*call)();
    } catch (...) {
        ReportFailure(component, step, std::current_exception());
    }
}

Engine::Engine() = default;

Engine::~Engine() {
    // Keeps RunDeferredLoad from building a new scene while everything is being torn down.
    shuttingDown_ = true;
    for (auto* root : RootObjects())
        if (!root->markedForDestroy_) Destroy(*root);
    DestroyMarked();
    // By index: a destructor in a routine frame may start another routine (it is stopped at once).
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineRecord& record = *routines_[i];
        if (record.finished || !record.handle) continue;
        // Marked first, because destroying the frame runs destructors that may come back into the
        // engine.
        record.finished = true;
        record.handle.destroy();
    }
    routines_.clear();
    objects_.clear();
    // Services go last: component destructors, run as the objects are cleared, may still reach for
    // one.
    services_.Clear();
}

SceneObject& Engine::CreateObject(std::string name, SceneObject* parent) {
    auto object = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *object;
    ref.creationIndex_ = nextCreationIndex_++;
    // The list holds pointers, so the reference stays valid when the list grows or is compacted.
    objects_.push_back(std::move(object));
    NoteStructureChange();
    if (parent) ref.GetTransform().SetParent(parent, false);
    return ref;
}

void Engine::Register(Component& component) {
    component.attachIndex_ = nextAttachIndex_++;
    components_.push_back(&component);
    WakeSteps(component);
    if (!component.object_->IsActiveInHierarchy()) return;  // wakes up when first activated
    RunCreation(component);
}

// Runs the creation step once per component, then OnEnabled if the component is enabled and its
// object active.
void Engine::RunCreation(Component& component) {
    if (component.created_) return;
    // While a build is open the component only joins the queue, and at most once; the outermost
    // BuildScope runs it later.
    if (buildDepth_ > 0) {
        if (std::find(pendingCreation_.begin(), pendingCreation_.end(), &component) == pendingCreation_.end())
            pendingCreation_.push_back(&component);
        return;
    }
    Busy busy(*this);
    // Set before the call, so a nested attempt to create the same component returns at the top.
    component.created_ = true;
    WakeSteps(component);
    component.OnCreated();
    if (component.markedForDestroy_ || component.object_->markedForDestroy_) return;
    // If OnCreated switched the component off and on again, SetEnabled has already called
    // OnEnabled; enabledCalled_ prevents a second call.
    if (component.enabled_ && component.object_->IsActiveInHierarchy() && !component.enabledCalled_) {
        component.enabledCalled_ = true;
        component.OnEnabled();
    }
}

Engine::BuildScope::BuildScope(Engine& engine) : engine_(engine) { ++engine_.buildDepth_; }

Engine::BuildScope::~BuildScope() {
    // Scopes nest, and only the outermost one runs the queue. The depth is 0 from here on, so
    // RunCreation calls the steps instead of queueing them again.
    if (--engine_.buildDepth_ > 0) return;
    // Creation steps may build more objects; those join the queue and run in order.
    for (size_t i = 0; i < engine_.pendingCreation_.size(); ++i) {
        Component* component = engine_.pendingCreation_[i];
        // An earlier creation step may have destroyed this component or already had it created.
        if (!component->IsAlive() || component->created_) continue;
        // Components on inactive objects drop out of the queue here and are created when the
        // object is first activated.
        if (!component->object_->IsActiveInHierarchy()) continue;
        engine_.RunCreation(*component);
    }
    engine_.pendingCreation_.clear();
    // Comes after the queue is emptied, so a scene asked for by a creation step replaces a
    // finished build.
    engine_.RunDeferredLoad();
}

// With a delay only a due time is stored: at scheduled time 10 a delay of 2.5 gives 12.5.
// Otherwise the whole subtree is marked at once, while its callbacks and release wait for
// DestroyMarked.
void Engine::Destroy(SceneObject& object, double delaySeconds) {
    if (object.markedForDestroy_) return;
    if (delaySeconds > 0) {
        delayedDestroys_.push_back({Ref<SceneObject>(object), scheduledTime_ + delaySeconds});
        return;
    }
    MarkSubtree(object);
    markedObjects_.emplace_back(object);
}

void Engine::Destroy(Component& component) {
    if (component.markedForDestroy_) return;
    // Marked before its routines are stopped, so a destructor in a routine frame that asks for the
    // same destroy returns at once.
    component.markedForDestroy_ = true;
    NoteStructureChange();
    StopRoutinesOf(component);
    markedComponents_.emplace_back(component);
}

void Engine::MarkSubtree(SceneObject& object) {
    object.markedForDestroy_ = true;
    NoteStructureChange();
    // By index: stopping a routine destroys its frame, and a destructor there may add a component or a child
    // (a child made under a marked object is marked as it is attached).
    for (size_t i = 0; i < object.components_.size(); ++i) StopRoutinesOf(*object.components_[i]);
    for (size_t i = 0; i < object.transform_.children_.size(); ++i)
        MarkSubtree(*object.transform_.children_[i]);
}

void Engine::FlushDestroys() { DestroyMarked(); }

void Engine::DestroyChildrenNow(SceneObject& object) {
    // Each child leaves the list as it goes; children added meanwhile (marked, as their parent is) go too.
    auto& children = object.transform_.children_;
    while (!children.empty()) DestroyObjectNow(*children.front());
}

// Ends the lives in this subtree and runs the callbacks, but frees nothing; the memory stays until
// DestroyMarked erases the dead, so pointers held by callers up the stack remain valid.
void Engine::DestroyObjectNow(SceneObject& object) {
    NoteStructureChange();
    // Children first, so a parent outlives every callback of its subtree.
    DestroyChildrenNow(object);
    for (size_t i = 0; i < object.components_.size(); ++i) {
        Component& component = *object.components_[i];
        component.markedForDestroy_ = true;
        if (component.enabledCalled_) {
            component.enabledCalled_ = false;
            component.OnDisabled();
        }
        // A component whose creation step never ran gets no OnDestroyed.
        if (component.created_ && !component.destroyed_) {
            component.destroyed_ = true;
            component.OnDestroyed();
        }
        // MarkSubtree stopped the earlier routines; this stops those that OnDisabled or
        // OnDestroyed may have started.
        StopRoutinesOf(component);
        component.EndLife();
    }
    // What the destruction steps made under this object goes with it.
    DestroyChildrenNow(object);
    // Leaving the parent's list is also what lets the loop in DestroyChildrenNow come to an end.
    if (auto* parent = object.transform_.parent_) {
        auto& siblings = parent->transform_.children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
        object.transform_.parent_ = nullptr;
    }
    object.EndLife();
}

// Repeats until nothing is marked or due, because the callbacks of one pass may destroy more.
void Engine::DestroyMarked() {
    for (;;) {
        // Due delayed destroys join the marked set.
        // By index: a destroy stops routines, and a destructor in a routine frame may ask for another
        // destroy.
        for (size_t i = 0; i < delayedDestroys_.size(); ++i)
            if (SceneObject* object = delayedDestroys_[i].object.Get();
                object && Reached(delayedDestroys_[i].dueTime))
                Destroy(*object);
        // Drops entries that have just been carried out, along with those whose object was gone or
        // marked by other means.
        std::erase_if(delayedDestroys_, [this](const DelayedDestroy& d) {
            return !d.object || d.object->markedForDestroy_ || Reached(d.dueTime);
        });
        if (markedObjects_.empty() && markedComponents_.empty()) break;

        // Taken out of the member first: OnDisabled and OnDestroyed may mark more components,
        // which then wait for the next pass.
        auto components = std::move(markedComponents_);
        markedComponents_.clear();
        for (auto& ref : components) {
            Component* component = ref.Get();
            if (!component) continue;
            if (component->enabledCalled_) {
                component->enabledCalled_ = false;
                component->OnDisabled();
            }
            if (component->created_ && !component->destroyed_) {
                component->destroyed_ = true;
                component->OnDestroyed();
            }
            component->EndLife();
        }
        auto objects = std::move(markedObjects_);
        markedObjects_.clear();
        for (auto& ref : objects)
            if (SceneObject* object = ref.Get()) DestroyObjectNow(*object);

        // Free what died: components lists, then objects.
        NoteStructureChange();
        // The lists of plain pointers are cleaned first, while the dead components can still be
        // asked whether they are alive; the owning lists below then free them.
        std::erase_if(components_, [](Component* c) { return !c->IsAlive(); });
        std::erase_if(steppers_, [](Component* c) { return !c->IsAlive(); });
        std::erase_if(pendingCreation_, [](Component* c) { return !c->IsAlive(); });
        for (auto& object : objects_)
            if (object->IsAlive())
                std::erase_if(object->components_,
                              [](const std::unique_ptr<Component>& c) { return !c->IsAlive(); });
        CompactRoutines();
        std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return !o->IsAlive(); });
    }
}

// Returns the earliest created match and skips inactive objects, which FindByName does not. Null
// when there is none.
SceneObject* Engine::FindWithTag(std::string_view tag) const {
    for (auto& object : objects_)
        if (object->IsAlive() && !object->markedForDestroy_ && object->IsActiveInHierarchy() &&
            object->tag == tag)
            return object.get();
    return nullptr;
}

SceneObject* Engine::FindByName(std::string_view name) const {
    for (auto& object : objects_)
        if (object->IsAlive() && !object->markedForDestroy_ && object->name == name) return object.get();
    return nullptr;
}

// The result is a separate list, so a caller can destroy objects while walking it. Roots already
// marked are included.
std::vector<SceneObject*> Engine::RootObjects() const {
    std::vector<SceneObject*> roots;
    for (auto& object : objects_)
        if (object->IsAlive() && !object->transform_.parent_) roots.push_back(object.get());
    return roots;
}

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    // Registering a name again replaces its builder.
    scenes_[std::move(name)] = std::move(builder);
}

bool Engine::HasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

// True means the request was accepted; the scene may be built only later.
bool Engine::LoadScene(const std::string& name) {
    if (!HasScene(name)) {
        Log::Error("Scene " + name + " is not registered");
        return false;
    }
    // A running routine or creation step must not see its own owner freed under it.
    if (inFrame_ || busyDepth_ > 0) {
        // One request is kept, so the last of several made before the load wins.
        pendingScene_ = name;
    } else {
        LoadSceneNow(name);
    }
    return true;
}

void Engine::RunDeferredLoad() {
    if (inFrame_ || busyDepth_ > 0 || buildDepth_ > 0 || shuttingDown_ || pendingScene_.empty()) return;
    // Taken out before loading: the end of the build calls this method again, and a name left in
    // place would load the same scene once more.
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    LoadSceneNow(name);
}

void Engine::LoadSceneNow(const std::string& name) {
    for (auto* root : RootObjects())
        if (!root->survivesSceneLoad_) Destroy(*root);
    // The old scene is destroyed and freed before the first new object is built; only roots that
    // survive loads, with their subtrees, remain.
    DestroyMarked();
    currentScene_ = name;
    auto it = scenes_.find(name);
    // Closes after the builder returns, so creation steps find the whole scene in place.
    BuildScope scope(*this);
    it->second(*this);
}

void Engine::RaiseContactBegin(SceneObject& target, SceneObject& other, ContactKind kind) {
    if (target.markedForDestroy_ || !target.IsActiveInHierarchy()) return;
    ContactInfo info{&other};
    // By index, since a callback may add components. One marked by an earlier callback is skipped,
    // but a disabled one is still told.
    for (size_t i = 0; i < target.components_.size(); ++i) {
        Component& component = *target.components_[i];
        if (!component.created_ || component.markedForDestroy_) continue;
        if (kind == ContactKind::Solid) {
            component.OnContactBegin(info);
        } else {
            component.OnTriggerBegin(info);
        }
    }
}

// Does not ask whether the object is active, unlike RaiseContactBegin, so components on inactive
// objects hear of the change too.
void Engine::RaiseVisibilityChange(SceneObject& target, bool visible) {
    if (target.markedForDestroy_) return;
    for (size_t i = 0; i < target.components_.size(); ++i) {
        Component& component = *target.components_[i];
        if (!component.created_ || component.markedForDestroy_) continue;
        if (visible) {
            component.OnBecameVisible();
        } else {
            component.OnBecameInvisible();
        }
    }
}

}  // namespace platform
