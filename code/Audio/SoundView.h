// The sound view: the view kind whose objects are sound objects. Its objects belong to the sound kind's
// recycle bin, made by the first sound view and deleted (with every sound object) by the first one
// destroyed.
#pragma once
#include "Bases/VIEW/view.h"
#include "base/x_types.h"

class CSoundView : public CView<CSoundView> {
  public:
    CSoundView();

    // render and update are the view base's walks over this view's own list.
    CRecycleBin<CSoundView>* getRecycleBin() override;
    virtual ~CSoundView();

    static CRecycleBin<CSoundView>* _recycleBin;
};
