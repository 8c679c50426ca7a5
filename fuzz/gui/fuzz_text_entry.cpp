// Edits a text entry with arbitrary key sequences, typed text and replaced
// contents, and checks after every step that the text stays terminated
// inside its buffer with the cursor at a cell the entry can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/widgets.h"
#include "platform/event.h"

namespace {

// The input bytes act as a script: the first ones choose the field's format, prompt and starting
// text, and the rest are read as operations until none remain. Reads past the end give zero or a
// shorter string, so a truncated script still runs, and each operation uses up at least one byte,
// so the loop ends.
struct Input {
    const uint8_t *p, *end;
    bool empty() const { return p == end; }
    uint8_t byte() { return p == end ? 0 : *p++; }
    std::string bytes(size_t n) {
        n = std::min(n, static_cast<size_t>(end - p));
        std::string s(reinterpret_cast<const char *>(p), n);
        p += n;
        return s;
    }
};

// The bound is the larger of the field's width and the longest text given to it so far, as
// contents may be set longer than the width. A cursor equal to the bound is accepted, one cell
// past the last character.
void check(const text_field &f, size_t longest) {
    const size_t len = std::strlen(f.text());
    const size_t room = std::max(longest, static_cast<size_t>(f.width()));
    if (len > room || f.cursor() < 0 || static_cast<size_t>(f.cursor()) > room) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, data + size};
    const std::string format(in.byte() % 41, '#');
    const std::string initial = in.bytes(in.byte() % 64);
    const std::string prompt = in.bytes(in.byte() % 8);
    text_field f(0, 0, 1, prompt.c_str(), format.c_str(), initial.c_str(), nullptr);
    // Measured on the C string, because the bytes may hold a zero: "ab", zero, "cd" counts as 2.
    size_t longest = std::strlen(initial.c_str());
    check(f, longest);
    static const int keys[] = {258, 259, 268, 269, 8, 9, 13, 'v', 'V', 27};
    while (!in.empty()) {
        const uint8_t op = in.byte();
        Event ev;
        switch (op % 5) {
        case 0:
        case 1:
            ev.type = EVENT_KEY_DOWN;
            ev.key = keys[in.byte() % (sizeof keys / sizeof keys[0])];
            f.handle_event(ev, nullptr, nullptr);
            break;
        case 2:
            ev.type = EVENT_TEXT;
            ev.text = in.bytes(in.byte() % 16);
            f.handle_event(ev, nullptr, nullptr);
            break;
        case 3: {
            const std::string t = in.bytes(in.byte() % 64);
            // Gives -2 to 253, so positions before the start and far beyond the text are tried
            // too.
            const int cursor = static_cast<int>(in.byte()) - 2;
            // The flag comes from the operation byte itself: 3 and 8 both land in this case, but
            // only 8 sets it.
            f.change_data(t.c_str(), cursor, op & 8, nullptr);
            // Must be raised before the check below, or a long replacement would be reported as an
            // overrun.
            longest = std::max(longest, std::strlen(t.c_str()));
            break;
        }
        default:
            f.read();
            break;
        }
        check(f, longest);
    }
    return 0;
}
