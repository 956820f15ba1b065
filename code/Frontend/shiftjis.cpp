#include "Frontend/shiftjis.h"

#include "base/x_printf.h"

namespace {

struct SjisPair {
    u16 sjis;
    u8 ascii;
};

// The punctuation in ASCII order: blank to '/', ':' to '@', '[' to '`', '{' to '~'.
const SjisPair kPunctuation[33] = {
    {0x8140, ' '},  {0x8149, '!'}, {0x8168, '"'}, {0x8194, '#'},  {0x8190, '$'}, {0x8193, '%'}, {0x8195, '&'},
    {0x8166, '\''}, {0x8169, '('}, {0x816A, ')'}, {0x8196, '*'},  {0x817B, '+'}, {0x8143, ','}, {0x817C, '-'},
    {0x8144, '.'},  {0x815E, '/'}, {0x8146, ':'}, {0x8147, ';'},  {0x8171, '<'}, {0x8181, '='}, {0x8172, '>'},
    {0x8148, '?'},  {0x8197, '@'}, {0x816D, '['}, {0x818F, '\\'}, {0x816E, ']'}, {0x814F, '^'}, {0x8151, '_'},
    {0x8165, '`'},  {0x816F, '{'}, {0x8162, '|'}, {0x8170, '}'},  {0x8150, '~'},
};

// Digits, capitals and small letters: the first code of each run and its character.
const SjisPair kRuns[3] = {{0x824F, '0'}, {0x8260, 'A'}, {0x8281, 'a'}};
const u8 kRunLength[3] = {10, 26, 26};

} // namespace

u16 Ascii2Sjis(u8 ascii_code) {
    for (int i = 0; i < 3; ++i)
        if (ascii_code >= kRuns[i].ascii && ascii_code < kRuns[i].ascii + kRunLength[i])
            return static_cast<u16>(kRuns[i].sjis + (ascii_code - kRuns[i].ascii));
    for (const SjisPair& p : kPunctuation)
        if (p.ascii == ascii_code) return p.sjis;
    x_printf("bad ASCII code 0x%x\n", ascii_code);
    return 0;
}
