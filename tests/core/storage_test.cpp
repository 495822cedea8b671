#include <gtest/gtest.h>

#include <QFile>

#include "temp_data_dir.h"

namespace {

QString writeTemp(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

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
    const QString first = writeTemp(dir.documents() + "/a.png", "first picture");
    const QString second = writeTemp(dir.documents() + "/b.png", "second");

    EXPECT_FALSE(storage.deleteLogo()) << "no logo yet";
    EXPECT_TRUE(storage.saveLogo(first));
    EXPECT_TRUE(storage.saveLogo(second));
    EXPECT_EQ(readAll(StorageManager::getLogoPath()), "second");

    EXPECT_FALSE(storage.saveLogo(dir.documents() + "/missing.png"));
    EXPECT_EQ(readAll(StorageManager::getLogoPath()), "second") << "a failed save keeps the old logo";

    EXPECT_TRUE(storage.deleteLogo());
    EXPECT_FALSE(QFile::exists(StorageManager::getLogoPath()));
    EXPECT_FALSE(storage.deleteLogo());
}
