#include <gtest/gtest.h>

#include "editor/prefs.h"

namespace {

TEST(Prefs, EmptyStoreGivesDefaults) {
    ferox::property_manager p;
    EXPECT_EQ(p.find("fore x"), nullptr);
}

}  // namespace
