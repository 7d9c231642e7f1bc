// Volumes and their items; the contents of a data disc written by the real library.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "platform/zorv/tests/ZorvTestSupport.h"
#include "editor/production/kiln/Kiln.h"

namespace {

using namespace common::kiln::wx;

// The folder gets an empty source path: its name and children are what these tests look at.
peru::P<CFolder> folder(const char* name) { return peru::makeObject<CFolder>(name, wxFileName()); }
// The source path is built from the name, so file("d", 4) has /src/d as its source. The size is
// handed in, so the tests need no such file on disk.
peru::P<CFile> file(const char* name, int64_t size = 0) {
    return peru::makeObject<CFile>(name, wxFileName("/src", name), size);
}

// Joins the directories with a slash after each: directories A and B give "A/B/", and a path
// without directories gives an empty string.
wxString dirsOf(const wxFileName& f) {
    wxString out;
    for (const wxString& d : f.GetDirs()) out += d + "/";
    return out;
}

// Names in index order, so one comparison checks the count and the order of the children together.
std::vector<wxString> namesOf(const CFolder& f) {
    std::vector<wxString> names;
    for (int i = 0; i < f.getItemCount(); ++i) names.push_back(f.getItem(i)->getName());
    return names;
}

TEST(KilnItems, CopyingAFolderAppendsCopiesOfItsChildrenInOrder) {
    auto source = folder("S");
    auto inner = folder("B");
    inner->addItem(file("c", 3));
    source->addItem(inner);
    source->addItem(file("d", 4));
    auto target = folder("T");
    target->addItem(file("old", 1));
    // The copy takes over the name but keeps the children already there: "old" stays at index 0,
    // and the copies of B and d follow at 1 and 2.
    target->copyFrom(source.get());
    EXPECT_EQ(target->getName(), "S");
    EXPECT_EQ(namesOf(*target), (std::vector<wxString>{"old", "B", "d"}));
    // Copies, not the same objects, down the tree.
    auto copiedB = target->getItem(1);
    EXPECT_NE(copiedB.get(), inner.get());
    auto* b = peru::tryCast<CFolder>(copiedB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParent(), target.get());
    ASSERT_EQ(b->getItemCount(), 1);
    EXPECT_EQ(peru::tryCast<CFile>(b->getItem(0))->getSize(), 3);
    EXPECT_EQ(peru::tryCast<CFile>(target->getItem(2))->getFileName().GetFullPath(), "/src/d");
    // Adding sets an item's parent, so a copy that added the originals instead of new objects
    // would have moved inner's parent to target.
    EXPECT_EQ(inner->getParent(), source.get());
    // Into itself: the children it had, once more.
    source->copyFrom(source.get());
    // Only the two children present at the start are copied. A loop that read the count again
    // after each append would chase its own additions without end.
    EXPECT_EQ(namesOf(*source), (std::vector<wxString>{"B", "d", "B", "d"}));
}

TEST(KilnItems, AnItemCopiesOnlyItsOwnKind) {
    auto f = file("f", 9);
    // The temporary folder lives until the end of the full expression, so its raw pointer stays
    // valid during the call.
    EXPECT_THROW(f->copyFrom(folder("x").get()), peru::CCastError);
    EXPECT_THROW(folder("y")->copyFrom(f.get()), peru::CCastError);
    auto g = file("g", 1);
    g->copyFrom(f.get());
    EXPECT_EQ(g->getName(), "f");
    EXPECT_EQ(g->getSize(), 9);
}

TEST(KilnItems, AddingDoesNotTakeAnItemOutOfItsFormerFolder) {
    auto first = folder("first"), second = folder("second");
    auto item = file("i");
    first->addItem(item);
    // Both folders now list the item, but it has a single parent link, which names the folder it
    // was added to last.
    second->addItem(item);
    EXPECT_EQ(first->getItemCount(), 1);
    EXPECT_EQ(second->getItemCount(), 1);
    EXPECT_EQ(item->getParent(), second.get());
    // Removing clears the parent link although first still lists the item, so a null parent does
    // not mean that no folder holds it.
    second->removeItem(item.get());
    EXPECT_EQ(second->getItemCount(), 0);
    EXPECT_EQ(item->getParent(), nullptr);
    EXPECT_EQ(first->getItemCount(), 1);
    // Dropping all keeps the parent; a folder that is gone is no parent any more.
    first->addItem(item);
    auto kept = file("k");
    first->addItem(kept);
    first->removeAllItems();
    EXPECT_EQ(first->getItemCount(), 0);
    EXPECT_EQ(kept->getParent(), first.get());
    // This drops the last reference to the folder. The child's parent link neither keeps the
    // folder alive nor dangles afterwards.
    first = nullptr;
    EXPECT_EQ(kept->getParent(), nullptr);
}

TEST(KilnItems, TheVolumePathLeavesTheRootOut) {
    CDataVolume volume;
    auto a = folder("A"), b = folder("B");
    auto c = file("c"), d = file("d");
    volume.getRootFolder()->addItem(a);
    a->addItem(b);
    b->addItem(c);
    volume.getRootFolder()->addItem(d);
    EXPECT_EQ(dirsOf(a->getVolumePath()), "A/");
    EXPECT_EQ(dirsOf(b->getVolumePath()), "A/B/");
    // A folder's own name counts as a directory, a file's does not, so B and the file c inside it
    // give the same directories.
    EXPECT_EQ(dirsOf(c->getVolumePath()), "A/B/");
    EXPECT_EQ(c->getVolumePath().GetFullName(), "c");
    EXPECT_TRUE(d->getVolumePath().GetDirs().empty());
    EXPECT_EQ(d->getVolumePath().GetFullName(), "d");
    // A name with a dot stays whole as the name.
    auto e = file("e.txt");
    a->addItem(e);
    // Parsing "e.txt" as an ordinary wxFileName would split it into the name "e" and the extension
    // "txt"; a volume path must not be split that way.
    EXPECT_EQ(e->getVolumePath().GetName(), "e.txt");
    EXPECT_EQ(e->getVolumePath().GetExt(), "");
    volume.clear();
    EXPECT_EQ(volume.getRootFolder()->getItemCount(), 0);
    EXPECT_EQ(volume.getTitle(), "");
    EXPECT_FALSE(volume.getVideoTSFolder().IsOk());
}

// A disc written with a folder A and the 12-byte b.txt, read back by the layer.
TEST(KilnContents, ADataDiscShowsItsTopLevel) {
    zorvtest::TempDir dir;
    // The text is twelve characters long, which is the size expected of b.txt when the disc is
    // read back.
    zorvtest::writeFile(dir.file("b.txt"), "twelve bytes");
    const std::string image = dir.file("d.iso");
    {
        // These handles live only in this block, so they are gone, in reverse order of
        // declaration, before the kiln opens the same image.
        zorvtest::Handle lib(zorvtest::libraryWith("stdio:" + image));
        zorvtest::Handle drive(ZORV_OpenDrive(lib, 0));
        zorvtest::Handle disc(ZORV_DriveOpenDisc(drive));
        zorvtest::Handle project(ZORV_CreateDataProject(lib));
        ASSERT_EQ(ZORV_ProjectSetDestDisc(project, disc), 1);
        zorvtest::Handle v(ZORV_ProjectGetVirtualDisc(project));
        ZORV_DiscDataCreateFolderW(v, u"A");
        ZORV_DiscDataAddFileW(v, zorvtest::u16(dir.file("b.txt")).c_str(), u"b.txt");
        ZORV_DiscDataSetTitleW(v, u"CONTENTS");
        ASSERT_EQ(ZORV_ProjectWrite(project), 1) << zorvtest::logOf(lib);
    }
    peru::P<CKiln> kiln = createKiln();
    ASSERT_TRUE(kiln->init());
    // The pseudo-drive, then the image and folder drives.
    ASSERT_EQ(kiln->getDriveCount(), 3);
    EXPECT_EQ(kiln->getDrive(1)->getKind(), ZORV_DRIVE_IMAGE_FILE);
    EXPECT_EQ(kiln->getDrive(2)->getKind(), ZORV_DRIVE_FOLDER);
    peru::P<IDrive> drive = kiln->getDrive(0);
    EXPECT_EQ(drive->getDisplayName(), wxString::FromUTF8(("Drive stdio:" + image + " [Image file]").c_str()));
    peru::P<IDisc> disc = drive->openDisc();
    ASSERT_TRUE(disc);
    EXPECT_FALSE(disc->isEmpty());
    EXPECT_TRUE(disc->hasComponentType1());
    EXPECT_TRUE(disc->isMediumType4To11());
    EXPECT_EQ(disc->getMaxTitleLength(), 32);
    auto* data = peru::tryCast<CKilnDataDisc>(disc);
    ASSERT_NE(data, nullptr);
    peru::P<CDataVolume> volume = data->getVolume();
    EXPECT_EQ(volume->getTitle(), "CONTENTS");
    peru::P<CFolder> root = volume->getRootFolder();
    ASSERT_EQ(root->getItemCount(), 2);
    // The raw pointer outlasts the temporary that getItem() returns because root still holds the
    // item.
    auto* a = peru::tryCast<CFolder>(root->getItem(0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getName(), "A");
    EXPECT_EQ(a->getItemCount(), 0);
    auto* b = peru::tryCast<CFile>(root->getItem(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getName(), "b.txt");
    EXPECT_EQ(b->getSize(), 12);
    // A file read from a disc has the image itself as its source directory, not the host path it
    // was once added from.
    EXPECT_EQ(b->getFileName().GetPath(), wxString::FromUTF8(("stdio:" + image).c_str()));
    EXPECT_EQ(b->getFileName().GetFullName(), "b.txt");
}

}  // namespace
