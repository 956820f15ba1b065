/*
 * Walks a tree of cheat nodes one button at a time, flips a bit in _cheatList when it lands on a
 * node that names a cheat, and hands out the matching message. The constructor checks the whole
 * tree, then builds an array of pointers into the caller's data, through which CCheatNode turns
 * link numbers into nodes. The nodes are not copied, so the data must outlive the manager.
 * addButtonPress moves the cursor and restarts the message count, which getCheat uses up.
 */
#include "Cheats/CheatMgr.h"

#include "base/x_printf.h"
#include "base/x_string.h"

#include <cstring>

CCheatMgr* CCheatMgr::theCheatMgr = nullptr;

namespace {
// Only the first four of these bytes are read, as the node count.
constexpr u32 kHeader = 16;
constexpr u32 kNodeSize = 64;
constexpr u32 kMessageRequests = 100;

// On and off texts by language (0 English, 1 Spanish, 2 Italian, 3 German, 4 French) and cheat, in the
// fonts' encoding: '#', '\' and '<' after a letter draw its acute, grave and circumflex accent; '@' opens
// a Spanish exclamation.
struct Texts {
    const char* on;
    const char* off;
};
// Row n belongs to cheat number n in each of these tables, so a new cheat needs its row at the
// same place in all of them.
const Texts kEnglish[CHEAT_NUM_CHEATS] = {
    {"The Need for Speed!", "Busted."},           {"You feel lighter.", "Prepare for reentry."},
    {"More power Scotty.", "No more Torque."},    {"Bouncy! Bouncy!", "The bouncing subsides."},
    {"I am invincible!", "You feel weaker."},     {"Hold on to your hats.", "The ride is over."},
    {"No boundaries.", "Stay within the lines."}, {"Pumped up.", "Average Joe."},
    {"Drink Me.", "Return to normal."},           {"Tortoise Mode.", "Give me competition."},
    {"Hardcore Racing!", "Give me a chance."},    {"You are free.", "Lockdown."},
    {"Your head expands.", "You head shrinks."},  {"Tag you are it.", "Playtime is over."},
};
const Texts kSpanish[CHEAT_NUM_CHEATS] = {
    {"@Necesidad de velocidad!", "Pifia."},
    {"Te sientes ma#s ligero.", "Prepa#rate para la reentrada."},
    {"Ma#s potencia, Scotty.", "Se acabo# el par."},
    {"@Boing! @Boing!", "Se acabaron los rebotes."},
    {"@Soy invencible!", "Te sientes ma#s de#bil."},
    {"Suje#tate el sombrero.", "Se acabo# el paseo."},
    {"Sin li#mites.", "No salgas de las li#neas."},
    {"A tope.", "Uno del monto#n."},
    {"Be#beme.", "Vuelta a la normalidad."},
    {"Modo tortuga.", "Quiero competencia."},
    {"@Carreras extremas!", "Dame una oportunidad."},
    {"Eres libre.", "Todo cerrado."},
    {"Tu cabeza se hincha.", "Tu cabeza se encoge."},
    {"@Tu# la llevas!", "Se acabo# el juego."},
};
const Texts kFrench[CHEAT_NUM_CHEATS] = {
    {"Toujours plus vite!", "Re#trograde#."},
    {"Vous vous sentez plus le#ger.", "Pre#parez la rentre#e."},
    {"Plus de puissance, Scotty.", "Plus de couple."},
    {"Boing! Boing!", "Les rebonds s'apaisent."},
    {"Je suis invincible!", "Vous vous sentez plus faible."},
    {"Accrochez vos chapeaux.", "La balade est finie."},
    {"Sans limites.", "Restez dans les lignes."},
    {"Gonfle# a\\ bloc.", "Monsieur Tout-le-monde."},
    {"Buvez-moi.", "Retour a\\ la normale."},
    {"Mode tortue.", "Je veux de la compe#tition."},
    {"Course extre<me!", "Laissez-moi une chance."},
    {"Vous e<tes libre.", "Tout est verrouille#."},
    {"Votre te<te enfle.", "Votre te<te re#tre#cit."},
    {"C'est toi le chat.", "La re#cre# est finie."},
};
// Indexed by language; entries 2 and 3, Italian and German, use the English texts.
const Texts* const kByLanguage[5] = {kEnglish, kSpanish, kEnglish, kEnglish, kFrench};

// 1 when the size bytes at data hold a usable tree; else 0 with a console line.
s32 checkTree(const u8* data, s32 size) {
    if (!data || size < static_cast<s32>(kHeader)) {
        x_printf("CheatMgr: cheat tree refused: %d bytes, no room for its header\n", data ? size : 0);
        return 0;
    }
    u32 n;
    std::memcpy(&n, data, 4);
    // Dividing the room instead of multiplying n keeps a huge count from overflowing. With 1040
    // bytes there is room for (1040 - 16) / 64 = 16 nodes, so a count of 17 is refused.
    if (n == 0 || n > (static_cast<u32>(size) - kHeader) / kNodeSize) {
        x_printf("CheatMgr: cheat tree refused: %u nodes do not fit in %d bytes\n", n, size);
        return 0;
    }
    const CCheatNode* nodes = reinterpret_cast<const CCheatNode*>(data + kHeader);
    for (u32 i = 0; i < n; ++i) {
        for (u32 b = 0; b < NUM_CHEAT_BTN; ++b) {
            // getNextNode tests a link only for -1 and then indexes the array with it, so every
            // other value has to be proved in range here.
            const s32 next = nodes[i]._adjNodes[b];
            if (next != -1 && (next < 0 || static_cast<u32>(next) >= n)) {
                x_printf("CheatMgr: cheat tree refused: node %u button %u leads to %d of %u nodes\n", i, b,
                         next, n);
                return 0;
            }
        }
        // The number later serves as a shift count and as a table row, so it must be a real cheat
        // or CHEAT_INVALID.
        const s32 c = nodes[i]._cheatName;
        if (!((c >= 0 && c < CHEAT_NUM_CHEATS) || c == CHEAT_INVALID)) {
            x_printf("CheatMgr: cheat tree refused: node %u names cheat %d\n", i, c);
            return 0;
        }
    }
    return 1;
}
} // namespace

