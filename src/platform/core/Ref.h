// Weak handles: a pointer plus a shared life flag. A Ref is false once its target has been destroyed.
#pragma once

#include <memory>
#include <type_traits>

namespace platform {

struct LifeFlag {
    bool alive = true;
};

// Anything a Ref can point at carries one of these.
class HasLife {
  public:
    HasLife() : life_(std::make_shared<LifeFlag>()) {}
    HasLife(const HasLife&) = delete;
    HasLife& operator=(const HasLife&) = delete;
    const std::shared_ptr<LifeFlag>& Life() const { return life_; }
    bool IsAlive() const { return life_->alive; }

  protected:
    void EndLife() { life_->alive = false; }

  private:
    std::shared_ptr<LifeFlag> life_;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target), life_(target ? target->Life() : nullptr) {}
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.Get()), life_(other.Get() ? other.Get()->Life() : nullptr) {}

    // Null once the target is destroyed.
    T* Get() const { return (ptr_ && life_ && life_->alive) ? ptr_ : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    void Reset() {
        ptr_ = nullptr;
        life_.reset();
    }

    // Identity compares the live target; two dead handles are equal, like two empty ones.
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

  private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeFlag> life_;
};

}  // namespace platform
