// Disk streams, the stream manager and the system-error routine.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/io/StreamManager.h"
#include "base/io/URI.h"
#include "base/io/URIPath.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/win32/DiskStream.h"
#include "base/win32/DiskStreamFactory.h"
#include "base/win32/SystemError.h"

using namespace peru;
using win32::CDiskIOStream;
using win32::CDiskStreamFactory;

namespace {

// Gives a test its own temporary folder and a disk factory. Files are named by short names, which
// path() and uri() place inside that folder, so tests running side by side do not meet.
class DiskStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so it needs this writable string, and the
        // finished name is read back from the same variable.
        std::string pattern = (std::filesystem::temp_directory_path() / "peru-stream-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const char* name) const { return (m_dir / name).string(); }
    P<IURI> uri(const char* name) const { return pathToURI(String::fromUTF8(path(name))); }
    std::string make(const char* name, const std::string& content) const {
        // The unnamed stream dies at the end of the statement, so the content is flushed and the
        // file closed before a test opens it. An existing file is replaced.
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }
    bool exists(const char* name) const { return std::filesystem::exists(path(name)); }

    std::filesystem::path m_dir;
    CDiskStreamFactory m_factory;
};

// The byte at offset i is the digit i % 10, so what was read tells where it came from: digits(14)
// is "01234567890123".
std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + i % 10));
    return s;
}

}  // namespace

TEST_F(DiskStreamTest, WriteThenReadBack) {
    // The arguments after the URI are the share mode, the open mode and whether the file is
    // deleted on close. Here they are no sharing, start empty, and keep the file.
    P<IOutStream> out = m_factory.createOutStream(uri("a.bin").get(), 0, 2, false);
    EXPECT_EQ(out->write("hello ", 6), 6);
    out->writeFully("world", 5);
    out->flush();
    EXPECT_EQ(out->getPosition(), 11);
    // The stream was opened with share 0, so it must be closed before the file can be opened for
    // reading below.
    out->close();

    P<IInStream> in = m_factory.createInStream(uri("a.bin").get(), 1);
    EXPECT_EQ(in->getSize(), 11);
    char buffer[32] = {};
    // Asking for 32 bytes with 11 left is no error: read() returns the short count, and 0 once the
    // end is reached. Only readFully() insists on the full amount.
    EXPECT_EQ(in->read(buffer, 32), 11);
    EXPECT_EQ(std::string(buffer, 11), "hello world");
    EXPECT_TRUE(in->isAtEnd());
    EXPECT_EQ(in->read(buffer, 32), 0);
    EXPECT_EQ(in->readSome(buffer, 32), 0);
}

TEST_F(DiskStreamTest, OpenModes) {
    make("m.bin", "old content");
    // 3 keeps what is there, 2 empties it, 1 needs the file.
    EXPECT_EQ(m_factory.createIOStream(uri("m.bin").get(), 0, 3, false)->getSize(), 11);
    // These streams are temporaries that end with their statement. Were one kept in a variable,
    // its share 0 would make the next opening fail.
    EXPECT_EQ(m_factory.createIOStream(uri("m.bin").get(), 0, 2, false)->getSize(), 0);
    EXPECT_THROW(m_factory.createIOStream(uri("new1.bin").get(), 0, 1, false), CFileNotFoundError);
    EXPECT_FALSE(exists("new1.bin"));
    m_factory.createOutStream(uri("new2.bin").get(), 0, 3, false);
    EXPECT_TRUE(exists("new2.bin"));
}

TEST_F(DiskStreamTest, ReadFullyPastTheEnd) {
    make("f.bin", digits(14));
    P<IInStream> in = m_factory.createInStream(uri("f.bin").get(), 1);
    char buffer[10];
    in->readFully(buffer, 10);
    try {
        // The first call took offsets 0 to 9, so only 4 of the 10 bytes wanted are left. They are
        // copied before the error is raised, which leaves the stream at the end.
        in->readFully(buffer, 10);
        FAIL() << "no error";
    } catch (const CEndOfStreamError& e) {
        EXPECT_EQ(toStdString(e.getText()), "Unexpected end of data stream.");
        EXPECT_FALSE(e.getURI());
    }
    // What was there has been consumed.
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(in->getPosition(), 14);
    EXPECT_EQ(in->read(buffer, 10), 0);
}

