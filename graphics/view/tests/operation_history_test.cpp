// The undo and redo list, with operations that record what is done to them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/object/Pointer.h"
#include "graphics/view/OperationHistory.h"

namespace {

using graphics::components::COperation;
using graphics::components::COperationHistory;

using Journal = std::vector<std::string>;

// Both overrides write to the journal before anything else, so an attempt that returns false still
// leaves an "execute" entry. That lets a test tell an operation that was tried and refused from
// one the history never called.
class CRecordingOperation : public COperation {
public:
    CRecordingOperation(const char* name, Journal* journal, bool succeeds = true)
        : COperation(name), m_bSucceeds(succeeds), m_journal(journal) {}
    bool execute() override {
        if (m_journal) m_journal->push_back("execute " + getName().ToStdString());
        return m_bSucceeds;
    }
    void undo() override {
        if (m_journal) m_journal->push_back("undo " + getName().ToStdString());
    }
    // Public so that a test can change the outcome after the history has accepted the operation.
    bool m_bSucceeds;

private:
    // Borrowed, so the journal must outlive any call to the operation. Null turns recording off,
    // which the tests that only count references or entries use.
    Journal* m_journal;
};

// The returned pointer holds a reference of its own. Callers that keep it can inspect the
// operation later; callers that pass `.get()` from a temporary leave the history's reference to
// keep it alive.
peru::P<CRecordingOperation> recording(const char* name, Journal* journal, bool succeeds = true) {
    return peru::makeObject<CRecordingOperation>(name, journal, succeeds);
}

// An empty pointer becomes "(none)", which is how the state string shows that there is nothing to
// undo or redo.
std::string nameOf(const peru::P<COperation>& operation) {
    return operation ? operation->getName().ToStdString() : std::string("(none)");
}

// The history's state in one line: the stored names, the position, what undo and redo would take.
std::string stateOf(const COperationHistory& history) {
    std::string state = "count " + std::to_string(history.getCount()) + ", current " + std::to_string(history.getCurrent());
    state += ", undo " + nameOf(history.peekUndo()) + ", redo " + nameOf(history.peekRedo());
    state += history.canUndo() ? ", can undo" : ", cannot undo";
    state += history.canRedo() ? ", can redo" : ", cannot redo";
    return state;
}

// One case of the table: the actions run in order on a new, empty history, and the state and
// journal are compared once, after the last of them.
struct SStep {
    // "x:NAME" executes a new operation NAME, "f:NAME" one that fails, "u" undo, "r" redo, "c" clear.
    std::vector<std::string> actions;
    // Compared as a whole string with the result of stateOf, so a change to that format means
    // changing the rows too.
    std::string expectedState;
    Journal expectedJournal;
};

TEST(OperationHistoryTest, TableOfCases) {
    // In the third row, three executes put the position at 2 and two undos bring it to 0, on A.
    // Executing D then discards B and C and lands at index 1, giving count 2 with nothing to redo.
    const SStep cases[] = {
        {{}, "count 0, current -1, undo (none), redo (none), cannot undo, cannot redo", {}},
        {{"x:A", "x:B", "x:C", "u", "u"},
         "count 3, current 0, undo A, redo B, can undo, can redo",
         {"execute A", "execute B", "execute C", "undo C", "undo B"}},
        {{"x:A", "x:B", "x:C", "u", "u", "x:D"},
         "count 2, current 1, undo D, redo (none), can undo, cannot redo",
         {"execute A", "execute B", "execute C", "undo C", "undo B", "execute D"}},
        // A change that was not made changes nothing; B and C can still be redone.
        {{"x:A", "x:B", "x:C", "u", "u", "f:E", "r", "r"},
         "count 3, current 2, undo C, redo (none), can undo, cannot redo",
         {"execute A", "execute B", "execute C", "undo C", "undo B", "execute E", "execute B", "execute C"}},
        // Nothing to undo or redo: nothing happens.
        {{"u", "r"}, "count 0, current -1, undo (none), redo (none), cannot undo, cannot redo", {}},
        {{"x:A", "u", "u"}, "count 1, current -1, undo (none), redo A, cannot undo, can redo", {"execute A", "undo A"}},
        {{"x:A", "r"}, "count 1, current 0, undo A, redo (none), can undo, cannot redo", {"execute A"}},
        {{"x:A", "x:B", "c"}, "count 0, current -1, undo (none), redo (none), cannot undo, cannot redo",
         {"execute A", "execute B"}},
        {{"x:A", "c", "x:B"}, "count 1, current 0, undo B, redo (none), can undo, cannot redo",
         {"execute A", "execute B"}},
    };
    for (const SStep& c : cases) {
        std::string label;
        for (const std::string& action : c.actions) label += action + " ";
        Journal journal;
        COperationHistory history;
        for (const std::string& action : c.actions) {
            if (action[0] == 'x' || action[0] == 'f') {
                const bool succeeds = action[0] == 'x';
                // The name starts at index 2, after the letter and the colon. The history must
                // hand back the operation's own result, so "f:" expects false.
                EXPECT_EQ(history.execute(recording(action.substr(2).c_str(), &journal, succeeds).get()), succeeds)
                    << label;
            } else if (action == "u") {
                history.undo();
            } else if (action == "r") {
                // Read before the call, since redo moves the position and so changes the answer.
                // Equating the two works here because the operations that get redone all succeed.
                const bool could = history.canRedo();
                EXPECT_EQ(history.redo(), could) << label;
            } else if (action == "c") {
                history.clear();
            }
        }
        EXPECT_EQ(stateOf(history), c.expectedState) << label;
        EXPECT_EQ(journal, c.expectedJournal) << label;
    }
}

TEST(OperationHistoryTest, RedoWhoseExecuteFailsStillMovesThePosition) {
    Journal journal;
    COperationHistory history;
    auto a = recording("A", &journal);
    ASSERT_TRUE(history.execute(a.get()));
    history.undo();
    a->m_bSucceeds = false;
    // The result is that of the operation's execute, not whether there was something to redo:
    // false comes back although the position goes from -1 to 0.
    EXPECT_FALSE(history.redo());
    EXPECT_EQ(history.getCurrent(), 0);
    EXPECT_EQ(nameOf(history.peekUndo()), "A");
    EXPECT_FALSE(history.canRedo());
}

TEST(OperationHistoryTest, KeepsOneMoreThanTheLimitThenDropsTheOldestFirst) {
    COperationHistory history;
    // The loop bound and the expected counts below are written out for this value and must change
    // along with it.
    ASSERT_EQ(COperationHistory::kLimit, 99999);
    auto first = recording("first", nullptr);
    auto second = recording("second", nullptr);
    ASSERT_TRUE(history.execute(first.get()));
    ASSERT_TRUE(history.execute(second.get()));
    // Starts at 2 because two operations are already stored: 99997 fillers bring the count to
    // 99999, with the last at index 99998.
    for (int i = 2; i < 99999; ++i) ASSERT_TRUE(history.execute(recording("filler", nullptr).get()));
    ASSERT_EQ(history.getCount(), 99999);
    ASSERT_EQ(history.getCurrent(), 99998);

    ASSERT_TRUE(history.execute(recording("100000th", nullptr).get()));
    EXPECT_EQ(history.getCount(), 100000);
    EXPECT_EQ(history.getCurrent(), 99999);
    EXPECT_EQ(nameOf(history.peekUndo()), "100000th");
    // The history holds its own reference to the oldest yet.
    EXPECT_EQ(first->getRefCount(), 2);

    // The history already holds 100000, so one entry leaves at the front as this one joins the
    // end, and both count and position stay the same.
    ASSERT_TRUE(history.execute(recording("next", nullptr).get()));
    EXPECT_EQ(history.getCount(), 100000);
    EXPECT_EQ(history.getCurrent(), 99999);
    EXPECT_EQ(nameOf(history.peekUndo()), "next");
    EXPECT_EQ(first->getRefCount(), 1);
    // Still held by the history, which shows that just one entry was dropped.
    EXPECT_EQ(second->getRefCount(), 2);
}

TEST(OperationHistoryTest, DroppedAndClearedOperationsAreReleased) {
    COperationHistory history;
    auto a = recording("A", nullptr);
    auto b = recording("B", nullptr);
    ASSERT_TRUE(history.execute(a.get()));
    ASSERT_TRUE(history.execute(b.get()));
    // One reference is the local pointer, the other the history's.
    EXPECT_EQ(b->getRefCount(), 2);
    history.undo();
    // After the undo B is only waiting to be redone, so executing C discards it and gives up the
    // history's reference.
    ASSERT_TRUE(history.execute(recording("C", nullptr).get()));
    EXPECT_EQ(b->getRefCount(), 1);
    history.clear();
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_FALSE(history.canUndo());
}

// An error the change raises passes through; the position has moved already.
TEST(OperationHistoryTest, ErrorsPassThroughAfterThePositionMoved) {
    // Executes normally until armed, so it can enter the history first and throw later, on redo.
    // Its undo throws every time.
    class CThrowing : public COperation {
    public:
        CThrowing() : COperation("T") {}
        bool execute() override {
            if (m_bArmed) throw std::runtime_error("execute");
            return true;
        }
        void undo() override { throw std::runtime_error("undo"); }
        bool m_bArmed = false;
    };
    COperationHistory history;
    auto operation = peru::makeObject<CThrowing>();
    ASSERT_TRUE(history.execute(operation.get()));
    EXPECT_THROW(history.undo(), std::runtime_error);
    EXPECT_EQ(history.getCurrent(), -1);
    operation->m_bArmed = true;
    EXPECT_THROW(history.redo(), std::runtime_error);
    EXPECT_EQ(history.getCurrent(), 0);
}

}  // namespace
