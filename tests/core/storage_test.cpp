/*
 * Checks where the application's folders lie and how the logo file is saved, replaced and deleted
 * there. A folder passed in wins over the environment variable, and save and delete report failure
 * through their return value rather than an exception.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "temp_data_dir.h"
#include "test_files.h"

TEST(StorageManager, FoldersComeFromTheGivenFolderThenEnvironment)
{
    TempDataDir dir;
    EXPECT_EQ(dir.storage().docPath(), dir.documents());
    EXPECT_EQ(dir.storage().appPath(), dir.documents() + "/quor");
    EXPECT_EQ(dir.storage().localLogoPath(), dir.documents() + "/quor/logo");
    // The expected path depends on the kind of database in use, so the same test holds for a local
    // file and for a server.
    EXPECT_EQ(dir.storage().getLogoPath(), dir.documents() + (dir.onServer() ? "/quor/server-logo" : "/quor/logo"))
        << "the server's logo beside the local file's own";

    qputenv("QUOR_DOCUMENTS", (dir.documents() + "/env").toUtf8());
    EXPECT_EQ(StorageManager().appPath(), dir.documents() + "/env/quor");
    EXPECT_EQ(StorageManager(dir.documents() + "/given").appPath(), dir.documents() + "/given/quor")
        << "the command line's folder comes first";
    // The variable belongs to the whole process, so leaving it set would redirect later tests that
    // build a manager without a folder.
    qunsetenv("QUOR_DOCUMENTS");
}

TEST(StorageManager, LogoSaveReplaceAndDelete)
{
    TempDataDir dir;
    const StorageManager& storage = dir.storage();
    const QString first = writeFile(dir.documents() + "/a.png", "first picture");
    const QString second = writeFile(dir.documents() + "/b.png", "second");

    EXPECT_FALSE(storage.deleteLogo()) << "no logo yet";
    EXPECT_TRUE(storage.saveLogo(first));
    EXPECT_TRUE(storage.saveLogo(second));
    EXPECT_EQ(readFile(storage.getLogoPath()), "second");

    // The source does not exist, so the save must fail before it touches the logo already in
    // place.
    EXPECT_FALSE(storage.saveLogo(dir.documents() + "/missing.png"));
    EXPECT_EQ(readFile(storage.getLogoPath()), "second") << "a failed save keeps the old logo";

    EXPECT_TRUE(storage.deleteLogo());
    EXPECT_FALSE(QFile::exists(storage.getLogoPath()));
    EXPECT_FALSE(storage.deleteLogo());
}
