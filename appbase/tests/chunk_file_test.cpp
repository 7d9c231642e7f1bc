// Chunk files: iteration, windows, damaged sizes, and the writing side's
// bookkeeping when bytes are inserted or removed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appbase/chf/ChunkFile.h"
#include "appbase/tests/TestSupport.h"

using namespace chf;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds chunk files byte by byte and holds the reader and writer of chf against them. A file is
// an 8-byte type and an 8-byte area size followed by chunks, and a chunk is a 4-byte id, an 8-byte
// size and its data, which may again be chunks; sizes are written lowest byte first. Reading tests
// open such bytes over a memory stream, walk them with next() and look inside with openChildren()
// or openData(). Writing tests go the other way and compare the result with hand-built bytes, and
// the last ones repeat parts of this on real files.
void putInt(Bytes& out, uint64_t v, int width) {
    for (int i = 0; i < width; ++i, v >>= 8) out.push_back(static_cast<uint8_t>(v));
}

// The size written is the real one unless declared gives another, which is how damaged chunks are
// made. As -1 means "use the real size", a damaged size has to be some other number. The id must
// have at least four characters: chunk("lang", text("de")) gives 4 + 8 + 2 = 14 bytes.
Bytes chunk(const char* id, const Bytes& data, int64_t declared = -1) {
    Bytes out(id, id + 4);
    putInt(out, static_cast<uint64_t>(declared == -1 ? static_cast<int64_t>(data.size()) : declared), 8);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Puts chunks next to each other as siblings, while nesting is done by passing one chunk's bytes
// as another's data. The left side is taken by value, so the caller's bytes stay as they were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts from eight zero bytes, so a type shorter than eight characters is padded with zeros and a
// longer one is cut. declared works as in chunk(), here for the size of the whole area.
Bytes fileBytes(const Bytes& area, const char* type = "URESFILE", int64_t declared = -1) {
    Bytes out(8, 0);
    std::memcpy(out.data(), type, std::min<size_t>(8, std::strlen(type)));
    putInt(out, static_cast<uint64_t>(declared == -1 ? static_cast<int64_t>(area.size()) : declared), 8);
    return out + area;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Opens the bytes as a chunk file over a memory stream.
TRef<CChunkFile> openBytes(const Bytes& bytes, CMemoryStream** streamOut = nullptr) {
    // This reference ends with the function, so the returned file has to keep the stream alive.
    // The pointer given out through streamOut is borrowed and good only as long as the stream is.
    TRef<CMemoryStream> stream(new CMemoryStream(bytes));
    if (streamOut) *streamOut = stream.get();
    return TRef<CChunkFile>(CChunkFile::open(stream.get()));
}

// Walks from where the iterator stands, not from the start, so one that has already moved gives
// only the remaining ids. The id's four bytes in memory are its four characters.
std::vector<std::string> ids(CChunkIterator* it) {
    std::vector<std::string> out;
    while (it->next()) {
        const uint32_t id = it->getId();
        out.emplace_back(reinterpret_cast<const char*>(&id), 4);
    }
    return out;
}

}  // namespace

// Twelve bytes are exactly one chunk header, 4 for the id and 8 for the size. A shorter rest
// cannot hold a chunk and ends the walk without an error.
TEST(ChunkFileTest, ChunkAreaEndsWhenFewerThanTwelveBytesRemain) {
    struct Case {
        const char* name;
        Bytes area;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"11 bytes", Bytes(11, 0), {}},
        {"12 bytes, size 0", chunk("abcd", {}), {"abcd"}},
        {"size 0 then the next header at once", chunk("aaaa", {}) + chunk("bbbb", text("xy")), {"aaaa", "bbbb"}},
        {"a rest of 11 bytes is ignored", chunk("aaaa", text("z")) + Bytes(11, 7), {"aaaa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<CChunkFile> file = openBytes(fileBytes(c.area));
        EXPECT_EQ(ids(file.get()), c.expected);
        EXPECT_FALSE(file->next()) << "stays at the end";
        file->reset();
        EXPECT_EQ(ids(file.get()), c.expected) << "reset starts over";
    }
}

TEST(ChunkFileTest, ChildrenStopAtTheirContainersEnd) {
    const Bytes area = chunk("STMP", chunk("lang", text("de")) + chunk("data", text("1234"))) + chunk("next", text("q"));
    TRef<CChunkFile> file = openBytes(fileBytes(area));
    ASSERT_TRUE(file->next());
    TRef<CChunkIterator> children(file->openChildren());
    EXPECT_EQ(ids(children.get()), (std::vector<std::string>{"lang", "data"}));
    // The file still stands on STMP although the children were walked to their end: an iterator
    // from openChildren() keeps a position of its own.
    EXPECT_EQ(ids(file.get()), (std::vector<std::string>{"next"}));
}

TEST(ChunkFileTest, WindowReadsContinueAndStopAtTheEnd) {
    TRef<CChunkFile> file = openBytes(fileBytes(chunk("data", text("abcdef")) + chunk("more", text("XYZ"))));
    ASSERT_TRUE(file->next());
    TRef<CChunkStream> data(file->openData());
    char buffer[8] = {};
    data->read(buffer, 2);
    data->read(buffer + 2, 3);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_EQ(data->getPosition(), 5);
    // Asking for more than is left reads the rest, never the next chunk.
    std::memset(buffer, 0, sizeof buffer);
    // Five of the six bytes are read, so one is left. The read delivers that byte, moves to the
    // end and then raises; the zeroed buffer shows that nothing from the next chunk followed it.
    EXPECT_THROW(data->read(buffer, 4), CDamagedError);
    EXPECT_EQ(data->getPosition(), data->getSize());
    EXPECT_EQ(std::string(buffer), "f");
}

TEST(ChunkFileTest, FileTypeEndsAtItsFirstNul) {
    TRef<CChunkFile> full = openBytes(fileBytes({}, "URESFILE"));
    // Nine bytes are compared to take in the closing NUL: a type that uses all eight places has
    // none in the file, so getType() must supply it.
    EXPECT_EQ(std::memcmp(full->getType(), "URESFILE", 9), 0);
    TRef<CChunkFile> shorter = openBytes(fileBytes({}, "ABC\0DEFG"));
    EXPECT_STREQ(shorter->getType(), "ABC");
}

TEST(ChunkFileTest, DamagedSizesRaiseInsteadOfLoopingOrReadingForeignBytes) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"negative chunk size", fileBytes(chunk("aaaa", {}) + chunk("bad!", Bytes(4, 0), -12))},
        {"chunk past its container", fileBytes(chunk("aaaa", text("abc"), 4))},
        {"huge chunk size", fileBytes(chunk("aaaa", {}, INT64_MAX))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<CChunkFile> file = openBytes(c.bytes);
        // The steps are limited so that an endless walk fails instead of hanging. A size of -12
        // would cancel the 12-byte header and lead back to the same chunk again and again, and
        // INT64_MAX would overflow when added to a position.
        EXPECT_THROW(
            {
                for (int steps = 0; steps < 10 && file->next(); ++steps) {
                }
            },
            CDamagedError);
        EXPECT_FALSE(file->next()) << "a damaged area ends the walk";
    }
    // The same inside a container.
    TRef<CChunkFile> nested = openBytes(fileBytes(chunk("STMP", chunk("data", text("ab"), 40))));
    // STMP itself is sound, with its true size of 14, so this step succeeds. The error belongs to
    // the child, which claims 40 bytes where 2 are present.
    ASSERT_TRUE(nested->next());
    TRef<CChunkIterator> children(nested->openChildren());
    EXPECT_THROW(children->next(), CDamagedError);

    // The area really has 12 bytes, so 13 is the smallest size that is too large. -2 stands for
    // the negative ones because fileBytes() takes -1 as "use the real size". Opening alone must
    // raise, before any walk.
    for (int64_t length : {int64_t{-2}, int64_t{13}, INT64_MIN}) {
        SCOPED_TRACE(length);
        TRef<CMemoryStream> stream(new CMemoryStream(fileBytes(chunk("aaaa", {}), "URESFILE", length)));
        EXPECT_THROW(CChunkFile::open(stream.get()), CDamagedError);
    }
}

