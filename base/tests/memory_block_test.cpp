// Memory blocks: exact growth, shrinking only through setCapacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/io/MemoryBlock.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"

using namespace peru;

namespace {

// Needs a block with at least count bytes; a block without a buffer gives a null pointer, which
// must not be read from.
std::string bytes(const IMemoryBlock& block, int32_t count) {
    return std::string(static_cast<const char*>(block.getData()), count);
}

}  // namespace

TEST(MemoryBlock, EmptyBlockHasNoBuffer) {
    P<IMemoryBlock> block = newMemoryBlock(0);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getCapacity(), 0);
    EXPECT_EQ(block->getSize(), 0);
    EXPECT_EQ(block->getData(), nullptr);
    // Starts from the base interface, so the cast has to find the block's interface again by
    // itself.
    EXPECT_NE(tryCast<IMemoryBlock>(static_cast<IBase*>(block.get())), nullptr);
}

TEST(MemoryBlock, GrowsExactlyAndShrinksOnlyThroughCapacity) {
    P<IMemoryBlock> block = newMemoryBlock(0);
    block->assign("0123456789", 10);
    EXPECT_EQ(block->getCapacity(), 10);
    EXPECT_EQ(block->getSize(), 10);
    EXPECT_EQ(bytes(*block, 10), "0123456789");

    block->setSize(4);
    EXPECT_EQ(block->getCapacity(), 10);  // a smaller size keeps the buffer
    EXPECT_EQ(bytes(*block, 4), "0123");

    block->setSize(12);
    EXPECT_EQ(block->getCapacity(), 12);  // exactly what was asked
    EXPECT_EQ(block->getSize(), 12);
    // Only the four old bytes are compared, as nothing is said about the eight that growing has
    // added.
    EXPECT_EQ(bytes(*block, 4), "0123");

    block->reserve(8);
    EXPECT_EQ(block->getCapacity(), 12);  // reserve never shrinks

    block->setSize(4);
    // A capacity below the size cuts the size as well: of the four bytes only the first two
    // remain.
    block->setCapacity(2);
    EXPECT_EQ(block->getCapacity(), 2);
    EXPECT_EQ(block->getSize(), 2);
    EXPECT_EQ(bytes(*block, 2), "01");

    block->setCapacity(0);
    EXPECT_EQ(block->getCapacity(), 0);
    EXPECT_EQ(block->getSize(), 0);
    EXPECT_EQ(block->getData(), nullptr);
}

TEST(MemoryBlock, ConstructionWithAndWithoutData) {
    CMemoryBlock copied(3, "abc");
    EXPECT_EQ(copied.getCapacity(), 3);
    EXPECT_EQ(bytes(copied, 3), "abc");
    P<IMemoryBlock> unset = newMemoryBlock(5);
    EXPECT_EQ(unset->getCapacity(), 5);
    EXPECT_EQ(unset->getSize(), 5);
    // Without source data only the buffer's existence is checked, since its content is not set.
    EXPECT_NE(unset->getData(), nullptr);
    // The size decides: with 0 bytes the pointer is not used, and no buffer is made.
    CMemoryBlock none(0, "ignored");
    EXPECT_EQ(none.getData(), nullptr);
}

// A block may assign a part of its own bytes: the ranges overlap.
TEST(MemoryBlock, AssignFromItsOwnBytes) {
    P<IMemoryBlock> block = newMemoryBlock(0);
    block->assign("abcdef", 6);
    // Moves the bytes at offsets 1 to 4 down to 0 to 3, so source and target share three bytes.
    // The copy has to allow overlap, and the buffer must not be replaced before it has been read.
    block->assign(static_cast<const char*>(block->getData()) + 1, 4);
    EXPECT_EQ(block->getCapacity(), 6);
    EXPECT_EQ(bytes(*block, 4), "bcde");
    block->assign(block->getData(), 4);
    EXPECT_EQ(bytes(*block, 4), "bcde");
}

TEST(MemoryBlock, RefusesNegativeSizesAndMissingData) {
    P<CMemoryBlock> block = makeObject<CMemoryBlock>(2);
    EXPECT_THROW(block->setSize(-1), CInvalidArgError);
    EXPECT_THROW(block->setCapacity(-5), CInvalidArgError);
    EXPECT_THROW(block->assign(nullptr, 3), CInvalidArgError);
    EXPECT_THROW(block->assign("x", -1), CInvalidArgError);
    EXPECT_THROW(newMemoryBlock(-1), CInvalidArgError);
    // All checks come before any change, so the refused calls have left the block as it was.
    EXPECT_EQ(block->getCapacity(), 2);
    EXPECT_EQ(block->getSize(), 2);
    EXPECT_EQ(block->getRefCount(), 1);  // the errors let go of the block
    // Null is accepted when there is nothing to copy; only null with a positive count is refused.
    block->assign(nullptr, 0);
    EXPECT_EQ(block->getSize(), 0);
}