TEST_F(DiskStreamTest, SkipClampsToTheEnd) {
    make("s.bin", digits(50));
    P<ISeekableInStream> in = m_factory.createSeekableInStream(uri("s.bin").get(), 1);
    in->seek(20);
    // From 20 in a file of 50 bytes only 30 of the 100 can be skipped, and the result says so.
    EXPECT_EQ(in->skip(100), 30);
    EXPECT_TRUE(in->isAtEnd());
    EXPECT_EQ(in->skipSome(5), 0);
    // Unlike skip(), this does not stop at the end: 50 + 100 gives position 150 without an error,
    // and reads from there return 0.
    in->skipFully(100);
    EXPECT_EQ(in->getPosition(), 150);
    char c;
    EXPECT_EQ(in->read(&c, 1), 0);
    // Past the end a skip stays put instead of going back to the end.
    EXPECT_EQ(in->skip(10), 0);
    EXPECT_EQ(in->getPosition(), 150);
    in->seek(10);
    // A negative skip moves back and returns the negative distance, so 10 becomes 5.
    EXPECT_EQ(in->skip(-5), -5);
    EXPECT_EQ(in->getPosition(), 5);
}

TEST_F(DiskStreamTest, SeeksAndMarks) {
    make("k.bin", digits(200));
    P<ISeekableIOStream> io = m_factory.createSeekableIOStream(uri("k.bin").get(), 2, 1, false);
    // In 200 bytes, 10 back from the end is 190, and 90 back from there is 100.
    io->seekFromEnd(-10);
    EXPECT_EQ(io->getPosition(), 190);
    io->seekRelative(-90);
    EXPECT_EQ(io->getPosition(), 100);
    io->seek(0);
    EXPECT_EQ(io->getPosition(), 0);

    io->seek(37);
    P<IStreamMarker> marker = io->mark();
    char first[100], second[100];
    io->readFully(first, 100);
    io->reset(marker.get());
    // The content repeats every ten bytes, so equal data alone would not prove the reset: offset
    // 137 holds the same digit as 37. The position has to be checked as well.
    EXPECT_EQ(io->getPosition(), 37);
    io->readFully(second, 100);
    EXPECT_EQ(std::string(first, 100), std::string(second, 100));

    // A disk marker outlives its stream and fits any disk stream.
    P<ISeekableInStream> other = m_factory.createSeekableInStream(uri("k.bin").get(), 2);
    // This is the smart pointer's reset, which drops the only reference and so ends the stream.
    // The calls written io->reset(marker) move the stream to a marker instead.
    io.reset();
    other->reset(marker.get());
    EXPECT_EQ(other->getPosition(), 37);

    // Implements the marker interface without being a disk marker. Such an object must be refused
    // by its type with a cast error, whereas a null marker counts as an invalid argument.
    class CForeignMarker : public CObject, public virtual IStreamMarker {
    public:
        void touch() override {}
    };
    P<IStreamMarker> foreign = makeObject<CForeignMarker>();
    EXPECT_THROW(other->reset(foreign.get()), CCastError);
    EXPECT_THROW(other->reset(nullptr), CInvalidArgError);
}

