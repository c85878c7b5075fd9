// Built without the engine library: the typed-value header must stand alone.
#include "core/CAny.h"

#include <gtest/gtest.h>

TEST(AnyStandalone, HeaderWorksWithoutTheEngine)
{
    Vesk::CAny value(QString("abc"));
    EXPECT_EQ(Vesk::any_cast<QString>(value), "abc");
    EXPECT_EQ(Vesk::EmptyStringValue.type, Vesk::PT_STRING);
    EXPECT_TRUE(Vesk::any_cast<QString>(Vesk::EmptyStringValue.value).isEmpty());
}
