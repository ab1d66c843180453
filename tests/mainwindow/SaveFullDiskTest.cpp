// Save As onto a file system that is full: the old file stays as it was, a
// box tells why, and no temporary file is left behind. The file system is a
// small tmpfs in a mount namespace of this test process's own (needs root,
// as in CI).
#include "WindowFixture.h"
#include "engine/ReplyInterpreter.h"
#include "mainwindow/RoundTripWindow.h"
#include "mainwindow/RoundTripWindows.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ps::test {
namespace {

// One way of running out of room. The rows decide how much has to be written, the free pages how
// much of it can be.
struct FullDiskCase {
    const char* name;
    int rows;
    int freePages;  // left free after filling: 0, or 1 for a write cut off after one page
};

// Gives the test a file system of 64 KiB, mounted over its temporary directory. The steps of
// SetUp() build on one another: a namespace of its own, cut off from the host's, and then the
// mount.
class SaveOnAFullDisk : public LoadedWindow, public ::testing::WithParamInterface<FullDiskCase> {
protected:
    QTemporaryDir base;
    bool mounted = false;

    void SetUp() override {
        LoadedWindow::SetUp();
        ASSERT_TRUE(base.isValid());
        if (::unshare(CLONE_NEWNS) != 0) {
            // On CI the test must not drop out unnoticed, so a missing right is a failure there
            // and a skip elsewhere.
            if (std::getenv("CI")) FAIL() << "unshare: " << std::strerror(errno);
            GTEST_SKIP() << "no private mount namespace here (needs root): " << std::strerror(errno);
        }
        // A new namespace still shares mount events with the old one where the mounts are shared.
        // Making them all private keeps the tmpfs below from appearing on the host.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(base.path()).constData(), "tmpfs", 0, "size=64k,mode=0700"), 0)
            << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        // TearDown() runs after a skip or a failed SetUp() too, hence the flag. The mount must go
        // before base is destroyed, since a directory that is a mount point cannot be removed;
        // MNT_DETACH works even with a file still open.
        if (mounted) ::umount2(QFile::encodeName(base.path()).constData(), MNT_DETACH);
    }

    // Fills the file system until a write fails, then frees `pages` pages.
    static void fill(const QString& path, int pages) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray page(4096, 'f');
        off_t size = 0;
        int err = 0;
        // The mount holds 16 pages of 4096 bytes, so ENOSPC ends this loop well before its 64
        // turns; the bound only stops it if the disk never fills.
        for (int i = 0; i < 64 && err == 0; ++i) {  // 64 KiB at most
            const ssize_t n = ::write(fd, page.constData(), std::size_t(page.size()));
            if (n > 0) size += n;
            else err = errno;
        }
        EXPECT_EQ(err, ENOSPC);
        // Cutting whole pages off the end gives that much room back: one page leaves 4096 bytes
        // free, none leaves the disk full.
        ASSERT_EQ(::ftruncate(fd, size - off_t(pages) * 4096), 0);
        ::close(fd);
    }
};

TEST_P(SaveOnAFullDisk, LeavesTheOldFileWholeAndSaysWhy) {
    const FullDiskCase c = GetParam();
    // More than one page, with a repeating alphabet, so that a shortened or shifted file differs
    // from it.
    QByteArray before(5170, '\0');
    for (int i = 0; i < before.size(); ++i) before[i] = char('a' + i % 26);
    const QString target = base.path() + "/results.csv";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(before), before.size());
    }
    // Comes after the old file is written, which would find no room otherwise.
    fill(base.path() + "/filler", c.freePages);
    // The cells of 30000 rows alone come to over 600000 characters, so one free page takes only
    // the start of them and the write breaks off midway.
    for (int i = 0; i < c.rows; ++i)
        w.resultList()->addRow(ResultRow{QString::number(i + 1), "OK", "198.18.0.5", "gw.lab", "3"});
    w.saveDialog = [&](QWidget*, const QString&, const QString&) { return target; };

    w.listMenu()->saveAction()->trigger();

    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray now = after.readAll();
    // Compared as a plain condition, so a failure prints the two sizes and not the contents.
    EXPECT_TRUE(now == before) << "the old file changed: " << now.size() << " bytes of " << before.size();
    ASSERT_EQ(h.boxes.shown.size(), 1);
    EXPECT_EQ(h.boxes.shown[0], "Could not save " + target + ": No space left on device");
    // Hidden files are listed too, as a temporary file left behind might be one.
    EXPECT_EQ(QDir(base.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"filler", "results.csv"}));
    EXPECT_EQ(topLevelCount(w.ListView1), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveOnAFullDisk,
                         ::testing::Values(FullDiskCase{"ThreeRowsNoRoomAtAll", 3, 0},
                                           FullDiskCase{"ThirtyThousandRowsNoRoomAtAll", 30000, 0},
                                           FullDiskCase{"ThirtyThousandRowsOnePageFree", 30000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Save Picture As, in either format, on the same full disk.
class SavePictureOnAFullDisk : public SaveOnAFullDisk {};

// Uses the same small disk for both picture formats in turn, so what one pass leaves must not
// disturb the next: the boxes are cleared and the filler is removed.
TEST_P(SavePictureOnAFullDisk, LeavesTheOldFileWholeAndSaysWhy) {
    const FullDiskCase c = GetParam();
    w.txtHost->setText("gw.lab");
    w.txtIP->setText("198.18.0.5");
    w.results().beginRun();
    for (int n = 1; n <= c.rows; ++n) {
        EchoAnswer a;
        a.roundTripUs = std::uint32_t(900 + 37 * (n % 11));
        w.results().add(replies::pingReply(a, std::int16_t(n), "198.18.0.5", "gw.lab"));
    }
    // Opened by the branch's key, address then host, and its title, host then address, without
    // going through the tree's menu.
    RoundTripWindow* win = w.roundTrips().show("198.18.0.5 gw.lab", "gw.lab (198.18.0.5)");
    ASSERT_NE(win, nullptr);
    const QByteArray before(5170, 'p');
    for (const char* name : {"picture.png", "picture.svg"}) {
        SCOPED_TRACE(name);
        const QString target = base.path() + "/" + name;
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            ASSERT_EQ(old.write(before), before.size());
        }
        fill(base.path() + "/filler", c.freePages);
        h.boxes.shown.clear();
        w.saveDialog = [&](QWidget*, const QString&, const QString&) { return target; };
        win->saveAction()->trigger();
        QFile after(target);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_TRUE(after.readAll() == before) << "the old picture changed";
        ASSERT_EQ(h.boxes.shown.size(), 1);
        EXPECT_EQ(h.boxes.shown[0], "Could not save " + target + ": No space left on device");
        // Makes room for the next format's old picture, which has to be written before the disk is
        // filled again. It also explains why no filler is in the listing below.
        QFile::remove(base.path() + "/filler");
    }
    EXPECT_EQ(QDir(base.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"picture.png", "picture.svg"}));
}

INSTANTIATE_TEST_SUITE_P(Points, SavePictureOnAFullDisk,
                         ::testing::Values(FullDiskCase{"TwoHundredNoRoomAtAll", 200, 0},
                                           FullDiskCase{"TwoHundredOnePageFree", 200, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ps::test
