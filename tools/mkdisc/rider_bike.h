// The racers' models and motions for the master data pack: the bike (12 bones) and the rider (27 bones)
// as skinned strip images, and the motions 0-76 on one skeleton or the other. Model units are
// centimetres with y up, z forward and x to the rider's left: the views turn a model by a fixed
// quarter turn about x and a half turn about z into the bike's frame, which the riding bike turns a quarter
// back, so a bike standing on y = 0 comes out upright. The rider sits on the bike in the rest pose with his
// hands on the bars and his feet on the pegs.
#pragma once
#include "anim_writer.h"
#include "geometry_writer.h"

namespace mkdisc {

// Bike bones: 3 front suspension slider, 4 front wheel, 10 rear swing arm, 11 rear wheel (wheels turn
// about x). Level 0 is the most detailed (wheels of 16 segments), 2 the least (6).
constexpr unsigned kBikeBones = 12;
// Rider bones: 1 waist, 15 head, hands 8 and 13, feet 20 and 25; arms 5-9 / 10-14 and legs 17-21 / 22-26
// are mirror partners, each hand and foot with three ancestors in its limb.
constexpr unsigned kRiderBones = 27;

// Colours no terrain uses: the bike's magenta, the rider's cyan and his helmet's orange (r in the low byte).
constexpr uint32_t kBikeColourA = 0x80FF00FFu, kBikeColourB = 0x80800080u;
constexpr uint32_t kRiderColourA = 0x80FFFF00u, kRiderColourB = 0x80808000u;
constexpr uint32_t kHelmetColourA = 0x800060FFu, kHelmetColourB = 0x80003080u;
constexpr uint32_t kShadowColour = 0x80181818u; // the shadow models: near black, opaque

GeoModel makeBikeModel(unsigned level, bool shadow);
// materials 1 (body and helmet in one) or 2 (the helmet, bones 15 and 16, in the second).
GeoModel makeRiderModel(unsigned materials, bool shadow);

// Whether motion n plays on the bike skeleton (else the rider's).
bool isBikeMotion(unsigned n);
// Motion n (0-76) on its skeleton: 0.5 to 2 s at 60 frames a second.
std::vector<AnimFrame> makeRacerMotion(unsigned n);

} // namespace mkdisc
