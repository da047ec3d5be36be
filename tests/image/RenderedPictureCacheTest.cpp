#include "image/internal/RenderedPictureCache.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using jx_image::PictureKey;
using jx_image::RenderedPictureCache;

namespace {

RenderedPictureCache::Bytes file(size_t size, unsigned char fill) {
    return std::make_shared<const std::vector<unsigned char>>(size, fill);
}

PictureKey keyOf(double x, int n) {
    PictureKey k;
    k.add(x);
    k.add(n);
    return k;
}

} // namespace

// A file is found only under a key equal byte for byte, the oldest go first beyond the
// capacity, and a key too long to keep is never kept.
TEST(RenderedPictureCache, FindsOnlyEqualKeysWithinItsCapacity) {
    RenderedPictureCache cache(3000);
    cache.add(keyOf(1.5, 2), file(1000, 1));
    ASSERT_TRUE(cache.find(keyOf(1.5, 2)));
    EXPECT_EQ((*cache.find(keyOf(1.5, 2)))[0], 1);
    EXPECT_FALSE(cache.find(keyOf(1.5, 3)));
    EXPECT_FALSE(cache.find(keyOf(-1.5, 2)));
    PictureKey longer = keyOf(1.5, 2);
    longer.add(0);
    EXPECT_FALSE(cache.find(longer));

    cache.add(keyOf(2.5, 2), file(1000, 2));
    cache.add(keyOf(3.5, 2), file(1000, 3));
    EXPECT_FALSE(cache.find(keyOf(1.5, 2)));
    EXPECT_TRUE(cache.find(keyOf(2.5, 2)));
    EXPECT_TRUE(cache.find(keyOf(3.5, 2)));

    PictureKey huge;
    std::vector<unsigned char> many(RenderedPictureCache::kLongestKey + 1, 7);
    huge.addBytes(many.data(), many.size());
    EXPECT_FALSE(RenderedPictureCache::worthKeeping(huge));
    RenderedPictureCache roomy(4u << 20);
    roomy.add(huge, file(10, 4));
    EXPECT_FALSE(roomy.find(huge));
}
