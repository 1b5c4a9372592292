/*
 * Checks that a copy in progress is named by adding .part to its target and is recognised by that
 * ending.
 */
#include "core/services/image_store.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageStoreTest, TemporaryCopyNamesAreRecognised)
{
    const QString target = QStringLiteral("/data/images/0b7e.jpg");
    EXPECT_EQ(ImageStore::temporaryCopyPath(target), QStringLiteral("/data/images/0b7e.jpg.part"));
    EXPECT_TRUE(ImageStore::isTemporaryCopy(ImageStore::temporaryCopyPath(target)));
    EXPECT_FALSE(ImageStore::isTemporaryCopy(target));
    // The ending is matched with regard to case.
    EXPECT_FALSE(ImageStore::isTemporaryCopy(QStringLiteral("x.PART")));
}

} // namespace
