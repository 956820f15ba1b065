/*
 * Walks each racer down a shared tree of stick directions until a stunt is committed, and searches
 * the same tree for the directions that lead to a given stunt. The constructor checks the tree
 * bytes before it builds node pointers into them, so the later walks follow links and recurse
 * without bounds checks of their own. For a rider the type is set first, then directions move the
 * current node; a leaf, a direction without an edge, or a long enough wait commits the stunt. The
 * result then holds until the slot is reset.
 */
#include "stunts/StuntMgr.h"

#include "base/x_printf.h"

#include <cstring>

CStuntMgr* CStuntMgr::theStuntMgr = nullptr;

namespace {
constexpr u32 kHeader = 16;
constexpr u32 kNodeSize = 64;
constexpr u32 kMaxRacers = 8;

// Accepts 0..25 and 27; 26 is only the count of stunts and is refused.
inline bool validStunt(s32 s) { return (s >= 0 && s < STUNT_NUM_STUNTS) || s == STUNT_INVALID; }

// Nodes that the search for a stunt's directions may visit (paths through shared nodes count each time):
// a tree whose shared nodes multiply the search beyond this is refused.
constexpr u32 kMaxVisits = 1u << 16;

// Longest path (in edges) from the root, -1 for a cycle, -2 for a search beyond kMaxVisits. state: 0
// unseen, 1 on the path, 2 done. Iterative, so a long chain cannot exhaust the stack.
s32 checkDepth(const CStuntNode* nodes, u32 n, u8* state, s32* depth, u32* visits) {
    struct Frame {
        u32 node;
        u32 next; // edge to look at next
    };
    // A node is pushed only when its state goes from 0 to 1, so n frames are enough. Nodes the
    // root does not reach are not walked.
    Frame* stack = new Frame[n];
    u32 top = 0;
    stack[top++] = {0, 0};
    state[0] = 1;
    s32 result = 0;
    while (top) {
        Frame& f = stack[top - 1];
        if (f.next < 4) {
            const s32 link = nodes[f.node]._adjNodes[f.next++]._link;
            if (link == -1) continue;
            const u32 c = static_cast<u32>(link);
            // The child is still on the current path, so this edge closes a loop. A child in state
            // 2 is merely shared, and its stored results are reused.
            if (state[c] == 1) {
                result = -1;
                break;
            }
            if (state[c] == 0) {
                state[c] = 1;
                stack[top++] = {c, 0};
            }
            continue;
        }
        // All four edges are done, so every child already has its depth and visits. A shared child
        // counts once per edge: two edges to one leaf give 1 + 1 + 1 = 3 visits.
        s32 d = 0;
        u32 v = 1;
        for (const _dirPtr& e : nodes[f.node]._adjNodes) {
            if (e._link == -1) continue;
            if (depth[e._link] + 1 > d) d = depth[e._link] + 1;
            v += visits[e._link];
            // Clamping after each addition keeps the sum from wrapping while still marking it as
            // over the limit.
            if (v > kMaxVisits) v = kMaxVisits + 1;
        }
        depth[f.node] = d;
        visits[f.node] = v;
        state[f.node] = 2;
        --top;
    }
    if (result == 0) result = visits[0] > kMaxVisits ? -2 : depth[0];
    delete[] stack;
    return result;
}

// 1 when the size bytes at data hold a usable tree; else 0 with a console line.
s32 checkTree(const u8* data, s32 size) {
    if (!data || size < static_cast<s32>(kHeader)) {
        x_printf("StuntMgr: stunt tree refused: %d bytes, no room for its header\n", data ? size : 0);
        return 0;
    }
    u32 n;
    std::memcpy(&n, data, 4);
    // Dividing the size rather than multiplying n avoids overflow on a huge count: 144 bytes leave
    // 128 after the header, room for 2 nodes.
    if (n == 0 || n > (static_cast<u32>(size) - kHeader) / kNodeSize) {
        x_printf("StuntMgr: stunt tree refused: %u nodes do not fit in %d bytes\n", n, size);
        return 0;
    }
    const CStuntNode* nodes = reinterpret_cast<const CStuntNode*>(data + kHeader);
    // Has to come before checkDepth, which indexes its arrays with the links unchecked.
    for (u32 i = 0; i < n; ++i) {
        for (u32 d = 0; d < 4; ++d) {
            const s32 link = nodes[i]._adjNodes[d]._link;
            if (link != -1 && (link < 0 || static_cast<u32>(link) >= n)) {
                x_printf("StuntMgr: stunt tree refused: node %u edge %u links to %d of %u nodes\n", i, d,
                         link, n);
                return 0;
            }
        }
        for (u32 t = 0; t < 3; ++t)
            if (!validStunt(nodes[i]._stunts[t])) {
                x_printf("StuntMgr: stunt tree refused: node %u names stunt %d for type %u\n", i,
                         nodes[i]._stunts[t], t);
                return 0;
            }
    }
    u8* state = new u8[n]();
    s32* depth = new s32[n]();
    u32* visits = new u32[n]();
    const s32 deepest = checkDepth(nodes, n, state, depth, visits);
    delete[] state;
    delete[] depth;
    delete[] visits;
    // Tested before the general negative case, or an oversized search would be reported as a loop.
    if (deepest == -2) {
        x_printf("StuntMgr: stunt tree refused: its shared nodes make a search of over %u nodes\n",
                 kMaxVisits);
        return 0;
    }
    if (deepest < 0) {
        x_printf("StuntMgr: stunt tree refused: its links loop\n");
        return 0;
    }
    if (static_cast<u32>(deepest) > CStuntMgr::kMaxDepth) {
        x_printf("StuntMgr: stunt tree refused: %d directions deep, at most %u\n", deepest,
                 CStuntMgr::kMaxDepth);
        return 0;
    }
    return 1;
}
} // namespace

