/*
 * Turns an indented menu description into one binary resource. Parser::run reads the text line by
 * line: lines at column 0 define settings, sprites, fonts, strings or a screen, and indented lines
 * hang nodes under the current screen. Names of sprites, fonts and strings become table indexes at
 * once, so they must be defined above their use, while node IDs stay numbers until the whole text
 * is read. check then refuses doubled IDs and bad focus targets, and write lays out the nodes,
 * turns links into offsets and joins the tables. A refused line throws MenuError, and no resource
 * results.
 */
#include "menu_resource.h"

#include "bitmap_writer.h"
#include "font_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

namespace mkdisc {
namespace {

// The first word of the file, chosen by engine_. The two layouts differ in their fonts: the engine
// one embeds whole font images under a name, the bitmap one carries glyph records, pixels and
// palettes.
constexpr uint32_t kVersionBitmap = 0x20001213, kVersionEngine = 0x20010312;
// Ten pairs of area offset and size take 80 bytes, and one more word brings it to 84. With the
// version word in front, the header ends at byte 88.
constexpr int kHeaderBytes = 84;
constexpr int kFirstControlId = 33;  // IDs below the screen count are taken for screen numbers
constexpr int kClipAreaBottom = 224; // the back end's clip area ends here; a clip node below it never draws

// Node types and flags of the display lists.
enum { T_GROUP = 1, T_SCREEN = 2, T_SPRITE = 3, T_TEXT = 4, T_RECT = 6, T_INSTANCE = 8, T_BUTTON = 9 };
// Bits of Node::flags, stored in 16 bits. A new node starts with F_VISIBLE, which the word
// "hidden" clears; buttons get F_LINKS without asking, and F_OVERLAY comes from the word "overlay"
// on a screen line.
enum {
    F_DIMMED = 0x1,
    F_VISIBLE = 0x8,
    F_LINKS = 0x10,
    F_HIGHLIGHTED = 0x40,
    F_DISABLED = 0x100,
    F_CLIP = 0x200,
    F_CLIPOFFSET = 0x400,
    F_CLIPSCALE = 0x800,
    F_OVERLAY = 0x1000,
};

// Bytes a node takes in the file: 44 that all types share, then the fields of its own type. write
// spaces the nodes by these sizes but stores fields at fixed offsets, so a new field must raise
// the size here or it lands in the next node. A rectangle has 44 plus four corner colours of 4
// bytes, which makes 60.
int nodeSize(int type) {
    switch (type) {
    case T_SCREEN: return 76;
    case T_SPRITE: return 48;
    case T_TEXT: return 60;
    case T_RECT: return 60;
    case T_INSTANCE: return 56;
    case T_BUTTON: return 68;
    default: return 44;
    }
}

// Target of an instance link, kept as two numbers because the screen or node may come later in the
// text. write looks it up.
struct Ref {
    int screen = -1, id = -1; // screen -1: none
};

// One entry of a screen's display list as parsed. The fields of all types lie side by side, and
// write stores the shared ones and those of the node's own type. -1 stands for not given in an ID,
// a font, a focus target or the string.
struct Node {
    int line = 0;
    int type = T_GROUP;
    int id = -1;
    int alpha = 255;
    int flags = F_VISIBLE;
    int x = 0, y = 0, w = 0, h = 0, xoff = 0, yoff = 0;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t user = 0;
    // sprite
    int texture = 0;
    // text
    int font = -1, clut = 0, hfont = -1, hclut = -1, dfont = -1, dclut = -1, textFlags = 0, string = -1;
    // rectangle
    uint32_t colour[4] = {0x80808080, 0x80808080, 0x80808080, 0x80808080};
    // instance
    Ref link[3];
    // button and screen
    int focus[4] = {-1, -1, -1, -1}; // up, down, left, right by ID
    int linkScreen = 0;
    int defaultFocus = -1;

    // Points up the tree without owning; ownership runs down through children. Each node has its
    // own heap allocation, so this pointer and those in stack_ stay valid when a children vector
    // grows.
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // Set by the layout pass in write. Links are computed from it, so none may be built before
    // every screen has been laid out.
    uint32_t offset = 0; // inside its screen's block
};

struct Sprite {
    std::string name;
    BitmapImage image;
};

// Serves both layouts. In the engine layout image holds the finished font and the palette fields
// are written as 0; in the bitmap layout image stays empty and write makes up the glyphs from
// height and clutColours.
struct Font {
    std::string name;
    Bytes image;                     // engine font: the ".fnt" image
    int clutColours = 0, ncluts = 1; // bitmap font
    int height = 0, maxOffsetY = 0, kern = 1;
};

struct Screen {
    int line = 0;
    std::unique_ptr<Node> root;
};

// Holds the state of one text. The vectors keep the order of definition, since a position in them
// is the index that nodes store, while cur_ and stack_ track where the next node goes.
class Parser {
  public:
    Parser(const std::string& name, const std::string& ttf) : name_(name), ttf_(ttf) {}
    MenuResource run(const std::string& text);

