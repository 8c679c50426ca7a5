// Each dependency is exercised the way the game uses it, headless.

#include <SDL3/SDL.h>
#include <SDL3_mixer/SDL_mixer.h>
#include <SDL3_net/SDL_net.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <toml.hpp>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test programs that run at the same time out of each other's
// files. An existing directory is no error, and the caller removes it.
fs::path scratch_dir() {
    fs::path dir = fs::temp_directory_path() / ("ferox-deps-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Low byte first, as RIFF wants it. Bits above the sixteenth are dropped: 0x12345 becomes 45 23.
void put_u16(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
// Low byte first again: 22050 is 0x5622 and becomes 22 56 00 00.
void put_u32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((v >> (8 * i)) & 0xff);
}
// The same loop run downwards puts the high byte first, as MIDI chunk lengths need: 6 becomes 00
// 00 00 06.
void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 3; i >= 0; i--) out.push_back((v >> (8 * i)) & 0xff);
}

// ASSERT_TRUE only leaves this helper, which must return void for it to compile. The calling test
// carries on after a failure here.
void write_file(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << "cannot write " << path;
}

// A one-second 440 Hz tone, 16-bit mono PCM.
std::vector<uint8_t> make_wav() {
    const uint32_t rate = 22050, frames = rate;
    std::vector<uint8_t> w;
    // Copies the four letters of a chunk name without the terminating zero.
    auto tag = [&](const char *t) { w.insert(w.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus 2 bytes a frame. With 22050 frames that is 44136.
    put_u32(w, 36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    put_u32(w, 16);
    put_u16(w, 1);  // PCM
    put_u16(w, 1);  // mono
    put_u32(w, rate);
    // Bytes per second, then bytes per frame, then bits per sample. The three must agree with
    // 16-bit mono: 2 bytes a frame.
    put_u32(w, rate * 2);
    put_u16(w, 2);
    put_u16(w, 16);
    tag("data");
    put_u32(w, frames * 2);
    for (uint32_t i = 0; i < frames; i++) {
        // The value goes through a signed 16-bit integer first because converting a negative
        // double straight to an unsigned type is undefined. The second cast keeps the bit pattern,
        // so -2 is stored as FE FF.
        auto s = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / rate));
        put_u16(w, static_cast<uint16_t>(s));
    }
    return w;
}

// A format-0 MIDI file: a piano holding middle C for two beats.
std::vector<uint8_t> make_midi() {
    // Each event starts with its delay in ticks, in groups of 7 bits: 0x81 0x40 is 1 * 128 + 64 =
    // 192. At the header's 96 ticks a beat, that is two beats.
    std::vector<uint8_t> track = {
        0x00, 0xC0, 0x00,              // program change: piano
        0x00, 0x90, 60, 100,           // note on
        0x81, 0x40, 0x80, 60, 0,       // after 192 ticks, note off
        0x00, 0xFF, 0x2F, 0x00,        // end of track
    };
    std::vector<uint8_t> m = {'M', 'T', 'h', 'd'};
    put_be32(m, 6);
    // Three big-endian 16-bit numbers: format 0, one track, 96 ticks a beat.
    m.insert(m.end(), {0, 0, 0, 1, 0, 96});
    m.insert(m.end(), {'M', 'T', 'r', 'k'});
    put_be32(m, static_cast<uint32_t>(track.size()));
    m.insert(m.end(), track.begin(), track.end());
    return m;
}

// Decodes a whole file to 16-bit stereo and returns the peak amplitude.
int decode_peak(const fs::path &path, SDL_PropertiesID props) {
    MIX_AudioDecoder *dec = MIX_CreateAudioDecoder(path.c_str(), props);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. The -1 then fails
    // the caller's lower bound on the peak too.
    EXPECT_NE(dec, nullptr) << "cannot decode " << path << ": " << SDL_GetError();
    if (!dec) return -1;
    SDL_AudioSpec spec{SDL_AUDIO_S16, 2, 44100};
    std::vector<int16_t> buf(4096);
    int peak = 0;
    long total = 0;
    // The bound stops a decoder that never reports its end. 2000 rounds of 8192 bytes are about 93
    // seconds of 44100 Hz stereo, far more than either test file holds.
    for (int rounds = 0; rounds < 2000; rounds++) {
        int got = MIX_DecodeAudio(dec, buf.data(), static_cast<int>(buf.size() * sizeof(int16_t)), &spec);
        if (got <= 0) break;
        total += got;
        // MIX_DecodeAudio counts bytes, so half of that is the number of samples, both channels
        // together.
        for (int i = 0; i < got / 2; i++) peak = std::max(peak, std::abs(static_cast<int>(buf[i])));
    }
    MIX_DestroyAudioDecoder(dec);
    EXPECT_GT(total, 0) << "no samples decoded from " << path;
    return peak;
}

}  // namespace

