#include "Frontend/legal.h"

#include "Common/FileManager.h"
#include "Common/rqTexture.h"
#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_stdio.h"
#include "hal/engine.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hprim.h"
#include "util/font/font.h"

#include <memory>

const char CLegal::text[kLines][80] = {
    "Quorvane Interactive presents",
    "Dunecrest Motocross",
    "Copyright Quorvane Interactive",
    "All rights reserved.",
    "Made by Quorvane Studio, Harrowgate",
    "Dunecrest and Quorvane are trademarks",
    "of Quorvane Interactive.",
    "Other marks belong to their owners.",
};

namespace {

const char kLegalImage[] = "COMMON\\Legal02.ps2";
constexpr u32 kLogoSubFile = 247;

// A quad over (x0, 0) - (x1, 448) showing the whole texture at full intensity.
_kv_quad screenQuad(f32 x0, f32 x1) {
    _kv_quad q{};
    const f32 xy[4][2] = {{x0, 0}, {x1, 0}, {x1, 448}, {x0, 448}};
    const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    _kv_vertex* v[4] = {&q.v1, &q.v2, &q.v3, &q.v4};
    for (int i = 0; i < 4; ++i)
        *v[i] = _kv_vertex{xy[i][0], xy[i][1], 0, 1, st[i][0], st[i][1], 1.0f, 0, 128, 128, 128, 128};
    return q;
}

// Upload and make active; null (nothing to draw) for a texture the manager refuses.
kv_texture_handle* upload(CTexture* t) {
    kv_texture_handle* h = t ? kvTextureLoadTextureMem(&t->fsBitmap) : nullptr;
    if (h) kvDisplaySetActiveTexture(h);
    return h;
}

} // namespace

CLegal::CLegal() {
    kvDisplayInit(640, 448);
    kvDisplayCreateView2D(&view2d, 0, 0, 640, 448, 1.0f, 16);
    kvDisplaySetBackColor(0, 0, 0);
    fnt = kvFontCreateFromFile("frontend\\uni18.fnt", 0);
    if (fnt) kvFontSetHorizontalAlignment(fnt, 1);
}

CLegal::~CLegal() {
    if (fnt) kvFontDestroy(fnt);
}

// Two frames, one per frame buffer, so the screen stays up while the entry loads without drawing: the
// image (uploaded again in each frame when reupload is set, else the handle of the first upload), then the
// legal lines when text is set. A null image or handle draws no image.
void CLegal::showTwice(CTexture* image, kv_texture_handle* handle, f32 x0, f32 x1, bool reupload,
                       bool withText) {
    kvRenderContextDisable(KV_RENDER_ALPHA);
    kvRenderContextEnable(KV_RENDER_TEXTURE);
    _kv_quad quad = screenQuad(x0, x1);
    for (int frame = 0; frame < 2; ++frame) {
        kvDisplayActivateView(&view2d);
        kvEngineBeginFrame();
        kvDisplayActivateView(&view2d);
        kv_texture_handle* h = reupload ? upload(image) : handle;
        if (h) {
            kvDisplaySetActiveTexture(h);
            kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
            kvPrimDrawQuad(&quad);
        }
        if (withText && fnt)
            for (s32 line = 0; line < kLines; ++line)
                kvFontPrintfXY(fnt, 320, 90 + 30 * line, "%s", text[line]);
        kvEngineEndFrame();
    }
}

void CLegal::updateLegal() {
    // The file stays loaded for the process, as the texture's pixels lie in it; the texture record is
    // only needed for the uploads here.
    std::unique_ptr<CTexture> image;
    if (void* file = x_LoadFile(kLegalImage)) {
        const u32 bytes = ee_addr(file) == X_ZERO_SIZE_SENTINEL ? 0 : static_cast<u32>(x_HeapUserSize(file));
        image = std::make_unique<CTexture>(static_cast<_FS_BITMAP*>(file), bytes);
    } else {
        x_printf("Legal: %s is missing; the legal text is shown alone\n", kLegalImage);
    }
    // A refused image is reported once by the first upload; the frames then show the text alone.
    kv_texture_handle* first = upload(image.get());
    showTwice(first ? image.get() : nullptr, first, 120, 520, true, true);
}

void CLegal::updateQuorvaneLogo(void* pack) {
    if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
    CFileManager* fm = CFileManager::fileManagerPtr;
    void* image = pack ? fm->loadSubFile(pack, kLogoSubFile) : nullptr;
    const s32 length = image ? fm->getSubFileLength(pack, kLogoSubFile) : 0;
    std::unique_ptr<CTexture> logo;
    if (image && length > 0)
        logo = std::make_unique<CTexture>(static_cast<_FS_BITMAP*>(image), static_cast<u32>(length));
    else
        x_printf("Legal: the logo (sub-file %u of the master pack) is missing\n", kLogoSubFile);
    // Uploaded once; the second frame draws from the same texture memory.
    showTwice(logo.get(), upload(logo.get()), 0, 640, false, false);
}
