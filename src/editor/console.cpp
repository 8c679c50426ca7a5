/*
 * Hands each console line to the owning editor's do_command, answering only "?" itself.
 */
#include "editor/console.h"

#include <cstring>

#include "editor/editor.h"
#include "platform/event.h"

namespace ferox {

dev_term::dev_term(KTFont *font, int columns, int rows, dev_controll *owner)
    : shell_term(font, columns, rows, "dev"), owner_(owner) {}

void dev_term::execute(const char *line) {
    if (line && std::strcmp(line, "?") == 0) {
        put_string("unchop x y, size x y,\nload, esave, name\n");
        return;
    }
    // Typed lines have no key behind them, so do_command gets a default event.
    Event none;
    if (owner_) owner_->do_command(line ? line : "", none);
}

}  // namespace ferox
