#pragma once
// The editor console: a text console whose lines run as editor commands.

#include "screens/console.h"

namespace ferox {

class dev_controll;

class dev_term : public shell_term {
public:
    dev_term(KTFont *font, int columns, int rows, dev_controll *owner);
    ~dev_term() override = default;

    // "?" prints the short help; any other line is an editor command (a
    // line starting with "(" a script expression, whose errors are printed
    // here and leave the editor running).
    void execute(const char *line) override;

private:
    dev_controll *owner_;
};

}  // namespace ferox
