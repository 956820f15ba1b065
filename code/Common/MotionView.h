// A 3D view object that draws a skinned model object (a rider or a bike) posed by skeletal motions from
// one packed motion file (sub-file index = motion number). Times are in seconds; motion start frames
// given to SetBlendMotion are in sixtieths of a second.
//
// A motion that is not in the file, or whose frames do not suit the skeleton (bone count, stored length),
// is reported and not loaded: the current motion stays. A description whose first geometry has no
// skeleton makes a view that draws nothing (reported once); subclasses that name bones check the bone
// count with hasBones.
#pragma once
#include "Views/3DViewObject.h"
#include "util/animation/anim.h"

class CFileManager;
class CGeometry;
class CObjectDescription;
class HavokBike;

class CMotionView : public C3DViewObject {
  public:
    CMotionView(int modelId, int descId, int racer, int motion, u32 mirror, void* motionFile);
    ~CMotionView() override;

    void render(C3DView* view) override;
    void update(C3DView* view, f32 time) override;
    void calculateLodDepthClip(C3DView* view, CModelObject* object) override;
    void calculateLodDepth(C3DView* view, CModelObject* object) override;
    virtual void UpdateFrame(C3DView* view, unsigned int frame);

    void LoadMotion(int m, u32 r, bool forceBlend, bool blend);
    void SetBlendMotion(u32 m, u32 f, u32 r);
    void setCurrentFrame(f32 t); // -1: the end of the motion less 0.02 s
    void setBlendFrame(f32 t);
    void setupLights(u32 flash); // 1 white flash, 2 yellow flash, 3 green pulse, else the world's lights

    // True when the skeleton has at least `needed` bones; otherwise one message naming `who`.
    bool hasBones(u32 needed, const char* who);

    s32 numBones;
    _angle_array* angleArray;
    _animation* anim;
    _skeleton skel;
    f32 currentFrame;
    _matrix4* bonePalette;
    u32 reverse;
    u32 direction;
    u32 currentMotion;
    u32 doTransition;
    u32 doMirror;
    f32 motionFrames;
    _angle_array* blendAngleArray;
    _animation* blendAnim;
    f32 blendCurrentFrame;
    s32 blendMirror;
    u32 blendMotion;
    u32 blendReverse;
    f32 blendMotionFrames;
    _matrix4 worldTransform;
    void* worldFile;
    CFileManager* fileManager;
    s32 playerNumber;
    u8 isCrashing;
    f32 curLightLevel; // 0-64 while flashing; 255 after construction
    s32 curLightDir;

  protected:
    // Motion m of the motion file prepared for sampling, or null (reported) when it is not there or does
    // not suit the skeleton; *bytes = its length.
    _animation* motionAt(u32 m, u32* bytes);
    // Hands the palette and skeleton to the engine in skinned mode; the description's geometry of level
    // LOD with its textures set, or null when it has none at that level.
    CGeometry* skinnedGeometry(CObjectDescription* desc);
    // The flash mode for a racer's bike: 1 invulnerable, 2 on nitro, 3 it in tag mode, else 0.
    static u32 flashModeOf(const HavokBike* bike);
    // Whether depth lies beyond the scaled level-2 distance (the slowest performance level's cut).
    static bool beyondLod2(u32 depth);
    u32 animBytes, blendAnimBytes; // lengths of anim and blendAnim, for kvAnimGetAngle
};
