#include "platform/iop/folders.h"

#include "platform/common/host_alloc.h"

namespace iop {

namespace {
// Built on first use, never destroyed: stand-ins may still ask while the program exits.
host::string& disc() {
    static host::string* s = host::make<host::string>();
    return *s;
}
host::string& memcard() {
    static host::string* s = host::make<host::string>();
    return *s;
}
} // namespace

void setDiscFolder(const char* dir) { disc() = dir ? dir : ""; }
const char* discFolder() { return disc().c_str(); }
void setMemcardFolder(const char* dir) { memcard() = dir ? dir : ""; }
const char* memcardFolder() { return memcard().c_str(); }

} // namespace iop