CStuntMgr* CStuntMgr::initialize(void* data, unsigned int numRacers, int* bikeIds, s32 size) {
    delete theStuntMgr;
    theStuntMgr = new CStuntMgr(data, numRacers, bikeIds, size);
    return theStuntMgr;
}

CStuntMgr::CStuntMgr(void* data, unsigned int numRacers, int* bikeIds, s32 size) : _stuntTreeRoot(nullptr) {
    u8* bytes = static_cast<u8*>(data);
    if (checkTree(bytes, size)) {
        std::memcpy(&_numNodes, bytes, 4);
        _stuntTreeRoot = new CStuntNode*[_numNodes];
        // The pointers lead into data itself, which therefore has to outlive the manager.
        for (u32 i = 0; i < _numNodes; ++i)
            _stuntTreeRoot[i] = reinterpret_cast<CStuntNode*>(bytes + kHeader + kNodeSize * i);
        CStuntNode::setRootArray(_stuntTreeRoot);
    }
    if (numRacers > kMaxRacers) {
        x_printf("StuntMgr: %u racers, only %u kept\n", numRacers, kMaxRacers);
        numRacers = kMaxRacers;
    }
    if (!bikeIds) numRacers = 0;
    _numRacers = numRacers;
    // The arrays have 8 entries whatever the racer count; slotOf stops at _numRacers, so the spare
    // slots are never matched.
    _bikeID = new u32[kMaxRacers];
    _curNode = new CStuntNode*[kMaxRacers];
    _timer = new u32[kMaxRacers];
    _stuntType = new stuntType[kMaxRacers];
    _stunt = new stuntName[kMaxRacers];
    _finished = new s32[kMaxRacers];
    for (u32 i = 0; i < kMaxRacers; ++i) {
        _bikeID[i] = i < _numRacers ? static_cast<u32>(bikeIds[i]) : 0xFFFFFFFFu;
        resetSlot(i);
    }
}

CStuntMgr::~CStuntMgr() {
    // A manager made later may have installed its own array, which must stay in place.
    if (_stuntTreeRoot && CStuntNode::_nodeArray == _stuntTreeRoot) CStuntNode::setRootArray(nullptr);
    delete[] _stuntTreeRoot;
    delete[] _bikeID;
    delete[] _curNode;
    delete[] _timer;
    delete[] _stuntType;
    delete[] _stunt;
    delete[] _finished;
    if (theStuntMgr == this) theStuntMgr = nullptr;
}

s32 CStuntMgr::slotOf(int bikeId) const {
    if (!_stuntTreeRoot) return -1; // no tree: nothing to walk
    for (u32 i = 0; i < _numRacers; ++i)
        if (_bikeID[i] == static_cast<u32>(bikeId)) return static_cast<s32>(i);
    return -1;
}

void CStuntMgr::resetSlot(u32 slot) {
    _stuntType[slot] = STUNT_TYPE_INVALID;
    _curNode[slot] = _stuntTreeRoot ? _stuntTreeRoot[0] : nullptr;
    _timer[slot] = 0;
    _finished[slot] = 0;
    _stunt[slot] = STUNT_INVALID;
}

void CStuntMgr::setStuntType(int bikeId, stuntType type) {
    const s32 s = slotOf(bikeId);
    if (s < 0) return;
    // A different type after a committed stunt starts a new walk; the same type keeps the result.
    if (_finished[s] && type != _stuntType[s]) resetSlot(static_cast<u32>(s));
    // Once a direction has left the root the type is fixed, because the edges taken were chosen by
    // its mask.
    if (_curNode[s] == _stuntTreeRoot[0]) _stuntType[s] = type;
}