TEST_F(DiskStreamTest, ClosedStreamRaisesForEveryOperation) {
    make("c.bin", digits(10));
    P<ISeekableIOStream> io = m_factory.createSeekableIOStream(uri("c.bin").get(), 0, 1, false);
    // Taken while the stream is still open, so that the reset entry in the table below has a valid
    // marker and can fail only because the stream is closed.
    P<IStreamMarker> marker = io->mark();
    io->close();
    EXPECT_TRUE(io->isClosed());
    // Closing twice is allowed and does nothing more. The URI also stays available after closing.
    io->close();
    ASSERT_TRUE(io->getURI());
    EXPECT_EQ(toStdString(io->getURI()->toString()), toStdString(uri("c.bin")->toString()));

    char buffer[4];
    // A new stream operation that needs an open file belongs in this table. The name is used only
    // to say which entry failed.
    std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"getPosition", [&] { io->getPosition(); }},
        {"getSize", [&] { io->getSize(); }},
        {"read", [&] { io->read(buffer, 4); }},
        {"readSome", [&] { io->readSome(buffer, 4); }},
        {"readFully", [&] { io->readFully(buffer, 4); }},
        {"skip", [&] { io->skip(1); }},
        {"skipSome", [&] { io->skipSome(1); }},
        {"skipFully", [&] { io->skipFully(1); }},
        {"isAtEnd", [&] { io->isAtEnd(); }},
        {"write", [&] { io->write(buffer, 4); }},
        {"writeFully", [&] { io->writeFully(buffer, 4); }},
        {"flush", [&] { io->flush(); }},
        {"mark", [&] { io->mark(); }},
        {"reset", [&] { io->reset(marker.get()); }},
        {"seek", [&] { io->seek(0); }},
        {"seekFromEnd", [&] { io->seekFromEnd(0); }},
        {"seekRelative", [&] { io->seekRelative(0); }},
    };
    for (auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const CStreamClosedError& e) {
            EXPECT_EQ(toStdString(e.getText()), "The stream has been closed.");
        }
    }
}

// Share runs from 0 to 2 and open mode from 1 to 3. Each pair puts one of them just outside its
// range, such as share 3 with the valid mode 2, and must be refused before a file is created.
TEST_F(DiskStreamTest, InvalidShareOrOpenModeTouchesNothing) {
    struct {
        int share;
        int openMode;
    } cases[] = {{3, 2}, {-1, 3}, {0, 0}, {1, 4}, {2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.share << "/" << c.openMode);
        EXPECT_THROW(m_factory.createOutStream(uri("never.bin").get(), c.share, c.openMode, false),
                     CInvalidArgError);
        EXPECT_THROW(m_factory.createIOStream(uri("never.bin").get(), c.share, c.openMode, true),
                     CInvalidArgError);
        EXPECT_FALSE(exists("never.bin"));
    }
    make("keep.bin", "data");
    // Mode 2 would empty the file and the last argument would delete it, so the 4 bytes still
    // there show that the share is checked before either can happen.
    EXPECT_THROW(m_factory.createOutStream(uri("keep.bin").get(), 7, 2, true), CInvalidArgError);
    EXPECT_THROW(m_factory.createInStream(uri("keep.bin").get(), 3), CInvalidArgError);
    EXPECT_EQ(std::filesystem::file_size(path("keep.bin")), 4u);
}

TEST_F(DiskStreamTest, MissingFileNamesThePath) {
    // The second name has a missing folder as well as a missing file. Both must give the same kind
    // of error, with the full path in its text and the URI attached.
    for (const char* name : {"missing.bin", "no-folder/missing.bin"}) {
        SCOPED_TRACE(name);
        P<IURI> missing = uri(name);
        try {
            m_factory.createInStream(missing.get(), 1);
            FAIL() << "no error";
        } catch (const CFileNotFoundError& e) {
            EXPECT_NE(toStdString(e.getText()).find(path(name)), std::string::npos) << toStdString(e.getText());
            ASSERT_TRUE(e.getURI());
            EXPECT_EQ(toStdString(e.getURI()->toString()), toStdString(missing->toString()));
        }
    }
    // A file URI without a path names no file.
    EXPECT_THROW(m_factory.createInStream(newURI(String("file://")).get(), 1), CFileNotFoundError);
    // An escaped NUL must not cut the name short onto another file.
    make("cut", "x");
    // Decoded, the name is "cut", a NUL and ".txt". A C string would end at the NUL and open the
    // existing file "cut".
    EXPECT_THROW(m_factory.createInStream(newURI(String::fromUTF8(toStdString(uri("cut")->toString()) + "%00.txt")).get(), 1),
                 CFileNotFoundError);
}

