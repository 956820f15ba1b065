/*
 * Keeps one recycle bin for the sound views and passes a reader's channel request to the first
 * mixer whose low four type bits equal those of the reader's flags.
 */
#include "Audio/SoundView.h"

#include "Audio/Mixer.h"
#include "Audio/SoundReader.h"
#include "Common/rqnew.h"

CRecycleBin<CSoundView>* CSoundView::_recycleBin = nullptr;

CSoundView::CSoundView(CAudioMemoryManager& memoryManager) : amm(memoryManager) {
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

s32 CSoundView::allocateChannel(CSoundReader* reader, CSoundParams& params) {
    for (CMixer* m : mixers) {
        if (!m || (m->soundType & 0xF) != (reader->flags & 0xF)) continue;
        const s32 c = m->allocateChannel(reader);
        if (c >= 0) m->getChannelParams(c) = params;
        // A negative result ends the search too: later mixers of the same type are not tried.
        return c;
    }
    return -1;
}
