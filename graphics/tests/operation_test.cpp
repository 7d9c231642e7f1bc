/*
 * Checks how a stack of operations runs its children in order, undoes them in reverse, rolls back
 * after a failure and keeps them alive. The children write a line into a shared journal when they
 * are executed, undone or destroyed, and the tests compare the whole journal, so both missing and
 * surplus calls are caught. The operations hold the journal by reference, which is why each test
 * declares it before them: it must still exist when the last one is released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/object/Pointer.h"
#include "graphics/Operation.h"

using graphics::components::COperation;
using graphics::components::COperationStack;

namespace {

// Records what is done to it in a shared journal.
class CJournalOperation : public COperation {
public:
    CJournalOperation(const char* name, std::vector<std::string>& journal, bool succeeds = true)
        : COperation(name), m_journal(journal), m_bSucceeds(succeeds) {}
    // Makes the moment of release visible. The name is still readable here because the base class
    // is destroyed after this body.
    ~CJournalOperation() override { m_journal.push_back("release " + getName().ToStdString()); }
    bool execute() override {
        // Written before the result is returned, so a failing attempt appears in the journal as
        // well.
        m_journal.push_back("execute " + getName().ToStdString());
        return m_bSucceeds;
    }
    void undo() override { m_journal.push_back("undo " + getName().ToStdString()); }

private:
    std::vector<std::string>& m_journal;
    bool m_bSucceeds;
};

// The callers pass the result on with get(), and the temporary reference ends with that statement.
// From then on the child lives through the stack's own reference.
peru::P<COperation> journalOperation(const char* name, std::vector<std::string>& journal, bool succeeds = true) {
    return peru::makeObject<CJournalOperation>(name, journal, succeeds);
}

using Journal = std::vector<std::string>;

TEST(OperationStackTest, ExecutesInOrderAndUndoesLastFirst) {
    Journal journal;
    auto stack = peru::makeObject<COperationStack>("theme");
    for (const char* name : {"a", "b", "c"}) stack->add(journalOperation(name, journal).get());
    EXPECT_EQ(stack->getKind(), 1);
    EXPECT_EQ(stack->getName(), "theme");
    ASSERT_EQ(stack->getCount(), 3);
    EXPECT_EQ(stack->getAt(1)->getName(), "b");

    EXPECT_TRUE(stack->execute());
    stack->undo();
    EXPECT_EQ(journal, (Journal{"execute a", "execute b", "execute c", "undo c", "undo b", "undo a"}));
}

TEST(OperationStackTest, FailingChildRollsBackOnlyTheOnesBefore) {
    struct Case {
        int failing;
        Journal expected;
    };
    // The failing child is not undone itself, and those after it are not started. With b failing,
    // a is undone and c does not appear at all.
    const Case cases[] = {
        {0, {"execute a"}},
        {1, {"execute a", "execute b", "undo a"}},
        {2, {"execute a", "execute b", "execute c", "undo b", "undo a"}},
    };
    for (const Case& c : cases) {
        Journal journal;
        auto stack = peru::makeObject<COperationStack>("s");
        int index = 0;
        // The child whose position equals c.failing is the one built to fail; index counts along
        // with the names.
        for (const char* name : {"a", "b", "c"}) stack->add(journalOperation(name, journal, index++ != c.failing).get());
        EXPECT_FALSE(stack->execute()) << c.failing;
        EXPECT_EQ(journal, c.expected) << c.failing;
    }
}

TEST(OperationStackTest, EmptyStackSucceedsAndPlainOperationsAreKindZero) {
    Journal journal;
    auto stack = peru::makeObject<COperationStack>("empty");
    // With no children nothing can fail, so the result is true, and undo must cope with the empty
    // list too.
    EXPECT_TRUE(stack->execute());
    stack->undo();
    EXPECT_EQ(journalOperation("x", journal)->getKind(), 0);
}

TEST(OperationStackTest, OwnsItsChildrenAndReleasesThemFirstToLast) {
    Journal journal;
    {
        auto stack = peru::makeObject<COperationStack>("s");
        for (const char* name : {"a", "b"}) stack->add(journalOperation(name, journal).get());
        // The stack's references alone keep them.
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_EQ(journal, (Journal{"release a", "release b"}));
}

TEST(OperationStackTest, AttachedObjectsLiveAsLongAsTheOperation) {
    Journal journal;
    auto kept = journalOperation("kept", journal);
    {
        auto operation = journalOperation("owner", journal);
        operation->attachObject(kept.get());
        // Drops the test's own reference, so the attachment to the operation is the last thing
        // keeping the object alive.
        kept = nullptr;
        EXPECT_TRUE(journal.empty());
    }
    // The owner's line comes first because its destructor body runs before the base class lets go
    // of the attached objects.
    EXPECT_EQ(journal, (Journal{"release owner", "release kept"}));
}

}  // namespace
