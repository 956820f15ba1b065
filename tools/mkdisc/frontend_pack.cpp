// The front end's master-pack sub-files: the popup boxes (249 opaque, 391 translucent), the twelve menu
// sounds (250-261) and the track-bonus texts (263-387).
//
// Menu sounds: six pairs started together (moved, value changed, game started, accepted, back, the career
// cue), each a 64-byte bank header (length, looped, rate, envelope, 5.1 pan, reserved) and ADPCM data.
//
// Bonus texts: one sub-file a track and language, five records of 100 bytes (at most 99 characters and a
// terminator), naming the five awards the generator gives the world (track_generator.cpp: by the world's
// kind). Blocks of 25 from 263 English, 288 French, 313 German, 338 Italian, 363 Spanish; inside a block
// Baja b01-b05, Freestyle f01-f04, then Indoor and Outdoor in the order the settings screens list them.
#include "adpcm_encoder.h"
#include "bitmap_writer.h"
#include "master_pack.h"
#include "mkdisc.h"
#include "packed_writer.h"
#include "track_generator.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace mkdisc {
namespace {

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// A 64 x 64 panel stretched over the screen: deep blue, a lighter band at the top, a two-pixel frame.
Bytes popupBox(const char* name, uint8_t alpha) {
    BitmapImage bm;
    bm.id = bm.texName = name;
    bm.width = bm.height = 64;
    bm.bitsPerPixel = 8;
    for (int i = 0; i < 16; ++i)
        bm.palette.push_back(rgba(uint8_t(8 + i), uint8_t(16 + 2 * i), uint8_t(60 + 4 * i), alpha));
    bm.palette.push_back(rgba(210, 170, 60, alpha)); // 16: the frame
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const bool frame = x < 2 || y < 2 || x >= 62 || y >= 62;
            bm.indices.push_back(frame ? 16 : uint8_t(15 - std::min<uint32_t>(15, y / 4)));
        }
    return writeFsBitmap(bm);
}

// Menu sound n: a short tone, the pair's second member a fifth above its first.
Bytes menuSound(unsigned n) {
    static const double kPairHz[6] = {660, 520, 880, 740, 392, 990}; // moved .. career cue
    static const uint32_t kPairMs[6] = {60, 50, 250, 90, 110, 160};
    const unsigned pair = n / 2;
    const double hz = kPairHz[pair] * (n % 2 ? 1.5 : 1.0);
    const uint32_t rate = 22050;
    const std::vector<int16_t> pcm = sineTone(hz, rate, rate * kPairMs[pair] / 1000, 5000.0);
    const std::vector<uint8_t> adpcm = encodeAdpcm(pcm.data(), pcm.size());
    Writer w;
    w.s32(static_cast<int32_t>(adpcm.size()));
    w.s32(0);
    w.s32(rate);
    w.u32(0);
    const float pan[5] = {0, 0, 1, 0, 0};
    for (float p : pan) w.f32(p);
    w.zeros(28);
    w.raw(adpcm.data(), adpcm.size());
    return w.bytes;
}

// Award names by the generator's award type, per language (English, Spanish, Italian, German, French);
// %s takes the value.
enum Award { HOLE_SHOT, FAST_LAP, FAST_RACE, AIR, STUNT, STUNTS, COMBO, SCORE, ICONS, TARGET_JUMP };
const char* const kAwardNames[10][5] = {
    {"Take the hole shot", "Toma la salida en cabeza", "Prendi la partenza in testa", "Hol dir den Holeshot",
     "Prends le holeshot"},
    {"Ride a fast lap", "Haz una vuelta ra#pida", "Fai un giro veloce", "Fahr eine schnelle Runde",
     "Fais un tour rapide"},
    {"Finish the race fast", "Termina la carrera ra#pido", "Finisci la gara veloce",
     "Fahr ein schnelles Rennen", "Finis la course vite"},
    {"Stay %s seconds in the air", "Vuela %s segundos", "Vola per %s secondi", "%s Sekunden in der Luft",
     "Vole %s secondes"},
    {"Land stunt number %s", "Haz la acrobacia %s", "Esegui l ~acrobazia %s", "Stunt Nummer %s",
     "Re#ussis la figure %s"},
    {"Land %s stunts", "Haz %s acrobacias", "Esegui %s acrobazie", "%s Stunts", "Re#ussis %s figures"},
    {"Chain a combo of %s", "Combo de %s", "Combo da %s", "Kombo aus %s", "Combo de %s"},
    {"Score %s stunt points", "Consigue %s puntos", "Fai %s punti", "%s Stuntpunkte", "Marque %s points"},
    {"Find all the icons", "Encuentra todos los iconos", "Trova tutte le icone", "Finde alle Symbole",
     "Trouve toutes les ic<ones"},
    {"Clear the target jump", "Supera el salto", "Supera il salto", "Schaff den Zielsprung",
     "Franchis le saut"},
};