  private:
    // The format arguments are numbered 3 and 4 because the implicit this is number 1. Being
    // noreturn lets the index lookups end in a call to it without a return statement.
    [[noreturn]] void refuse(int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    std::vector<std::string> tokens(const std::string& s, int line);
    long number(const std::string& v, int line, long lo, long hi);
    uint32_t colour(const std::string& v, int line); // RRGGBBAA
    Ref ref(const std::string& v, int line);
    void directive(const std::vector<std::string>& t, int line);
    void node(const std::vector<std::string>& t, int line, int indent);
    void screenLine(const std::vector<std::string>& t, int line);
    int spriteIndex(const std::string& n, int line);
    int fontIndex(const std::string& n, int line);
    int stringIndex(const std::string& n, int line);
    void check();
    Bytes write(MenuResource& out);

    std::string name_, ttf_;
    bool engine_ = true;
    int languages_ = 5;
    std::vector<Sprite> sprites_;
    std::vector<Font> fonts_;
    std::vector<std::pair<std::string, std::vector<std::string>>> strings_;
    // Ordered by screen number, which gives write its block order. A map also keeps cur_ valid
    // while further screens are added.
    std::map<int, Screen> screens_;
    Screen* cur_ = nullptr;
    // Open ancestors of the next node, outermost first. The bottom entry is the screen itself and
    // is not popped.
    std::vector<std::pair<int, Node*>> stack_; // indent, node
};

// Throws the message led by text name and line number, as in "menus.txt:12: ". The formatted part
// is cut at 511 characters.
void Parser::refuse(int line, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    throw MenuError(name_ + ":" + std::to_string(line) + ": " + buf);
}

// Splits a line at spaces and tabs. A quote opens a text only at the start of a token and runs to
// the next quote, with no escapes. A text may therefore hold spaces but no quote, and key="a b"
// falls apart at the space.
std::vector<std::string> Parser::tokens(const std::string& s, int line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t') {
            ++i;
            continue;
        }
        if (s[i] == '"') {
            size_t e = s.find('"', i + 1);
            if (e == std::string::npos) refuse(line, "a text without its closing quote");
            out.push_back(s.substr(i, e - i + 1)); // kept with its quotes
            i = e + 1;
            continue;
        }
        size_t e = i;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
        out.push_back(s.substr(i, e - i));
        i = e;
    }
    return out;
}

// Base 0 lets strtol take the C forms: 0x20 is 32, and a leading zero means octal, so 010 is 8.
// Anything left over after the digits is refused, and lo and hi are themselves allowed.
long Parser::number(const std::string& v, int line, long lo, long hi) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 0);
    if (v.empty() || *end) refuse(line, "\"%s\" is not a number", v.c_str());
    if (n < lo || n > hi) refuse(line, "%ld is outside %ld to %ld", n, lo, hi);
    return n;
}

// Needs exactly eight hex digits. FF000080, opaque red at alpha 0x80, comes out as 0x800000FF.
uint32_t Parser::colour(const std::string& v, int line) {
    char* end = nullptr;
    unsigned long c = std::strtoul(v.c_str(), &end, 16);
    if (v.size() != 8 || *end) refuse(line, "colour \"%s\" is not RRGGBBAA", v.c_str());
    const uint32_t r = (c >> 24) & 0xFF, g = (c >> 16) & 0xFF, b = (c >> 8) & 0xFF, a = c & 0xFF;
    return r | g << 8 | b << 16 | a << 24; // red in the low byte, as the GS reads palettes
}

// Checks only the form and the number ranges. Whether the screen and node exist is decided in
// write, so a link may point forward in the text.
Ref Parser::ref(const std::string& v, int line) {
    size_t c = v.find(':');
    if (c == std::string::npos) refuse(line, "link \"%s\" is not SCREEN:ID", v.c_str());
    Ref r;
    r.screen = static_cast<int>(number(v.substr(0, c), line, 0, 32767));
    r.id = static_cast<int>(number(v.substr(c + 1), line, 0, 32767));
    return r;
}

// The position found is the number a sprite node stores, so write has to emit the sprite table in
// this same order.
int Parser::spriteIndex(const std::string& n, int line) {
    for (size_t i = 0; i < sprites_.size(); ++i)
        if (sprites_[i].name == n) return static_cast<int>(i);
    refuse(line, "no sprite \"%s\"", n.c_str());
}
int Parser::fontIndex(const std::string& n, int line) {
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].name == n) return static_cast<int>(i);
    refuse(line, "no font \"%s\"", n.c_str());
}
int Parser::stringIndex(const std::string& n, int line) {
    for (size_t i = 0; i < strings_.size(); ++i)
        if (strings_[i].first == n) return static_cast<int>(i);
    refuse(line, "no string \"%s\"", n.c_str());
}

