// Where the single-instance socket lives: per runtime folder and display,
// and never in a folder another user could have made.
#include "tray/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ps::test {
namespace {

TEST(SingleInstancePath, NamedAfterTheRuntimeFolderAndTheDisplay) {
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    const struct {
        const char* display;
        const char* path;
    } cases[] = {
        {":0", "/run/user/1000/packetscopia-_0"},
        {":1", "/run/user/1000/packetscopia-_1"},
        {"host/x:0.1", "/run/user/1000/packetscopia-host_x_0.1"},
        {"", "/run/user/1000/packetscopia-none"},
    };
    for (const auto& c : cases) {
        qputenv("DISPLAY", c.display);
        EXPECT_EQ(SingleInstance::socketPath(), c.path) << c.display;
    }
    qputenv("XDG_RUNTIME_DIR", "/run/user/1001");
    qputenv("DISPLAY", ":0");
    EXPECT_EQ(SingleInstance::socketPath(), "/run/user/1001/packetscopia-_0");
}

TEST(SingleInstancePath, WithoutARuntimeFolderAFolderOfThisUsersOwn) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("DISPLAY", ":5");
    const QString dir = tmp.path() + QStringLiteral("/packetscopia-%1").arg(getuid());
    EXPECT_EQ(SingleInstance::socketPath(), dir + "/packetscopia-_5");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());

    // A folder others may enter, or a link planted in its place, is not used.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    EXPECT_EQ(SingleInstance::socketPath(), QString());
    ASSERT_TRUE(QDir(dir).removeRecursively());
    ASSERT_TRUE(QFile::link(tmp.path(), dir));
    EXPECT_EQ(SingleInstance::socketPath(), QString());
}

}  // namespace
}  // namespace ps::test
