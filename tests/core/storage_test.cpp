#include <gtest/gtest.h>

#include <QFile>

#include "temp_data_dir.h"
#include "test_files.h"

TEST(StorageManager, FoldersComeFromOverrideThenEnvironment)
{
    TempDataDir dir;
    EXPECT_EQ(StorageManager::docPath, dir.documents());
    EXPECT_EQ(StorageManager::appPath, dir.documents() + "/quor");
    EXPECT_EQ(StorageManager::getLogoPath(), dir.documents() + "/quor/logo");

    StorageManager::reset();
    qputenv("QUOR_DOCUMENTS", (dir.documents() + "/env").toUtf8());
    StorageManager::instance();
    EXPECT_EQ(StorageManager::appPath, dir.documents() + "/env/quor");
    qunsetenv("QUOR_DOCUMENTS");
}

TEST(StorageManager, LogoSaveReplaceAndDelete)
{
    TempDataDir dir;
    StorageManager& storage = StorageManager::instance();
    const QString first = writeFile(dir.documents() + "/a.png", "first picture");
    const QString second = writeFile(dir.documents() + "/b.png", "second");

    EXPECT_FALSE(storage.deleteLogo()) << "no logo yet";
    EXPECT_TRUE(storage.saveLogo(first));
    EXPECT_TRUE(storage.saveLogo(second));
    EXPECT_EQ(readFile(StorageManager::getLogoPath()), "second");

    EXPECT_FALSE(storage.saveLogo(dir.documents() + "/missing.png"));
    EXPECT_EQ(readFile(StorageManager::getLogoPath()), "second") << "a failed save keeps the old logo";

    EXPECT_TRUE(storage.deleteLogo());
    EXPECT_FALSE(QFile::exists(StorageManager::getLogoPath()));
    EXPECT_FALSE(storage.deleteLogo());
}