TEST_F(DiskStreamTest, DeleteOnClose) {
    P<IOutStream> out = m_factory.createOutStream(uri("tmp.bin").get(), 2, 2, true);
    out->writeFully("x", 1);
    EXPECT_TRUE(exists("tmp.bin"));
    out->close();
    EXPECT_FALSE(exists("tmp.bin"));

    // Releasing the last reference closes as well.
    m_factory.createIOStream(uri("tmp2.bin").get(), 2, 3, true)->writeFully("y", 1);
    // The temporary stream was released at the end of the statement above, without a call to
    // close().
    EXPECT_FALSE(exists("tmp2.bin"));

    // A file that took over the name meanwhile is left alone.
    P<IOutStream> third = m_factory.createOutStream(uri("tmp3.bin").get(), 2, 2, true);
    // The stream still has its own file open, now called moved.bin, while a new file takes the old
    // name. Deleting by name alone would remove the wrong file.
    std::filesystem::rename(path("tmp3.bin"), path("moved.bin"));
    make("tmp3.bin", "someone else's");
    third->close();
    EXPECT_TRUE(exists("tmp3.bin"));
}

TEST_F(DiskStreamTest, PositionsBeyondFourGigabytes) {
    // This is 5368709123, which does not fit into 32 bits. Cut to 32 bits it would become
    // 1073741827, so a position narrowed anywhere on the way shows up.
    const int64_t far = (int64_t{5} << 30) + 3;
    P<ISeekableIOStream> io = m_factory.createSeekableIOStream(uri("sparse.bin").get(), 0, 2, true);
    io->seek(far);
    EXPECT_EQ(io->getPosition(), far);
    // Writing one byte past the end makes the file far + 1 bytes long. On file systems with sparse
    // files the gap takes next to no space.
    io->writeFully("Z", 1);
    EXPECT_EQ(io->getSize(), far + 1);
    EXPECT_EQ(io->getPosition(), far + 1);
    io->seekFromEnd(-1);
    EXPECT_EQ(io->getPosition(), far);
    char c = 0;
    EXPECT_EQ(io->read(&c, 1), 1);
    EXPECT_EQ(c, 'Z');
    // Reading the Z left the position at far + 1, so going back by that amount ends at 0.
    io->seekRelative(-far - 1);
    EXPECT_EQ(io->getPosition(), 0);
    P<IStreamMarker> marker = io->mark();
    io->seek(far);
    io->seek(0);
    io->seek(far + 100);
    io->reset(marker.get());
    EXPECT_EQ(io->getPosition(), 0);
}

TEST_F(DiskStreamTest, SchemesServed) {
    make("s.txt", "abc");
    std::string text = toStdString(uri("s.txt")->toString());
    ASSERT_EQ(text.rfind("file:", 0), 0u);
    // Replaces the five characters "file:" by capitals, since schemes are compared without regard
    // to case. A plain path without a scheme is served as well.
    P<IURI> upper = newURI(String::fromUTF8("FILE:" + text.substr(5)));
    EXPECT_TRUE(m_factory.tryCreateInStream(upper.get(), 1));
    P<IURI> noScheme = newURI(String::fromUTF8(path("s.txt")));
    EXPECT_TRUE(m_factory.tryCreateInStream(noScheme.get(), 1));

    P<IURI> http = newURI(String("http://example.invalid/s.txt"));
    // The try methods answer null for a scheme that is not theirs, so that a caller can ask
    // elsewhere. The create methods turn the same null into a file-not-found error.
    EXPECT_FALSE(m_factory.tryCreateInStream(http.get(), 1));
    EXPECT_FALSE(m_factory.tryCreateSeekableOutStream(http.get(), 0, 2, false));
    EXPECT_FALSE(m_factory.tryCreateResetableIOStream(http.get(), 0, 2, false));
    EXPECT_THROW(m_factory.createInStream(http.get(), 1), CFileNotFoundError);
    EXPECT_THROW(m_factory.createSeekableIOStream(http.get(), 0, 2, false), CFileNotFoundError);
}

TEST_F(DiskStreamTest, EveryInterfaceReachesTheSameStream) {
    make("i.bin", digits(20));
    P<IInStream> in = m_factory.createInStream(uri("i.bin").get(), 2);
    ISeekableStream* seekable = tryCast<ISeekableStream>(in);
    ASSERT_NE(seekable, nullptr);
    // Moving through one interface must show in the other, as both belong to one object with one
    // position. The write through IOutStream below is checked in the same way.
    seekable->seek(5);
    EXPECT_EQ(in->getPosition(), 5);
    EXPECT_EQ(tryCast<IOutStream>(in), nullptr);

    P<IIOStream> io = m_factory.createIOStream(uri("i.bin").get(), 2, 1, false);
    IOutStream* out = tryCast<IOutStream>(io);
    ASSERT_NE(out, nullptr);
    out->writeFully("AB", 2);
    EXPECT_EQ(io->getPosition(), 2);
    EXPECT_NE(tryCast<ISeekableOutStream>(io), nullptr);
    EXPECT_NE(tryCast<IResetableStream>(io), nullptr);
}

