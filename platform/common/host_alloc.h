// Containers for stand-in code. The system replaces the global operator new with its own heap, so
// stand-ins (which must never touch the system's heap figures) use these malloc-backed containers.
#pragma once
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

template <class T> struct Allocator {
    using value_type = T;
    Allocator() noexcept = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        void* p = std::malloc(n ? n * sizeof(T) : 1);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

template <class T> using vector = std::vector<T, Allocator<T>>;
template <class T> using deque = std::deque<T, Allocator<T>>;
using string = std::basic_string<char, std::char_traits<char>, Allocator<char>>;
template <class K, class V, class C = std::less<K>>
using map = std::map<K, V, C, Allocator<std::pair<const K, V>>>;
template <class K, class V, class H = std::hash<K>, class E = std::equal_to<K>>
using unordered_map = std::unordered_map<K, V, H, E, Allocator<std::pair<const K, V>>>;

// Objects of stand-ins: host::make<T>(args) / host::destroy(p) use malloc, never the global new.
template <class T, class... A> T* make(A&&... a) {
    void* p = std::malloc(sizeof(T));
    if (!p) throw std::bad_alloc();
    return new (p) T(std::forward<A>(a)...);
}
template <class T> void destroy(T* p) {
    if (!p) return;
    p->~T();
    std::free(p);
}

} // namespace host
