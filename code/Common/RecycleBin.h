// The owner of every view object of one view kind (T = C3DView or CSoundView). Views only reference the
// objects; the bin updates them all together and deletes them when it is destroyed.
//
// Removing an object from a view never deletes it: the bin still lists it and may still update it this
// frame (the removal can even run from inside the bin's own update, or leave the object in the other
// split-screen view), so the only delete is the bin's, once per object, at its end.
#pragma once
#include "base/x_printf.h"
#include "base/x_types.h"

#include <cstddef>
#include <vector>

template <class T> class CViewObject;

template <class T> class CRecycleBin {
  public:
    CRecycleBin() {}
    ~CRecycleBin() {
        for (std::size_t i = 0; i < _objects.size(); ++i)
            if (_objects[i]) delete _objects[i];
        x_printf("CRecyclBin Destructor\n");
        _objects.clear();
    }
    CRecycleBin(const CRecycleBin&) = delete;
    CRecycleBin& operator=(const CRecycleBin&) = delete;

    // Appends obj unless the bin already holds it.
    void insertObject(CViewObject<T>* obj) {
        for (CViewObject<T>* o : _objects)
            if (o == obj) return;
        _objects.push_back(obj);
    }
    // Every object in insertion order. By index: an update may register a new object, which moves the
    // list's storage.
    void update(T* view, f32 time) {
        for (std::size_t i = 0; i < _objects.size(); ++i)
            if (_objects[i]) _objects[i]->update(view, time);
    }

    std::vector<CViewObject<T>*> _objects;
};