// Cuts at the first equals sign, so a value may hold more of them. Without one it returns false
// and leaves key and value untouched.
bool split(const std::string& t, std::string& key, std::string& value) {
    size_t e = t.find('=');
    if (e == std::string::npos) return false;
    key = t.substr(0, e);
    value = t.substr(e + 1);
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Handles a line at column 0 other than a screen line. t holds at least one token, since run skips
// lines that yield none.
void Parser::directive(const std::vector<std::string>& t, int line) {
    const std::string& kind = t[0];
    std::string k, v;
    if (kind == "version") {
        if (t.size() != 2 || (t[1] != "engine" && t[1] != "bitmap")) refuse(line, "version engine or bitmap");
        // A font is built in the layout that holds when its line is read, so a later switch would
        // leave it in the wrong form for the table that write makes.
        if (!sprites_.empty() || !fonts_.empty()) refuse(line, "the version comes before sprites and fonts");
        engine_ = t[1] == "engine";
    } else if (kind == "languages") {
        if (t.size() != 2) refuse(line, "languages N");
        // Each stored string has exactly languages_ texts and write indexes them by slot, so the
        // count may not change once there is a string.
        if (!strings_.empty()) refuse(line, "the language count comes before the strings");
        languages_ = static_cast<int>(number(t[1], line, 0, 16));
    } else if (kind == "sprite") {
        if (t.size() < 2) refuse(line, "a sprite needs a name");
        Sprite s;
        s.name = t[1];
        for (auto& sp : sprites_)
            if (sp.name == s.name) refuse(line, "sprite \"%s\" twice", s.name.c_str());
        std::string pattern = "solid";
        std::vector<uint32_t> colours;
        BitmapImage& img = s.image;
        for (size_t i = 2; i < t.size(); ++i) {
            if (!split(t[i], k, v)) refuse(line, "\"%s\" is not key=value", t[i].c_str());
            if (k == "bpp")
                img.bitsPerPixel = static_cast<uint16_t>(number(v, line, 4, 32));
            else if (k == "w")
                img.width = static_cast<uint32_t>(number(v, line, 1, 1024));
            else if (k == "h")
                img.height = static_cast<uint32_t>(number(v, line, 1, 1024));
            else if (k == "pattern")
                pattern = v;
            else if (k == "colours") {
                std::stringstream ss(v);
                std::string c;
                while (std::getline(ss, c, ',')) colours.push_back(colour(c, line));
            } else
                refuse(line, "a sprite has no \"%s\"", k.c_str());
        }
        const unsigned bpp = img.bitsPerPixel;
        if (bpp != 4 && bpp != 8 && bpp != 32) refuse(line, "sprites have 4, 8 or 32 bits per pixel");
        // A power of two has one bit set, so n & (n - 1) is 0: 64 & 63 gives 0, while 48 & 47
        // gives 32. Zero would pass that test and is therefore refused on its own.
        if (img.width & (img.width - 1) || img.height & (img.height - 1) || !img.width || !img.height)
            refuse(line, "sprite sizes are powers of two");
        const size_t maxColours = bpp == 4 ? 16 : bpp == 8 ? 256 : 1u << 20;
        if (colours.empty() || colours.size() > maxColours) refuse(line, "%zu colours", colours.size());
        const size_t n = size_t(img.width) * img.height;
        std::vector<uint32_t> index(n);
        const int nc = static_cast<int>(colours.size());
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x) {
                // Number of the pixel's colour in the list. The bars pattern cuts the width into
                // equal strips: at width 64 with 4 colours, x 15 gives 60 / 64 = 0 and x 16 gives
                // 64 / 64 = 1.
                int c = 0;
                if (pattern == "solid")
                    c = 0;
                else if (pattern.rfind("checker:", 0) == 0) {
                    const long cell = number(pattern.substr(8), line, 1, 1024);
                    // The cell column plus the cell row alternates the colours. With cell 8 and 2
                    // colours, x 8 and y 0 give (1 + 0) % 2 = 1, while x 8 and y 8 give 2 % 2 = 0.
                    // The last % nc holds a one-colour sprite at index 0.
                    c = static_cast<int>((x / cell + y / cell) % std::max(2, nc)) % nc;
                } else if (pattern == "bars")
                    c = static_cast<int>(x * nc / img.width);
                else
                    refuse(line, "pattern solid, checker:CELL or bars");
                index[size_t(y) * img.width + x] = static_cast<uint32_t>(c);
            }
        // A 32-bit sprite stores the colours themselves and has no palette. The others store the
        // index, which fits the pixel depth because of the limit of 16 or 256 colours above.
        if (bpp == 32) {
            for (uint32_t i : index) img.rgba.push_back(colours[i]);
        } else {
            for (uint32_t i : index) img.indices.push_back(static_cast<uint8_t>(i));
            img.palette = colours;
        }
        img.id = s.name.substr(0, 15);
        sprites_.push_back(std::move(s));
    } else if (kind == "font") {
        if (t.size() < 2) refuse(line, "a font needs a name");
        Font f;
        f.name = t[1];
        if (f.name.size() > 127) refuse(line, "font names have at most 127 characters");
        // Names are compared in lower case, so two that differ only in case count as the same
        // font.
        const std::string ln = lower(f.name);
        if (ln == "uni18.fnt" || ln == "highligh.fnt" || ln == "button.fnt")
            refuse(line, "\"%s\" is the name of a font the front end loads itself", f.name.c_str());
        for (auto& other : fonts_)
            if (lower(other.name) == ln) refuse(line, "font \"%s\" twice", f.name.c_str());
        FontStyle style;
        style.ttfPath = ttf_;
        for (size_t i = 2; i < t.size(); ++i) {
            if (t[i] == "bold") {
                // The bold face is looked for in the directory of the given font file. Where it is
                // absent the regular face is used, and the text is still accepted.
                style.ttfPath = (std::filesystem::path(ttf_).parent_path() / "DejaVuSans-Bold.ttf").string();
                if (!std::filesystem::exists(style.ttfPath)) style.ttfPath = ttf_;
                continue;
            }
            if (!split(t[i], k, v)) refuse(line, "\"%s\" is not key=value", t[i].c_str());
            if (k == "size" && engine_)
                style.pixelSize = static_cast<unsigned>(number(v, line, 6, 64));
            else if (k == "colour" && engine_) {
                // The font colour is written RRGGBB. The added 80 only makes up the eight digits
                // that colour() asks for and is then dropped: FF8000 gives r 255, g 128 and b 0.
                const uint32_t c = colour(v + "80", line);
                style.r = c & 0xFF;
                style.g = (c >> 8) & 0xFF;
                style.b = (c >> 16) & 0xFF;
            } else if (k == "kern")
                f.kern = static_cast<int>(number(v, line, -16, 16));
            else if (k == "clutcolours" && !engine_)
                f.clutColours = static_cast<int>(number(v, line, 0, 256));
            else if (k == "ncluts" && !engine_)
                f.ncluts = static_cast<int>(number(v, line, 1, 16));
            else if (k == "height" && !engine_)
                f.height = static_cast<int>(number(v, line, 1, 100));
            else
                refuse(line, "a font of this layout has no \"%s\"", k.c_str());
        }
        if (engine_) {
            // Runs after the whole line is read, so the order of the options does not matter. The
            // height comes out of the built image and not from the size option.
            f.image = writeFont(style);
            f.height = f.image.at(1558); // _font_data: height, ascent
            f.maxOffsetY = 0;
        } else if (!f.height)
            f.height = 12;
        fonts_.push_back(std::move(f));
    } else if (kind == "string") {
        if (t.size() != 2 + size_t(languages_))
            refuse(line, "string KEY and %d texts, one a language slot", languages_);
        std::vector<std::string> texts;
        for (size_t i = 2; i < t.size(); ++i) {
            // tokens left the quotes on, which tells an empty text, two quotes long, from a bare
            // word. They come off in the next step.
            if (t[i].size() < 2 || t[i][0] != '"') refuse(line, "texts are quoted");
            texts.push_back(t[i].substr(1, t[i].size() - 2));
        }
        for (auto& s : strings_)
            if (s.first == t[1]) refuse(line, "string \"%s\" twice", t[1].c_str());
        if (strings_.empty())
            for (auto& tx : texts)
                if (tx.empty()) refuse(line, "the first string of a language is not empty");
        strings_.emplace_back(t[1], std::move(texts));
    } else {
        refuse(line, "unknown line \"%s\"", kind.c_str());
    }
}

