// The burning layer's drives, discs and error texts against a scripted library.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "base/object/Cast.h"
#include "editor/production/kiln/Kiln.h"
#include "editor/production/kiln/ZorvCalls.h"
#include "editor/production/kiln/tests/ScriptedZorv.h"

namespace {

using namespace common::kiln::wx;
using kilntest::CScriptedZorv;
using kilntest::SScriptedDisc;
using kilntest::SScriptedDrive;

// Checks what the layer makes of the library's answers: drive list, display names, targets, discs
// and their kinds, speeds and error texts. The drive and disc tests share the KilnScripted
// fixture, which scripts two drives before init and demands at the end that all handles are
// released. They change the scripted drives between calls to tell what the layer holds from what
// it asks anew. The other tests cover errorText, toUtf16 and the English language file without the
// fixture.
std::shared_ptr<SScriptedDisc> discWith(std::vector<int> components, int medium = 4) {
    auto d = std::make_shared<SScriptedDisc>();
    d->components = std::move(components);
    d->medium = medium;
    return d;
}

// m_zorv is declared before m_kiln, so the script is in place before the layer is made and
// outlives it.
class KilnScripted : public ::testing::Test {
protected:
    void SetUp() override {
        // The first drive's disc has one component of type 1, the second drive's disc has none.
        // Tests that need something else replace the disc before they open it.
        m_zorv.drives = {SScriptedDrive{u"Writer One", u"/dev/sr0", discWith({1})},
                         SScriptedDrive{u"Writer Two", u"/dev/sr1", discWith({})}};
        m_kiln = createKiln();
        ASSERT_TRUE(m_kiln->init());
    }
    void TearDown() override {
        // The layer is dropped here and not left to the destructor, so the handles can be counted
        // while the script still lives. The test body's own drives and discs are gone by now, as
        // TearDown runs after it.
        m_kiln = nullptr;
        EXPECT_EQ(m_zorv.openHandles(), 0) << "every handle is released";
    }
    CScriptedZorv m_zorv;
    peru::P<CKiln> m_kiln;
};

TEST_F(KilnScripted, TheDriveListIsFilledOnFirstUseInLibraryOrder) {
    // init() has made the library but not listed the drives; the first getDriveCount does that,
    // and isInitialized tells of the list.
    EXPECT_FALSE(m_kiln->isInitialized());
    ASSERT_EQ(m_kiln->getDriveCount(), 2);
    EXPECT_TRUE(m_kiln->isInitialized());
    peru::P<IDrive> second = m_kiln->getDrive(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getPath(), "/dev/sr1");
    EXPECT_EQ(second->getName(), "/dev/sr1");
    EXPECT_EQ(second->getDisplayName(), "Drive /dev/sr1 [Writer Two]");
    EXPECT_FALSE(m_kiln->getDrive(-1));
    // The first index past the two drives.
    EXPECT_FALSE(m_kiln->getDrive(2));
    EXPECT_FALSE(m_kiln->getDrive(100));
    // The name goes with the path; the name text alone finds nothing.
    EXPECT_EQ(m_kiln->findDrive("/DEV/SR1"), second);
    EXPECT_FALSE(m_kiln->findDrive("Writer Two"));
    EXPECT_FALSE(m_kiln->findDrive(""));
    // The temporary handles of the enumeration are gone already.
    EXPECT_EQ(m_zorv.openHandles(), 1);
}

TEST_F(KilnScripted, AFailedEnumerationLeavesTheListEmptyAndIsTriedAgain) {
    m_zorv.enumerateFailures = 1;
    // This call uses up the one failure. The list stays unfilled, so the next getDriveCount
    // enumerates again, and the third finds it filled; that makes two EnumerateDrives calls, not
    // three.
    EXPECT_EQ(m_kiln->getDriveCount(), 0);
    EXPECT_FALSE(m_kiln->isInitialized());
    EXPECT_EQ(m_kiln->getDriveCount(), 2);
    EXPECT_TRUE(m_kiln->isInitialized());
    EXPECT_EQ(m_kiln->getDriveCount(), 2);
    EXPECT_EQ(std::count(m_zorv.calls.begin(), m_zorv.calls.end(), "EnumerateDrives"), 2);
    // Asked again on purpose: the same drives, not twice as many.
    EXPECT_TRUE(m_kiln->enumerateDrives());
    EXPECT_EQ(m_kiln->getDriveCount(), 2);
}

TEST_F(KilnScripted, DisplayNamesFillPathThenName) {
    struct SCase {
        std::u16string path, name;
        const char* expected;
        int kind = ZORV_DRIVE_BURNER;
    };
    // The order of filling shows when a text holds the other's placeholder. Path "E:%DRIVENAME%"
    // first gives "Drive E:%DRIVENAME% [%DRIVENAME%]", and the name then fills both places. A name
    // with %DRIVEPATH% goes in last, so its placeholder stays as it is.
    for (const SCase& c : {SCase{u"E:", u"Writer X", "Drive E: [Writer X]"},
                           SCase{u"E:%DRIVENAME%", u"Writer X", "Drive E:Writer X [Writer X]"},
                           SCase{u"E:", u"Writer %DRIVEPATH%", "Drive E: [Writer %DRIVEPATH%]"},
                           SCase{u"stdio:/tmp/d.iso", u"Image file", "Drive stdio:/tmp/d.iso [Image file]"},
                           // The drives without a burner go by their name alone.
                           SCase{u"image:", u"Image file (ISO)", "Image file (ISO)", ZORV_DRIVE_IMAGE_FILE},
                           SCase{u"folder:", u"Folder (VIDEO_TS)", "Folder (VIDEO_TS)", ZORV_DRIVE_FOLDER}}) {
        // Takes over from the fixture's script for one round of the loop. The layer is declared
        // after it and so is destroyed first, while its handles still lead to this script.
        CScriptedZorv zorv;
        zorv.drives = {SScriptedDrive{c.name, c.path, nullptr}};
        zorv.drives[0].kind = c.kind;
        peru::P<CKiln> kiln = createKiln();
        ASSERT_TRUE(kiln->init());
        ASSERT_EQ(kiln->getDriveCount(), 1);
        EXPECT_EQ(kiln->getDrive(0)->getDisplayName(), wxString::FromUTF8(c.expected));
    }
}

TEST_F(KilnScripted, AnImageOrFolderDriveTakesItsTargetAndThenHoldsABlankDisc) {
    // The drives can still be added after init, because the list is not read before the
    // getDriveCount below.
    m_zorv.drives.push_back(SScriptedDrive{u"Image file (ISO)", u"image:", nullptr});
    m_zorv.drives.back().kind = ZORV_DRIVE_IMAGE_FILE;
    m_zorv.drives.push_back(SScriptedDrive{u"Folder (VIDEO_TS)", u"folder:", nullptr});
    m_zorv.drives.back().kind = ZORV_DRIVE_FOLDER;
    ASSERT_EQ(m_kiln->getDriveCount(), 4);
    EXPECT_EQ(m_kiln->getDrive(0)->getKind(), ZORV_DRIVE_BURNER);
    EXPECT_FALSE(m_kiln->getDrive(0)->setTarget("/tmp/x.iso", 1)) << "a burner has its own disc";
    struct SCase {
        int index, kind;
        wxString path;
        std::u16string target;
    };
    // The accented path shows that the target passes through UTF-16 whole: the two UTF-8 bytes C3
    // A9 arrive as the single unit 00E9.
    for (const SCase& c : {SCase{2, ZORV_DRIVE_IMAGE_FILE, wxString::FromUTF8("/tmp/Ferien \xc3\xa9t\xc3\xa9.iso"),
                                 u"/tmp/Ferien \u00e9t\u00e9.iso"},
                           SCase{3, ZORV_DRIVE_FOLDER, "/tmp/dvd", u"/tmp/dvd"}}) {
        peru::P<IDrive> drive = m_kiln->getDrive(c.index);
        EXPECT_EQ(drive->getKind(), c.kind);
        // Nothing to write to yet: no disc.
        EXPECT_FALSE(drive->openDisc());
        // The capacity is larger than 32 bits can hold, so a narrowing on the way to the library
        // would show in the check below.
        ASSERT_TRUE(drive->setTarget(c.path, 4700372992LL));
        EXPECT_EQ(m_zorv.drives[c.index].target, c.target);
        EXPECT_EQ(m_zorv.drives[c.index].capacity, 4700372992LL);
        peru::P<IDisc> disc = drive->openDisc();
        ASSERT_TRUE(disc);
        EXPECT_TRUE(disc->isEmpty());
        // The blank disc made by DriveSetTargetW has the scripted default medium 4, the lowest of
        // this group.
        EXPECT_TRUE(disc->isMediumType4To11());
    }
}

TEST_F(KilnScripted, AnOpenDiscIsHeldUntilItIsClosed) {
    peru::P<IDrive> drive = m_kiln->getDrive(0);
    peru::P<IDisc> first = drive->openDisc();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->hasComponentType1());
    // Another disc goes in: the held one is still answered.
    m_zorv.drives[0].disc = discWith({1, 2});
    EXPECT_EQ(drive->openDisc(), first);
    drive->closeDisc();
    peru::P<IDisc> second = drive->openDisc();
    ASSERT_TRUE(second);
    // The first disc is still held here, so the second cannot have been given the same address by
    // chance.
    EXPECT_NE(second, first);
    // The new disc has a component of type 2, which makes it an audio disc.
    EXPECT_TRUE(peru::tryCast<IAudioDisc>(second));
    // No disc: null, and nothing held.
    drive->closeDisc();
    m_zorv.drives[0].disc = nullptr;
    EXPECT_FALSE(drive->openDisc());
    // A disc object keeps its handle open, so the test's own references go before the count. What
    // remains is the one handle from Create.
    first = nullptr;
    second = nullptr;
    m_kiln->closeAllDrives();
    EXPECT_EQ(m_zorv.openHandles(), 1);
}

