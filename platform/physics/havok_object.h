// Base of every physics-kit object. The game replaces the global operator new with its own heap, and
// the kit's memory must stay out of the game's heap figures: every kit class, and every game class
// derived from one (vehicle components, the heightfield, constraints, event proxies), is allocated
// with malloc through the class-level operators below, so `new Havok::RigidBody` from game code works.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

namespace Havok {

class Object {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    static void* operator new(std::size_t n) {
        void* p = std::malloc(n ? n : 1);
        if (!p) std::abort();
        return p;
    }
    static void* operator new[](std::size_t n) { return operator new(n); }
    static void operator delete(void* p) noexcept { std::free(p); }
    static void operator delete[](void* p) noexcept { std::free(p); }

    // Reference counting for shared kit objects (the heightfield): a new object holds one reference,
    // its creator's; the last removeReference deletes it.
    void addReference() { ++m_referenceCount; }
    void removeReference() {
        if (--m_referenceCount <= 0) delete this;
    }
    int getReferenceCount() const { return m_referenceCount; }

  private:
    int m_referenceCount = 1;
};

// Plain malloc-backed arrays for the per-wheel tables that kit bases own.
template <class T> T* allocArray(int n) {
    T* p = static_cast<T*>(std::calloc(n > 0 ? n : 1, sizeof(T)));
    if (!p) std::abort();
    for (int i = 0; i < n; ++i) new (p + i) T();
    return p;
}
template <class T> void freeArray(T* p) { std::free(p); }

} // namespace Havok
