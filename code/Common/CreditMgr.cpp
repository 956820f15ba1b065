/*
 * Builds an array of pointers to the credit records inside the caller's data and keeps a cursor
 * that follows their successor links. The constructor limits the count, reports damage without
 * altering a record, and registers the array with CCredit, whose getNextNode resolves the links
 * that next follows. The data must stay in place while the manager is in use.
 */
#include "Common/CreditMgr.h"

#include "base/x_printf.h"

namespace {
constexpr u32 kHeaderBytes = 16;
constexpr u32 kRecordBytes = sizeof(CCredit);
} // namespace

CCreditMgr* CCreditMgr::theCreditMgr = nullptr;

CCreditMgr* CCreditMgr::initialize(void* data, s32 size) {
    delete theCreditMgr; // clears theCreditMgr
    theCreditMgr = new CCreditMgr(data, size);
    return theCreditMgr;
}

CCreditMgr::CCreditMgr(void* data, s32 size)
    : _creditTreeRoot(nullptr), _curNode(nullptr), _numCreditNodes(0) {
    // Null data and a negative size both become 0 here, so a negative size never turns into a huge
    // unsigned one.
    const u32 bytes = size > 0 && data ? static_cast<u32>(size) : 0;
    if (bytes < kHeaderBytes) {
        x_printf("CreditMgr: credits of %d bytes, shorter than their header; no credits\n", size);
    } else {
        u32 n = *static_cast<const u32*>(data);
        // Only whole records count: 216 bytes leave 200 after the header, room for 2 records, so a
        // count of 5 is cut to 2.
        const u32 room = (bytes - kHeaderBytes) / kRecordBytes;
        if (n > room) {
            x_printf("CreditMgr: %u credits named, %u in the data; the rest dropped\n", n, room);
            n = room;
        }
        if (n == 0) x_printf("CreditMgr: the credits list is empty\n");
        _numCreditNodes = n;
    }
    if (_numCreditNodes) {
        _creditTreeRoot = new CCredit*[_numCreditNodes];
        u8* first = static_cast<u8*>(data) + kHeaderBytes;
        for (u32 i = 0; i < _numCreditNodes; ++i)
            _creditTreeRoot[i] = reinterpret_cast<CCredit*>(first + kRecordBytes * i);
        _curNode = _creditTreeRoot[0];
        // One line per kind of damage: the roll copes with each, but the list is not as made.
        u32 badLinks = 0, badFonts = 0, unended = 0;
        for (u32 i = 0; i < _numCreditNodes; ++i) {
            const CCredit& c = *_creditTreeRoot[i];
            if (c._nextNode < -1 || (c._nextNode >= 0 && static_cast<u32>(c._nextNode) >= _numCreditNodes))
                ++badLinks;
            // FONT_INVALID passes as a known value, while FONT_NUM_FONTS is counted as bad.
            if (c._fontType != FONT_HEADER && c._fontType != FONT_TITLE && c._fontType != FONT_NAME &&
                c._fontType != FONT_INVALID)
                ++badFonts;
            bool ended = false;
            for (u32 k = 0; k < CCredit::kTextBytes && !ended; ++k) ended = c._theString[k] == 0;
            if (!ended) ++unended;
        }
        if (badLinks) x_printf("CreditMgr: %u credits name a next line outside the list\n", badLinks);
        if (badFonts) x_printf("CreditMgr: %u credits have a font type without a font\n", badFonts);
        if (unended) x_printf("CreditMgr: %u credits have no end to their text\n", unended);
    }
    // Done for an empty list too, so that links are never resolved through an earlier array.
    CCredit::setRootArray(_creditTreeRoot, _numCreditNodes);
}

CCreditMgr::~CCreditMgr() {
    if (CCredit::_nodeArray == _creditTreeRoot) CCredit::setRootArray(nullptr, 0);
    delete[] _creditTreeRoot;
    if (theCreditMgr == this) theCreditMgr = nullptr;
}

void CCreditMgr::reset() { _curNode = _numCreditNodes ? _creditTreeRoot[0] : nullptr; }

s32 CCreditMgr::next() {
    CCredit* n = _curNode ? _curNode->getNextNode() : nullptr;
    if (!n) return 0;
    _curNode = n;
    return 1;
}

CCredit* CCreditMgr::operator[](u32 i) { return i < _numCreditNodes ? _creditTreeRoot[i] : nullptr; }
