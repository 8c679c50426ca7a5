#include "editor/prefs.h"

namespace ferox {

property_manager::~property_manager() {
    while (first_) {
        entry *e = first_;
        first_ = e->next;
        delete e;
    }
}

property_manager::entry *property_manager::find(const char *name) const {
    for (entry *e = first_; e; e = e->next)
        if (e->name == name) return e;
    return nullptr;
}

}  // namespace ferox