// A drive the library refuses is not a drive without disc: it keeps the library's words.
TEST_F(KilnScripted, ARefusedDriveSaysWhyAndADriveWithoutDiscDoesNot) {
    struct SCase {
        const char* name;
        std::u16string refusal;
        bool disc;
        std::string problem;
    };
    // The refused case comes first, so the next one also proves that the old words are gone after
    // another openDisc.
    for (const SCase& c : {SCase{"refused", u"/dev/sr0: Permission denied", false, "/dev/sr0: Permission denied"},
                           SCase{"no disc", u"", false, ""}, SCase{"a disc", u"", true, ""}}) {
        SCOPED_TRACE(c.name);
        m_zorv.drives[0].refusal = c.refusal;
        m_zorv.drives[0].disc = c.disc ? discWith({1}) : nullptr;
        peru::P<IDrive> drive = m_kiln->getDrive(0);
        drive->closeDisc();
        EXPECT_EQ(bool(drive->openDisc()), c.disc);
        EXPECT_EQ(drive->getProblem().utf8_string(), c.problem);
    }
}

TEST_F(KilnScripted, TheComponentsDecideTheKindOfDisc) {
    struct SCase {
        std::vector<int> components;
        bool audio, type1, type2, type4;
    };
    // Type 2 alone makes an audio disc: {1, 2} and {2} are audio, and the rest are data discs,
    // even the one without components. {7, 1, 0} shows that type 1 is found behind a type that
    // none of the checks asks for.
    for (const SCase& c : {SCase{{1, 4}, false, true, false, true}, SCase{{1, 2}, true, true, true, false},
                           SCase{{}, false, false, false, false}, SCase{{7, 1, 0}, false, true, false, false},
                           SCase{{2}, true, false, true, false}}) {
        m_zorv.drives[0].disc = discWith(c.components);
        peru::P<IDrive> drive = m_kiln->getDrive(0);
        // getDrive gives the same drive in each round, which would go on answering with the disc
        // held from the round before.
        drive->closeDisc();
        peru::P<IDisc> disc = drive->openDisc();
        ASSERT_TRUE(disc);
        EXPECT_EQ(peru::tryCast<IAudioDisc>(disc) != nullptr, c.audio);
        EXPECT_EQ(peru::tryCast<IDataDisc>(disc) != nullptr, !c.audio);
        EXPECT_EQ(peru::tryCast<CKilnDataDisc>(disc) != nullptr, !c.audio);
        EXPECT_EQ(disc->hasComponentType1(), c.type1);
        EXPECT_EQ(disc->hasComponentType2(), c.type2);
        EXPECT_EQ(disc->hasComponentType4(), c.type4);
    }
}

