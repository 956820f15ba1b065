// The program-wide cheat-code recogniser: the main menu feeds it one button per press; a completed code
// toggles its cheat and a message in the game's language says for 100 requests whether it is now on or
// off. The tree is checked once when the manager is made: a damaged tree is refused with a console line,
// and the manager then has no nodes and completes no code.
#pragma once
#include "Cheats/CheatNode.h"
#include "GameOptions.h"
#include "base/x_types.h"

class CCheatMgr {
  public:
    // Destroys the previous manager, makes one over the tree of size bytes at data, stores it in
    // theCheatMgr.
    static CCheatMgr* initialize(void* data, s32 size);

    CCheatMgr(void* data, s32 size);
    ~CCheatMgr();
    CCheatMgr(const CCheatMgr&) = delete;
    CCheatMgr& operator=(const CCheatMgr&) = delete;

    // The cheat whose code this button completed, else CHEAT_INVALID. A button that breaks the sequence
    // sends the cursor to the root and is dropped.
    CheatName addButtonPress(CheatButton button);
    void reset();
    // 1 with the due message in text (at most kMaxText bytes) while one is due, else 0.
    s32 getCheat(CGameOptions* options, char* text);
    void getCheatString(CGameOptions* options, char* text);

    u32 nodeCount() const { return _numNodes; }

    static constexpr u32 kMaxText = 64; // the longest message with its terminator

    CCheatNode** _cheatTreeRoot; // null when refused
    CCheatNode* _curNode;
    u32 _cheatTime; // requests since the last toggle; 100 and above: no message
    CheatName _curCheat;
    u32 _cheatList; // the manager's own bits; decide the on or off wording

    static CCheatMgr* theCheatMgr;

  private:
    u32 _numNodes = 0;
};
