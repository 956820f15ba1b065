/*
 * Loads curves from a byte stream and evaluates them. The map's load passes its cursor on to each
 * envelope's load; both read through a local copy and move the caller's pointer only on success.
 * The map owns its envelopes, so a pointer from getEnvelope ends with the next load or clear.
 */
#include "Audio/Envelope.h"

#include "Common/rqnew.h"
#include "base/x_printf.h"

#include <cstring>

const parmInfo RQEnvelopeParams::yinfo[NUM_PARAMS] = {
    {"Wave Group", 0.0f, 20.0f, 0.0f, "wave"},
    {"Volume", 0.0f, 1.0f, 0.5f, "x"},
    {"Pan", 0.0f, 1.0f, 0.5f, "R"},
    {"Pitch", 0.5f, 2.0f, 1.0f, "x"},
    {"Surround Pan", 0.0f, 1.0f, 0.5f, "B"},
};

namespace {
// Copied bytewise because the stream position need not be aligned; T must be four bytes wide.
template <class T> T readWord(const u8*& p) {
    T v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
}
bool fits(const u8* p, const u8* end, u64 bytes) { return static_cast<u64>(end - p) >= bytes; }
} // namespace

bool CEnvelope::load(const u8*& p, const u8* end) {
    clear();
    const u8* q = p;
    if (!fits(q, end, 8)) return false;
    const f32 def = readWord<f32>(q);
    const u32 count = readWord<u32>(q);
    // Widened to 64 bits, since a count of 0x20000000 times 8 would wrap to 0 in 32 bits. The test
    // also keeps a bad count from reaching reserve.
    if (!fits(q, end, static_cast<u64>(count) * 8)) return false;
    defaultValue = def;
    values.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        const f32 x = readWord<f32>(q);
        const f32 y = readWord<f32>(q);
        auto at = values.begin();
        while (at != values.end() && !(at->first > x)) ++at;
        // Goes in before the first larger x, so points with equal x keep their stream order.
        values.insert(at, {x, y});
    }
    p = q;
    return true;
}

// With default 1 and a first point (10, 0.5), d = 5 gives 1 - 0.05 * 5 = 0.75.
f32 CEnvelope::evaluate(f32 d) const {
    if (values.empty()) return defaultValue;
    f32 x0 = 0.0f, y0 = defaultValue;
    for (const auto& [x1, y1] : values) {
        if (x1 > d) {
            // Happens when the first point lies at x 0 and d is negative; the slope would divide
            // by zero.
            if (x1 - x0 == 0.0f) return y1;
            return y0 + (y1 - y0) / (x1 - x0) * (d - x0);
        }
        x0 = x1;
        y0 = y1;
    }
    return values.back().second;
}

bool CEnvelopeMap::load(const u8*& p, u32 size) {
    clear();
    const u8* const end = p + size;
    const u8* q = p;
    bool ok = fits(q, end, 4);
    const u32 inputs = ok ? readWord<u32>(q) : 0;
    for (u32 i = 0; ok && i < inputs; ++i) {
        if (!(ok = fits(q, end, 8))) break;
        const s32 inputKey = readWord<s32>(q);
        const u32 envelopes = readWord<u32>(q);
        for (u32 e = 0; ok && e < envelopes; ++e) {
            if (!(ok = fits(q, end, 4))) break;
            const s32 paramKey = readWord<s32>(q);
            auto* env = new CEnvelope;
            setFileAndLine(env, __FILE__, __LINE__);
            if (!env || !(ok = env->load(q, end))) {
                // This envelope is not in the map yet, so clear() would not free it.
                delete env;
                break;
            }
            CEnvelope*& slot = data[inputKey][paramKey];
            delete slot; // a repeated pair keeps the last envelope
            slot = env;
        }
    }
    if (!ok) {
        x_printf("EnvelopeMap: stream of %d bytes ends inside its counts; no envelopes loaded\n",
                 static_cast<s32>(size));
        clear();
        return false;
    }
    p = q;
    return true;
}

void CEnvelopeMap::clear() {
    for (auto& [in, params] : data)
        for (auto& [key, env] : params) delete env;
    data.clear();
}

CEnvelope* CEnvelopeMap::getEnvelope(s32 inputKey, s32 paramKey) {
    CEnvelope*& env = data[inputKey][paramKey];
    if (!env) {
        env = new CEnvelope;
        setFileAndLine(env, __FILE__, __LINE__);
    }
    env->defaultValue = (paramKey >= 0 && paramKey < RQEnvelopeParams::NUM_PARAMS)
                            ? RQEnvelopeParams::yinfo[paramKey].def
                            : 0.0f;
    return env;
}