void Parser::screenLine(const std::vector<std::string>& t, int line) {
    if (t.size() < 2) refuse(line, "screen N");
    const int n = static_cast<int>(number(t[1], line, 0, kFirstControlId - 1));
    if (screens_.count(n)) refuse(line, "screen %d twice", n);
    Screen& s = screens_[n];
    s.line = line;
    s.root = std::make_unique<Node>();
    Node& r = *s.root;
    r.line = line;
    r.type = T_SCREEN;
    r.id = n;
    r.w = 640;
    r.h = 448;
    std::string k, v;
    for (size_t i = 2; i < t.size(); ++i) {
        if (t[i] == "overlay") {
            r.flags |= F_OVERLAY;
            continue;
        }
        if (!split(t[i], k, v)) refuse(line, "\"%s\" is not key=value", t[i].c_str());
        if (k == "focus")
            r.defaultFocus = static_cast<int>(number(v, line, 0, 32767));
        else
            refuse(line, "a screen has no \"%s\"", k.c_str());
    }
    cur_ = &s;
    // Starts a fresh stack with the screen at indent 0. Nodes have an indent of 1 or more, so a
    // node always finds a parent.
    stack_.assign(1, {0, &r});
}

// Adds one node under the parent that its indentation selects and makes it a possible parent for
// the lines below. Options are read from left to right, so the last value of a repeated key
// counts.
void Parser::node(const std::vector<std::string>& t, int line, int indent) {
    if (!cur_) refuse(line, "a node outside a screen");
    static const std::map<std::string, int> kinds = {{"group", T_GROUP},       {"sprite", T_SPRITE},
                                                     {"text", T_TEXT},         {"rect", T_RECT},
                                                     {"instance", T_INSTANCE}, {"button", T_BUTTON}};
    auto kit = kinds.find(t[0]);
    if (kit == kinds.end()) refuse(line, "unknown node \"%s\"", t[0].c_str());
    while (stack_.size() > 1 && stack_.back().first >= indent) stack_.pop_back();
    // The loop above dropped every entry at this indent or deeper, so the top is the nearest
    // earlier line with a smaller indent. For indents 2, 4, 4, 2 both nodes at 4 are children of
    // the first, and the last one belongs to the screen.
    Node* parent = stack_.back().second;
    if (parent->type != T_SCREEN && parent->type != T_GROUP && parent->type != T_BUTTON)
        refuse(line, "children of this node are not drawn");
    auto n = std::make_unique<Node>();
    n->line = line;
    n->type = kit->second;
    if (n->type == T_BUTTON) n->flags |= F_LINKS;
    static const std::map<std::string, int> flagWords = {
        {"dimmed", F_DIMMED}, {"highlighted", F_HIGHLIGHTED}, {"disabled", F_DISABLED},
        {"clip", F_CLIP},     {"clipoffset", F_CLIPOFFSET},   {"clipscale", F_CLIPSCALE}};
    std::string k, v;
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i] == "hidden") {
            n->flags &= ~F_VISIBLE;
            continue;
        }
        auto fw = flagWords.find(t[i]);
        if (fw != flagWords.end()) {
            n->flags |= fw->second;
            continue;
        }
        if (!split(t[i], k, v)) refuse(line, "\"%s\" is not key=value", t[i].c_str());
        const int type = n->type;
        if (k == "id")
            n->id = static_cast<int>(number(v, line, 0, 32767));
        else if (k == "x")
            n->x = static_cast<int>(number(v, line, -32768, 32767));
        else if (k == "y")
            n->y = static_cast<int>(number(v, line, -32768, 32767));
        else if (k == "w")
            n->w = static_cast<int>(number(v, line, 0, 32767));
        else if (k == "h")
            n->h = static_cast<int>(number(v, line, 0, 32767));
        else if (k == "xoff")
            n->xoff = static_cast<int>(number(v, line, -32768, 32767));
        else if (k == "yoff")
            n->yoff = static_cast<int>(number(v, line, -32768, 32767));
        else if (k == "alpha")
            n->alpha = static_cast<int>(number(v, line, 0, 255));
        else if (k == "scale" || k == "xscale" || k == "yscale") {
            char* end = nullptr;
            const float f = std::strtof(v.c_str(), &end);
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // scales.
            if (v.empty() || *end || !(f > 0.0f)) refuse(line, "scale \"%s\"", v.c_str());
            // "scale" passes both tests and sets both axes, while "xscale" and "yscale" pass one
            // each.
            if (k != "yscale") n->xscale = f;
            if (k != "xscale") n->yscale = f;
        } else if (k == "user")
            n->user = static_cast<int32_t>(number(v, line, INT32_MIN, INT32_MAX));
        else if (k == "tex" && type == T_SPRITE)
            n->texture = spriteIndex(v, line);
        else if (k == "font" && type == T_TEXT)
            n->font = fontIndex(v, line);
        else if (k == "hfont" && type == T_TEXT)
            n->hfont = fontIndex(v, line);
        else if (k == "dfont" && type == T_TEXT)
            n->dfont = fontIndex(v, line);
        else if ((k == "clut" || k == "hclut" || k == "dclut") && type == T_TEXT)
            (k == "clut"    ? n->clut
             : k == "hclut" ? n->hclut
                            : n->dclut) = static_cast<int>(number(v, line, -1, 127));
        else if (k == "align" && type == T_TEXT) {
            static const std::map<std::string, int> a = {
                {"left", 0}, {"centre", 1}, {"right", 2}, {"screen", 3}};
            if (!a.count(v)) refuse(line, "align left, centre, right or screen");
            // align owns the two low bits of textFlags and valign the next two. Each clears only
            // its own before setting them, so they may come in either order: right with valign
            // centre is 2 | 4 = 6.
            n->textFlags = (n->textFlags & ~3) | a.at(v);
        } else if (k == "valign" && type == T_TEXT) {
            static const std::map<std::string, int> a = {
                {"top", 0}, {"centre", 4}, {"bottom", 8}, {"screen", 12}};
            if (!a.count(v)) refuse(line, "valign top, centre, bottom or screen");
            n->textFlags = (n->textFlags & ~12) | a.at(v);
        } else if (k == "string" && type == T_TEXT)
            n->string = stringIndex(v, line);
        else if (k == "colours" && type == T_RECT) {
            std::stringstream ss(v);
            std::string c;
            int i2 = 0;
            while (std::getline(ss, c, ',')) {
                if (i2 == 4) refuse(line, "a rectangle has four corner colours");
                char* end = nullptr;
                // Corner colours reach the file as the number written in the text, alpha first,
                // without the byte reversal that colour() applies to sprite colours.
                n->colour[i2++] = static_cast<uint32_t>(std::strtoul(c.c_str(), &end, 16));
                if (c.size() != 8 || *end) refuse(line, "corner colour \"%s\" is not AARRGGBB", c.c_str());
            }
            if (i2 != 4) refuse(line, "a rectangle has four corner colours");
        } else if ((k == "link" || k == "hl" || k == "dis") && type == T_INSTANCE)
            n->link[k == "link" ? 0 : k == "hl" ? 1 : 2] = ref(v, line);
        else if ((k == "up" || k == "down" || k == "left" || k == "right") && type == T_BUTTON)
            n->focus[k == "up"     ? 0
                     : k == "down" ? 1
                     : k == "left" ? 2
                                   : 3] = static_cast<int>(number(v, line, 0, 32767));
        else if (k == "screen" && type == T_BUTTON)
            n->linkScreen = static_cast<int>(number(v, line, 0, kFirstControlId - 1));
        else
            refuse(line, "a %s node has no \"%s\"", t[0].c_str(), k.c_str());
    }
    if (n->type == T_TEXT && n->font < 0) refuse(line, "a text needs a font");
    // -1, no ID given, passes this test. Such a node cannot be named by a link or a focus and gets
    // no entry in nodeAt.
    if (n->id >= 0 && n->id < kFirstControlId)
        refuse(line, "ID %d is below %d and would be taken for a screen number", n->id, kFirstControlId);
    n->parent = parent;
    // Taken before the move, because n is null afterwards.
    Node* raw = n.get();
    parent->children.push_back(std::move(n));
    stack_.push_back({indent, raw});
}

