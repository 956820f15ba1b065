/*
 * Compiles two word lists, one of stunts and one of cheat codes, into binary tries that are walked
 * one input at a time. Both builders take the comment-stripped lines from linesOf, turn words into
 * table positions with indexOf, and grow a node vector whose root is entry 0. Links are indices
 * into that vector, with -1 for no link, and the nodes are written in the same order, so the
 * indices hold in the output too. The first bad line ends the build with a TreeError naming source
 * and line.
 */
#include "tree_writer.h"

#include <array>
#include <map>
#include <sstream>
#include <vector>

namespace mkdisc {
namespace {

// A name's position is the number written to the output, so reordering or inserting entries
// changes what existing trees mean.
const char* const kStunts[26] = {
    "BARHOP",   "CAN_CAN",     "SARAN_WRAP",   "WHIP",         "SUPERMAN",    "FENDER_GRAB", "NOTHING",
    "FLATSPIN", "NAC_NAC",     "HEEL_CLICKER", "LOWRIDER",     "CATWALK",     "CAT_NAC",     "SEAT_GRAB",
    "LAZY_BOY", "NO_HANDS",    "INDIAN_AIR",   "HEART_ATTACK", "CLIFFHANGER", "CRACKNAC",    "KISS_OF_DEATH",
    "BACKFLIP", "BARREL_ROLL", "360",          "SWITCHBLADE",  "1H_SUPERMAN"};
const char* const kCheats[14] = {
    "UNLIMITED_NITROS",     "MOON_GRAVITY", "EXTRA_TORQUE",   "BOUNCY_BIKE", "INVINCIBLE",
    "EXTREME_ACCELERATION", "FREE_RIDE",    "MAX_ATTRIBUTES", "TINY",        "SLOW_AI",
    "HARDCORE_DRIVER",      "UNLOCK_ALL",   "BIGHEAD",        "TAG_MODE"};
// The position is the link slot in a cheat node. The four directions must stay first, because
// buildCheatTree tests for them by searching the first four entries.
const char* const kButtons[11] = {"UP",     "DOWN", "LEFT", "RIGHT", "TRIANGLE", "SQUARE",
                                  "CIRCLE", "L1",   "L2",   "R1",    "R2"};
// Both markers lie beyond the last table position (25 and 13), so they can't be mistaken for an
// entry.
constexpr int32_t kNoStunt = 27, kNoCheat = 15;

int indexOf(const std::string& word, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (word == names[i]) return i;
    return -1;
}

// The words of each line that holds any, with its line number.
std::vector<std::pair<int, std::vector<std::string>>> linesOf(const std::string& text) {
    std::vector<std::pair<int, std::vector<std::string>>> out;
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted too, so n matches the line number in the source text.
    for (int n = 1; std::getline(in, line); ++n) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (!w.empty()) out.push_back({n, w});
    }
    return out;
}

[[noreturn]] void refuse(const std::string& source, int line, const std::string& why) {
    throw TreeError(source + ":" + std::to_string(line) + ": " + why);
}

} // namespace