// Follows one frame through the whole path: indexed pixels, palette, locked texture, renderer, and
// back through a read of the rendered pixels.
TEST(Dependencies, Sdl3PresentsAPaletteFedStreamingTexture) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << "SDL3 video: " << SDL_GetError();
    EXPECT_GE(SDL_GetVersion(), SDL_VERSIONNUM(3, 4, 0)) << "SDL3 is older than 3.4";
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    ASSERT_TRUE(SDL_CreateWindowAndRenderer("deps", 64, 48, 0, &win, &ren)) << SDL_GetError();
    SDL_Texture *tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 64, 48);
    ASSERT_NE(tex, nullptr) << SDL_GetError();
    SDL_SetTextureScaleMode(tex, SDL_SCALEMODE_NEAREST);

    // The game's frame: an 8-bit paletted image, left half colour 1, right half colour 2.
    SDL_Surface *frame = SDL_CreateSurface(64, 48, SDL_PIXELFORMAT_INDEX8);
    ASSERT_NE(frame, nullptr) << SDL_GetError();
    SDL_Palette *pal = SDL_CreateSurfacePalette(frame);
    ASSERT_NE(pal, nullptr) << SDL_GetError();
    SDL_Color colours[3] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
    ASSERT_TRUE(SDL_SetPaletteColors(pal, colours, 0, 3));
    for (int y = 0; y < 48; y++) {
        // Rows are stepped by pitch, which may be larger than the 64 pixels of width.
        auto *row = static_cast<uint8_t *>(frame->pixels) + y * frame->pitch;
        for (int x = 0; x < 64; x++) row[x] = x < 32 ? 1 : 2;
    }

    // The locked surface belongs to the texture and goes away at the unlock, so it is not
    // destroyed below. The blit turns palette indices into the texture's XRGB colours.
    SDL_Surface *locked = nullptr;
    ASSERT_TRUE(SDL_LockTextureToSurface(tex, nullptr, &locked)) << SDL_GetError();
    ASSERT_TRUE(SDL_BlitSurface(frame, nullptr, locked, nullptr)) << SDL_GetError();
    SDL_UnlockTexture(tex);
    ASSERT_TRUE(SDL_RenderClear(ren));
    ASSERT_TRUE(SDL_RenderTexture(ren, tex, nullptr, nullptr));

    // Read before SDL_RenderPresent, after which the back buffer's contents can no longer be
    // relied on.
    SDL_Surface *shot = SDL_RenderReadPixels(ren, nullptr);
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    Uint8 r, g, b, a;
    // Texture and window are both 64x48, so columns map one to one: 5 lies in the red half and 50
    // in the blue half, both well away from the border at 32.
    ASSERT_TRUE(SDL_ReadSurfacePixel(shot, 5, 10, &r, &g, &b, &a));
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 0);
    ASSERT_TRUE(SDL_ReadSurfacePixel(shot, 50, 10, &r, &g, &b, &a));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 255);
    SDL_RenderPresent(ren);

    SDL_DestroySurface(shot);
    SDL_DestroySurface(frame);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_Quit();
}