struct AwardEntry {
    Award type;
    const char* value; // null: none
};

// The five awards of a world, as the generator gives them by the world's kind.
std::vector<AwardEntry> awardsOf(const TrackDesc& d) {
    if (d.name[0] == 'f')
        return {{SCORE, "5000"}, {STUNTS, "10"}, {COMBO, "3"}, {STUNT, "2"}, {ICONS, nullptr}};
    if (d.kind() == WorldKind::Desert)
        return {
            {HOLE_SHOT, nullptr}, {FAST_LAP, nullptr}, {AIR, "2"}, {ICONS, nullptr}, {TARGET_JUMP, nullptr}};
    if (d.kind() == WorldKind::Arena)
        return {{HOLE_SHOT, nullptr},
                {FAST_LAP, nullptr},
                {AIR, "1.5"},
                {ICONS, nullptr},
                {TARGET_JUMP, nullptr}};
    return {{HOLE_SHOT, nullptr}, {FAST_LAP, nullptr}, {FAST_RACE, nullptr}, {AIR, "2"}, {ICONS, nullptr}};
}

Bytes bonusTexts(const TrackDesc& d, unsigned language) {
    Writer w;
    for (const AwardEntry& a : awardsOf(d)) {
        std::string text = kAwardNames[a.type][language];
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, a.value ? a.value : "");
        if (text.size() > 99) fail("bonus texts: \"%s\" is longer than 99 characters", text.c_str());
        char record[100] = {};
        std::memcpy(record, text.data(), text.size());
        w.raw(record, sizeof record);
    }
    return w.bytes;
}

std::vector<TrackDesc> trackDescs(const Context& ctx) {
    const auto path = ctx.source / "data" / "tracks.txt";
    std::ifstream in(path);
    if (!in) fail("cannot read %s", path.c_str());
    std::stringstream text;
    text << in.rdbuf();
    return parseTrackDescs(text.str());
}

void frontendPackEntries(const Context& ctx, PackEntries& entries) {
    entries[249] = popupBox("popupbox", 0x80);
    entries[391] = popupBox("popupboxtrans", 0x40);
    for (unsigned i = 0; i < 12; ++i) entries[250 + i] = menuSound(i);

    // The worlds of a language block in their order there.
    static const char* const kOrder[25] = {"b01", "b02", "b03", "b04", "b05", "f01", "f02", "f03", "f04",
                                           "i05", "i07", "i09", "i10", "i02", "i04", "i03", "i08", "o01",
                                           "o03", "o07", "o08", "o09", "o06", "o04", "o05"};
    static const unsigned kBlock[5] = {263, 363, 338, 313, 288}; // by language
    const std::vector<TrackDesc> descs = trackDescs(ctx);
    for (unsigned k = 0; k < 25; ++k) {
        const std::string name = std::string(kOrder[k]) + ".bin";
        const TrackDesc* d = nullptr;
        for (const TrackDesc& t : descs)
            if (t.name == name) d = &t;
        if (!d) fail("bonus texts: %s is not in data/tracks.txt", name.c_str());
        for (unsigned lang = 0; lang < 5; ++lang) entries[kBlock[lang] + k] = bonusTexts(*d, lang);
    }
}

} // namespace
} // namespace mkdisc

MKDISC_PACK_ENTRIES("frontend pack", mkdisc::frontendPackEntries);