TEST_F(DiskStreamTest, ExclusiveShareKeepsOthersOutWithoutHarm) {
    make("x.bin", "precious");
    P<IInStream> owner = m_factory.createInStream(uri("x.bin").get(), 0);
    try {
        // Open mode 2 empties the file, so a factory that did this before checking the share would
        // destroy the 8 bytes although the opening fails.
        m_factory.createOutStream(uri("x.bin").get(), 2, 2, false);
        FAIL() << "no error";
    } catch (const CFileNotFoundError&) {
        FAIL() << "wrong error";
    } catch (const CError& e) {
        EXPECT_EQ(toStdString(e.getText()), toStdString(win32::getSystemErrorText(EBUSY)));
    }
    // The refused opener emptied nothing.
    EXPECT_EQ(std::filesystem::file_size(path("x.bin")), 8u);
    EXPECT_THROW(m_factory.createInStream(uri("x.bin").get(), 1), CError);
    // Dropping the owner closes its stream and ends its share, which lets the next exclusive
    // opening succeed.
    owner.reset();
    EXPECT_TRUE(m_factory.createInStream(uri("x.bin").get(), 0));

    // Sharing readers get along.
    P<IInStream> a = m_factory.createInStream(uri("x.bin").get(), 1);
    P<IInStream> b = m_factory.createInStream(uri("x.bin").get(), 2);
    EXPECT_TRUE(a && b);
}

// Two streams may coexist only if the share of each allows the access of the other. In r2 then w1,
// the reader allows writers and the writer allows readers, so it works. In w1 then r1, the writer
// allows the reader, but the newcomer does not allow the writer already there, so it is refused.
TEST_F(DiskStreamTest, ShareModesFollowTheWindowsRules) {
    // kind: 'r' input stream, 'w' output stream (open mode 3), 'x' output
    // stream that empties (open mode 2), 'b' both ways; share 0 none, 1 read,
    // 2 read and write.
    struct {
        char firstKind;
        int firstShare;
        char secondKind;
        int secondShare;
        bool allowed;
    } cases[] = {
        {'r', 1, 'r', 1, true},  {'r', 2, 'r', 1, true},  {'r', 1, 'w', 2, false}, {'r', 2, 'w', 2, true},
        {'r', 2, 'w', 1, true}, {'r', 0, 'r', 2, false}, {'r', 2, 'r', 0, false}, {'w', 1, 'x', 1, false},
        {'w', 1, 'r', 1, false}, {'w', 1, 'r', 2, true},  {'w', 2, 'r', 1, false}, {'w', 2, 'w', 2, true},
        {'w', 2, 'x', 1, false}, {'b', 1, 'r', 2, true},  {'b', 2, 'b', 2, true},  {'b', 1, 'b', 2, false},
        {'w', 0, 'r', 2, false},
    };
    // The creators return different interfaces, so the result is held through the common base. The
    // reference also keeps the stream open, and with it the share being tested.
    auto open = [&](char kind, int share) -> P<IBase> {
        switch (kind) {
            case 'r': return m_factory.createInStream(uri("s.bin").get(), share);
            case 'w': return m_factory.createOutStream(uri("s.bin").get(), share, 3, false);
            case 'x': return m_factory.createOutStream(uri("s.bin").get(), share, 2, false);
            default: return m_factory.createIOStream(uri("s.bin").get(), share, 3, false);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstKind << c.firstShare << " then " << c.secondKind << c.secondShare);
        // Written anew for each case, so that the size of 8 checked below does not depend on an
        // earlier case.
        make("s.bin", "precious");
        P<IBase> first = open(c.firstKind, c.firstShare);
        // Stays null when the opening throws, so a single comparison with c.allowed covers both
        // outcomes.
        P<IBase> second;
        try {
            second = open(c.secondKind, c.secondShare);
        } catch (const CError& e) {
            EXPECT_EQ(toStdString(e.getText()), toStdString(win32::getSystemErrorText(EBUSY)));
        }
        EXPECT_EQ(second != nullptr, c.allowed);
        // A refused opener empties nothing.
        if (!c.allowed) {
            EXPECT_EQ(std::filesystem::file_size(path("s.bin")), 8u);
        }
    }
    // The share ends with the stream.
    P<IBase> writer = open('w', 1);
    writer.reset();
    // While the writer lived, its share 1 would have refused a second writer.
    EXPECT_TRUE(open('x', 1));
}