Bytes buildStuntTree(const std::string& text, const std::string& source) {
    struct Node {
        std::array<int32_t, 4> link{-1, -1, -1, -1}; // left, right, up, down
        // Per direction, bit t is set when a stunt of type t (A 0, B 1, AB 2) lies somewhere
        // beyond that link.
        std::array<uint32_t, 4> mask{};
        std::array<int32_t, 3> stunt{kNoStunt, kNoStunt, kNoStunt};
        std::array<int32_t, 3> reversed{};
    };
    std::vector<Node> nodes(1);
    for (const auto& [n, w] : linesOf(text)) {
        if (w.size() < 3 || w.size() > 4) refuse(source, n, "want STUNT TYPE PATH [reversed]");
        const int stunt = indexOf(w[0], kStunts, 26);
        if (stunt < 0) refuse(source, n, "unknown stunt " + w[0]);
        const int type = w[1] == "A" ? 0 : w[1] == "B" ? 1 : w[1] == "AB" ? 2 : -1;
        if (type < 0) refuse(source, n, "unknown stunt type " + w[1] + " (A, B or AB)");
        if (w.size() == 4 && w[3] != "reversed") refuse(source, n, "unknown word " + w[3]);
        if (w[2].size() > 30) refuse(source, n, "a path of more than 30 directions");
        size_t at = 0;
        for (char c : w[2]) {
            const size_t dir = std::string("LRUD").find(c);
            if (dir == std::string::npos) refuse(source, n, std::string("unknown direction ") + c);
            // The new index is stored before emplace_back, while size() still equals it. Growing
            // the vector may move the nodes, so they are reached by index and no reference is
            // kept.
            if (nodes[at].link[dir] < 0) {
                nodes[at].link[dir] = static_cast<int32_t>(nodes.size());
                nodes.emplace_back();
            }
            // With "WHIP A LU" and "CATWALK B LUR", the links L and U get mask 3 and the final R
            // gets mask 2. One path may thus run on through the end of another.
            nodes[at].mask[dir] |= 1u << type;
            at = static_cast<size_t>(nodes[at].link[dir]);
        }
        if (at == 0) refuse(source, n, "an empty path");
        // A path can carry one stunt for each type, so only the same type on the same path
        // clashes.
        if (nodes[at].stunt[type] != kNoStunt)
            refuse(source, n,
                   "duplicate: " + w[1] + " " + w[2] + " already names " + kStunts[nodes[at].stunt[type]]);
        nodes[at].stunt[type] = stunt;
        nodes[at].reversed[type] = w.size() == 4 ? 1 : 0;
    }
    Writer out;
    out.u32(static_cast<uint32_t>(nodes.size()));
    out.zeros(12);
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Each node becomes sixteen 32-bit fields: a zero, its own index, four link and mask
        // pairs, three stunts and three reversed flags.
        out.u32(0);
        out.u32(static_cast<uint32_t>(i));
        for (int d = 0; d < 4; ++d) {
            out.s32(nodes[i].link[d]);
            out.u32(nodes[i].mask[d]);
        }
        for (int32_t s : nodes[i].stunt) out.s32(s);
        for (int32_t r : nodes[i].reversed) out.s32(r);
    }
    return out.bytes;
}

Bytes buildCheatTree(const std::string& text, const std::string& source) {
    struct Node {
        std::array<int32_t, 11> next;
        int32_t cheat = kNoCheat;
        int line = 0; // the line whose code ends here
        // Zero would be a link to the root, so the slots must start at -1.
        Node() { next.fill(-1); }
    };
    std::vector<Node> nodes(1);
    std::map<int, int> coded; // cheat -> line
    for (const auto& [n, w] : linesOf(text)) {
        if (w.size() < 2) refuse(source, n, "want CHEAT BUTTON...");
        const int cheat = indexOf(w[0], kCheats, 14);
        if (cheat < 0) refuse(source, n, "unknown cheat " + w[0]);
        if (coded.count(cheat))
            refuse(source, n, "duplicate: " + w[0] + " is coded on line " + std::to_string(coded[cheat]));
        coded[cheat] = n;
        size_t at = 0;
        for (size_t i = 1; i < w.size(); ++i) {
            const int b = indexOf(w[i], kButtons, 11);
            if (b < 0) refuse(source, n, "unknown button " + w[i]);
            // Checked before each step, so it catches an older code ending partway along this one.
            // A code ending on this one's last button is left to the duplicate check below.
            if (nodes[at].cheat != kNoCheat)
                refuse(source, n,
                       "the code of line " + std::to_string(nodes[at].line) + " is a prefix of this one");
            if (nodes[at].next[b] < 0) {
                nodes[at].next[b] = static_cast<int32_t>(nodes.size());
                nodes.emplace_back();
            }
            at = static_cast<size_t>(nodes[at].next[b]);
        }
        // The count includes the cheat's name, hence 5 to 9 words for 4 to 8 buttons.
        if (w.size() < 5 || w.size() > 9) refuse(source, n, "a code of 4 to 8 buttons");
        bool directionsOnly = true;
        for (size_t i = 1; i < w.size(); ++i)
            directionsOnly = directionsOnly && indexOf(w[i], kButtons, 4) >= 0;
        if (directionsOnly) refuse(source, n, "a code of directions only");
        // The reverse of the check in the walk: a link leaving the end node means a longer code
        // already runs through it. Together they keep every cheat on a leaf, so a code is complete
        // as soon as its node is reached.
        for (int32_t nx : nodes[at].next)
            if (nx >= 0) refuse(source, n, "this code is a prefix of another");
        if (nodes[at].cheat != kNoCheat)
            refuse(source, n, "duplicate: the code of line " + std::to_string(nodes[at].line));
        nodes[at].cheat = cheat;
        nodes[at].line = n;
    }
    Writer out;
    out.u32(static_cast<uint32_t>(nodes.size()));
    out.zeros(12);
    for (size_t i = 0; i < nodes.size(); ++i) {
        out.zeros(12);
        out.u32(static_cast<uint32_t>(i));
        for (int32_t nx : nodes[i].next) out.s32(nx);
        out.s32(nodes[i].cheat);
    }
    return out.bytes;
}

} // namespace mkdisc