TEST_F(KilnScripted, MediumGroupsAreAskedAnewOnEveryCheck) {
    peru::P<IDisc> disc = m_kiln->getDrive(0)->openDisc();
    ASSERT_TRUE(disc);
    // Runs past both ends of the groups, so -2 to 0 and 15 to 16 must fall into none. 10 and 11
    // belong to two groups at once. The disc is opened only once; its handle shares the scripted
    // disc, so each new medium is seen.
    for (int m = -2; m <= 16; ++m) {
        m_zorv.drives[0].disc->medium = m;
        EXPECT_EQ(disc->isMediumType1To3(), m >= 1 && m <= 3) << m;
        EXPECT_EQ(disc->isMediumType4To11(), m >= 4 && m <= 11) << m;
        EXPECT_EQ(disc->isMediumType10Or11(), m == 10 || m == 11) << m;
        EXPECT_EQ(disc->isMediumType12To14(), m >= 12 && m <= 14) << m;
        EXPECT_EQ(disc->isErasable(), m == 3 || m == 5 || m == 7 || m == 9 || m == 14) << m;
    }
    m_zorv.drives[0].disc->empty = 1;
    EXPECT_TRUE(disc->isEmpty());
    m_zorv.drives[0].disc->empty = 0;
    EXPECT_FALSE(disc->isEmpty());
    m_zorv.drives[0].disc->maxTitle = 17;
    EXPECT_EQ(disc->getMaxTitleLength(), 17);
}

