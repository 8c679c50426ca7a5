// The "Image" entry reader, on entries of an archive directory read from
// the same bytes and on the bytes as a bare stream; every image read is
// then encoded as a sprite and drawn, as the game does with art, and made
// into a font that draws a line of text.
#include <cstdint>
#include <cstdlib>

#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "media/timage.h"
#include "mem_stream.h"

namespace {

void use(image &im) {
    const vx::Vec2<int> s = im.Size();
    if (s.x < 0 || s.y < 0 || s.x > IMAGE_MAX_SIDE || s.y > IMAGE_MAX_SIDE) std::abort();
    TransImage t(&im);
    image screen(vx::Vec2<int>(64, 48), nullptr, 2);
    screen.clear();
    t.PutImage(&screen, vx::Vec2<int>(-3, -2));
    t.PutImage(&screen, vx::Vec2<int>(50, 40));
    image *back = t.ToImage();
    delete back;
    KTFont font(&im);
    font.PutString(&screen, vx::Vec2<int>(-2, 5), "Ferox \xC3\xA9\xE2\x82\xAC!");
    font.PutString(&screen, vx::Vec2<int>(1, 40), "abc", 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_mem_stream in(data, size);
    spec_directory sd(&in);
    for (int i = 0; i < sd.total; i++) {
        image im(&in, sd.entries[i]);
        if (static_cast<long long>(im.Size().x) * im.Size().y > static_cast<long long>(size)) std::abort();
        use(im);
    }
    fuzz_mem_stream bare(data, size);
    image im(&bare, nullptr);
    if (static_cast<long long>(im.Size().x) * im.Size().y > static_cast<long long>(size)) std::abort();
    use(im);
    return 0;
}
