#include "platform/shared/icon_conversion.h"
#include "platform/shared/window_placement.h"

#include <gtest/gtest.h>

using namespace velka::platform;

TEST(WindowPlacement, ScalesTheInnerSizeAndHonoursTheMinimum)
{
    struct Case {
        LogicalSize inner;
        double scale;
        PhysicalSize expected;
    } const cases[] = {
        { { 1180, 820 }, 1.0, { 1180, 820 } },
        { { 1180, 820 }, 1.5, { 1770, 1230 } },
        { { 100, 100 }, 1.5, { 630, 840 } },
        { { 300, 900 }, 2.0, { 840, 1800 } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(physical_inner_size(c.inner, { 420, 560 }, c.scale), c.expected)
            << c.inner.width << "x" << c.inner.height << " at " << c.scale;
    }
}

TEST(WindowPlacement, CentresInTheWorkAreaWithTheFrame)
{
    PhysicalRect work_area { { 0, 0 }, { 1920, 1040 } };
    EXPECT_EQ(centered_position(work_area, {}, { 1180, 820 }), (PhysicalPosition { 370, 110 }));
    // The side borders narrow what is left horizontally, the title bar what is left vertically.
    EXPECT_EQ(centered_position(work_area, { 16, 39 }, { 1180, 820 }), (PhysicalPosition { 362, 90 }));
    // A work area that does not start at the origin (a panel on the left, a second monitor).
    EXPECT_EQ(centered_position({ { 1920, 40 }, { 2560, 1400 } }, {}, { 1770, 1230 }), (PhysicalPosition { 2315, 125 }));
    // A window larger than the work area goes up and left of it, as the arithmetic says.
    EXPECT_EQ(centered_position({ { 0, 0 }, { 1000, 700 } }, {}, { 1180, 820 }), (PhysicalPosition { -90, -60 }));
}

TEST(IconConversion, TakesAlphaFromTheMaskWhenTheColourHasNone)
{
    // Two pixels in BGRA with no alpha; the mask makes the first opaque, the second transparent.
    IconBitmaps bitmaps { 2, 1, std::vector<std::uint8_t> { 10, 20, 30, 0, 40, 50, 60, 0 }, { 0, 1 } };
    auto image = image_from_icon_bitmaps(bitmaps);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, (std::vector<std::uint8_t> { 30, 20, 10, 255, 60, 50, 40, 0 }));
}

TEST(IconConversion, KeepsTheAlphaThatIsThere)
{
    IconBitmaps bitmaps { 2, 1, std::vector<std::uint8_t> { 10, 20, 30, 128, 40, 50, 60, 0 }, { 1, 1 } };
    auto image = image_from_icon_bitmaps(bitmaps);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, (std::vector<std::uint8_t> { 30, 20, 10, 128, 60, 50, 40, 0 }));
}

TEST(IconConversion, RefusesMonochromeIconsAndDefaultsTheSize)
{
    IconBitmaps monochrome { 1, 1, std::nullopt, { 0 } };
    auto image = image_from_icon_bitmaps(monochrome);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, "monochrome icons are not supported");
    EXPECT_EQ(icon_metric_or_default(0), 32);
    EXPECT_EQ(icon_metric_or_default(-5), 32);
    EXPECT_EQ(icon_metric_or_default(48), 48);
}
