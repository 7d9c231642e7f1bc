// The background-music list: adding files through the engine's media
// information, the message about files that could not be opened, the
// writer and the log.
#include <gtest/gtest.h>

#include "editor/project/XmlWriter.h"
#include "editor/project/tests/ProjectFakes.h"
#include "editor/shell/Error.h"

namespace {

using MusicListTest = vltest::CProjectTest;
using vltest::utf8;
using vltest::wx;

// The text ends in a blank line, and the failed names follow it, one to a line. With b.mp3 alone
// the whole message is this text plus "b.mp3\n".
const char* const kOpenFailure =
    "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n";

// Records the music the list writes.
class CMusicRecorder : public med::CXmlWriter {
public:
    CMusicRecorder() : CXmlWriter(true) {}
    // Each call becomes one string, so a test compares order and content at once. std::to_string
    // prints six decimals, 12.5 as "12.500000", and follows the C locale, so the recorder is used
    // outside the comma locale.
    void writeMusic(const wxFileName& file, double duration) override {
        written.push_back(utf8(file.GetFullName()) + " " + std::to_string(duration));
    }
    std::vector<std::string> written;
};

TEST_F(MusicListTest, AddsTheReadableFilesAndNamesTheOthersOnce) {
    // The keys are the escaped last part of the URI, hence "c%20d.ogg" for "c d.ogg". A file
    // without an entry, here b.mp3, counts as one that cannot be opened.
    m_pMediaInfo->durations = {{"a.mp3", 12.5}, {"c%20d.ogg", 30.25}};
    wxArrayString paths;
    for (const char* path : {"/music/a.mp3", "/music/b.mp3", "/music/c d.ogg"}) paths.Add(path);
    vltest::CMessageBoxes boxes;
    m_pMusic->addFiles(nullptr, paths);

    ASSERT_EQ(m_pMusic->getCount(), 2);
    EXPECT_EQ(m_pMusic->getItem(0)->getName(), "a");
    EXPECT_EQ(m_pMusic->getItem(1)->getName(), "c d");
    EXPECT_EQ(m_pMusic->getItem(1)->getUri(), "file:///music/c%20d.ogg");
    EXPECT_EQ(m_pMusic->getItem(1)->getFile().GetFullPath(), "/music/c d.ogg");
    EXPECT_TRUE(m_pMusic->getItem(1)->hasDuration());
    // 12.5 + 30.25; the refused b.mp3 adds nothing.
    EXPECT_DOUBLE_EQ(m_pMusic->getTotalDuration(), 42.75);
    EXPECT_EQ(m_pMediaInfo->uris, (std::vector<std::string>{"file:///music/a.mp3", "file:///music/b.mp3",
                                                             "file:///music/c%20d.ogg"}));
    // Rows run from 0 to 1 here, so 2 is the first one past the end. A row out of range gives null
    // and no error.
    for (int row : {-1, 2, 100}) EXPECT_FALSE(m_pMusic->getItem(row)) << row;

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Error while opening");
    EXPECT_EQ(boxes.boxes[0].message, wxString(kOpenFailure) + "b.mp3\n");
    // The mask keeps the button bits alone, so the icon in the same style value does not disturb
    // the comparison.
    EXPECT_EQ(boxes.boxes[0].style & (wxOK | wxCANCEL | wxYES_NO), wxOK);
    EXPECT_TRUE(boxes.boxes[0].style & wxICON_INFORMATION);
    EXPECT_FALSE(m_pMusic->hasPendingOpenFailures());

    // Everything readable: no message.
    m_pMusic->addFiles(nullptr, wxArrayString(1, "/music/a.mp3"));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    // a.mp3 is in the list a second time: duplicates are kept.
    EXPECT_EQ(m_pMusic->getCount(), 3);
}

TEST_F(MusicListTest, OnAnotherThreadTheMessageWaitsForTheMainThread) {
    m_pMediaInfo->durations = {{"a.mp3", 1.0}};
    wxArrayString paths;
    for (const char* path : {"/m/x.wav", "/m/a.mp3", "/m/y.flac"}) paths.Add(path);
    vltest::CMessageBoxes boxes;
    // The join comes before the checks, so they read the boxes and the list without a race.
    std::thread([&] { m_pMusic->addFiles(nullptr, paths); }).join();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(m_pMusic->getCount(), 1);
    EXPECT_TRUE(m_pMusic->hasPendingOpenFailures());

    m_pMusic->showPendingOpenFailures(nullptr);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The names keep the order of the paths, although a readable file lay between them.
    EXPECT_EQ(boxes.boxes[0].message, wxString(kOpenFailure) + "x.wav\ny.flac\n");
    EXPECT_TRUE(boxes.boxes[0].mainThread);
    // Showing the message empties the pending names, so a second call opens no box.
    m_pMusic->showPendingOpenFailures(nullptr);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(MusicListTest, EngineFailuresPropagate) {
    m_pMediaInfo->durations = {{"a.mp3", 1.0}};
    // An engine failure is not the same as an unreadable file: it leaves addFiles as an exception
    // with the engine's code and is not gathered for the message.
    m_pMediaInfo->failing = "broken.mp3";
    wxArrayString paths;
    for (const char* path : {"/m/a.mp3", "/m/broken.mp3"}) paths.Add(path);
    try {
        m_pMusic->addFiles(nullptr, paths);
        FAIL() << "no error";
    } catch (const med::IError& e) {
        EXPECT_EQ(e.getCode(), 9);
    }
    // Without an engine binding at all.
    med::CMusicManager unbound(nullptr);
    EXPECT_THROW(unbound.addFiles(nullptr, wxArrayString(1, "/m/a.mp3")), med::CError);
}

TEST_F(MusicListTest, WritesAndLogsItsItemsInOrder) {
    CMusicRecorder empty;
    m_pMusic->writeItems(&empty);
    EXPECT_TRUE(empty.written.empty());
    EXPECT_EQ(m_pMusic->getTotalDuration(), 0.0);

    // The temporary pointer is gone at the end of the statement, so the list has to hold its own
    // reference.
    m_pMusic->addItem(peru::makeObject<med::CMusicItem>("a", wxFileName("/m/a.mp3"), 12.5).get());
    m_pMusic->addItem(peru::makeObject<med::CMusicItem>("b", wxFileName("/m/b.ogg"), 3.0).get());
    peru::P<med::CMusicItem> kept = m_pMusic->getItem(0);
    CMusicRecorder recorder;
    m_pMusic->writeItems(&recorder);
    EXPECT_EQ(recorder.written, (std::vector<std::string>{"a.mp3 12.500000", "b.ogg 3.000000"}));

    // Only text logged after this point is examined.
    const size_t before = vltest::readFile(logPath()).size();
    {
        // Lengths in the log keep the decimal point, "12.50", even where the locale writes a
        // comma.
        vltest::CCommaLocale comma;
        m_pMusic->logItems();
    }
    const std::string log = vltest::readFile(logPath()).substr(before);
    EXPECT_NE(log.find(" - info]\nMusicManager items:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nMusicManager items:\na [12.50 s]\nb [3.00 s]\n"), std::string::npos) << log;

    // An item taken from the list outlives it.
    m_pMusic->clear();
    EXPECT_EQ(kept->getName(), "a");
    // The reference of the list is gone after clear, which leaves the one in kept.
    EXPECT_EQ(kept->getRefCount(), 1);
}

}  // namespace
