// Envelopes: piecewise-linear curves from a measured quantity (distance, offset, crash speed) to one sound
// parameter; an envelope map keys them by input and by parameter. The default map comes from sub-file 92
// of the master sound bank, a stream of little-endian 32-bit words:
//   input count, then per input: key, envelope count, then per envelope:
//   parameter key, stored default, point count, then per point: x, y (floats).
#pragma once
#include "base/x_types.h"

#include <map>
#include <utility>
#include <vector>

struct parmInfo {
    char name[25];
    f32 min, max, def;
    char units[6];
};

// The parameters an envelope may drive; only `def` is read at run time.
struct RQEnvelopeParams {
    enum { WAVE_GROUP = 0, VOLUME = 1, PAN = 2, PITCH = 3, SURROUND_PAN = 4, NUM_PARAMS = 5 };
    static const parmInfo yinfo[NUM_PARAMS];
};

class CEnvelope {
  public:
    virtual ~CEnvelope() {}
    // Reads one envelope block at p (at most up to end); p ends just past it. False, with p unchanged
    // and the envelope empty, when the block runs past end.
    bool load(const u8*& p, const u8* end);
    void clear() { values.clear(); }
    // Linear from (0, defaultValue) to the first point, between points, flat after the last.
    f32 evaluate(f32 d) const;

    std::vector<std::pair<f32, f32>> values; // ascending x
    f32 defaultValue = 0.0f;
};

class CEnvelopeMap {
  public:
    virtual ~CEnvelopeMap() { clear(); }
    // Reads the whole stream of size bytes at p; p ends just past it. A stream whose counts run past its
    // size is refused whole (console line, map left empty, false).
    bool load(const u8*& p, u32 size);
    bool load(u8* p, u32 size) {
        const u8* q = p;
        return load(q, size);
    }
    void clear();
    // Never null: a missing envelope is created empty. Its default becomes the parameter's `def` on
    // every lookup (0 for a parameter outside the table).
    CEnvelope* getEnvelope(s32 inputKey, s32 paramKey);

    std::map<s32, std::map<s32, CEnvelope*>> data;
};
