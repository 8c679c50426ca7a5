/*
 * Turns key and mouse events on the shared front-end widgets into a change of look and then a
 * queued message, so the owning screen reacts on a later event and not inside the widget. Buttons
 * keep cache ids and look their pictures up at draw time, while the picker makes and owns its
 * arrows. A switch hands drawing and events to its current child and relies on a button answering
 * a release whose press it never saw. The help banner is one shared object, so a button that shows
 * its text replaces whatever text was there.
 */
#include "screens/icons.h"

#include <algorithm>
#include <cstring>

#include "bindings/builtin_support.h"
#include "bindings/language.h"
#include "bindings/symbols.h"
#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "world/cache.h"

namespace ferox {

ToastMessage help_toast;

namespace {

constexpr int kEnter = 13;
constexpr int kLeftKey = 258, kRightKey = 259;

// Negative ids never reach the cache; callers must test for null before they draw.
image *cached_image(int id) { return id >= 0 ? cache.img(id) : nullptr; }

vx::Vec2<int> image_size(const image *im) { return im ? im->Size() : vx::Vec2<int>(0, 0); }

KTFont *ui_font() { return wm ? wm->font() : nullptr; }

// Counts the characters after encoding for the font, not the bytes of the text, so widths stay
// right when the two differ.
int font_chars(std::string_view text) { return static_cast<int>(KTFont::EncodeForFont(text).size()); }

bool enter_released(const Event &ev) { return ev.type == EVENT_KEY_UP && ev.key == kEnter; }
// A release counts only when no button is held any more; letting go of one of two held buttons
// does not.
bool buttons_released(const Event &ev) { return ev.type == EVENT_MOUSE_BUTTON && ev.mouse_buttons == 0; }

}  // namespace

void post_widget_message(int id, void *data) {
    if (wm && wm->event_source()) wm->event_source()->Push(Event(id, data));
}

void play_button_sound() {
    // A start-up script without the sound leaves it -1; an id of another
    // kind plays nothing either.
    if (!cache_item_is(S_BUTTON_PRESS_SND, SPEC_EXTERN_SFX)) return;
    if (sound_effect *e = cache.sfx(S_BUTTON_PRESS_SND)) e->play(sfx_volume, 1.0f, 128);
}

// --- ico_button --------------------------------------------------------------------

ico_button::ico_button(int x, int y, int id, int disabled_up, int disabled_down, int enabled_up,
                       int enabled_down, ifield *next_field, int act_id, const char *help_key)
    : u_(disabled_up), d_(disabled_down), ua_(enabled_up), da_(enabled_down), act_id_(act_id) {
    m_pos = {x, y};
    m_id = id;
    next = next_field;
    if (help_key) std::snprintf(key_, sizeof key_, "%s", help_key);
}

// The banner holds a pointer to the screen and the pixels under it, so it goes with the button. It
// is hidden even when another button's text is showing.
ico_button::~ico_button() { help_toast.Hide(); }

vx::Vec2<int> ico_button::size() const { return image_size(cached_image(u_)); }

// The corners are inclusive. Without a disabled released picture the size is 0 by 0, so x2 is x1 -
// 1 and the area is empty.
void ico_button::area(int &x1, int &y1, int &x2, int &y2) {
    const vx::Vec2<int> s = size();
    x1 = m_pos.x;
    y1 = m_pos.y;
    x2 = m_pos.x + s.x - 1;
    y2 = m_pos.y + s.y - 1;
}

int ico_button::picture(bool released) const {
    if (enabled) return released ? ua_ : da_;
    return released ? u_ : d_;
}

// Starts from the released look whatever state an earlier screen left behind, and without posting
// the focus message.
void ico_button::draw_first(image *screen) {
    up = 1;
    if (image *im = cached_image(picture(true))) screen->PutImage(im, m_pos);
    if (key_[0]) help_toast.Hide();
}

// Losing the focus also cancels a press. The picture goes on the screen before the banner, and so
// do the pixels the banner saves.
void ico_button::draw(int active, image *screen) {
    if (active && enabled && act_id_ != -1) post_widget_message(act_id_, nullptr);
    if (!active) up = 1;
    if (image *im = cached_image(picture(up != 0))) screen->PutImage(im, m_pos);
    if (key_[0]) {
        if (active)
            help_toast.Show(screen, symbol_str(key_));
        else
            help_toast.Hide();
    }
}

// Follows press and release. Since a disabled button returns at once, the draw calls below always
// pass active, so each change of look posts the focus message again and renews the banner.
void ico_button::handle_event(Event &ev, image *screen, InputManager *) {
    if (!enabled) return;
    const bool enter = (ev.type == EVENT_KEY_DOWN || ev.type == EVENT_KEY_UP) && ev.key == kEnter;
    const bool dragging = ev.type == EVENT_POINTER_MOTION && ev.mouse_buttons != 0;
    if (!enter && !dragging && ev.type != EVENT_MOUSE_BUTTON) return;

    // Enter going down, or the pointer moving with a button held, gives the pressed look once;
    // repeats find `up` already 0 and draw nothing.
    if ((ev.type == EVENT_KEY_DOWN && enter) || dragging) {
        if (up) {
            up = 0;
            draw(enabled, screen);
        }
        return;
    }
    // Only Enter's release and mouse button events get here, since Enter going down has returned
    // above. A mouse event counts as released once no button is left down.
    const int now_up = ev.type == EVENT_KEY_UP ? 1 : (ev.mouse_buttons == 0 ? 1 : 0);
    if (now_up != up) {
        up = now_up;
        draw(enabled, screen);
    }
    // Tests the state and not the change: a button that was already up still posts.
    // ico_switch_button needs this, as the child it has just made current never saw the press.
    if (up) {
        post_widget_message(m_id, this);
        play_button_sound();
    }
}

// --- ico_switch_button ---------------------------------------------------------

ico_switch_button::ico_switch_button(int x, int y, int id, int start, ifield *children, ifield *next_field)
    : children_(children) {
    m_pos = {x, y};
    m_id = id;
    next = next_field;
    // Children share one position, so whichever is current appears in the same place.
    for (ifield *c = children_; c; c = c->next) c->m_pos = m_pos;
    current_ = children_;
    if (start > 0) {
        ifield *c = children_;
        for (int i = 0; c && i < start; i++) c = c->next;
        if (c) current_ = c;
    }
}

ico_switch_button::~ico_switch_button() {
    // The next pointer is read before the child is deleted; the head moves along until the chain
    // is empty.
    while (ifield *c = children_) {
        children_ = c->next;
        delete c;
    }
}

void ico_switch_button::Move(vx::Vec2<int> pos) {
    m_pos = pos;
    for (ifield *c = children_; c; c = c->next) c->Move(pos);
}

void ico_switch_button::area(int &x1, int &y1, int &x2, int &y2) {
    // With no children the area shrinks to the single pixel at the switch's position.
    if (!children_) {
        x1 = x2 = m_pos.x;
        y1 = y2 = m_pos.y;
        return;
    }
    // The area is the box round all children, not just the current one, so it stays the same as
    // the switch turns. The start values are inverted so that the first child replaces them.
    x1 = y1 = 10000;
    x2 = y2 = -10000;
    for (ifield *c = children_; c; c = c->next) {
        int a, b, d, e;
        c->area(a, b, d, e);
        x1 = std::min(x1, a);
        y1 = std::min(y1, b);
        x2 = std::max(x2, d);
        y2 = std::max(y2, e);
    }
}

void ico_switch_button::draw_first(image *screen) {
    if (current_) current_->draw_first(screen);
}

void ico_switch_button::draw(int active, image *screen) {
    if (!current_) return;
    current_->draw(active, screen);
    // Remembered because handle_event gets no focus flag and has to redraw the new child with the
    // focus the old one had.
    last_active_ = active;
}

void ico_switch_button::handle_event(Event &ev, image *screen, InputManager *im) {
    if (!enabled_ || !current_) return;
    // The step comes before the event is passed on. From child 0 a release makes child 1 current,
    // and child 1 then posts its own id. After the last child, or with just one, it goes back to
    // the first.
    if (enter_released(ev) || buttons_released(ev)) {
        current_ = current_->next ? current_->next : children_;
        current_->draw(last_active_, screen);
    }
    current_->handle_event(ev, screen, im);
}

ifield *ico_switch_button::unlink(int id) {
    // Walks the links rather than the children, so taking out the first child needs no special
    // case.
    for (ifield **link = &children_; *link; link = &(*link)->next) {
        ifield *c = *link;
        ifield *found = nullptr;
        if (c->m_id == id) {
            *link = c->next;
            c->next = nullptr;
            found = c;
        } else {
            found = c->unlink(id);
        }
        if (!found) continue;
        // A child found in a nested switch is never this switch's current one, so `current_` then
        // stays. When the last child goes, `current_` becomes null.
        if (found == current_) current_ = children_;
        return found;
    }
    return nullptr;
}

void ico_switch_button::set_enabled(bool on) {
    enabled_ = on;
    for (ifield *c = children_; c; c = c->next)
        if (auto *b = dynamic_cast<ico_button *>(c)) b->enabled = on ? 1 : 0;
}

bool ico_switch_button::set_selection(int index) {
    ifield *c = children_;
    // The loop does not run for a negative index, which leaves the first child.
    for (int i = 0; c && i < index; i++) c = c->next;
    if (!c || c == current_) return false;
    current_ = c;
    return true;
}

// --- choice_picker ---------------------------------------------------------------

image *rotate_clockwise(image *src) {
    const vx::Vec2<int> s = src->Size();
    // Width and height change places. For a source 3 wide and 2 high, (0, 0) lands on (1, 0) and
    // (2, 1) on (0, 2).
    auto *dst = new image({s.y, s.x});
    for (int y = 0; y < s.y; y++)
        for (int x = 0; x < s.x; x++) dst->PutPixel({s.y - 1 - y, x}, src->Pixel({x, y}));
    return dst;
}

namespace {

image *frame_arrow(const char *name) {
    return rotate_clockwise(cache.img(cache.reg("art/frame.spe", name, SPEC_IMAGE, 1)));
}

}  // namespace

choice_picker::choice_picker(int x, int y, int id, std::vector<std::string> choices, int selected,
                             ifield *next_field)
    : choices_(std::move(choices)) {
    m_pos = {x, y};
    m_id = id;
    next = next_field;
    // The left arrows are the "d_" pictures and the right ones the "u_" pictures after the turn.
    // They are new pictures, not cached ones, so the destructor deletes them.
    left_ = frame_arrow("d_ua");
    left_down_ = frame_arrow("d_da");
    right_ = frame_arrow("u_ua");
    right_down_ = frame_arrow("u_da");
    KTFont *font = ui_font();
    const int cw = font ? font->Width() : 0, ch = font ? font->Height() : 0;
    if (!choices_.empty()) {
        // An index out of range is pulled to the nearest choice; with an empty list `current_`
        // stays 0 and must not be used as an index.
        current_ = std::clamp(selected, 0, static_cast<int>(choices_.size()) - 1);
        for (const std::string &c : choices_) text_w_ = std::max(text_w_, font_chars(c) * cw);
    }
    // Room for the widest text plus 8 pixels, then 3 pixels between the box and each arrow. Ten
    // characters of 8 pixels and arrows 12 wide give a box of 88 and a total of 118.
    text_w_ += 8;
    total_w_ = text_w_ + left_->Size().x + right_->Size().x + 6;
    h_ = std::max({left_->Size().y, right_->Size().y, ch});
}

choice_picker::~choice_picker() {
    delete left_;
    delete left_down_;
    delete right_;
    delete right_down_;
}

void choice_picker::area(int &x1, int &y1, int &x2, int &y2) {
    x1 = m_pos.x;
    y1 = m_pos.y;
    x2 = m_pos.x + total_w_ - 1;
    y2 = m_pos.y + h_ - 1;
}

void *choice_picker::read() {
    if (choices_.empty()) return nullptr;
    return choices_[static_cast<size_t>(current_)].data();
}

void choice_picker::draw(int active, image *screen) {
    // Losing the focus forgets a held arrow.
    if (!active) pressed_ = 0;
    const int x = m_pos.x, y = m_pos.y;
    screen->PutImage(active && pressed_ < 0 ? left_down_ : left_, {x, y + (h_ - left_->Size().y) / 2});
    const int tx = x + left_->Size().x + 3;
    screen->PutImage(pressed_ > 0 ? right_down_ : right_, {tx + text_w_ + 3, y + (h_ - right_->Size().y) / 2});
    if (!wm) return;
    // The whole box is filled first, or a shorter text would leave the ends of a longer one
    // visible.
    screen->Bar({tx, y}, {tx + text_w_ - 1, y + h_ - 1}, static_cast<unsigned char>(wm->medium_color()));
    KTFont *font = ui_font();
    if (choices_.empty() || !font) return;
    const std::string &text = choices_[static_cast<size_t>(current_)];
    const vx::Vec2<int> at(tx + (text_w_ - font_chars(text) * font->Width()) / 2, y + (h_ - font->Height()) / 2);
    font->PutString(screen, at + vx::Vec2<int>(1, 1), text, wm->black());
    font->PutString(screen, at, text, wm->bright_color());
}

void choice_picker::handle_event(Event &ev, image *screen, InputManager *) {
    // The side is judged by the horizontal position alone; between the arrows it is 0.
    int side = 0;
    if (ev.mouse_pos.x < m_pos.x + left_->Size().x)
        side = -1;
    else if (ev.mouse_pos.x >= m_pos.x + total_w_ - right_->Size().x)
        side = 1;

    if (ev.type == EVENT_KEY_DOWN) {
        if (ev.key == kLeftKey) change_selection(-1, screen);
        if (ev.key == kRightKey) change_selection(1, screen);
    } else if (ev.type == EVENT_MOUSE_BUTTON) {
        if (ev.mouse_buttons & MOUSE_LEFT) {
            pressed_ = side;
            draw(1, screen);
        } else {
            // The press is cleared before the redraw, so the arrow shows its released look again.
            // The selection moves only if the release is on the arrow that was pressed.
            const int old = pressed_;
            pressed_ = 0;
            if (old != 0 && old == side)
                change_selection(side, screen);
            else
                draw(1, screen);
        }
    }
}

void choice_picker::change_selection(int delta, image *screen) {
    if (choices_.empty() || delta == 0) return;
    const int count = static_cast<int>(choices_.size());
    // Adding the count keeps the remainder from going negative: with 3 choices, one step left from
    // 0 gives 2. The new index is set before the message is queued, so its receiver reads the new
    // text.
    current_ = ((current_ + delta) % count + count) % count;
    draw(1, screen);
    post_widget_message(m_id, this);
    play_button_sound();
}

// --- ToastMessage ----------------------------------------------------------------

void ToastMessage::Show(image *screen, std::string_view text) {
    // The old banner goes first, or its pixels would be saved as background. An empty text
    // therefore just hides it.
    Hide();
    KTFont *font = ui_font();
    if (!screen || text.empty() || !font || !wm) return;
    const int cw = font->Width(), ch = font->Height();
    const int sw = screen->Size().x, sh = screen->Size().y;
    const int W = font_chars(text) * cw + 8, H = ch + 6;
    const int bx = (sw - W) / 2;
    banner_ = {bx, 2};

    // The saved block is cut to the screen. With a screen 320 wide, 50 characters of 8 pixels give
    // W = 408 and bx = -44, so the block starts at 0 and is 320 wide.
    saved_pos_ = {std::max(0, bx), 2};
    saved_w_ = std::max(0, std::min(bx + W, sw) - saved_pos_.x);
    saved_h_ = std::max(0, std::min(ch + 8, sh) - 2);
    saved_.assign(static_cast<size_t>(saved_w_) * static_cast<size_t>(saved_h_), 0);
    screen->Lock();
    for (int r = 0; r < saved_h_; r++)
        std::memcpy(saved_.data() + static_cast<size_t>(r) * saved_w_, screen->scan_line(2 + r) + saved_pos_.x,
                    static_cast<size_t>(saved_w_));
    screen->Unlock();
    screen_ = screen;

    // The dark bar under a lighter one a pixel smaller on each side leaves a one-pixel border.
    screen->Bar({bx, 2}, {bx + W - 1, 2 + H - 1}, static_cast<unsigned char>(wm->dark_color()));
    screen->Bar({bx + 1, 3}, {bx + W - 2, 2 + H - 2}, static_cast<unsigned char>(wm->medium_color()));
    font->PutString(screen, {bx + 4, 5}, text, wm->bright_color());
}

void ToastMessage::Hide() {
    if (!screen_) return;
    int cx1, cy1, cx2, cy2;
    screen_->GetClip(cx1, cy1, cx2, cy2);
    // Only the part of the saved block inside the clip rectangle is written back; x2 and y2 are
    // exclusive, and rows of `saved_` are `saved_w_` bytes apart.
    const int x1 = std::max(saved_pos_.x, cx1), y1 = std::max(saved_pos_.y, cy1);
    const int x2 = std::min(saved_pos_.x + saved_w_, cx2), y2 = std::min(saved_pos_.y + saved_h_, cy2);
    if (x1 < x2 && y1 < y2) {
        for (int y = y1; y < y2; y++)
            std::memcpy(screen_->scan_line(y) + x1,
                        saved_.data() + static_cast<size_t>(y - saved_pos_.y) * saved_w_ + (x1 - saved_pos_.x),
                        static_cast<size_t>(x2 - x1));
        screen_->AddDirty({x1, y1}, {x2, y2});
    }
    saved_.clear();
    // A null screen marks the banner as hidden, so hiding it twice does nothing.
    screen_ = nullptr;
}

}  // namespace ferox
