// Casts the game asks of the same objects every frame, without the cast's walk through the bases
// (a few hundred instructions for a cast that fails) each time.
#pragma once
#include <typeinfo>

// dynamic_cast<T*>(o), answered at once when o's type is exactly T.
template <class T, class B> T* castExact(B* o) {
    if (o && typeid(*o) == typeid(T)) return static_cast<T*>(o);
    return dynamic_cast<T*>(o);
}

// dynamic_cast<T*>(o) for a run of objects whose type mostly repeats: whether the last dynamic type
// asked casts is kept (objects of one type all cast, or none do).
template <class T> class CastMemo {
  public:
    template <class B> T* operator()(B* o) {
        if (!o) return nullptr;
        const std::type_info* type = &typeid(*o);
        if (type != m_type) {
            m_type = type;
            m_casts = dynamic_cast<T*>(o) != nullptr;
        }
        return m_casts ? static_cast<T*>(o) : nullptr;
    }

  private:
    const std::type_info* m_type = nullptr;
    bool m_casts = false;
};
