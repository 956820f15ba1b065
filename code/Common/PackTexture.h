// A texture built on one image sub-file of a loaded packed file (the image stays in the file).
#pragma once
#include "base/x_types.h"

class CTexture;

// A new texture on sub-file fileID of pack; null, with a line naming the sub-file, when it is not there.
CTexture* newPackTexture(void* pack, u32 fileID);
// newPackTexture appended to the texture registry: its id, or -1 when there is none.
s32 addPackTexture(void* pack, u32 fileID);
