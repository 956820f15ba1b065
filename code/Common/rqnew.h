// Global allocation goes to the base runtime's heap (the operators are in rqnew_global.cpp, linked into
// the game only). They never throw: an exhausted heap writes its dump and new yields null, and the object
// is not constructed (every new-expression is compiled to test the result, -fcheck-new). Memory is
// 16-byte aligned; a 0-byte request gives the heap's zero-size sentinel, which delete ignores.
#pragma once

// Tags a new object with the base name of the source that created it and the line; records nothing.
void setFileAndLine(void* p, const char* fileName, int lineNumber);