TEST_F(DiskStreamTest, FifosAndOtherNonFilesAreRefusedAtOnce) {
    // Opening a FIFO used to wait for a peer forever.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // A plain opening for reading waits for a writer and one for writing waits for a reader, so
    // each direction is tried. No peer ever comes here, and a wait would hang the test.
    EXPECT_THROW(m_factory.createInStream(uri("fifo").get(), 1), CError);
    EXPECT_THROW(m_factory.createOutStream(uri("fifo").get(), 1, 3, false), CError);
    EXPECT_THROW(m_factory.createIOStream(uri("fifo").get(), 1, 1, false), CError);
    // Folders stay refused too.
    std::filesystem::create_directory(path("dir"));
    EXPECT_THROW(m_factory.createInStream(uri("dir").get(), 1), CError);
}

TEST_F(DiskStreamTest, URIsNamingNoLocalFileOpenNothing) {
    make("real.txt", "x");
    const std::string local = path("real.txt");
    // If the host or the NUL were ignored, the first two would lead to real.txt. The output
    // opening below uses mode 2 and would then empty it, which the size check would notice.
    const std::string cases[] = {
        "file://" + local + "%00.ignored",  // a NUL would cut the path short
        "file://otherhost" + local,         // another machine's file
        "file://",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        P<CURI> u = newURI(String::fromUTF8(text));
        EXPECT_THROW(m_factory.createInStream(u.get(), 1), CFileNotFoundError);
        EXPECT_THROW(m_factory.createOutStream(u.get(), 1, 2, false), CFileNotFoundError);
    }
    EXPECT_EQ(std::filesystem::file_size(local), 1u);
    // "localhost" is this machine.
    EXPECT_TRUE(m_factory.createInStream(newURI(String::fromUTF8("file://localhost" + local)).get(), 1));
}

TEST_F(DiskStreamTest, SystemFailuresCarryTheSystemText) {
    std::filesystem::create_directory(path("folder"));
    try {
        m_factory.createInStream(uri("folder").get(), 1);
        FAIL() << "no error";
    } catch (const CError& e) {
        EXPECT_EQ(toStdString(e.getText()), toStdString(win32::getSystemErrorText(EISDIR)));
    }
    // A full device: the short write is an error, not a success.
    if (access("/dev/full", W_OK) == 0) {
        // On Linux this device can be opened, but writes to it fail with ENOSPC. Mode 1 is used
        // because the device must already exist, and the access check skips systems without it.
        P<IOutStream> full = m_factory.createOutStream(newURI(String("file:///dev/full")).get(), 2, 1, false);
        std::string block(1 << 16, 'x');
        try {
            full->writeFully(block.data(), static_cast<int>(block.size()));
            FAIL() << "no error";
        } catch (const CError& e) {
            EXPECT_EQ(toStdString(e.getText()), toStdString(win32::getSystemErrorText(ENOSPC)));
        }
    }
}

namespace {

// Serves "test:" URIs with a disk stream on its own file, and counts asks.
class CTestFactory : public CDiskStreamFactory {
public:
    explicit CTestFactory(std::string file, bool serve = true) : m_file(std::move(file)), m_bServe(serve) {}
    // Counts the ask before deciding, so refusals count too. For its scheme it opens m_file
    // whatever the rest of the URI says, and the content then tells which factory answered.
    P<IInStream> tryCreateInStream(const IURI* uri, int share) override {
        ++m_nAsked;
        // Null means "not mine" and lets the manager go on to the next factory, while an exception
        // would end the search.
        if (!m_bServe || !uri->isScheme(String("test"))) return nullptr;
        return CDiskStreamFactory::tryCreateInStream(pathToURI(String::fromUTF8(m_file)).get(), share);
    }
    int m_nAsked = 0;

private:
    std::string m_file;
    bool m_bServe;
};

char firstByte(const P<IInStream>& in) {
    char c = 0;
    // readFully raises an error on an empty stream, where read() would leave the 0 in place and
    // hide the cause.
    in->readFully(&c, 1);
    return c;
}

}  // namespace

