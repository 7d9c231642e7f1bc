// The player's skin manager over a folder of the test's own and over the
// shipped skin: the cache, missing pictures and zipped animations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <wx/xml/xml.h>

#include "editor/media/PlayerSkinManager.h"
#include "editor/media/tests/PlayerTestSupport.h"

namespace {

// Gives each test a temporary folder of its own, which serves as the skin. Pictures and archives
// are written there with the support helpers, and a manager built over the folder looks them up by
// bare file name. The folder is a member, so it outlives the managers that the tests hold as
// locals.
class SkinManagerTest : public ::testing::Test {
protected:
    // Each call builds a new manager, so a test about the cache must keep one and ask it twice.
    // DirName takes the whole path as a folder; the plain wxFileName constructor would take the
    // last part for a file name.
    peru::P<mpl::CSkinManager> manager() const {
        return peru::makeObject<mpl::CSkinManager>(wxFileName::DirName(wxString::FromUTF8(m_folder.path().c_str())));
    }
    std::string description(const std::string& images) const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<animation>" + images + "</animation>";
    }
    vltest::CTempFolder m_folder;
};

TEST_F(SkinManagerTest, SameNameTwiceGivesHandlesToOneBitmap) {
    vltest::writeFile(m_folder / "a.png", playertest::picture("png", "-size 5x7 xc:green"));
    peru::P<mpl::CSkinManager> skin = manager();
    peru::P<mpl::CSkinManagerBitmap> first = skin->getBitmap("a.png");
    peru::P<mpl::CSkinManagerBitmap> second = skin->getBitmap("a.png");
    ASSERT_NE(first->getBitmap(), nullptr);
    // The handles are separate objects and only the bitmap behind them is shared.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getBitmap(), second->getBitmap());
    EXPECT_EQ(first->getBitmap()->GetSize(), wxSize(5, 7));
    // The cache keeps the bitmap after its handles are gone.
    wxBitmap* kept = first->getBitmap();
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(skin->getBitmap("a.png")->getBitmap(), kept);
}

// A miss must not be remembered: the same manager is asked before and after the file is written,
// and the second answer has to come from the disk. The handle itself is there both times, only its
// bitmap is null.
TEST_F(SkinManagerTest, AbsentFileGivesAnEmptyHandleUntilItIsAdded) {
    peru::P<mpl::CSkinManager> skin = manager();
    EXPECT_EQ(skin->getBitmap("late.png")->getBitmap(), nullptr);
    vltest::writeFile(m_folder / "late.png", playertest::picture("png", "-size 3x2 xc:blue"));
    wxBitmap* loaded = skin->getBitmap("late.png")->getBitmap();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetSize(), wxSize(3, 2));
}

TEST_F(SkinManagerTest, OwningHandleDeletesItsBitmap) {
    // Under ASan a leak or a double delete shows here.
    peru::P<mpl::CSkinManagerBitmap> owning = mpl::createSkinBitmap(new wxBitmap(2, 2), true);
    EXPECT_NE(owning->getBitmap(), nullptr);
    // This drops the only reference, so the handle goes, and with it the bitmap that the true
    // argument gave it.
    owning = nullptr;
}

TEST_F(SkinManagerTest, AnimationKeepsOneEntryPerImageElement) {
    playertest::writeZip(m_folder / "three.anm",
                         {{"f1.png", playertest::picture("png", "-size 4x4 xc:red")},
                          {"f2.gif", playertest::picture("gif")},
                          {"f3.JPG", playertest::picture("jpg", "-size 8x2 xc:white")},
                          {"description.xml",
                           description("<image><image name=\"f1.png\"/></image> <other/>"
                                       "<image><IMAGE name=\"f2.gif\"/></image><image><image name=\"f3.JPG\"/></image>")}});
    // The manager is a temporary released at the end of this statement, so the frames are examined
    // after that and must belong to the list alone.
    std::unique_ptr<mpl::BitmapList> frames = manager()->loadAnimation("three.anm");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->size(), 3u);
    ASSERT_NE((*frames)[0], nullptr);
    EXPECT_EQ((*frames)[0]->GetSize(), wxSize(4, 4));
    // A frame that gives no picture keeps its place as null, so the third frame stays at index 2.
    // The other element between the images adds no entry.
    EXPECT_EQ((*frames)[1], nullptr);
    ASSERT_NE((*frames)[2], nullptr);
    EXPECT_EQ((*frames)[2]->GetSize(), wxSize(8, 2));
}

