/*
 * Drives the file output and input streams against real paths and checks the error code, bracketed
 * path and errno that their exceptions carry. Linux device and proc files provoke failures on
 * demand: /dev/full opens normally but refuses data, and a pipe opens but cannot seek. The output
 * stream opens its file while it is constructed, whereas the input stream needs a separate open()
 * before any read. Temporary directories hold the remaining files, two of them large enough to
 * expose 32-bit positions.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "TestMedia.h"
#include "base/object/Pointer.h"
#include "dvd/Error.h"
#include "dvd/FileInStream.h"
#include "dvd/FileOutStream.h"

using dvdtest::TempDir;
using dvdtest::u16;

namespace {

TEST(DvdError, MessageCarriesTheDetailInBrackets) {
    dms::CError plain(5, u"Error reading file");
    EXPECT_EQ(plain.getMessage(), u"Error reading file");
    EXPECT_EQ(plain.getDetail(), u"");
    dms::CError detailed(6, u"Error writing to file", u"/x/y.vob");
    EXPECT_EQ(detailed.getMessage(), u"Error writing to file[/x/y.vob]");
    EXPECT_EQ(detailed.getDetail(), u"/x/y.vob");
}

TEST(FileOutStream, FailedWriteNamesThePath) {
    // Writes larger than the C library's buffer go to the device at once.
    auto out = peru::makeObject<dms::CFileOutStream>(u"/dev/full");
    // At 1 MiB the block cannot wait in the buffer, so the failure must surface in write() itself
    // rather than in close().
    std::vector<uint8_t> block(1 << 20, 0x5A);
    try {
        out->write(block.data(), static_cast<int32_t>(block.size()));
        FAIL() << "a short write was taken for success";
    } catch (const dms::CStreamError& e) {
        EXPECT_EQ(e.getCode(), 6);
        EXPECT_EQ(e.getMessage(), u"Error writing to file[/dev/full]");
        EXPECT_EQ(e.getSystemError(), ENOSPC);
    }
    // Closing after a failed write must not throw, since an exception here would escape the test.
    out->close();
}

TEST(FileOutStream, FailedFlushAtCloseIsAnError) {
    auto out = peru::makeObject<dms::CFileOutStream>(u"/dev/full");
    const uint8_t small[16] = {};
    // Sixteen bytes fit the buffer, so write() reports success and the full device is noticed only
    // when close() flushes.
    EXPECT_EQ(out->write(small, 16), 16);  // buffered by the C library
    try {
        out->close();
        FAIL() << "a lost flush was taken for success";
    } catch (const dms::CStreamError& e) {
        EXPECT_EQ(e.getCode(), 4);
        EXPECT_EQ(e.getMessage(), u"Error closing file[/dev/full]");
    }
    out->close();  // the handle is gone; nothing left to close
}

TEST(FileOutStream, UnopenableFileConstructsNothing) {
    TempDir dir;
    // The parent directory "missing" is never created, so opening for writing cannot create the
    // file and errno is ENOENT.
    std::u16string path = u16(dir.file("missing/out.vob"));
    try {
        auto out = peru::makeObject<dms::CFileOutStream>(path);
        FAIL() << "constructed over an unopenable path";
    } catch (const dms::CStreamError& e) {
        EXPECT_EQ(e.getCode(), 3);
        EXPECT_EQ(e.getMessage(), u"Error opening file[" + path + u"]");
        EXPECT_EQ(e.getSystemError(), ENOENT);
    }
}

TEST(FileOutStream, PositionsBeyondFourGigabytes) {
    TempDir dir;
    std::string path = dir.file("big.vob");
    {
        auto out = peru::makeObject<dms::CFileOutStream>(u16(path));
        // This is 4294967303; an offset cut to 32 bits would land at 7 and leave a tiny file.
        const int64_t far = (int64_t(4) << 30) + 7;
        out->seek(far);
        const uint8_t b = 0x42;
        out->write(&b, 1);
        EXPECT_EQ(out->tell(), far + 1);
        // Going back and writing at the start must neither truncate nor extend the file: its size
        // stays at the far byte's offset plus one, 4 GiB + 8.
        out->seek(0);
        out->write(&b, 1);
        EXPECT_EQ(out->tell(), 1);
        out->close();
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (int64_t(4) << 30) + 8);
}

TEST(FileInStream, ReadsAndReportsShortReads) {
    TempDir dir;
    std::string path = dir.file("in.bin");
    dvdtest::writeAll(path, {1, 2, 3, 4});
    auto in = peru::makeObject<dms::CFileInStream>(u16(path));
    EXPECT_FALSE(in->isOpen());
    in->open();
    EXPECT_EQ(in->getLength(), 4);
    uint8_t buf[8] = {};
    EXPECT_EQ(in->readFully(buf, 3), 3);
    EXPECT_DOUBLE_EQ(in->getProgress(), 0.75);
    // Only one of the four bytes is left, so read() returns the short count 1 without an error;
    // readFully() below treats the same shortage as a failure.
    EXPECT_EQ(in->read(buf, 8), 1);
    EXPECT_EQ(buf[0], 4);
    try {
        in->readFully(buf, 1);
        FAIL() << "readFully at the end succeeded";
    } catch (const dms::CStreamError& e) {
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_EQ(e.getMessage(), u"Error reading file[" + u16(path) + u"]");
    }
    in->close();
    EXPECT_FALSE(in->isOpen());
    // Opening again starts over.
    in->open();
    EXPECT_EQ(in->read(buf, 8), 4);
}

TEST(FileInStream, MissingFileFailsToOpen) {
    TempDir dir;
    auto in = peru::makeObject<dms::CFileInStream>(u16(dir.file("none.m2v")));
    try {
        in->open();
        FAIL();
    } catch (const dms::CStreamError& e) {
        EXPECT_EQ(e.getCode(), 3);
        EXPECT_EQ(e.getSystemError(), ENOENT);
    }
    EXPECT_FALSE(in->isOpen());
}

TEST(FileInStream, UnseekableInputFailsToOpen) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Opening this proc path reopens the pipe's read end. The write end stays open meanwhile,
    // because opening a pipe for reading would otherwise wait for a writer.
    std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    auto in = peru::makeObject<dms::CFileInStream>(u16(path));
    try {
        in->open();
        FAIL() << "a pipe has no length";
    } catch (const dms::CStreamError& e) {
        // The open succeeds and finding the length fails, hence the seek code 7 instead of 3, and
        // the stream must still end up closed.
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getMessage(), u"Error seeking file[" + u16(path) + u"]");
        EXPECT_EQ(e.getSystemError(), ESPIPE);
    }
    EXPECT_FALSE(in->isOpen());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(FileInStream, SparseInputAboveTwoGigabytes) {
    TempDir dir;
    std::string path = dir.file("sparse.m2v");
    // 3221225472 bytes is more than a signed 32-bit integer holds, so length, position and
    // progress all need 64-bit arithmetic.
    const int64_t length = int64_t(3) << 30;
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extending an empty file leaves a hole that reads as zeros, so almost no disk space is used.
    ASSERT_EQ(ftruncate(fd, length), 0);
    ::close(fd);

    auto in = peru::makeObject<dms::CFileInStream>(u16(path));
    in->open();
    EXPECT_EQ(in->getLength(), length);
    std::vector<uint8_t> block(1 << 20);  // stays in cache: the zero pages copy fast
    int64_t total = 0;
    double last = 0.0;
    for (;;) {
        int32_t n = in->read(block.data(), static_cast<int32_t>(block.size()));
        if (n == 0) break;
        total += n;
        double p = in->getProgress();
        // A position that wrapped at 2 GiB would show up here as progress falling back.
        EXPECT_GE(p, last);
        last = p;
    }
    EXPECT_EQ(total, length);
    EXPECT_DOUBLE_EQ(in->getProgress(), 1.0);
    in->close();
}

}  // namespace
