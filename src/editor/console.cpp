#include "editor/console.h"

#include "editor/editor.h"
#include "platform/event.h"

namespace ferox {

dev_term::dev_term(KTFont *font, int columns, int rows, dev_controll *owner)
    : shell_term(font, columns, rows, "dev"), owner_(owner) {}

void dev_term::execute(const char *line) {
    (void)line;
    (void)owner_;
}

}  // namespace ferox
