/*
 * Gives the game virtual pads whose slots are pointers into the physical control table, so reading
 * a slot reads the physical control itself. The order of calls is init, create, bind a pad, then
 * map its slots; mapping is refused until kvControlInit has supplied the table and its counts.
 * kvControlMaintenance then drives the frame: it reads the pads, runs the registered handlers and
 * rebuilds the digital and connection bits that the getters return from cache.
 */
#include "hal/control.h"

#include "base/x_memory.h"

#include <cstring>

namespace {

// The physical layer as the virtual layer knows it.
__CONTROL* controlPhysicalPads = nullptr;
u32 controlNumPhysical = 0;
u32 controlNumPhysicalPerPad = 0;

u32 controlNumVirtualPads = 0;
u32 controlNumVirtualControls = 0;
__CONTROL** virtualPads = nullptr; // pad-major: slot j of pad v at v x controlNumVirtualControls + j
// -1 marks an unbound virtual pad. Before the first create the entries are 0, but
// controlNumVirtualPads is 0 then too, so the range tests stop their use.
s32 virtualToPhysical[controlNumPhysicalPads];
u32 virtualDigitalBits[controlNumPhysicalPads];
u32 virtualPadConnectionBits = 0;
u32 controlNumComplexControls = 0;
__CONTROL* complexControls = nullptr;
kvControlHandler complexControlHandler = nullptr;
// Unmapped slots point here. Its zero type matches neither the digital nor the analogue test, so
// such a slot reads as 0 and slots need no null check.
__CONTROL dummyControl;

u32 controlPadsLocked = 0;
u32 padRemovedCallBackEnabled = 0;
u32 padAddedCallBackEnabled = 0;
u32 padRemovedConnectionBits = 0; // the required pads
u32 padAddedConnectionBits = 0;   // the known pads
kvControlHandler padRemovedHandler = nullptr;
kvControlHandler padAddedHandler = nullptr;

bool validSlot(u32 v, u32 id) {
    // The id test keeps a slot inside its own pad's row; a larger id would land in the next pad's
    // slots.
    return virtualPads && v < controlNumVirtualPads && id < controlNumVirtualControls;
}

void rebuildVirtualBits() {
    virtualPadConnectionBits = 0;
    for (u32 v = 0; v < controlNumVirtualPads; ++v) {
        u32 bits = 0;
        // The result is one 32-bit word, so slots from 32 up get no bit; shifting 1u by 32 or more
        // would be undefined.
        u32 slots = controlNumVirtualControls < 32 ? controlNumVirtualControls : 32;
        for (u32 j = 0; j < slots; ++j) {
            const __CONTROL* c = virtualPads[v * controlNumVirtualControls + j];
            // The digital test comes first, so a control carrying both kinds of type bit is judged
            // by its digital state alone.
            if (c->type & CONTROL_TYPE_DIGITAL) {
                if (c->currentDigitalState) bits |= 1u << j;
            } else if ((c->type & (CONTROL_TYPE_ANALOG | CONTROL_TYPE_PRESSURE)) && c->analog) {
                bits |= 1u << j;
            }
        }
        virtualDigitalBits[v] = bits;
        s32 p = virtualToPhysical[v];
        if (p >= 0 && kvControlGetIsPhysicalPadConnected(static_cast<u32>(p)))
            virtualPadConnectionBits |= 1u << v;
    }
}

} // namespace

void kvControlInit() {
    controlPhysicalPads = kvControlInitPhysicalPads();
    controlNumPhysical = controlNumPhysicalPads;
    controlNumPhysicalPerPad = controlNumPhysicalControls;
}

void kvControlMaintenance() {
    u32 bits = kvControlReadPhysicalPads();
    kvControlUpdateRumble();

    if (controlPadsLocked) {
        // The required mask is compared whole against the pad bits, so a required bit above 7 always
        // counts as missing.
        if (padRemovedCallBackEnabled && padRemovedHandler &&
            ((bits & 0xFF) & padRemovedConnectionBits) != padRemovedConnectionBits)
            padRemovedHandler();
        // With known mask 0x01 and connection bits 0x11, 0x10 is left over and the handler runs;
        // registering 0x11 as the new mask stops the repeats.
        if (padAddedCallBackEnabled && padAddedHandler && (bits & 0xFF & ~padAddedConnectionBits))
            padAddedHandler();
    }

    if (complexControlHandler) {
        complexControlHandler();
        // Held time is counted after the handler has run, so a digital control whose time it sets
        // to 0 reads 1 afterwards. If no complex controls were allocated the count is 0 and the
        // null table is not touched.
        for (u32 i = 0; i < controlNumVirtualPads * controlNumComplexControls; ++i)
            if (complexControls[i].type & CONTROL_TYPE_DIGITAL) ++complexControls[i].currentDigitalTime;
    }

    if (virtualPads) rebuildVirtualBits();
}

