/*
 * Checks which names are accepted as a plain file name: separators of either kind, drive prefixes,
 * the empty name and the two dot names are refused, while "..png" passes because leading dots
 * alone do no harm.
 */
#include "foundation/utils/plain_file_name.h"

#include <gtest/gtest.h>

TEST(PlainFileNameTest, AcceptsOnlyNamesThatStayInTheirFolder)
{
    struct Case
    {
        const char *name;
        bool accepted;
    };
    const Case cases[] = {
        {"png", true},
        {"image 1.tif", true},
        {"..png", true},
        {"", false},
        {".", false},
        {"..", false},
        {"x\\..\\..\\foo", false},
        {"../foo", false},
        {"a/b", false},
        {"C:foo", false},
        {"C:\\Windows\\x", false},
        {"/etc/passwd", false},
        {"\\\\server\\share", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlainFileName::accepts(QString::fromUtf8(c.name)), c.accepted) << c.name;
}
