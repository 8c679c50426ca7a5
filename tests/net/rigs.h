#pragma once
// The transports the conformance tests run over.

#include <memory>
#include <vector>

#include "conformance.h"

namespace ferox::test {

struct rig_param {
    const char *name;
    std::unique_ptr<transport_rig> (*make)();
};

std::vector<rig_param> all_rigs();

}  // namespace ferox::test
