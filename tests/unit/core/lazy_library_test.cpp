#include "core/lazy_library.h"

#include <gtest/gtest.h>

#include <zlib.h>

// A library opened on demand: its functions and variables bind by name, and anything missing
// leaves the slot empty with the reason kept, never a crash at the first call.
TEST(LazyLibrary, BindsWhatIsThereAndTellsWhatIsNot)
{
    LazyLibrary zlib(QStringLiteral("libz.so.1"));
    decltype(&::zlibVersion) version = nullptr;
    zlib.bind(version, "zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), ::zlibVersion());
    EXPECT_TRUE(zlib.problem().isEmpty());

    int *absent = reinterpret_cast<int *>(1);
    zlib.bind(absent, "tallovan_no_such_symbol");
    EXPECT_EQ(absent, nullptr);
    EXPECT_TRUE(zlib.problem().contains(QStringLiteral("tallovan_no_such_symbol"))) << zlib.problem().toStdString();

    LazyLibrary missing(QStringLiteral("libtallovan-no-such-library.so.9"));
    decltype(&::zlibVersion) never = version;
    missing.bind(never, "zlibVersion");
    EXPECT_EQ(never, nullptr);
    EXPECT_FALSE(missing.problem().isEmpty());
}
