// Opens a window on whatever desktop SDL finds and plays a tone through
// whatever sound server it finds, as the game will; prints the drivers it
// got, then "ready", and keeps the window up for the seconds given.
//
//   desktop_probe TITLE SECONDS

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Exits with 2 for a wrong argument count, with 1 and SDL's own message when a checked SDL step
// fails, and with 0 once the time is up or a quit event arrives.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desktop_probe TITLE SECONDS\n");
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO)) {
        std::fprintf(stderr, "desktop_probe: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("video %s\naudio %s\n", SDL_GetCurrentVideoDriver(), SDL_GetCurrentAudioDriver());
    SDL_Window *window = SDL_CreateWindow(argv[1], 320, 200, 0);
    SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, nullptr) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "desktop_probe: no window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 200, 30, 30, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);

    const SDL_AudioSpec spec{SDL_AUDIO_F32, 1, 44100};
    SDL_AudioStream *stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (!stream) {
        std::fprintf(stderr, "desktop_probe: no sound: %s\n", SDL_GetError());
        return 1;
    }
    // One mono sample per frame, so SECONDS of 2 gives 88200 floats; the whole tone is built in
    // advance.
    std::vector<float> tone(static_cast<size_t>(spec.freq) * seconds);
    for (size_t i = 0; i < tone.size(); i++)
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / spec.freq));
    // The length is in bytes, not samples. The device stream opens paused, so the tone is queued
    // before playback is resumed.
    SDL_PutAudioStreamData(stream, tone.data(), static_cast<int>(tone.size() * sizeof(float)));
    SDL_ResumeAudioStreamDevice(stream);
    std::printf("ready\n");
    // Standard output is fully buffered when it goes to a pipe or file; without the flush a
    // waiting reader would not see "ready" until exit.
    std::fflush(stdout);

    const Uint64 end = SDL_GetTicks() + static_cast<Uint64>(seconds) * 1000;
    bool quit = false;
    while (!quit && SDL_GetTicks() < end) {
        SDL_Event e;
        // Empties the queue on each pass; quit stays set once seen, whatever events follow it.
        while (SDL_PollEvent(&e))
            quit = quit || e.type == SDL_EVENT_QUIT;
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        SDL_Delay(20);
    }
    SDL_DestroyAudioStream(stream);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