TEST_F(KilnScripted, WriteSpeedsComeFromAProjectAimedAtTheDisc) {
    peru::P<IDisc> disc = m_kiln->getDrive(0)->openDisc();
    // The closing 0.0 ends the list and is not a speed, so three values are expected.
    m_zorv.drives[0].disc->speeds = {16.0, 8.0, 4.0, 0.0};
    m_zorv.calls.clear();
    wxArrayDouble speeds = disc->getWriteSpeeds();
    ASSERT_EQ(speeds.size(), 3u);
    EXPECT_EQ(speeds[0], 16.0);
    EXPECT_EQ(speeds[1], 8.0);
    EXPECT_EQ(speeds[2], 4.0);
    // The speeds need a project of their own, made for the question and aimed at the disc. Its
    // release is not recorded in the calls; a project left open would show up in TearDown.
    EXPECT_EQ(m_zorv.calls, (std::vector<std::string>{"CreateDataProject", "ProjectSetFinalizePolicy 1",
                                                      "ProjectSetDestDisc"}));
    // Refused as destination, or no project: an empty list.
    m_zorv.drives[0].disc->refuseDest = true;
    // With the disc refused the project has no speed list to give, and the layer answers with an
    // empty array and not with an error.
    EXPECT_TRUE(disc->getWriteSpeeds().empty());
    m_zorv.drives[0].disc->refuseDest = false;
    m_zorv.projectFails = true;
    EXPECT_TRUE(disc->getWriteSpeeds().empty());
}

TEST_F(KilnScripted, TraysAnswerWhatTheLibraryDid) {
    peru::P<IDrive> drive = m_kiln->getDrive(0);
    EXPECT_TRUE(drive->openTray());
    EXPECT_TRUE(drive->closeTray());
    // Read at each tray call, so the drive object already in hand changes its answer.
    m_zorv.drives[0].trayWorks = false;
    EXPECT_FALSE(drive->openTray());
    EXPECT_FALSE(drive->closeTray());
}

