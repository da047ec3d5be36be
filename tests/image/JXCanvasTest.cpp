#include "image/JXCanvas.h"

#include <gtest/gtest.h>

TEST(JXCanvasTest, Builds)
{
    JXCanvas c;
}