CCheatMgr* CCheatMgr::initialize(void* data, s32 size) {
    delete theCheatMgr;
    theCheatMgr = new CCheatMgr(data, size);
    return theCheatMgr;
}

// Starting the count at 100 means that no message is due before the first code is completed.
CCheatMgr::CCheatMgr(void* data, s32 size)
    : _cheatTreeRoot(nullptr), _curNode(nullptr), _cheatTime(kMessageRequests), _curCheat(CHEAT_INVALID),
      _cheatList(0) {
    u8* bytes = static_cast<u8*>(data);
    // After a refusal the cursor stays null, and addButtonPress gives up on that before touching a
    // node.
    if (!checkTree(bytes, size)) return;
    std::memcpy(&_numNodes, bytes, 4);
    _cheatTreeRoot = new CCheatNode*[_numNodes];
    for (u32 i = 0; i < _numNodes; ++i)
        _cheatTreeRoot[i] = reinterpret_cast<CCheatNode*>(bytes + kHeader + kNodeSize * i);
    CCheatNode::setRootArray(_cheatTreeRoot);
    _curNode = _cheatTreeRoot[0];
}

CCheatMgr::~CCheatMgr() {
    // The array is withdrawn from CCheatNode before it is deleted, and only if it is still the
    // registered one, so another manager's array is left alone.
    if (_cheatTreeRoot && CCheatNode::_nodeArray == _cheatTreeRoot) CCheatNode::setRootArray(nullptr);
    delete[] _cheatTreeRoot;
    if (theCheatMgr == this) theCheatMgr = nullptr;
}

void CCheatMgr::reset() { _curNode = _cheatTreeRoot ? _cheatTreeRoot[0] : nullptr; }

CheatName CCheatMgr::addButtonPress(CheatButton button) {
    if (!_curNode) return CHEAT_INVALID;
    CCheatNode* next = _curNode->getNextNode(button);
    if (next)
        _curNode = next;
    else
        reset();
    // The cursor stays on a node that completes a code, so a longer code can continue through it.
    // A button without an edge there sends it back to the root.
    const s32 cheat = _curNode->_cheatName;
    if (cheat == CHEAT_INVALID) return CHEAT_INVALID;
    _cheatTime = 0;
    _curCheat = static_cast<CheatName>(cheat);
    // Entering a code twice switches its cheat on and off again: cheat 3 flips bit 0x8.
    _cheatList ^= 1u << cheat;
    return _curCheat;
}

s32 CCheatMgr::getCheat(CGameOptions* options, char* text) {
    // Counts 0 to 99 give the 100 messages; the next request clears _curCheat. Another code
    // completed meanwhile sets the count back to 0 and replaces the message.
    if (_cheatTime < kMessageRequests) {
        getCheatString(options, text);
        ++_cheatTime;
        return 1;
    }
    _curCheat = CHEAT_INVALID;
    return 0;
}

void CCheatMgr::getCheatString(CGameOptions* options, char* text) {
    if (_curCheat >= CHEAT_NUM_CHEATS) {
        text[0] = 0;
        return;
    }
    const s32 language = options ? options->_language : -1;
    if (language < 0 || language > 4) return;
    const Texts& t = kByLanguage[language][_curCheat];
    // The bit was flipped when the code was completed, so a set bit means the cheat has just gone
    // on.
    x_strcpy(text, (_cheatList >> _curCheat) & 1 ? t.on : t.off);
}
