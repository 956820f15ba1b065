// Draws the particles of one 3D view: refreshes the particle system's draw lists, picks the list of the
// view being drawn and sends each listed particle to the primitive layer as a line, triangle or quad, in
// world coordinates. Inserted into every player's 3D view after the racers and before the overlays.
#pragma once
#include "Views/3DViewObject.h"

class CParticleView : public C3DViewObject {
  public:
    CParticleView(int modelId, int descId);
    ~CParticleView() override {}

    // At most maxParticleNumDraw (2000) particles of the list; a texture is uploaded only when a
    // textured particle's texID differs from the one bound last. A texID outside the texture registry
    // draws untextured; a view that is none of the system's viewPtr entries draws nothing. Each of the
    // two prints one console line per render.
    void render(C3DView* view) override;
};