void kvControlCreateVirtualPads(u32 maxVirtualControls, u32 maxComplexControls, kvControlHandler handler) {
    kvControlDestroyVirtualPads();
    // Falls back to the compile-time pad count when kvControlInit has not run and the physical
    // count is still 0.
    controlNumVirtualPads = controlNumPhysical ? controlNumPhysical : u32(controlNumPhysicalPads);
    controlNumVirtualControls = maxVirtualControls;
    u32 slots = controlNumVirtualPads * maxVirtualControls;
    // The extra pointer keeps the request above zero bytes when maxVirtualControls is 0, so a null
    // result means failure.
    virtualPads =
        static_cast<__CONTROL**>(x_fn_malloc(static_cast<s32>((slots + 1) * sizeof(__CONTROL*)), "", 0));
    if (!virtualPads) { // heap exhausted (the heap has reported it): no virtual pads
        controlNumVirtualPads = controlNumVirtualControls = 0;
        return;
    }
    std::memset(&dummyControl, 0, sizeof dummyControl);
    for (u32 i = 0; i < slots; ++i) virtualPads[i] = &dummyControl;
    for (u32 v = 0; v < controlNumPhysicalPads; ++v) {
        virtualToPhysical[v] = -1;
        virtualDigitalBits[v] = 0;
    }
    virtualPadConnectionBits = 0;
    if (maxComplexControls) {
        s32 bytes = static_cast<s32>(controlNumVirtualPads * maxComplexControls * sizeof(__CONTROL));
        complexControls = static_cast<__CONTROL*>(x_fn_malloc(bytes, "", 0));
        if (complexControls) {
            std::memset(complexControls, 0, static_cast<std::size_t>(bytes));
            controlNumComplexControls = maxComplexControls;
        }
    }
    complexControlHandler = handler;
}

void kvControlDestroyVirtualPads() {
    if (virtualPads) x_free(virtualPads);
    if (complexControls) x_free(complexControls);
    virtualPads = nullptr;
    complexControls = nullptr;
    controlNumVirtualPads = controlNumVirtualControls = controlNumComplexControls = 0;
    complexControlHandler = nullptr;
    virtualPadConnectionBits = 0;
    for (u32 v = 0; v < controlNumPhysicalPads; ++v) {
        virtualToPhysical[v] = -1;
        virtualDigitalBits[v] = 0;
    }
}

void kvControlMapVirtualPadToPhysicalPad(u32 physicalPadNumber, u32 virtualPadNumber) {
    if (!virtualPads || virtualPadNumber >= controlNumVirtualPads || physicalPadNumber >= controlNumPhysical)
        return;
    virtualToPhysical[virtualPadNumber] = static_cast<s32>(physicalPadNumber);
    // Rebinding discards the old slot pointers, because they still lead to the previous physical
    // pad; map the slots again afterwards.
    for (u32 j = 0; j < controlNumVirtualControls; ++j)
        virtualPads[virtualPadNumber * controlNumVirtualControls + j] = &dummyControl;
}

void kvControlMapSimpleVirtualControl(u32 virtualPadNumber, u32 virtualControlId, u32 physicalControlId) {
    if (!validSlot(virtualPadNumber, virtualControlId) || physicalControlId >= controlNumPhysicalPerPad)
        return;
    s32 p = virtualToPhysical[virtualPadNumber];
    if (p < 0) return;
    virtualPads[virtualPadNumber * controlNumVirtualControls + virtualControlId] =
        &controlPhysicalPads[static_cast<u32>(p) * controlNumPhysicalPerPad + physicalControlId];
}

// Returns the word cached by the last rebuild, whereas the analogue getter below reads the control
// directly.
u32 kvControlGetVirtualPadDigitalBits(u32 v) { return v < controlNumVirtualPads ? virtualDigitalBits[v] : 0; }

s8 kvControlGetVirtualControlAnalogState(u32 v, u32 id) {
    if (!validSlot(v, id)) return 0;
    const __CONTROL* c = virtualPads[v * controlNumVirtualControls + id];
    return c->type & (CONTROL_TYPE_ANALOG | CONTROL_TYPE_PRESSURE) ? c->analog : 0;
}

u32 kvControlGetVirtualPadConnectionBits() { return virtualPadConnectionBits; }

void kvControlSetVirtualPadRumble(u32 v, u32 motorId, u32 value) {
    if (v >= controlNumVirtualPads || virtualToPhysical[v] < 0) return;
    kvControlSetRumble(static_cast<u32>(virtualToPhysical[v]), motorId, value);
}

void kvControlLockPads() { controlPadsLocked = 1; }
void kvControlUnlockPads() { controlPadsLocked = 0; }

// Registering does not arm the callback: it also needs kvControlEnableRequiredPadCallback, locked
// pads and a non-null handler.
void kvControlRegisterRequiredPadMask(u32 bits, kvControlHandler handler) {
    padRemovedConnectionBits = bits;
    padRemovedHandler = handler;
}
void kvControlEnableRequiredPadCallback() { padRemovedCallBackEnabled = 1; }
void kvControlDisableRequiredPadCallback() { padRemovedCallBackEnabled = 0; }

void kvControlRegisterNewPadMask(u32 bits, kvControlHandler handler) {
    padAddedConnectionBits = bits;
    padAddedHandler = handler;
}
void kvControlEnableNewPadCallback() { padAddedCallBackEnabled = 1; }
void kvControlDisableNewPadCallback() { padAddedCallBackEnabled = 0; }

__CONTROL* kvControlGetComplexControls() { return complexControls; }