// Visits a node before its children, and the children in text order. The layout in write depends
// on this order, which also puts a screen's root at offset 0 of its block.
void forEach(Node* n, const std::function<void(Node*)>& fn) {
    fn(n);
    for (auto& c : n->children) forEach(c.get(), fn);
}

// Gives the first match in preorder, or null. Once check has refused doubled IDs, that match is
// the only one. A root's ID is its screen number, so the link 19:19 finds screen 19 itself.
Node* findById(Node* root, int id) {
    Node* found = nullptr;
    forEach(root, [&](Node* n) {
        if (!found && n->id == id) found = n;
    });
    return found;
}

// Makes the tests that need complete screens. It has to pass before write, which uses the focus
// targets of buttons without testing them for null. IDs are unique within a screen but may recur
// on another.
void Parser::check() {
    for (auto& [num, s] : screens_) {
        std::set<int> ids;
        forEach(s.root.get(), [&](Node* n) {
            if (n->id >= 0 && !ids.insert(n->id).second)
                refuse(n->line, "ID %d twice in screen %d", n->id, num);
        });
        // Focus stays inside one screen: the target is searched under this screen's own root.
        auto focusTarget = [&](int line, int id) {
            Node* f = findById(s.root.get(), id);
            if (!f) refuse(line, "no node %d in screen %d to take the focus", id, num);
            if (f->type != T_BUTTON) refuse(line, "node %d takes the focus but is not a button", id);
        };
        if (s.root->defaultFocus >= 0) focusTarget(s.line, s.root->defaultFocus);
        forEach(s.root.get(), [&](Node* n) {
            for (int f : n->focus)
                if (f >= 0) focusTarget(n->line, f);
            // The clip area is 640 x 224: a clipped node wholly below it draws nothing.
            int top = n->y + n->yoff;
            // Adds the positions of all ancestors, the screen included, and ignores their scales.
            // A clipped node at y 30 in a group at y 200 starts at 230 and is refused.
            for (Node* p = n->parent; p; p = p->parent) top += p->y + p->yoff;
            if ((n->flags & F_CLIP) && top >= kClipAreaBottom)
                refuse(n->line, "a clipped node at y %d lies below the clip area (%d)", top, kClipAreaBottom);
        });
    }
}