TEST(ChunkFileTest, WritingGrowsEveryEnclosingSize) {
    TRef<CMemoryStream> stream(new CMemoryStream());
    {
        TRef<CChunkFile> file(CChunkFile::create(stream.get(), "TESTTYPE"));
        file->appendChunk(makeChunkId("head"));
        {
            TRef<CChunkStream> data(file->openData());
            data->write("hello", 5);
        }
        file->appendChunk(makeChunkId("STMP"));
        TRef<CChunkIterator> stmp(file->openChildren());
        stmp->appendChunk(makeChunkId("data"));
        TRef<CChunkStream> data(stmp->openData());
        data->write("abc", 3);
        // A second write goes on where the first ended, so data grows from 3 to 7 bytes, and the
        // sizes of STMP and of the file's area must grow with it.
        data->write("defg", 4);
        // Writing beyond the end fills the gap with zeros.
        stmp->appendChunk(makeChunkId("gap!"));
        TRef<CChunkStream> gap(stmp->openData());
        gap->setPosition(2);
        gap->write("z", 1);
    }
    // Worked out, STMP holds 12 + 7 and 12 + 3 bytes, so its size is 34. With the head chunk's 17
    // bytes and STMP's own header the area comes to 17 + 46 = 63.
    const Bytes expected = fileBytes(
        chunk("head", text("hello")) + chunk("STMP", chunk("data", text("abcdefg")) + chunk("gap!", Bytes{0, 0, 'z'})),
        "TESTTYPE");
    EXPECT_EQ(stream->bytes(), expected);
}

