/*
 * Checks that the compact-cards choice starts off, is announced once per change and is kept in the
 * settings file. Each open() builds a new object over the same file, so a value read through a
 * later object has to come from what an earlier one stored.
 */
#include "ui/widgets/view_preferences.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Preferences over a settings file of its own in a temporary folder, never the real user's.
class ViewPreferencesTest : public ::testing::Test
{
protected:
    std::unique_ptr<ViewPreferences> open()
    {
        return std::make_unique<ViewPreferences>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("view.ini")), QSettings::IniFormat));
    }

    QTemporaryDir m_dir;
};

TEST_F(ViewPreferencesTest, CompactCardsAreOffUntilChosenAndTheChoiceOutlivesTheObject)
{
    ASSERT_TRUE(m_dir.isValid());
    EXPECT_FALSE(open()->compactCards());

    // Starts with true because the default is false: each pass then changes the stored value,
    // which the single signal expected below depends on.
    for (const bool compact : {true, false, true}) {
        SCOPED_TRACE(compact);
        {
            auto preferences = open();
            QSignalSpy changed(preferences.get(), &ViewPreferences::compactCardsChanged);
            preferences->setCompactCards(compact);
            EXPECT_EQ(preferences->compactCards(), compact);
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(changed.at(0).at(0).toBool(), compact);
            // The same value again changes nothing.
            preferences->setCompactCards(compact);
            EXPECT_EQ(changed.size(), 1);
        }
        EXPECT_EQ(open()->compactCards(), compact);
    }
}

} // namespace
