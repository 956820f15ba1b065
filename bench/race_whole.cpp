// The whole game's race frame on the busiest world of the sample disc, "o08.bin": CRqGame::updateGame
// as the entry calls it, headless on the virtual clock, eight bikes, every view drawn through VIF1, VU1 and
// the GS stand-in, the sound processor mixing every field; the window's presentation is left out. One
// player with seven computer riders, and two players (split screen) with six, all riding. Targets on one
// core: under 16 ms and 20 ms a frame (the console shows one every 40 ms).
//
// BM_RaceWhole/<players>/0 times the frame alone. BM_RaceWhole/<players>/1 times the frame the same way and
// each component's own calls inside it, as milliseconds per frame (exclusive: a call timed inside another
// one counts for the inner component only):
//   world_ms    the world's views (terrain, scenery objects, sky, arena, particles): their render calls
//   racers_ms   the bikes' and riders' views and their shadows: render calls
//   hud_ms      the HUD, the count cards, the pause menu and the race end: render calls
//   gs_ms       the GS stand-in rasterizing the frame's lists (all views together)
//   vu1_ms      VIF1 and the VU1 programs turning the lists into GS packets (all views together)
//   physics_ms  CModel::update, twice a frame: the physics kit's steps and every model object's update
//   ai_ms       the computer riders' CAIInterface::processAI calls
//   audio_ms    the sound view's render and update, the sound layer's service, the sound driver's
//               commands and the sound processor's mixing (1920 samples a frame)
//   other_ms    the rest of the frame (pads, packets, the view objects' updates, the HAL's frame bounds)
// BM_RaceWholeWithout/<players>/<component> leaves one drawing component out (1 world, 2 racers, 3 HUD),
// so the difference to the whole frame gives that component's share of VIF1, VU1 and the GS as well.
// The game's own code is not changed: the calls between its modules are diverted to timers here by the
// linker (--wrap, see CMakeLists.txt), and the view objects' render calls go through timing stand-ins
// that the views hold for the length of one frame.
//
// The busiest world is the one whose race frames cost most: BM_WorldSurvey (registered when
// KV_BENCH_SURVEY is set) races 1 + 7 on every world of the disc and prints the frame time with the GS
// triangles and pixels, the view objects and the racers in view per frame. The outdoor worlds cost most
// (about 225,000 triangles a frame, 74 view objects, 7 racers in view); among them "o08.bin" had the
// highest CPU time over two surveys.
#include "Audio/SoundView.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Bases/VIEW/ParticleView.h"
#include "Bases/VIEW/camera.h"
#include "Bases/CONTROLLER/controller.h"
#include "AI/AIInterface.h"
#include "Common/RiderView.h"
#include "Hud/Hud.h"
#include "PauseMenu.h"
#include "RqGame.h"
#include "Views/HavokPhysicsView.h"
#include "Views/ShadowMotionView.h"
#include "Views/WorldViewObject.h"
#include "gameend/GameEnd.h"
#include "gamestart/GameStart.h"
#include "platform/ee/ee_pump.h"
#include "platform/gs/gs.h"
#include "platform/iop/spu2.h"
#include "world/SubtileView.h"
#include "world/WorldView.h"

#include "race_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kBusiestWorld = "o08.bin";

enum Component { OTHER, WORLD, RACERS, HUD, GS, VU1, PHYSICS, AI, AUDIO, kComponents };
constexpr const char* kComponentName[kComponents] = {
    "other_ms", "world_ms", "racers_ms", "hud_ms", "gs_ms", "vu1_ms", "physics_ms", "ai_ms", "audio_ms"};

// Exclusive time per component: entering a component charges the time so far to the one it interrupts.
struct PartClock {
    using Clock = std::chrono::steady_clock;
    bool on = false;
    Component current = OTHER;
    Component stack[64];
    int depth = 0;
    Clock::time_point last;
    double ns[kComponents] = {};

    void charge() {
        const Clock::time_point now = Clock::now();
        ns[current] += std::chrono::duration<double, std::nano>(now - last).count();
        last = now;
    }
    void enter(Component p) {
        if (!on) return;
        charge();
        if (depth < 64) stack[depth] = current;
        ++depth;
        current = p;
    }
    void leave() {
        if (!on || depth == 0) return;
        charge();
        --depth;
        current = depth < 64 ? stack[depth] : OTHER;
    }
    void start() {
        on = true;
        current = OTHER;
        depth = 0;
        last = Clock::now();
    }
    void stop() {
        charge();
        on = false;
    }
};
PartClock g_clock;