stuntName CStuntMgr::commit(u32 s, int force, unsigned int delay) {
    if (_stuntType[s] == STUNT_TYPE_INVALID) return STUNT_INVALID;
    if (_finished[s]) return _stunt[s];
    if (_curNode[s] == _stuntTreeRoot[0]) return STUNT_INVALID;
    // Counts calls, not time: with delay 15 and no force, the fifteenth call after the last
    // direction or neutral commits.
    ++_timer[s];
    if (_timer[s] == delay || force) {
        _stunt[s] = _curNode[s]->getStunt(_stuntType[s]);
        // Set even when the node names STUNT_INVALID for this type; the walk is over either way.
        _finished[s] = 1;
        return _stunt[s];
    }
    return STUNT_INVALID;
}

stuntName CStuntMgr::getStunt(int bikeId, int force, unsigned int delay) {
    const s32 s = slotOf(bikeId);
    return s < 0 ? STUNT_INVALID : commit(static_cast<u32>(s), force, delay);
}

stuntName CStuntMgr::addButtonPress(int bikeId, stuntDir dir) {
    const s32 si = slotOf(bikeId);
    if (si < 0) return STUNT_INVALID;
    const u32 s = static_cast<u32>(si);
    if (_finished[s]) return _stunt[s];
    // Centring the stick keeps the node and only restarts the wait. The value returned is still
    // STUNT_INVALID, as nothing is committed.
    if (dir == DIR_NEUTRAL) {
        _timer[s] = 0;
        return _stunt[s];
    }
    CStuntNode* next = _curNode[s]->getNextNode(dir, _stuntType[s]);
    if (next) {
        _curNode[s] = next;
        _timer[s] = 0;
        if (next->isLeaf(_stuntType[s])) return commit(s, 1, 15);
        return STUNT_INVALID;
    }
    // No edge leads on, so the stunt reached so far is forced. At the root, or on a node without a
    // stunt, the slot is reset instead, type included, and this direction is dropped rather than
    // tried again from the root.
    if (commit(s, 1, 15) == STUNT_INVALID) resetSlot(s);
    return _stunt[s];
}

s32 CStuntMgr::isReversed(int bikeId) {
    const s32 s = slotOf(bikeId);
    if (s < 0 || !_finished[s]) return 0;
    // The current node no longer moves after a commit, so it is still the one that named the
    // stunt.
    return _curNode[s]->isReversed(_stuntType[s]);
}

void CStuntMgr::reset(int bikeId) {
    const s32 s = slotOf(bikeId);
    if (s >= 0) resetSlot(static_cast<u32>(s));
}

s32 CStuntMgr::getInstructions(stuntName stunt, stuntDir* dirs, stuntType& type, unsigned int seed) {
    // The path goes in from entry 1, leaving entry 0 for the neutral mark. A failed search writes
    // neither dirs nor type.
    if (_stuntTreeRoot && recurseFindStunt(stunt, _stuntTreeRoot[0], dirs + 1, type, seed)) {
        dirs[0] = DIR_NEUTRAL;
        return 1;
    }
    dirs[0] = DIR_NUM_DIRS;
    return 0;
}

s32 CStuntMgr::recurseFindStunt(stuntName stunt, CStuntNode* node, stuntDir* out, stuntType& type,
                                unsigned int seed) {
    if (!node) return 0;
    // Depth first, so the first match in the seed's order wins, not the shortest path. The end
    // mark is written at the match and the directions are filled in on the way back: left then up
    // gives 0, 2, 4 here, and 5, 0, 2, 4 in getInstructions. checkDepth bounds both the recursion
    // and the number of calls.
    for (s32 t = STUNT_TYPE_A; t < STUNT_NUM_STUNT_TYPES; ++t)
        if (node->getStunt(static_cast<stuntType>(t)) == stunt) {
            type = static_cast<stuntType>(t);
            out[0] = DIR_NUM_DIRS;
            return 1;
        }
    static const stuntDir kOdd[4] = {DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN};
    static const stuntDir kEven[4] = {DIR_UP, DIR_DOWN, DIR_RIGHT, DIR_LEFT};
    const stuntDir* order = (seed & 1) ? kOdd : kEven;
    for (u32 i = 0; i < 4; ++i)
        if (recurseFindStunt(stunt, node->exploreNextNode(order[i]), out + 1, type, seed)) {
            out[0] = order[i];
            return 1;
        }
    return 0;
}
