// Hand-made stunt-input and cheat trees in their file layout (16-byte header, 64-byte nodes).
#pragma once
#include "base/x_types.h"

#include <cstring>
#include <vector>

namespace kvtest {

// The defaults describe a node that leads nowhere and names no stunt.
struct StuntNodeDesc {
    s32 link[4] = {-1, -1, -1, -1}; // left, right, up, down
    u32 mask[4] = {7, 7, 7, 7};
    s32 stunt[3] = {27, 27, 27}; // none
    s32 reversed[3] = {0, 0, 0};
};

// Node i starts at byte 16 + 64 * i, so node 1 is at 80. The header holds just the count; its
// other bytes stay zero.
inline std::vector<u8> stuntTreeBytes(const std::vector<StuntNodeDesc>& nodes) {
    std::vector<u8> b(16 + 64 * nodes.size(), 0);
    const u32 n = static_cast<u32>(nodes.size());
    std::memcpy(&b[0], &n, 4);
    for (u32 i = 0; i < n; ++i) {
        u8* p = &b[16 + 64 * i];
        std::memcpy(p + 4, &i, 4);
        // Links and masks alternate: direction 2 has its link at 24 and its mask at 28.
        for (int d = 0; d < 4; ++d) {
            std::memcpy(p + 8 + 8 * d, &nodes[i].link[d], 4);
            std::memcpy(p + 12 + 8 * d, &nodes[i].mask[d], 4);
        }
        std::memcpy(p + 40, nodes[i].stunt, 12);
        std::memcpy(p + 52, nodes[i].reversed, 12);
    }
    return b;
}

struct CheatNodeSpec {
    s32 next[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    s32 cheat = 15; // none
};

// Here the index sits at 12, the eleven links fill 16 to 59 and the cheat ends the node.
inline std::vector<u8> cheatTreeBytes(const std::vector<CheatNodeSpec>& nodes) {
    std::vector<u8> b(16 + 64 * nodes.size(), 0);
    const u32 n = static_cast<u32>(nodes.size());
    std::memcpy(&b[0], &n, 4);
    for (u32 i = 0; i < n; ++i) {
        u8* p = &b[16 + 64 * i];
        std::memcpy(p + 12, &i, 4);
        std::memcpy(p + 16, nodes[i].next, 44);
        std::memcpy(p + 60, &nodes[i].cheat, 4);
    }
    return b;
}

// A cheat tree from codes (buttons 0-10) and their cheats.
inline std::vector<u8> cheatTreeFromCodes(const std::vector<std::pair<std::vector<int>, int>>& codes) {
    // Node 0 is the root, and codes share nodes for a common start: {1, 2} and {1, 3} make four
    // nodes.
    std::vector<CheatNodeSpec> nodes(1);
    for (const auto& [code, cheat] : codes) {
        size_t at = 0;
        for (int b : code) {
            // Nodes are reached by index because emplace_back can move the array.
            if (nodes[at].next[b] < 0) {
                nodes[at].next[b] = static_cast<s32>(nodes.size());
                nodes.emplace_back();
            }
            at = static_cast<size_t>(nodes[at].next[b]);
        }
        // A repeated code keeps the last cheat given.
        nodes[at].cheat = cheat;
    }
    return cheatTreeBytes(nodes);
}

} // namespace kvtest