TEST_F(DiskStreamTest, ManagerAsksFactoriesInOrder) {
    P<CTestFactory> a = makeObject<CTestFactory>(make("a.txt", "A"));
    P<CTestFactory> b = makeObject<CTestFactory>(make("b.txt", "B"));
    // Holds a file like the others but never serves, so it shows that a refusal passes the ask on.
    P<CTestFactory> none = makeObject<CTestFactory>(make("n.txt", "N"), false);
    P<CStreamManager> manager = makeObject<CStreamManager>();
    P<IURI> test = newURI(String("test:x"));

    EXPECT_FALSE(manager->tryCreateInStream(test.get(), 1));
    EXPECT_THROW(manager->createInStream(test.get(), 1), CFileNotFoundError);

    manager->registerFactory(none.get());
    manager->registerFactory(a.get());
    manager->registerFactory(b.get());
    EXPECT_EQ(firstByte(manager->createInStream(test.get(), 1)), 'A');
    // The first in the list was asked and declined, the second answered, and the third was
    // therefore not asked.
    EXPECT_EQ(none->m_nAsked, 1);
    EXPECT_EQ(b->m_nAsked, 0);

    manager->unregisterFactory(a.get());
    EXPECT_EQ(firstByte(manager->createInStream(test.get(), 1)), 'B');

    // Twice registered, once unregistered: still listed once.
    manager->registerFactory(a.get());
    // The list is now none, b, a, a. Taking out b and one a leaves none and a, so "A" is read. A
    // list that ignored duplicates would have no server left.
    manager->registerFactory(a.get());
    manager->unregisterFactory(b.get());
    manager->unregisterFactory(a.get());
    EXPECT_EQ(firstByte(manager->createInStream(test.get(), 1)), 'A');
    manager->unregisterFactory(a.get());
    // Nothing is left to remove here, and unregistering an absent factory must do no harm.
    manager->unregisterFactory(a.get());
    EXPECT_FALSE(manager->tryCreateInStream(test.get(), 1));

    // Errors of a serving factory end the search unchanged.
    manager->registerFactory(a.get());
    EXPECT_THROW(manager->createInStream(uri("absent.bin").get(), 1), CFileNotFoundError);
    // Only the input method is overridden, so this request goes to the disk factory's own code,
    // which rejects share 9 before it creates the file.
    EXPECT_THROW(manager->createOutStream(uri("x.bin").get(), 9, 2, false), CInvalidArgError);
    EXPECT_FALSE(exists("x.bin"));
}

TEST_F(DiskStreamTest, FactoryMayCallBackIntoTheManager) {
    // While it is asked, a factory registers more factories on the same
    // thread: the lock is re-entrant and the ask runs over a stable list.
    class CRegistering : public CDiskStreamFactory {
    public:
        explicit CRegistering(IStreamManager* manager) : m_pManager(manager) {}
        P<IInStream> tryCreateInStream(const IURI*, int) override {
            // If the ask ran over the live list, it would reach these new factories at once and
            // the first ask would already find the file.
            for (int i = 0; i < 50; ++i) m_pManager->registerFactory(makeObject<CDiskStreamFactory>().get());
            return nullptr;
        }
        // A plain pointer, because the manager keeps its factories alive and a counted reference
        // back to it would form a cycle. The manager must outlive its use here.
        IStreamManager* m_pManager;
    };
    make("r.txt", "R");
    P<CStreamManager> manager = makeObject<CStreamManager>();
    manager->registerFactory(makeObject<CRegistering>(manager.get()).get());
    // Those registered during an ask answer from the next one on.
    EXPECT_FALSE(manager->tryCreateInStream(uri("r.txt").get(), 1));
    // The registering factory comes first again and declines, then a disk factory added during the
    // first ask opens the file.
    EXPECT_EQ(firstByte(manager->createInStream(uri("r.txt").get(), 1)), 'R');
}

