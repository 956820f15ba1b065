#include "platform/host/connect.h"

#include "platform/gs/gs.h"
#include "platform/host/audio_out.h"
#include "platform/host/options.h"
#include "platform/host/pad_input.h"
#include "platform/host/window.h"
#include "platform/iop/folders.h"
#include "platform/iop/libpad_control.h"
#include "platform/iop/spu2.h"

namespace host {

void connectStandIns() {
    const Options& o = options();
    iop::setDiscFolder(o.disc.c_str());
    iop::setMemcardFolder(o.memcard.c_str());
    gs::setStartHook(presentationStart);
    iop::pad::setStartHook(padInputStart);
    iop::setAudioSink({audioOutStart, audioOutWrite});
}

} // namespace host
