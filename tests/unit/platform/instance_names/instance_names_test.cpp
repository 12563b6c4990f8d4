/*
 * Pins the three suffixes that instance_names appends to an application identifier, which itself
 * stays unaltered, case and dots included.
 */
#include "platform/instance_names.h"

#include <gtest/gtest.h>

using velka::platform::instance_names;

TEST(InstanceNames, DeriveFromTheIdentifierUnchanged)
{
    auto names = instance_names("com.example.Velka");
    EXPECT_EQ(names.mutex, "com.example.Velka-sim");
    EXPECT_EQ(names.window_class, "com.example.Velka-sic");
    EXPECT_EQ(names.window_title, "com.example.Velka-siw");
}
