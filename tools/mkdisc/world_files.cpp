// The track worlds: "WORLD/<name>" for every course of data/tracks.txt.
#include "mkdisc.h"
#include "track_generator.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

void writeWorlds(mkdisc::Context& ctx) {
    const auto path = ctx.source / "data" / "tracks.txt";
    std::ifstream in(path);
    if (!in) mkdisc::fail("cannot read %s", path.c_str());
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<mkdisc::TrackDesc> descs = mkdisc::parseTrackDescs(text.str());
    // Worlds are independent: a few threads keep the disc build short.
    std::vector<mkdisc::Bytes> files(descs.size());
    // One slot per world, sized before the threads start, so each thread writes only its own
    // elements and needs no lock.
    std::vector<std::string> errors(descs.size());
    // hardware_concurrency() may return 0 when the count is unknown; the max keeps one worker,
    // without which no world would be built.
    const size_t workers = std::min<size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            // Striding shares out the list without overlap: with 4 workers and 10 worlds, worker 1
            // builds 1, 5 and 9.
            for (size_t i = w; i < descs.size(); i += workers) {
                // An exception leaving a thread's function would terminate the program, so its
                // text is kept for the calling thread.
                try {
                    files[i] = mkdisc::buildTrackWorld(descs[i]).file;
                } catch (const std::exception& e) { errors[i] = e.what(); }
            }
        });
    for (auto& t : pool) t.join();
    // Results are handled in list order after the joins, so the error reported doesn't depend on
    // thread timing.
    for (size_t i = 0; i < descs.size(); ++i) {
        if (!errors[i].empty()) mkdisc::fail("world %s: %s", descs[i].name.c_str(), errors[i].c_str());
        ctx.write("WORLD/" + descs[i].name, files[i]);
    }
}

} // namespace

MKDISC_STEP("worlds", 40, writeWorlds);
