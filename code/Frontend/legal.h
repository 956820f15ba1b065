// The legal and maker's logo screens the entry shows while it loads the master pack. Each screen is drawn
// into both frame buffers, so it stays up while the entry loads without drawing; the entry keeps each one
// for at least 300 vertical blanks. Built on the entry's stack before the pack is loaded and destroyed
// before the front end is built.
#pragma once
#include "base/x_types.h"
#include "hal/display.h"

class CTexture;
struct _font;
struct kv_texture_handle;

class CLegal {
  public:
    CLegal();
    ~CLegal();
    CLegal(const CLegal&) = delete;
    CLegal& operator=(const CLegal&) = delete;

    // The legal image "COMMON\Legal02.ps2" (400 x 448, centred) under the eight legal lines.
    void updateLegal();
    // The logo, sub-file 247 of the loaded master pack, over the whole screen.
    void updateQuorvaneLogo(void* pack);

    _kv_view view2d; // the full 640 x 448 screen
    _font* fnt;      // "frontend\uni18.fnt", centred

  private:
    void showTwice(CTexture* image, kv_texture_handle* handle, f32 x0, f32 x1, bool reupload, bool withText);

  public:
    static constexpr s32 kLines = 8;
    static const char text[kLines][80]; // drawn centred on x 320 from y 90, 30 pixels apart
};