TEST(ChunkFileTest, InsertingAndRemovingKeepOpenWindowsInPlace) {
    const Bytes area = chunk("STMP", chunk("aaaa", text("1234")) + chunk("bbbb", text("5678"))) + chunk("tail", text("T"));
    CMemoryStream* stream = nullptr;
    TRef<CChunkFile> file = openBytes(fileBytes(area), &stream);
    ASSERT_TRUE(file->next());
    TRef<CChunkIterator> stmp(file->openChildren());
    ASSERT_TRUE(stmp->next());
    // This window stays open while the iterator moves on to the next chunk; both windows must then
    // follow each other's changes.
    TRef<CChunkStream> first(stmp->openData());
    ASSERT_TRUE(stmp->next());
    TRef<CChunkStream> second(stmp->openData());
    const int64_t secondStart = second->getStart();

    first->setPosition(2);
    first->insertSpace(3);
    EXPECT_EQ(first->getSize(), 7);
    EXPECT_EQ(second->getStart(), secondStart + 3) << "a later sibling moves";
    // The container began with two children of 12 + 4 bytes, hence 32.
    EXPECT_EQ(stmp->getSize(), 32 + 3) << "the container grows";
    char bytes[4] = {};
    second->setPosition(0);
    second->read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "5678");

    first->setPosition(0);
    first->removeSpace(5);
    EXPECT_EQ(first->getSize(), 2);
    // Three bytes were inserted and five removed ahead of this window, so it ends up two before
    // its first place. Reading "5678" again shows that the data moved along with the start.
    EXPECT_EQ(second->getStart(), secondStart - 2);
    second->setPosition(0);
    second->read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "5678");
}

TEST(ChunkFileTest, FileStreamRefusesToShrinkBeforeMovingAnything) {
    vltest::CTempFolder folder;
    const std::string path = folder / "pack.bin";
    const Bytes bytes = fileBytes(chunk("aaaa", text("0123456789")) + chunk("bbbb", text("tail")));
    vltest::writeFile(path, std::string(bytes.begin(), bytes.end()));
    {
        TRef<CPeruFileStream> stream(new CPeruFileStream(peru::String::fromUTF8(path), 3));
        TRef<CChunkFile> file(CChunkFile::open(stream.get()));
        ASSERT_TRUE(file->next());
        TRef<CChunkStream> data(file->openData());
        data->setPosition(2);
        // Taking out 4 of the 10 bytes would make the file shorter, which this stream refuses,
        // unlike the memory stream of the test before. The unchanged size and the unchanged file
        // afterwards show that the refusal comes before any byte is moved.
        EXPECT_THROW(data->removeSpace(4), CUnsupportedError);
        EXPECT_EQ(data->getSize(), 10);
    }
    EXPECT_EQ(vltest::readFile(path), std::string(bytes.begin(), bytes.end()));
}

TEST(ChunkFileTest, FileStreamInsertsSpaceAndReadOnlyFilesRefuseWrites) {
    vltest::CTempFolder folder;
    const std::string path = folder / "pack.bin";
    {
        TRef<CChunkFile> file(createChunkFile(peru::String::fromUTF8(path), "URESFILE"));
        file->appendChunk(makeChunkId("aaaa"));
        TRef<CChunkStream> data(file->openData());
        data->write("world", 5);
        data->setPosition(0);
        // Opens a gap of six bytes in front of "world" for "hello " to fill. Without it the next
        // write would overwrite the five bytes already there.
        data->insertSpace(6);
        data->write("hello ", 6);
    }
    const Bytes expected = fileBytes(chunk("aaaa", text("hello world")));
    // Read after the block has ended, so the file and its window have been let go by then.
    EXPECT_EQ(vltest::readFile(path), std::string(expected.begin(), expected.end()));

    TRef<CChunkFile> readOnly(openChunkFile(peru::String::fromUTF8(path)));
    ASSERT_TRUE(readOnly->next());
    TRef<CChunkStream> data(readOnly->openData());
    EXPECT_THROW(data->write("x", 1), CUnsupportedError);
}

TEST(ChunkFileTest, MissingFileRaisesTheStreamManagersError) {
    // Any error derived from std::exception passes, as the test does not tie itself to the exact
    // type raised when the file cannot be opened.
    EXPECT_THROW(openChunkFile(peru::String("/nonexistent/folder/x.brlLang")), std::exception);
}