// One screen's nodes in file order. size is the exact byte count, without the padding before the
// next block.
struct Block {
    int screen;
    std::vector<Node*> order; // preorder
    uint32_t size = 0;
};

// Stores the low byte first. at() throws when a field would fall outside the data.
void put16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = v & 0xFF;
    b.at(at + 1) = v >> 8;
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Lays out and joins all parts of the file, and fills in the node offsets and counts of out along
// the way.
Bytes Parser::write(MenuResource& out) {
    // Every screen from 0 to the highest exists.
    int last = 32;
    for (auto& [n, s] : screens_) last = std::max(last, n);
    // Closes the gaps, so that a position in the screen table equals the screen number: 33
    // entries, for 0 to 32.
    for (int n = 0; n <= last; ++n)
        if (!screens_.count(n)) screenLine({"screen", std::to_string(n)}, 0);

    // Layout of the blocks: nodes in preorder, 4-aligned (every node size is a multiple of 4), blocks
    // 16-aligned.
    std::vector<Block> blocks;
    uint32_t blockStart = 0;
    std::vector<uint32_t> starts;
    // This pass only measures. Links may point to later nodes and screens, so every offset must be
    // settled before the first node is written.
    for (auto& [num, s] : screens_) {
        Block b;
        b.screen = num;
        forEach(s.root.get(), [&](Node* n) {
            n->offset = b.size;
            b.size += static_cast<uint32_t>(nodeSize(n->type));
            b.order.push_back(n);
        });
        starts.push_back(blockStart);
        // Rounds up to the next multiple of 16. A screen with a single group takes 76 + 44 = 120
        // bytes, so the next block starts 128 bytes on.
        blockStart += (b.size + 15) & ~15u;
        blocks.push_back(std::move(b));
    }

    // Instance links: screen x 65536 + offset inside that screen's block.
    auto instanceLink = [&](const Node* n, const Ref& r) -> uint32_t {
        if (r.screen < 0) return 0;
        if (!screens_.count(r.screen)) refuse(n->line, "no screen %d", r.screen);
        Node* target = findById(screens_.at(r.screen).root.get(), r.id);
        if (!target) refuse(n->line, "no node %d in screen %d", r.id, r.screen);
        // The offset has only the low 16 bits of a link; a larger one would spill into the screen
        // number.
        if (target->offset >= 0x10000)
            refuse(n->line,
                   "node %d of screen %d lies %u bytes into its block, beyond the 64 KiB a link reaches",
                   r.id, r.screen, target->offset);
        // Screen 19 at offset 76 gives 0x0013004C.
        const uint32_t v = uint32_t(r.screen) << 16 | target->offset;
        if (!v) refuse(n->line, "a link to screen 0 at offset 0 reads as none");
        return v;
    };

    Bytes screenData(blockStart, 0);
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
        const Block& b = blocks[bi];
        const uint32_t base = starts[bi]; // offset of this block from the first block
        Node* root = screens_.at(b.screen).root.get();
        // Tree and focus links count from the first block of the whole area, unlike instance
        // links, which count inside the target's block.
        auto at = [&](const Node* n) { return base + n->offset; };
        auto linkTo = [&](const Node* n) -> uint32_t { return n ? at(n) : 0; };
        for (Node* n : b.order) {
            // Start of the node in the screen data. Bytes that nothing below writes keep the 0
            // they were created with.
            const size_t o = at(n);
            Node* next = nullptr;
            // The next sibling is the following entry in the parent's list. For a last child, and
            // for a screen, next stays null and is stored as 0.
            if (n->parent) {
                auto& sib = n->parent->children;
                for (size_t i = 0; i + 1 < sib.size(); ++i)
                    if (sib[i].get() == n) next = sib[i + 1].get();
            }
            put32(screenData, o + 0, n->parent ? at(n->parent) : 0);
            put32(screenData, o + 4, linkTo(next));
            put32(screenData, o + 8, n->children.empty() ? 0 : at(n->children.front().get()));
            // A node without an ID holds -1, which is stored as 0xFFFF.
            put16(screenData, o + 12, static_cast<uint16_t>(n->id));
            put16(screenData, o + 14, static_cast<uint16_t>(n->type));
            screenData[o + 16] = static_cast<uint8_t>(n->alpha);
            put16(screenData, o + 18, static_cast<uint16_t>(n->flags));
            put16(screenData, o + 20, static_cast<uint16_t>(n->x));
            put16(screenData, o + 22, static_cast<uint16_t>(n->y));
            put16(screenData, o + 24, static_cast<uint16_t>(n->w));
            put16(screenData, o + 26, static_cast<uint16_t>(n->h));
            put16(screenData, o + 28, static_cast<uint16_t>(n->xoff));
            put16(screenData, o + 30, static_cast<uint16_t>(n->yoff));
            uint32_t f;
            // Copies the float's bits unchanged, so a scale of 1.0 is stored as 0x3F800000.
            std::memcpy(&f, &n->xscale, 4);
            put32(screenData, o + 32, f);
            std::memcpy(&f, &n->yscale, 4);
            put32(screenData, o + 36, f);
            put32(screenData, o + 40, static_cast<uint32_t>(n->user));
            switch (n->type) {
            case T_SCREEN: {
                Node* focus = n->defaultFocus >= 0 ? findById(root, n->defaultFocus) : nullptr;
                put32(screenData, o + 68, linkTo(focus));
                break; // links, callback and forward link stay 0
            }
            case T_SPRITE: put32(screenData, o + 44, static_cast<uint32_t>(n->texture)); break;
            case T_TEXT:
                // A font or palette number that was not given, -1, is cut to 0xFF here, and a
                // missing string becomes 0xFFFFFFFF.
                screenData[o + 44] = static_cast<uint8_t>(n->font);
                screenData[o + 45] = static_cast<uint8_t>(n->clut);
                screenData[o + 46] = static_cast<uint8_t>(n->hfont);
                screenData[o + 47] = static_cast<uint8_t>(n->hclut);
                screenData[o + 48] = static_cast<uint8_t>(n->dfont);
                screenData[o + 49] = static_cast<uint8_t>(n->dclut);
                put16(screenData, o + 50, static_cast<uint16_t>(n->textFlags));
                put32(screenData, o + 52, static_cast<uint32_t>(n->string));
                break;
            case T_RECT:
                for (int i = 0; i < 4; ++i) put32(screenData, o + 44 + 4 * i, n->colour[i]);
                break;
            case T_INSTANCE:
                for (int i = 0; i < 3; ++i) put32(screenData, o + 44 + 4 * i, instanceLink(n, n->link[i]));
                break;
            case T_BUTTON:
                for (int i = 0; i < 4; ++i)
                    put32(screenData, o + 44 + 4 * i, n->focus[i] >= 0 ? at(findById(root, n->focus[i])) : 0);
                put32(screenData, o + 60, static_cast<uint32_t>(n->linkScreen));
                break;
            }
            // Screens get an entry too, under their own number as ID.
            if (n->id >= 0) out.nodeAt[{b.screen, n->id}] = static_cast<uint32_t>(o); // fixed up below
        }
    }

    // Sprites: each image followed by its palette, back to back.
    Writer texTable, texData;
    for (const Sprite& s : sprites_) {
        const BitmapImage& img = s.image;
        const Bytes pixels = packPixels(img);
        std::vector<uint32_t> pal;
        if (img.bitsPerPixel != 32) {
            pal = img.bitsPerPixel == 8 ? csm1Order(img.palette) : img.palette;
            // Palettes are filled up with zeros to their full size, so a 4-bit sprite with 3
            // colours still stores 16 entries.
            pal.resize(img.bitsPerPixel == 8 ? 256 : 16, 0);
        }
        texTable.u32(0);
        texTable.u32(0);
        texTable.u16(img.bitsPerPixel);
        texTable.u16(static_cast<uint16_t>(img.width));
        texTable.u16(static_cast<uint16_t>(img.height));
        texTable.u16(static_cast<uint16_t>(pal.size()));
        texTable.u16(0);
        texTable.u16(0);
        // Both offsets count from the start of the texture data: one is taken before the pixels go
        // in, the other before the palette. A 32-bit sprite has 0 palette colours, so its second
        // offset merely marks the end of its pixels.
        texTable.s32(static_cast<int32_t>(texData.size()));
        texData.raw(pixels.data(), pixels.size());
        texTable.s32(static_cast<int32_t>(texData.size()));
        for (uint32_t c : pal) texData.u32(c);
    }

    // Fonts.
    Writer fontTable, clutTable, fontData, charData;
    int glyphDepthBits = 0;
    for (const Font& f : fonts_) {
        const bool engine = engine_;
        Writer glyphs;
        Bytes bits;
        // All fonts share charData. The glyph offsets add this start, so they count from the
        // beginning of the area and not from the font's own first glyph.
        const int32_t bitsStart = static_cast<int32_t>(charData.size());
        // A bitmap font gets 96 made-up glyphs, filled boxes whose width depends on the code. 'A',
        // 65, is 4 + 65 % 4 = 5 wide, with 5 + 1 = 6 stored after its height; at height 12 and 4
        // bits it takes 5 * 12 * 4 / 8 = 30 bytes. Space has no pixels but a 4 in that third
        // place.
        if (!engine) {
            // No palette means 16 bits a pixel, up to 16 colours take 4 bits, and more take 8.
            glyphDepthBits = f.clutColours == 0 ? 16 : f.clutColours <= 16 ? 4 : 8;
            for (int c = 0x20; c < 0x80; ++c) {
                const bool has = c > 0x20 && c < 0x7F;
                const int w = has ? 4 + c % 4 : 0, h = has ? f.height : 0;
                glyphs.u32(static_cast<uint32_t>(bitsStart) + static_cast<uint32_t>(bits.size()));
                glyphs.u8(static_cast<uint8_t>(w));
                glyphs.u8(static_cast<uint8_t>(h));
                glyphs.u8(static_cast<uint8_t>(has ? w + 1 : c == 0x20 ? 4 : 0));
                glyphs.u8(0);
                glyphs.u32(static_cast<uint32_t>(h));
                const size_t bytes = size_t(w) * h * glyphDepthBits / 8;
                for (size_t i = 0; i < bytes; ++i) bits.push_back(glyphDepthBits == 16 ? 0xFF : 0x11);
            }
        }
        // An entry takes 32 bytes in the bitmap layout. The engine layout adds the name in a fixed
        // field of 128 bytes, which makes 160.
        fontTable.s32(0);
        fontTable.s32(0);
        fontTable.u16(static_cast<uint16_t>(engine ? 0 : f.clutColours));
        fontTable.u16(static_cast<uint16_t>(f.maxOffsetY));
        fontTable.u16(static_cast<uint16_t>(f.height));
        fontTable.u16(static_cast<uint16_t>(engine ? 0 : f.ncluts));
        fontTable.u16(static_cast<uint16_t>(f.kern));
        fontTable.u16(0);
        fontTable.s32(engine ? 0 : static_cast<int32_t>(fontData.size()));
        fontTable.s32(bitsStart);
        fontTable.s32(static_cast<int32_t>(engine ? f.image.size() : bits.size()));
        if (engine) {
            char fname[128] = {};
            // At most 127 characters go into a zeroed buffer of 128, so the name keeps its ending
            // zero.
            std::strncpy(fname, f.name.c_str(), 127);
            fontTable.raw(fname, 128);
            charData.raw(f.image.data(), f.image.size());
        } else {
            fontData.raw(glyphs.bytes.data(), glyphs.size());
            charData.raw(bits.data(), bits.size());
        }
    }
    if (!engine_) // palettes after all glyph bits, one table entry each
        for (const Font& f : fonts_) {
            // Bytes of one palette, at 2 a colour, rounded up to a multiple of 8: 5 colours need
            // 10 and take 16. A font with 0 colours adds no bytes but still gets its table
            // entries.
            const int clutSize = (f.clutColours * 2 + 7) & ~7;
            for (int p = 0; p < f.ncluts; ++p) {
                clutTable.u32(static_cast<uint32_t>(charData.size()));
                for (int c = 0; c < f.clutColours; ++c) { // a ramp of red, green or blue by palette
                    // Spreads 0 to 31 over the palette: colour 8 of 16 gets 8 * 31 / 15 = 16,
                    // which palette 1 stores as 0x8000 | 16 << 5 = 0x8200. max prevents a division
                    // by zero when there is one colour.
                    const int level = c * 31 / std::max(1, f.clutColours - 1);
                    charData.u16(static_cast<uint16_t>(0x8000 | level << (5 * (p % 3))));
                }
                charData.zeros(static_cast<size_t>(clutSize - f.clutColours * 2));
            }
        }

    // Languages: one block per slot, its strings back to back.
    Writer langTable, stringData;
    // Every slot holds the strings in the same order, so one index picks the same string in each
    // language. The zero byte after a text is what separates it from the next.
    for (int l = 0; l < languages_; ++l) {
        langTable.s32(static_cast<int32_t>(stringData.size()));
        langTable.s32(static_cast<int32_t>(strings_.size()));
        for (auto& s : strings_) {
            stringData.raw(s.second[l].data(), s.second[l].size());
            stringData.u8(0);
        }
    }

    Writer screenTable;
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
        // Counts from the start of the screen data area, not of the file.
        screenTable.s32(static_cast<int32_t>(starts[bi]));
        screenTable.s32(static_cast<int32_t>(blocks[bi].size));
        screenTable.u32(0);
    }

    // The file: version, header, then the areas in header order, each 16-aligned.
    Writer file;
    file.u32(engine_ ? kVersionEngine : kVersionBitmap);
    file.zeros(kHeaderBytes);
    int field = 0;
    // Pads the file, records offset and size in the next header pair and returns the offset. The
    // bytes must be added before the next call, and the order of the calls decides which pair an
    // area gets. Pair 0 sits at byte 4, behind the version word.
    auto area = [&](const Bytes& b) {
        file.align(16);
        file.put32(4 + 8 * field, static_cast<uint32_t>(file.size()));
        file.put32(8 + 8 * field, static_cast<uint32_t>(b.size()));
        ++field;
        return file.size();
    };
    auto add = [&](const Bytes& b) { file.raw(b.data(), b.size()); };
    area(texTable.bytes), add(texTable.bytes);
    area(fontTable.bytes), add(fontTable.bytes);
    area(clutTable.bytes), add(clutTable.bytes);
    area(fontData.bytes), add(fontData.bytes);
    area(langTable.bytes), add(langTable.bytes);
    area(stringData.bytes), add(stringData.bytes);
    area(screenTable.bytes), add(screenTable.bytes);
    const size_t screenDataAt = area(screenData);
    add(screenData);
    area(texData.bytes), add(texData.bytes);
    area(charData.bytes), add(charData.bytes);
    file.put32(4 + 80, 0); // FirstScreen: not used

    // So far the offsets count from the first screen block. Adding the place of the area turns
    // them into offsets from the start of the file.
    for (auto& [key, o] : out.nodeAt) o += static_cast<uint32_t>(screenDataAt);
    out.screens = static_cast<int>(blocks.size());
    out.sprites = static_cast<int>(sprites_.size());
    out.fonts = static_cast<int>(fonts_.size());
    out.languages = languages_;
    out.strings = static_cast<int>(strings_.size());
    return file.bytes;
}

// Reads the text in one pass, then checks it and writes it. Blank lines and lines starting with #
// are skipped but still counted, so messages give the true line number.
MenuResource Parser::run(const std::string& text) {
    std::stringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // getline leaves the carriage return of a Windows line end in place, where it would stick
        // to the last token.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t indent = raw.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        if (raw[indent] == '\t') refuse(line, "indent with spaces");
        if (raw[indent] == '#') continue;
        auto t = tokens(raw, line);
        if (t.empty()) continue;
        if (indent == 0) {
            if (t[0] == "screen")
                screenLine(t, line);
            else {
                // A definition closes the current screen: an indented line after it is refused
                // until the next screen line.
                cur_ = nullptr;
                directive(t, line);
            }
        } else {
            node(t, line, static_cast<int>(indent));
        }
    }
    check();
    MenuResource out;
    out.bytes = write(out);
    return out;
}

} // namespace

// Each call gets a fresh Parser, because run does not clear what an earlier text left behind. name
// serves only the messages. Throws MenuError at the first thing refused.
MenuResource buildMenuResource(const std::string& text, const std::string& name, const std::string& ttfPath) {
    Parser p(name, ttfPath);
    return p.run(text);
}

} // namespace mkdisc
