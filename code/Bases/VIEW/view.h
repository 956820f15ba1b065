// A view: an ordered list of view objects that it updates and renders. The index of an object is its
// view-object id; removal leaves an empty slot so the other ids stay valid. Objects belong to the view
// kind's recycle bin (Common/RecycleBin.h); a view only references them.
#pragma once
#include "Bases/VIEW/ViewObject.h"
#include "Common/RecycleBin.h"
#include "base/x_printf.h"
#include "base/x_types.h"

#include <cstddef>
#include <vector>

template <class T> class CView {
  public:
    CView() {}
    ~CView() { _objects.clear(); } // deletes no view object
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    virtual void render() {
        for (std::size_t i = 0; i < _objects.size(); ++i) {
            if (!_objects[i])
                x_printf("object not found (object_id=%d)\n", static_cast<s32>(i));
            else
                _objects[i]->render(static_cast<T*>(this));
        }
    }
    virtual void update(f32 _time) {
        for (std::size_t i = 0; i < _objects.size(); ++i) {
            if (!_objects[i])
                x_printf("object not found (object_id=%d)\n", static_cast<s32>(i));
            else
                _objects[i]->update(static_cast<T*>(this), _time);
        }
    }
    virtual CRecycleBin<T>* getRecycleBin() = 0;

    // Appends obj, registers it in the kind's bin and returns its view-object id.
    s32 insertObject(CViewObject<T>* obj) {
        _objects.push_back(obj);
        if (CRecycleBin<T>* bin = getRecycleBin()) bin->insertObject(obj);
        return static_cast<s32>(_objects.size()) - 1;
    }
    // Empties every slot holding removeObj. The object itself is deleted by the bin at its end, so a
    // removal from inside the bin's update, or from one of two split-screen views, frees nothing that is
    // still referenced.
    void removeObject(CViewObject<T>* removeObj) {
        if (!removeObj) return;
        for (CViewObject<T>*& o : _objects)
            if (o == removeObj) o = nullptr;
    }

    std::vector<CViewObject<T>*> _objects;
    s32 _cameraID = -1;       // model id of the camera (or listener) object; set by the owner
    u32 deleteObjectFlag = 0; // not used by the framework
};
