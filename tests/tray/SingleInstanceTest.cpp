// Where the single-instance socket lives: per runtime folder and display,
// and never in a folder another user could have made or can enter.
#include "UiTest.h"
#include "tray/PrivateFolder.h"
#include "tray/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ps::test {
namespace {

// A private folder of this user's own, as a runtime folder is.
struct PrivateDir {
    QTemporaryDir dir;
    PrivateDir() { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); }
    QString path() const { return dir.path(); }
};

TEST(SingleInstancePath, NamedAfterTheRuntimeFolderAndTheDisplay) {
    PrivateDir runtime;
    const QString r = runtime.path();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(r));
    const struct {
        const char* display;
        QString path;
    } cases[] = {
        {":0", r + "/packetscopia-_0"},
        {":1", r + "/packetscopia-_1"},
        {"host/x:0.1", r + "/packetscopia-host_x_0.1"},
        {"", r + "/packetscopia-none"},
    };
    for (const auto& c : cases) {
        qputenv("DISPLAY", c.display);
        EXPECT_EQ(SingleInstance::socketPath(), c.path) << c.display;
    }
}

TEST(SingleInstancePath, WithoutARuntimeFolderAFolderOfThisUsersOwn) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(tmp.path() + "/cache"));
    qputenv("DISPLAY", ":5");
    const QString dir = tmp.path() + QStringLiteral("/packetscopia-%1").arg(getuid());
    EXPECT_EQ(SingleInstance::socketPath(), dir + "/packetscopia-_5");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());

    // A folder others may enter, or a link planted in its place, is not
    // used; the one below the cache folder is, made like the first.
    const QString cached = tmp.path() + "/cache/packetscopia";
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    EXPECT_EQ(SingleInstance::socketPath(), cached + "/packetscopia-_5");
    ASSERT_EQ(::lstat(QFile::encodeName(cached).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(QDir(dir).removeRecursively());
    ASSERT_TRUE(QFile::link(tmp.path(), dir));
    EXPECT_EQ(SingleInstance::socketPath(), cached + "/packetscopia-_5");
    ASSERT_EQ(::chmod(QFile::encodeName(cached).constData(), 0750), 0);
    EXPECT_EQ(SingleInstance::socketPath(), QString());
}

TEST(SingleInstancePath, TheRuntimeFolderOnlyWhenItIsPrivate) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString fallback = tmp.path() + QStringLiteral("/packetscopia-%1").arg(getuid());
    const struct {
        const char* name;
        mode_t mode;
        bool others;  // owned by another user
        bool link;    // a link to a private folder
        bool used;
    } cases[] = {
        {"private", 0700, false, false, true},   {"group may enter", 0710, false, false, false},
        {"shared", 01777, false, false, false},  {"another user's", 0700, true, false, false},
        {"a link to one", 0700, false, true, false},
    };
    for (const auto& c : cases) {
        const QString runtime = tmp.path() + "/runtime-" + QString::number(&c - cases);
        const QString real = c.link ? runtime + "-real" : runtime;
        ASSERT_TRUE(QDir().mkpath(real)) << c.name;
        ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), c.mode), 0) << c.name;
        if (c.others) {
            ASSERT_EQ(::chown(QFile::encodeName(real).constData(), 65534, 65534), 0) << c.name;
        }
        if (c.link) {
            ASSERT_TRUE(QFile::link(real, runtime)) << c.name;
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        EXPECT_EQ(privateFolder(Place::Runtime), c.used ? runtime : QString()) << c.name;
        EXPECT_EQ(QFileInfo(SingleInstance::socketPath()).path(), c.used ? runtime : fallback) << c.name;
    }
}

}  // namespace
}  // namespace ps::test