TEST(Dependencies, Sdl3MixerDecodesWavAndMidiThroughFluidSynth) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << "SDL3 audio: " << SDL_GetError();
    ASSERT_TRUE(MIX_Init()) << "SDL3_mixer: " << SDL_GetError();
    EXPECT_GE(MIX_Version(), SDL_VERSIONNUM(3, 2, 0)) << "SDL3_mixer is older than 3.2";

    bool has_fluidsynth = false;
    for (int i = 0; i < MIX_GetNumAudioDecoders(); i++)
        if (std::string(MIX_GetAudioDecoder(i)) == "FLUIDSYNTH") has_fluidsynth = true;
    ASSERT_TRUE(has_fluidsynth) << "SDL3_mixer was built without its FluidSynth MIDI decoder";

    // The mixer device opens on the dummy driver, as the game's does.
    MIX_Mixer *mixer = MIX_CreateMixerDevice(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr);
    ASSERT_NE(mixer, nullptr) << "mixer device: " << SDL_GetError();

    fs::path dir = scratch_dir();
    write_file(dir / "tone.wav", make_wav());
    write_file(dir / "tune.mid", make_midi());

    // The tone peaks at 12000. The lower bound leaves room for what the conversion from 22050 Hz
    // mono to 44100 Hz stereo does to it.
    EXPECT_GT(decode_peak(dir / "tone.wav", 0), 8000);

    const char *sf = std::getenv("FEROX_SOUNDFONT");
    ASSERT_TRUE(sf && *sf && fs::exists(sf)) << "no General MIDI SoundFont (FEROX_SOUNDFONT)";
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetStringProperty(props, "SDL_mixer.decoder.fluidsynth.soundfont_path", sf);
    // Names the decoder outright, so that another MIDI decoder in the library cannot answer for
    // FluidSynth.
    SDL_SetStringProperty(props, MIX_PROP_AUDIO_DECODER_STRING, "FLUIDSYNTH");
    // The loudness depends on the SoundFont, so this only tells sound from silence.
    EXPECT_GT(decode_peak(dir / "tune.mid", props), 200) << "MIDI decoded to silence";
    SDL_DestroyProperties(props);

    MIX_DestroyMixer(mixer);
    MIX_Quit();
    SDL_Quit();
    fs::remove_all(dir);
}

TEST(Dependencies, Sdl3NetResolvesLoopback) {
    ASSERT_TRUE(NET_Init()) << "SDL3_net: " << SDL_GetError();
    // Resolving runs in the background and the address has no result yet, hence the wait of at
    // most 5 seconds before its string is read.
    NET_Address *addr = NET_ResolveHostname("127.0.0.1");
    ASSERT_NE(addr, nullptr) << SDL_GetError();
    ASSERT_EQ(NET_WaitUntilResolved(addr, 5000), NET_SUCCESS) << SDL_GetError();
    EXPECT_STREQ(NET_GetAddressString(addr), "127.0.0.1");
    NET_UnrefAddress(addr);
    NET_Quit();
}

TEST(Dependencies, Toml11KeepsCommentsAndKeyOrder) {
    const std::string text =
        "# Settings of the game\n"
        "schema_version = 8\n"
        "\n"
        "[video]\n"
        "# the window\n"
        "zeta = 1\n"
        "alpha = \"x\" # trailing\n";
    auto value = toml::parse_str<toml::ordered_type_config>(text);
    EXPECT_EQ(value.at("schema_version").as_integer(), 8);
    // The comment above zeta has to outlive the change of its value.
    value["video"]["zeta"] = 2;
    std::string out = toml::format(value);
    EXPECT_NE(out.find("# Settings of the game"), std::string::npos) << out;
    EXPECT_NE(out.find("# the window"), std::string::npos) << out;
    EXPECT_NE(out.find("# trailing"), std::string::npos) << out;
    // Sorted keys would put alpha first, so this order shows that the file's own is kept. If "zeta
    // = 2" were missing, find would give npos, the largest value, and fail here.
    EXPECT_LT(out.find("zeta = 2"), out.find("alpha")) << out;
}

TEST(Dependencies, NlohmannJsonRoundTripsARecord) {
    // The innermost pairs make an object and the braces around it an array of one, which is why
    // players is indexed with 0 below.
    nlohmann::json rec = {{"level", "levels/level00.spe"}, {"players", {{{"name", "ann"}, {"score", 3}}}}};
    auto back = nlohmann::json::parse(rec.dump());
    EXPECT_EQ(back, rec);
    EXPECT_EQ(back["players"][0]["score"].get<int>(), 3);
    // Major and minor are folded into one number: 3.11 gives 311.
    EXPECT_GE(NLOHMANN_JSON_VERSION_MAJOR * 100 + NLOHMANN_JSON_VERSION_MINOR, 311);
}
