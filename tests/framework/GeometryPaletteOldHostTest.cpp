// An old host's round slider takes the dial's place in the Geometry palette
// for the rest of the process, so this case has a program of its own.
#include "GeometryPaletteFixture.h"
#include "framework/inspectors/SSCircularSlider.h"

#include <cmath>

namespace {

TEST_F(GeometryPaletteTest, AnOldHostGetsTheCircularSliderWithItsConversions) {
    host.systemVersion = 0x1020;
    select({a});
    SSCircularSlider* slider = palette->circularSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->size(), QSize(50, 50));
    slider->setAngleAndDistance(float(M_PI / 2), 1);
    EXPECT_NEAR(palette->sliderValue(), 0.0f, 1e-3);
    slider->setAngleAndDistance(0, 1);
    EXPECT_NEAR(palette->sliderValue(), 90.0f, 1e-3);
    palette->setSliderValue(30);
    float angle = 0;
    slider->getAngleAndDistance(&angle, nullptr);
    EXPECT_NEAR(angle * 180 / M_PI, 60.0, 1e-3);
}

} // namespace