TEST_F(KilnScripted, TheVolumeOfADataDiscIsItsTopLevel) {
    auto d = discWith({1});
    d->title = u"BACKUP";
    d->entries = {{u"A", true, 0}, {u"b.txt", false, 12}};
    // Replaced before the drive's first openDisc, so no closeDisc is needed for the new disc to be
    // seen.
    m_zorv.drives[0].disc = d;
    peru::P<IDisc> disc = m_kiln->getDrive(0)->openDisc();
    auto* data = peru::tryCast<CKilnDataDisc>(disc);
    ASSERT_NE(data, nullptr);
    peru::P<CDataVolume> volume = data->getVolume();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->getTitle(), "BACKUP");
    peru::P<CFolder> root = volume->getRootFolder();
    ASSERT_EQ(root->getItemCount(), 2);
    auto* folder = peru::tryCast<CFolder>(root->getItem(0));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getName(), "A");
    // The folder stays empty, since only the top level is read; the scripted cursor would refuse a
    // folder's path.
    EXPECT_EQ(folder->getItemCount(), 0);
    auto* file = peru::tryCast<CFile>(root->getItem(1));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 12);
    // The file's path is put together from the drive's path and the entry's name, here /dev/sr0
    // and b.txt.
    EXPECT_EQ(file->getFileName().GetPath(), "/dev/sr0");
    EXPECT_EQ(file->getFileName().GetFullName(), "b.txt");
    // Read once: a later change is not seen.
    d->entries.clear();
    EXPECT_EQ(data->getVolume(), volume);
    EXPECT_EQ(volume->getRootFolder()->getItemCount(), 2);
}

TEST(KilnErrors, CodesBecomeTextsAndUnknownCodesSayTheirNumber) {
    EXPECT_EQ(CKiln::errorText(18), "There is no disc in the drive.");
    EXPECT_EQ(CKiln::errorText(2), "The requested API version is not supported by the ZORV component.");
    EXPECT_EQ(CKiln::errorText(0), "No error occurred.");
    // 40 is the last code with a text of its own; 41, checked below, is the first without one.
    EXPECT_EQ(CKiln::errorText(40), "The source disc is lost.");
    EXPECT_EQ(CKiln::errorText(42), "Unknown error 42.");
    EXPECT_EQ(CKiln::errorText(-5), "Unknown error -5.");
    EXPECT_EQ(CKiln::errorText(41), "Unknown error 41.");
    CScriptedZorv zorv;
    zorv.lastError = 18;
    // No init here: the text comes from the table's GetLastError, which takes no handle.
    CKiln kiln;
    EXPECT_EQ(kiln.getLastErrorText(), "There is no disc in the drive.");
}

TEST(KilnText, CharactersBeyondTheBasicPlaneBecomeSurrogatePairs) {
    // The literal is split after \xA9 because a hex escape takes in all the hex digits that
    // follow, and the d of "dia" is one. U+1F3AC lies beyond the basic plane and must become the
    // pair D83C DFAC.
    EXPECT_EQ(toUtf16(wxString::FromUTF8("/m\xC3\xA9" "dia/\xF0\x9F\x8E\xAC.vob")), u"/m\u00E9dia/\U0001F3AC.vob");
    EXPECT_EQ(toUtf16(wxString()), u"");
}

TEST(KilnErrors, TheEnglishPackHoldsEveryText) {
    std::ifstream in(COMMON_LANG_FILE);
    ASSERT_TRUE(in) << COMMON_LANG_FILE;
    std::map<std::string, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        // A line is a key, a tab and the text. Only the first tab divides, so later ones stay in
        // the text; lines without a tab or with another module's key are skipped.
        size_t tab = line.find('\t');
        if (tab != std::string::npos && line.rfind("common.kiln.wx.", 0) == 0)
            texts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    EXPECT_EQ(texts["common.kiln.wx.Error.UnsupportedApiVersiom"],
              "The requested API version is not supported by the ZORV component.");
    EXPECT_EQ(texts["common.kiln.wx.Error.Unknown"], "Unknown error %CODE%.");
    EXPECT_EQ(texts["common.kiln.wx.Error.Title"], "Error");
    EXPECT_EQ(texts["common.kiln.wx.CKilnDrive.DisplayName"], "Drive %DRIVEPATH% [%DRIVENAME%]");
    // The texts are gathered by value, because errorText does not tell which key it used. Each
    // code's text only has to stand somewhere in the pack.
    std::set<std::string> all;
    for (auto& [key, text] : texts) all.insert(text);
    for (int code = 0; code <= 40; ++code) {
        EXPECT_TRUE(all.count(std::string(CKiln::errorText(code).utf8_str()))) << code;
    }
    // Codes 0 to 40 make 41 texts; the three others are the unknown error, the box title and the
    // drive's display name. A new key under this prefix needs the number raised.
    EXPECT_EQ(texts.size(), 41u + 3u);
}

}  // namespace