TEST_F(SkinManagerTest, AnimationWithoutDescriptionOrArchiveIsNull) {
    // A broken archive is no answer, not a message for the user.
    playertest::CLogCapture log;
    playertest::writeZip(m_folder / "bare.anm", {{"f1.png", playertest::picture("png")}});
    vltest::writeFile(m_folder / "junk.anm", "not a zip archive at all");
    peru::P<mpl::CSkinManager> skin = manager();
    // Three failures give the same null: an archive without description.xml, a file that does not
    // exist and a file that is not a zip.
    EXPECT_EQ(skin->loadAnimation("bare.anm"), nullptr);
    EXPECT_EQ(skin->loadAnimation("missing.anm"), nullptr);
    EXPECT_EQ(skin->loadAnimation("junk.anm"), nullptr);
    // An empty list is not the same as no description.
    playertest::writeZip(m_folder / "empty.anm", {{"description.xml", description("")}});
    std::unique_ptr<mpl::BitmapList> none = skin->loadAnimation("empty.anm");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());
    // The capture spans all four loads, so a message from one of them would show here.
    EXPECT_EQ(log.text(), "");
}

TEST_F(SkinManagerTest, CollectsElementChildrenByExactName) {
    wxXmlNode root(wxXML_ELEMENT_NODE, "root");
    // A node built with a parent hangs itself under it, and the root on the stack deletes its
    // children when it goes.
    new wxXmlNode(&root, wxXML_ELEMENT_NODE, "Image");
    new wxXmlNode(&root, wxXML_TEXT_NODE, "image");
    new wxXmlNode(&root, wxXML_ELEMENT_NODE, "image");
    std::vector<const wxXmlNode*> found;
    mpl::CSkinManager::collectElements(&root, "image", found);
    // Image differs in case and the second node is text, so one node is left.
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    mpl::CSkinManager::collectElements(&root, "", found);
    // An empty name accepts both elements whatever they are called, but still not the text node.
    EXPECT_EQ(found.size(), 2u);
}

TEST(ShippedSkinTest, HoldsEveryPictureAndTheAnimation) {
    peru::P<mpl::CSkinManager> skin =
        peru::makeObject<mpl::CSkinManager>(wxFileName::DirName(wxString::FromUTF8(playertest::kShippedSkin)));
    for (const std::string& name : playertest::kSkinPictures) {
        wxBitmap* bitmap = skin->getBitmap(name)->getBitmap();
        // Stops the test here, as the next lines go through the pointer.
        ASSERT_NE(bitmap, nullptr) << name;
        EXPECT_TRUE(bitmap->IsOk()) << name;
        EXPECT_GT(bitmap->GetWidth(), 0) << name;
    }
    // Sliders take their height from one picture: the others must fit in it.
    const int sliderHeight = skin->getBitmap("slider_background_left.png")->getBitmap()->GetHeight();
    for (const char* name : {"volume_background_left.png", "slider_thumb.png", "volume_thumb.png", "slider_marking.png"})
        EXPECT_LE(skin->getBitmap(name)->getBitmap()->GetHeight(), sliderHeight) << name;
    std::unique_ptr<mpl::BitmapList> frames = skin->loadAnimation("videoprepare.anm");
    ASSERT_NE(frames, nullptr);
    EXPECT_GE(frames->size(), 2u);
    for (const auto& frame : *frames) {
        ASSERT_NE(frame, nullptr);
        // The first round checks entry 0 for null, so later rounds can compare with it.
        EXPECT_EQ(frame->GetSize(), (*frames)[0]->GetSize());
    }
}

}  // namespace
