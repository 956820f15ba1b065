/*
 * Builds textures straight on image bytes inside a loaded pack, creating the shared file manager
 * when none exists yet.
 */
#include "Common/PackTexture.h"

#include "Common/FileManager.h"
#include "Common/ResourceStorage.h"
#include "Common/rqTexture.h"
#include "base/x_printf.h"

CTexture* newPackTexture(void* pack, u32 fileID) {
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CFileManager* fm = CFileManager::fileManagerPtr;
    void* image = pack ? fm->loadSubFile(pack, fileID) : nullptr;
    const s32 length = image ? fm->getSubFileLength(pack, fileID) : 0;
    // A length of zero or less counts as missing too, so no CTexture is built on an empty image.
    if (!image || length <= 0) {
        x_printf("Texture: sub-file %u of the master pack is missing\n", fileID);
        return nullptr;
    }
    return new CTexture(static_cast<_FS_BITMAP*>(image), static_cast<u32>(length));
}

s32 addPackTexture(void* pack, u32 fileID) {
    CTexture* t = newPackTexture(pack, fileID);
    // A failed load is not added, so it uses up no id.
    return t ? CResourceStorage<CTexture>::instance.add(t) : -1;
}
