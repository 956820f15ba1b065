// Consoles of child programs compared between runs.
#pragma once
#include <string>

// The console without the address sanitizer's start-up warning on context switches, whose process id
// differs from run to run (sanitizer builds only; its reports still end the program with an error).
inline std::string withoutSanitizerNotice(std::string text) {
    const char notice[] = "WARNING: ASan doesn't fully support makecontext/swapcontext";
    for (size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at)) {
        size_t begin = text.rfind('\n', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        text.erase(begin, end - begin);
        at = begin;
    }
    return text;
}