struct Scope {
    explicit Scope(Component p) { g_clock.enter(p); }
    ~Scope() { g_clock.leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// The sound view's render and update run between the frame's first model update and the next packets.
bool g_soundGap = false;
void closeSoundGap() {
    if (!g_soundGap) return;
    g_soundGap = false;
    g_clock.leave();
}

Component componentOf(CViewObject<C3DView>* o) {
    if (dynamic_cast<CHavokPhysicsView*>(o) || dynamic_cast<CRiderView*>(o) ||
        dynamic_cast<CShadowMotionView*>(o))
        return RACERS;
    if (dynamic_cast<CHud*>(o) || dynamic_cast<CGameStart*>(o) || dynamic_cast<CGameEnd*>(o) ||
        dynamic_cast<CPauseMenu*>(o))
        return HUD;
    return WORLD; // the world view, its scenery objects and subtiles, sky, arena, particles
}

// Stands in a view's slot for one frame and times the render of the object it holds.
class TimedView final : public C3DViewObject {
  public:
    explicit TimedView(CViewObject<C3DView>* o) : inner(o), part(componentOf(o)) {
        modelObjectId = o->modelObjectId;
        descriptionId = o->descriptionId;
    }
    void render(C3DView* view) override {
        if (part == leftOut) return;
        Scope s(part);
        inner->render(view);
    }
    static inline Component leftOut = OTHER; // a drawing component left out of the frame (OTHER: none)
    void update(C3DView* view, f32 time) override { inner->update(view, time); }
    void modelObjectRemoved(C3DView* view) override { inner->modelObjectRemoved(view); }
    CViewObject<C3DView>* inner;
    Component part;
};

// The stand-ins of one race, made once per real view object (which lives until the race ends).
struct TimedViews {
    std::unordered_map<CViewObject<C3DView>*, TimedView*> made;
    TimedView* of(CViewObject<C3DView>* o) {
        TimedView*& t = made[o];
        if (!t) t = new TimedView(o);
        return t;
    }
    // Put into the view's slots once its objects' updates (which may empty slots) are over.
    void install(C3DView* view) {
        for (CViewObject<C3DView>*& o : view->_objects)
            if (o && !dynamic_cast<TimedView*>(o)) o = of(o);
    }
    void restore(CRqGame& game) {
        for (u32 i = 0; i < CRqGame::numOfHumanRacers && i < 2; ++i)
            if (C3DView* v = CRqGame::view[i])
                for (CViewObject<C3DView>*& o : v->_objects)
                    if (auto* t = dynamic_cast<TimedView*>(o)) o = t->inner;
        for (C3DViewObject** o : {&game.skyView, &game.arenaView})
            if (auto* t = dynamic_cast<TimedView*>(*o)) *o = static_cast<C3DViewObject*>(t->inner);
    }
    ~TimedViews() {
        for (auto& kv : made) delete kv.second;
    }
};
TimedViews* g_views = nullptr;

} // namespace

// ---- Calls between the game's modules, diverted here by the linker ------------------------------------

extern "C" {
void __real__ZN6CModel6updateEf(CModel*, float);
void __wrap__ZN6CModel6updateEf(CModel* m, float t) {
    closeSoundGap();
    {
        Scope s(PHYSICS);
        __real__ZN6CModel6updateEf(m, t);
    }
    // The first update of the frame is followed by the sound view's render and update.
    if (g_clock.on && !g_soundGap) {
        static u32 lastFrame = ~0u;
        if (lastFrame != frameCounter) {
            lastFrame = frameCounter;
            g_soundGap = true;
            g_clock.enter(AUDIO);
        }
    }
}
void __real__ZN6CModel14processPacketsERSt6vectorI7CPacketSaIS1_EEf(CModel*, std::vector<CPacket>&, float);
void __wrap__ZN6CModel14processPacketsERSt6vectorI7CPacketSaIS1_EEf(CModel* m, std::vector<CPacket>& p,
                                                                    float t) {
    closeSoundGap();
    __real__ZN6CModel14processPacketsERSt6vectorI7CPacketSaIS1_EEf(m, p, t);
}
void __real__ZN11CController12ProcessInputERSt6vectorI7CPacketSaIS1_EE(CController*, std::vector<CPacket>&);
void __wrap__ZN11CController12ProcessInputERSt6vectorI7CPacketSaIS1_EE(CController* c,
                                                                       std::vector<CPacket>& p) {
    closeSoundGap();
    __real__ZN11CController12ProcessInputERSt6vectorI7CPacketSaIS1_EE(c, p);
}
void __real__ZN12CAIInterface9processAIERSt6vectorI7CPacketSaIS1_EEi(CAIInterface*, std::vector<CPacket>&,
                                                                     int);
void __wrap__ZN12CAIInterface9processAIERSt6vectorI7CPacketSaIS1_EEi(CAIInterface* a, std::vector<CPacket>& p,
                                                                     int n) {
    Scope s(AI);
    __real__ZN12CAIInterface9processAIERSt6vectorI7CPacketSaIS1_EEi(a, p, n);
}
void __real__ZN7CCamera11setupCameraEP7C3DView(CCamera*, C3DView*);
void __wrap__ZN7CCamera11setupCameraEP7C3DView(CCamera* c, C3DView* v) {
    if (g_clock.on && g_views) g_views->install(v);
    __real__ZN7CCamera11setupCameraEP7C3DView(c, v);
}
void __real__Z18kvSoundMaintenancev();
void __wrap__Z18kvSoundMaintenancev() {
    Scope s(AUDIO);
    __real__Z18kvSoundMaintenancev();
}
void __real__ZN3iop11spu2CatchUpEv();
void __wrap__ZN3iop11spu2CatchUpEv() {
    Scope s(AUDIO);
    __real__ZN3iop11spu2CatchUpEv();
}
void __real__ZN2gs11gifTransferEiPKvj(int, const void*, uint32_t);
void __wrap__ZN2gs11gifTransferEiPKvj(int path, const void* q, uint32_t qwc) {
    Scope s(GS);
    __real__ZN2gs11gifTransferEiPKvj(path, q, qwc);
}
bool __real__ZN4vif14feedEPKjj(const uint32_t*, uint32_t);
bool __wrap__ZN4vif14feedEPKjj(const uint32_t* w, uint32_t n) {
    Scope s(VU1);
    return __real__ZN4vif14feedEPKjj(w, n);
}
// The sound processor mixes every field from a vertical-blank observer that it registers at its start:
// that one observer is timed as audio.
bool g_inSpu2Start = false;
void __real__ZN3iop9spu2StartEv();
void __wrap__ZN3iop9spu2StartEv() {
    g_inSpu2Start = true;
    __real__ZN3iop9spu2StartEv();
    g_inSpu2Start = false;
}
void __real__ZN2ee17addVblankObserverEPFvPvmES0_(ee::VblankObserver, void*);
}

namespace {
struct Observer {
    ee::VblankObserver fn;
    void* ctx;
};
void timedObserver(void* ctx, uint64_t field) {
    Scope s(AUDIO);
    const auto* o = static_cast<const Observer*>(ctx);
    o->fn(o->ctx, field);
}
} // namespace

extern "C" void __wrap__ZN2ee17addVblankObserverEPFvPvmES0_(ee::VblankObserver fn, void* ctx) {
    if (!g_inSpu2Start) return __real__ZN2ee17addVblankObserverEPFvPvmES0_(fn, ctx);
    static Observer o;
    o = {fn, ctx};
    __real__ZN2ee17addVblankObserverEPFvPvmES0_(timedObserver, &o);
}

namespace {

// Racers whose bike was drawn in the last player's view of the frame (a bike's view object is shared by
// both players' views and keeps the level of detail of the last one drawn).
int racersInView() {
    int n = 0;
    if (CRqGame::numOfHumanRacers > 0 && CRqGame::numOfHumanRacers <= 2)
        if (C3DView* v = CRqGame::view[CRqGame::numOfHumanRacers - 1])
            for (CViewObject<C3DView>* o : v->_objects)
                if (auto* b = dynamic_cast<CHavokPhysicsView*>(o))
                    n += b->LOD >= 0 && b->drawWithClipping != CLIP_OFFSCREEN ? 1 : 0;
    return n;
}

size_t viewObjects() {
    size_t n = 0;
    for (u32 i = 0; i < CRqGame::numOfHumanRacers && i < 2; ++i)
        if (C3DView* v = CRqGame::view[i]) n += v->_objects.size();
    return n;
}

// Frames of the race on `world`; with `timed` each component's share as counters.
void raceFrames(benchmark::State& state, const char* world, int players, bool timed) {
    CGameOptions options;
    std::unique_ptr<CRqGame> game = benchStartRace(state, options, players, world);
    if (game) {
        TimedViews views;
        if (timed) g_views = &views;
        gs::RasterStats& gsStats = gs::rasterStats();
        const u64 tri0 = gsStats.triangles, pix0 = gsStats.pixels;
        const u64 mixed0 = iop::spu2SamplesMixed();
        for (double& t : g_clock.ns) t = 0.0;
        u64 frames = 0, inView = 0;
        for (auto _ : state) {
            if (timed) {
                g_clock.start();
                for (C3DViewObject** o : {&game->skyView, &game->arenaView})
                    if (*o) *o = views.of(*o);
            }
            const s32 r = game->updateGame();
            if (timed) {
                closeSoundGap();
                g_clock.stop();
                views.restore(*game);
            }
            if (r != 0) {
                state.SkipWithError("the race ended");
                break;
            }
            ++frames;
            inView += static_cast<u64>(racersInView());
        }
        g_views = nullptr;
        const double n = frames ? static_cast<double>(frames) : 1.0;
        state.counters["triangles"] = static_cast<double>(gsStats.triangles - tri0) / n;
        state.counters["gs_pixels"] = static_cast<double>(gsStats.pixels - pix0) / n;
        state.counters["racers_in_view"] = static_cast<double>(inView) / n;
        state.counters["view_objects"] = static_cast<double>(viewObjects());
        state.counters["samples_mixed"] = static_cast<double>(iop::spu2SamplesMixed() - mixed0) / n;
        if (timed)
            for (int p = 0; p < kComponents; ++p) state.counters[kComponentName[p]] = g_clock.ns[p] / n / 1e6;
    }
    benchEndRace(game);
}

void BM_RaceWhole(benchmark::State& state) {
    raceFrames(state, kBusiestWorld, static_cast<int>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_RaceWhole)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"players", "timed"})
    ->Unit(benchmark::kMillisecond);

// The frame with one drawing component's views left out (1 world, 2 racers, 3 HUD): the whole frame's
// time less this one is that component's whole cost, its share of VIF1, VU1 and the GS included. Not in
// the suite's smoke run.
void BM_RaceWholeWithout(benchmark::State& state) {
    TimedView::leftOut = static_cast<Component>(state.range(1));
    raceFrames(state, kBusiestWorld, static_cast<int>(state.range(0)), true);
    TimedView::leftOut = OTHER;
}
const bool g_withoutRegistered = [] {
    if (benchSmokeRun()) return false;
    benchmark::RegisterBenchmark("BM_RaceWholeWithout", BM_RaceWholeWithout)
        ->ArgsProduct({{1, 2}, {WORLD, RACERS, HUD}})
        ->ArgNames({"players", "without"})
        ->Unit(benchmark::kMillisecond);
    return true;
}();

// Every world of the disc, one player and seven computer riders, untimed components.
const bool g_surveyRegistered = [] {
    if (!std::getenv("KV_BENCH_SURVEY")) return false;
    static const char* const worlds[] = {
        "b01.bin", "b02.bin", "b03.bin", "b04.bin", "b05.bin", "f01.bin", "f02.bin", "f03.bin", "f04.bin",
        "i02.bin", "i03.bin", "i04.bin", "i05.bin", "i07.bin", "i08.bin", "i09.bin", "i10.bin", "o01.bin",
        "o03.bin", "o04.bin", "o05.bin", "o06.bin", "o07.bin", "o08.bin", "o09.bin"};
    for (const char* w : worlds)
        benchmark::RegisterBenchmark((std::string("BM_WorldSurvey/") + w).c_str(), [w](benchmark::State& s) {
            raceFrames(s, w, 1, false);
        })->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
