/*
 * Sends the sound mix, block by block, to a WAV file, an SDL audio queue, both or neither.
 * audioOutStart opens the outputs and zeroes the frame count, audioOutWrite counts and forwards
 * blocks, and audioOutClose uses that count to complete the WAV header. They share g_out, whose
 * open flag turns writes outside a start and close pair into no-ops.
 */
#include "platform/host/audio_out.h"

#include "platform/ee/ee_pump.h"
#include "platform/host/host_sdl.h"
#include "platform/host/options.h"

#include <cstdio>
#include <cstring>

namespace host {
namespace {

constexpr uint32_t kRate = 48000;
// 48000 frames of 4 bytes are 192000 bytes a second, so the limit is 48000 bytes.
constexpr uint32_t kMaxQueuedBytes = kRate * 4 / 4; // a quarter second: drop beyond, never block

struct Out {
    bool open = false;
    bool hookAdded = false;
    FILE* wav = nullptr;
    SDL_AudioDeviceID dev = 0;
    uint64_t frames = 0;
};
Out g_out;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void wavHeader(uint8_t* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    h[20] = 1, h[21] = 0; // PCM
    h[22] = 2, h[23] = 0; // stereo
    put32(h + 24, kRate);
    put32(h + 28, kRate * 4);
    h[32] = 4, h[33] = 0;  // block align
    h[34] = 16, h[35] = 0; // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

void onExit(void*) { audioOutClose(); }

} // namespace

void audioOutStart() {
    if (g_out.open) return;
    g_out.open = true;
    g_out.frames = 0;
    if (!g_out.hookAdded) {
        g_out.hookAdded = true;
        ee::addExitHook(onExit, nullptr);
    }
    const Options& o = options();
    if (!o.audioOut.empty()) {
        g_out.wav = std::fopen(o.audioOut.c_str(), "wb");
        if (!g_out.wav) {
            std::fprintf(stderr, "audio: cannot write %s; no WAV\n", o.audioOut.c_str());
        } else {
            uint8_t h[44];
            // The length is not known yet; this header holds the 44 bytes that audioOutClose
            // overwrites.
            wavHeader(h, 0);
            std::fwrite(h, 1, sizeof h, g_out.wav);
        }
    }
    if (!o.headless && sdlInit(SDL_INIT_AUDIO)) {
        SDL_AudioSpec want{}, have{};
        want.freq = kRate;
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = 1024;
        g_out.dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!g_out.dev)
            std::fprintf(stderr, "audio: no audio device (%s); silence\n", SDL_GetError());
        else
            SDL_PauseAudioDevice(g_out.dev, 0);
    }
}

void audioOutWrite(const int16_t* stereo, size_t frames) {
    if (!g_out.open) return;
    g_out.frames += frames;
    if (g_out.wav) std::fwrite(stereo, 4, frames, g_out.wav);
    // The size is tested before queueing: a block goes in whole or is dropped whole, and the last
    // one may pass the limit.
    if (g_out.dev && SDL_GetQueuedAudioSize(g_out.dev) < kMaxQueuedBytes)
        SDL_QueueAudio(g_out.dev, stereo, static_cast<uint32_t>(frames * 4));
}

void audioOutClose() {
    if (!g_out.open) return;
    g_out.open = false;
    if (g_out.wav) {
        uint8_t h[44];
        uint64_t bytes = g_out.frames * 4;
        // Header sizes have 32 bits, so longer recordings are capped, leaving room for the 36 that
        // wavHeader adds. One second gives 192000 data bytes and a RIFF size of 192036.
        wavHeader(h, bytes > 0xFFFFFFD0u ? 0xFFFFFFD0u : static_cast<uint32_t>(bytes));
        std::fseek(g_out.wav, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, g_out.wav);
        std::fclose(g_out.wav);
        g_out.wav = nullptr;
    }
    if (g_out.dev) {
        SDL_CloseAudioDevice(g_out.dev);
        g_out.dev = 0;
    }
}

uint64_t audioOutFrames() { return g_out.frames; }

} // namespace host
