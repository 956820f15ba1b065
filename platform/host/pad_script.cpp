/*
 * Turns the text of a pad script into a list of steps and plays that list into the two pad ports.
 * Loading reads the whole file into memory, then splits it into lines and words and stores one
 * step per line that has words; the first fault ends the parse with a message. The player keeps an
 * index into the finished list and only moves it forward, which works because the parser refuses a
 * field number lower than the one before it.
 */
#include "platform/host/pad_script.h"
#include "platform/iop/libpad_control.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace host {
namespace {

using iop::pad::Input;

struct ButtonName {
    const char* name;
    uint16_t bit;
};

constexpr ButtonName kButtons[] = {
    {"cross", iop::pad::kCross},   {"circle", iop::pad::kCircle},
    {"square", iop::pad::kSquare}, {"triangle", iop::pad::kTriangle},
    {"l1", iop::pad::kL1},         {"r1", iop::pad::kR1},
    {"l2", iop::pad::kL2},         {"r2", iop::pad::kR2},
    {"l3", iop::pad::kL3},         {"r3", iop::pad::kR3},
    {"start", iop::pad::kStart},   {"select", iop::pad::kSelect},
    {"up", iop::pad::kUp},         {"down", iop::pad::kDown},
    {"left", iop::pad::kLeft},     {"right", iop::pad::kRight},
};

// Takes decimal digits only, and writes *out only on success. The test before each step keeps v *
// 10 + d within max without overflowing, even for UINT64_MAX. With max 255, "256" reaches v = 25
// and d = 6, and 25 > (255 - 6) / 10 = 24 refuses it; "255" compares 25 with 25 and passes.
bool parseNumber(std::string_view s, uint64_t max, uint64_t* out) {
    if (s.empty() || s.size() > 20) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (d > max || v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// The word is appended by pointer and length because it is a view into the script and has no
// terminator of its own.
void fail(host::string& message, int line, const char* what, std::string_view word) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "line %d: ", line);
    message = buf;
    message += what;
    if (!word.empty()) {
        message += " '";
        message.append(word.data(), word.size());
        message += "'";
    }
}

// Parses one word into the step; false with the message set.
bool parseWord(std::string_view w, PadScriptStep& s, host::string& message) {
    std::string_view name = w, value;
    bool hasValue = false;
    if (auto eq = w.find('='); eq != std::string_view::npos) {
        name = w.substr(0, eq);
        value = w.substr(eq + 1);
        hasValue = true;
    }
    // These three count only without a value; insert=1 falls through to the unknown word fault.
    if (!hasValue && name == "insert") return s.insert = true;
    if (!hasValue && name == "remove") return s.remove = true;
    if (!hasValue && name == "none") return true;
    uint8_t* axis = name == "lx"   ? &s.state.lx
                    : name == "ly" ? &s.state.ly
                    : name == "rx" ? &s.state.rx
                    : name == "ry" ? &s.state.ry
                                   : nullptr;
    if (axis) {
        uint64_t v = 0;
        if (!hasValue || !parseNumber(value, 255, &v)) {
            fail(message, s.line, "bad number (an axis takes 0 to 255) in", w);
            return false;
        }
        *axis = static_cast<uint8_t>(v);
        return true;
    }
    for (const ButtonName& b : kButtons) {
        if (name != b.name) continue;
        s.state.buttons |= b.bit;
        // Without a value the pressure entry is left alone, so "cross=128 cross" still holds 128.
        if (!hasValue) return true;
        int index = iop::pad::pressureIndex(b.bit);
        uint64_t v = 0;
        if (index < 0) {
            fail(message, s.line, "this button has no pressure:", w);
            return false;
        }
        if (!parseNumber(value, 255, &v) || v == 0) {
            fail(message, s.line, "bad number (a pressure takes 1 to 255) in", w);
            return false;
        }
        s.state.pressure[index] = static_cast<uint8_t>(v);
        return true;
    }
    fail(message, s.line, "unknown word", w);
    return false;
}

} // namespace

bool parsePadScript(const char* text, std::size_t length, PadScript& out, host::string& message) {
    out.steps.clear();
    std::string_view all(text, length);
    uint64_t lastField = 0;
    int lineNo = 0;
    while (!all.empty()) {
        // Blank and comment lines count too, so the number in a message matches the file.
        ++lineNo;
        std::size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

        host::vector<std::string_view> words;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.empty()) continue;

        PadScriptStep s;
        s.line = lineNo;
        uint64_t port = 0;
        if (!parseNumber(words[0], UINT64_MAX, &s.field)) {
            fail(message, lineNo, "bad field number", words[0]);
            return false;
        }
        if (words.size() < 2) {
            fail(message, lineNo, "a line needs a field number and a port", {});
            return false;
        }
        if (!parseNumber(words[1], 1, &port)) {
            fail(message, lineNo, "bad port number (0 or 1)", words[1]);
            return false;
        }
        s.port = static_cast<int>(port);
        // Equal fields are allowed; their steps are applied in file order, so for one port the
        // later line wins.
        if (s.field < lastField) {
            fail(message, lineNo, "field goes back in time:", words[0]);
            return false;
        }
        lastField = s.field;
        for (std::size_t i = 2; i < words.size(); ++i)
            if (!parseWord(words[i], s, message)) return false;
        if (s.insert && s.remove) {
            fail(message, lineNo, "insert and remove on one line", {});
            return false;
        }
        out.steps.push_back(s);
    }
    return true;
}

bool loadPadScript(const char* path, PadScript& out, host::string& message) {
    // The prefix is in place before anything can fail, so each failure path only appends its
    // reason.
    message = "pad script ";
    message += path;
    message += " ";
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        message += "cannot be read";
        return false;
    }
    host::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // fread returns 0 on a fault as well as at the end of the file, so the error flag tells them
    // apart; it must be read before fclose.
    bool readFault = std::ferror(f) != 0;
    std::fclose(f);
    if (readFault) {
        message += "cannot be read";
        return false;
    }
    host::string why;
    if (!parsePadScript(text.data(), text.size(), out, why)) {
        message += why;
        return false;
    }
    message.clear();
    return true;
}

// ports must be an array of two that keeps its contents between calls, since a step without insert
// or remove takes the port's presence from there. When fields are skipped, the due steps run in
// one call and the last one for a port stands.
void PadScriptPlayer::apply(uint64_t field, Input* ports) {
    if (!started_) {
        started_ = true;
        ports[0] = Input{};
        ports[0].present = true;
        ports[1] = Input{};
    }
    while (next_ < script_.steps.size() && script_.steps[next_].field <= field) {
        const PadScriptStep& s = script_.steps[next_++];
        Input& p = ports[s.port];
        bool present = s.insert ? true : s.remove ? false : p.present;
        // This overwrites the whole port, presence included, so the presence worked out above has
        // to be put back afterwards.
        p = s.state;
        p.present = present;
    }
}

} // namespace host