TEST_F(DiskStreamTest, FactoriesAreAskedOutsideTheManagersLock) {
    // A factory waits for another thread that uses the manager (as a factory raising an
    // error may wait for a singleton being built on another thread that opens a stream).
    // Holding the manager's lock while asking would leave both waiting for ever.
    class CWaiting : public CDiskStreamFactory {
    public:
        explicit CWaiting(IStreamManager* manager) : m_pManager(manager) {}
        P<IInStream> tryCreateInStream(const IURI*, int) override {
            // A future from std::async waits for its task when it is destroyed, so the other
            // thread has finished before this method returns. The lambda copies the manager
            // pointer and does not need this object.
            auto other = std::async(std::launch::async, [manager = m_pManager] {
                manager->registerFactory(makeObject<CDiskStreamFactory>().get());
            });
            // The limit of 20 seconds only matters when the other thread is blocked. The result is
            // stored so that the test can check it after the ask.
            m_bOtherFinished = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            return nullptr;
        }
        IStreamManager* m_pManager;
        bool m_bOtherFinished = false;
    };
    make("w.txt", "W");
    P<CStreamManager> manager = makeObject<CStreamManager>();
    P<CWaiting> waiting = makeObject<CWaiting>(manager.get());
    manager->registerFactory(waiting.get());
    // The disk factory added by the other thread joins too late for this ask, so nothing serves
    // the file yet.
    EXPECT_FALSE(manager->tryCreateInStream(uri("w.txt").get(), 1));
    EXPECT_TRUE(waiting->m_bOtherFinished);
    manager->unregisterFactory(waiting.get());
}

TEST_F(DiskStreamTest, ProcessManagerOpensFilesOutOfTheBox) {
    make("p.txt", "P");
    // No factory is registered here, so the process-wide manager must come with one for disk
    // files. openInStream() is expected to serve the same file, given as a path without a scheme.
    EXPECT_EQ(firstByte(getStreamManager()->createInStream(uri("p.txt").get(), 1)), 'P');
    EXPECT_EQ(firstByte(openInStream(newURI(String::fromUTF8(path("p.txt"))).get(), 1)), 'P');
    EXPECT_EQ(getStreamManager(), getStreamManager());
    EXPECT_THROW(openInStream(newURI(String("http://h/p.txt")).get(), 1), CFileNotFoundError);
}

TEST(SystemError, TextAndErrors) {
    EXPECT_EQ(toStdString(win32::getSystemErrorText(EACCES)), "Permission denied");
    // A number unknown to the system gives an empty text rather than an error.
    EXPECT_EQ(toStdString(win32::getSystemErrorText(99999)), "");

    P<IURI> uri = newURI(String("file:///no/such/file"));
    try {
        win32::throwSystemError(ENOENT, String("ignored"), uri.get());
        FAIL() << "no error";
    } catch (const CFileNotFoundError& e) {
        ASSERT_TRUE(e.getURI());
        EXPECT_EQ(toStdString(e.getURI()->toString()), "file:///no/such/file");
    }
    try {
        // ENOTDIR means that a part of the path is not a folder, so it counts as file not found
        // like ENOENT. Without a URI the error carries none.
        win32::throwSystemError(ENOTDIR, String(null), nullptr);
        FAIL() << "no error";
    } catch (const CFileNotFoundError& e) {
        EXPECT_FALSE(e.getURI());
    }
    try {
        // The system's text replaces %ERRORDESC% inside the given message. EACCES without a URI
        // gives a general error here, not a file error.
        win32::throwSystemError(EACCES, String("Error creating thread (%ERRORDESC%)."), nullptr);
        FAIL() << "no error";
    } catch (const CFileError&) {
        FAIL() << "wrong error";
    } catch (const CError& e) {
        EXPECT_EQ(toStdString(e.getText()), "Error creating thread (Permission denied).");
    }
    try {
        // With no message given, the system's text alone becomes the error text.
        win32::throwSystemError(EACCES);
        FAIL() << "no error";
    } catch (const CError& e) {
        EXPECT_EQ(toStdString(e.getText()), "Permission denied");
    }
}
