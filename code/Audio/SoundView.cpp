#include "Audio/SoundView.h"

#include "Common/rqnew.h"

CRecycleBin<CSoundView>* CSoundView::_recycleBin = nullptr;

CSoundView::CSoundView() {
    if (!_recycleBin) {
        _recycleBin = new CRecycleBin<CSoundView>;
        setFileAndLine(_recycleBin, __FILE__, __LINE__);
    }
}

CSoundView::~CSoundView() {
    delete _recycleBin;
    _recycleBin = nullptr;
}

CRecycleBin<CSoundView>* CSoundView::getRecycleBin() { return _recycleBin; }
