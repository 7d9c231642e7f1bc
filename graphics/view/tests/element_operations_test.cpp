// The element changes one by one: kinds, the compound change, order, moving,
// turning, mirroring, groups, content and what each releases when it goes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "base/object/Error.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicText.h"
#include "graphics/SkinManager.h"
#include "graphics/view/ElementOperations.h"
#include "graphics/view/OperationHistory.h"
#include "graphics/view/tests/OperationTestSupport.h"
#include "graphics/tests/ContentTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::documentXml;
using vltest::namedShape;
using vltest::orderOf;
using Journal = std::vector<std::string>;

// Runs each kind of element change and compares the elements afterwards with their state before.
// The usual path is to build elements, add them to an operation, execute it through a history,
// undo it and often redo it. Where a document takes part, its whole XML text is compared too, so
// that a leftover in any written property shows. Where the order of calls or of destruction
// matters, small recording classes append to a journal that is compared as a list.
class ElementOperationsTest : public ::testing::Test {
protected:
    // The skin manager is one shared instance, so the directory is set before each test instead of
    // relying on what an earlier test left there.
    void SetUp() override {
        CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR));
    }
};

// Elements A, B, C, D in a document, in that order.
struct SFourElements {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    // Holds its own reference to each element, so one that an operation took out of the document
    // can still be examined. Tests also put elements here that are not in the document.
    std::map<char, peru::P<CGraphicElement>> byName;
    SFourElements() {
        for (char name : std::string("ABCD")) {
            byName[name] = namedShape(wxString(name));
            document->add(byName[name].get());
        }
    }
    // Keeps the order and the repeats of the names. An unknown name makes at() throw, where the []
    // operator would quietly insert a null element.
    void addAll(COperationElement& operation, const std::string& names) {
        for (char name : names) operation.addElement(byName.at(name).get());
    }
};

// Records its execute and undo; fails when asked to.
class CRecordingElementOperation : public COperationElement {
public:
    // The journal is kept by reference and must outlive the operation. With succeeds false the
    // execute is still recorded before it answers failure.
    CRecordingElementOperation(const char* name, Journal& journal, bool succeeds = true)
        : COperationElement(nullptr, name), m_journal(journal), m_bSucceeds(succeeds) {}
    bool execute() override {
        m_journal.push_back("execute " + getName().ToStdString());
        return m_bSucceeds;
    }
    void undo() override { m_journal.push_back("undo " + getName().ToStdString()); }

private:
    Journal& m_journal;
    bool m_bSucceeds;
};

// Names no kind of its own, to show that a class derived from the plain stack keeps kind 1.
class CDerivedStack : public COperationStack {
public:
    CDerivedStack() : COperationStack("derived") {}
};

// The compound element operation answers 0 and not 1, so code that looks for kind 1 does not take
// it for a stack. The kind depends on the class alone: no operation here has been given an
// element.
TEST_F(ElementOperationsTest, Kinds) {
    Journal journal;
    auto document = newGraphicDocument();
    struct SCase {
        const char* what;
        peru::P<COperation> operation;
        int kind;
    };
    const SCase cases[] = {
        {"stack", peru::makeObject<COperationStack>("s"), 1},
        {"derived stack", peru::makeObject<CDerivedStack>(), 1},
        {"new", peru::makeObject<COperationNewElement>(document.get(), "n"), 2},
        {"delete", peru::makeObject<COperationDeleteElement>(document.get(), "d"), 3},
        {"front", peru::makeObject<COperationFrontBack>(document.get(), "f", true), 4},
        {"back", peru::makeObject<COperationFrontBack>(document.get(), "b", false), 4},
        {"element base", peru::makeObject<CRecordingElementOperation>("e", journal), 0},
        {"element stack", peru::makeObject<COperationStackElement>(document.get(), "es"), 0},
        {"move", peru::makeObject<COperationMove>(document.get(), "m"), 0},
        {"resize", peru::makeObject<COperationResize>(document.get(), "r", 0), 0},
        {"group", peru::makeObject<COperationGroupElements>(document.get(), "g"), 0},
        {"ungroup", peru::makeObject<COperationUngroupElements>(document.get(), "u"), 0},
        {"image", peru::makeObject<COperationImageChangeBitmap>(document.get(), "i"), 0},
        {"modified", peru::makeObject<COperationSetModified>(document.get(), "sm", true), 0},
        {"assign", peru::makeObject<COperationAssignElement>(document.get(), "a", namedShape("x").get()), 0},
        {"rich text", peru::makeObject<COperationSetRichTextBuffer>(document.get(), "t"), 0},
        {"rotate", peru::makeObject<COperationRotate>(document.get(), "ro", 5.0), 0},
        {"mirror", peru::makeObject<COperationMirror>(document.get(), "mi"), 0},
        {"clear", peru::makeObject<COperationClearElement>(document.get(), "c"), 0},
    };
    for (const SCase& c : cases) EXPECT_EQ(c.operation->getKind(), c.kind) << c.what;
}

TEST_F(ElementOperationsTest, CompoundRunsItsChildrenAsAStackDoes) {
    {
        Journal journal;
        auto stack = peru::makeObject<COperationStackElement>(nullptr, "s");
        stack->addOperation(peru::makeObject<CRecordingElementOperation>("1", journal).get(), false);
        stack->addOperation(peru::makeObject<CRecordingElementOperation>("2", journal).get(), false);
        stack->addOperation(peru::makeObject<CRecordingElementOperation>("3", journal, false).get(), false);
        EXPECT_EQ(stack->getOperationCount(), 3);
        EXPECT_FALSE(stack->execute());
        // The third child fails, so the two that succeeded are undone in reverse order. The
        // failing child gets no undo, which means that an operation answering false must have left
        // nothing behind itself.
        EXPECT_EQ(journal, (Journal{"execute 1", "execute 2", "execute 3", "undo 2", "undo 1"}));
        COperationHistory history;
        EXPECT_FALSE(history.execute(stack.get()));
        // A failed operation is not stored.
        EXPECT_EQ(history.getCount(), 0);
    }
    {
        Journal journal;
        auto stack = peru::makeObject<COperationStackElement>(nullptr, "s");
        stack->addOperation(peru::makeObject<CRecordingElementOperation>("1", journal).get(), false);
        stack->addOperation(peru::makeObject<CRecordingElementOperation>("2", journal).get(), false);
        EXPECT_TRUE(stack->execute());
        stack->undo();
        EXPECT_EQ(journal, (Journal{"execute 1", "execute 2", "undo 2", "undo 1"}));
    }
    auto empty = peru::makeObject<COperationStackElement>(nullptr, "empty");
    COperationHistory history;
    // An empty compound counts as a success and takes a place in the history, unlike a move or a
    // resize without elements.
    EXPECT_TRUE(history.execute(empty.get()));
    EXPECT_EQ(history.getCount(), 1);
}

TEST_F(ElementOperationsTest, CompoundHandsItsElementsToChildrenInOrder) {
    SFourElements four;
    auto stack = peru::makeObject<COperationStackElement>(four.document.get(), "s");
    // C, A, D is not the document's order, so a child that received the elements sorted by
    // position would fail the comparison below.
    four.addAll(*stack, "CAD");
    Journal journal;
    auto shared = peru::makeObject<CRecordingElementOperation>("shared", journal);
    auto own = peru::makeObject<CRecordingElementOperation>("own", journal);
    own->addElement(four.byName['B'].get());
    // With true the child receives the stack's elements; with false, as for the next one, it keeps
    // only those it was given itself.
    stack->addOperation(shared.get(), true);
    stack->addOperation(own.get(), false);
    std::string names;
    for (int i = 0; i < shared->getElementCount(); ++i) names += shared->getElement(i)->getName().ToStdString();
    EXPECT_EQ(names, "CAD");
    ASSERT_EQ(own->getElementCount(), 1);
    EXPECT_EQ(own->getElement(0)->getName(), "B");
    EXPECT_EQ(stack->getOperation(1).get(), own.get());
    // Sharing asks for an element operation.
    EXPECT_THROW(stack->addOperation(peru::makeObject<COperationStack>("plain").get(), true), peru::CCastError);
}

TEST_F(ElementOperationsTest, OrderChangesAndTheirUndo) {
    struct SCase {
        const char* kind;
        std::string elements;
        std::string after;
    };
    // Elements are handled in the order given. Front with BD lifts B, giving ACDB, then D, giving
    // ACBD; with DB the result is ACDB. Back with BD puts B lowest and then D below it, giving
    // DBAC. A repeated B is deleted once, and deleting an E that is not in the document succeeds
    // without a change.
    const SCase cases[] = {
        {"delete", "BD", "AC"},    {"delete", "DB", "AC"},  {"delete", "CA", "BD"},
        {"delete", "BB", "ACD"},   {"delete", "E", "ABCD"}, {"delete", "ABCD", ""},
        {"front", "BD", "ACBD"},   {"front", "DB", "ACDB"}, {"front", "CA", "BDCA"},
        {"back", "BD", "DBAC"},    {"back", "DB", "BDAC"},  {"back", "CA", "ACBD"},
        {"new", "E", "ABCDE"},     {"new", "EF", "ABCDEF"},
    };
    for (const SCase& c : cases) {
        const std::string label = std::string(c.kind) + " " + c.elements;
        SFourElements four;
        // E and F are known to the map but not to the document, so that the cases for new have
        // something to add and one delete case has nothing to find.
        four.byName['E'] = namedShape("E");
        four.byName['F'] = namedShape("F");
        // The order of names alone would miss a changed property, so the whole written state is
        // kept as well.
        const std::string before = documentXml(*four.document);
        peru::P<COperationElement> operation;
        const std::string kind = c.kind;
        if (kind == "delete") operation = peru::makeObject<COperationDeleteElement>(four.document.get(), "x");
        if (kind == "front") operation = peru::makeObject<COperationFrontBack>(four.document.get(), "x", true);
        if (kind == "back") operation = peru::makeObject<COperationFrontBack>(four.document.get(), "x", false);
        if (kind == "new") operation = peru::makeObject<COperationNewElement>(four.document.get(), "x");
        four.addAll(*operation, c.elements);
        COperationHistory history;
        ASSERT_TRUE(history.execute(operation.get())) << label;
        EXPECT_EQ(orderOf(*four.document), c.after) << label;
        history.undo();
        EXPECT_EQ(orderOf(*four.document), "ABCD") << label;
        EXPECT_EQ(documentXml(*four.document), before) << label;
        // The second round catches an operation that remembers its positions from the first run
        // only or uses them up in the first undo.
        ASSERT_TRUE(history.redo()) << label;
        EXPECT_EQ(orderOf(*four.document), c.after) << label;
        history.undo();
        EXPECT_EQ(orderOf(*four.document), "ABCD") << label;
        // Every element is back in the document exactly once.
        for (const auto& [name, element] : four.byName)
            EXPECT_EQ(element->hasListener(four.document.get()), name <= 'D') << label << " " << name;
    }
    auto document = newGraphicDocument();
    EXPECT_TRUE(peru::makeObject<COperationFrontBack>(document.get(), "f", true)->isToFront());
    EXPECT_FALSE(peru::makeObject<COperationFrontBack>(document.get(), "b", false)->isToFront());
}

TEST_F(ElementOperationsTest, MoveAndResize) {
    SFourElements four;
    four.byName['A']->setCenter({1, 2});
    four.byName['B']->setCenter({30, 40});
    auto move = peru::makeObject<COperationMove>(four.document.get(), "move");
    four.addAll(*move, "AB");
    // Each centre moves by the same offset: A goes from (1, 2) to (11, -3) and B from (30, 40) to
    // (40, 35).
    move->setOffset({10, -5});
    EXPECT_EQ(move->getOffset().x, 10);
    COperationHistory history;
    ASSERT_TRUE(history.execute(move.get()));
    EXPECT_EQ(four.byName['A']->getCenter().x, 11);
    EXPECT_EQ(four.byName['A']->getCenter().y, -3);
    EXPECT_EQ(four.byName['B']->getCenter().x, 40);
    EXPECT_EQ(four.byName['B']->getCenter().y, 35);
    history.undo();
    EXPECT_EQ(four.byName['A']->getCenter().x, 1);
    EXPECT_EQ(four.byName['A']->getCenter().y, 2);
    EXPECT_EQ(four.byName['B']->getCenter().x, 30);
    EXPECT_EQ(four.byName['B']->getCenter().y, 40);

    struct SCase {
        double rotation;
        int mode;
        CVector2D delta;
        CVector2D expectedSize;
    };
    // Each element starts at 20 by 10. Mode 0 adds the delta along the element's own axes whatever
    // the rotation: 20 + 4 and 10 - 2. In mode 1 a quarter turn swaps the axes, so 4 goes to the
    // height and -2 to the width, giving 18 by 14. Mode 7 succeeds without changing the size. An
    // expected size of zero marks the case where only growth and an unchanged rotation are
    // checked.
    const SCase cases[] = {
        {0, 0, {4, -2}, {24, 8}},
        {90, 0, {4, -2}, {24, 8}},
        // The extent of a quarter-turned box runs across its size.
        {90, 1, {4, -2}, {18, 14}},
        {30, 1, {4, 2}, {0, 0}},
        {30, 7, {4, 2}, {20, 10}},
    };
    for (const SCase& c : cases) {
        auto element = namedShape("R");
        element->setRotation(c.rotation);
        auto document = newGraphicDocument();
        document->add(element.get());
        // Taken after the rotation is set and the element added, so it describes the exact state
        // that undo must give back.
        const std::string before = documentXml(*document);
        auto resize = peru::makeObject<COperationResize>(document.get(), "resize", c.mode);
        resize->addElement(element.get());
        resize->setDelta(c.delta);
        COperationHistory sizes;
        ASSERT_TRUE(sizes.execute(resize.get()));
        if (c.expectedSize.x != 0) {
            EXPECT_NEAR(element->getSize().x, c.expectedSize.x, 1e-9) << c.rotation << " " << c.mode;
            EXPECT_NEAR(element->getSize().y, c.expectedSize.y, 1e-9) << c.rotation << " " << c.mode;
        } else {
            // Off the axes the outline is scaled: the size changes, the rotation stays.
            EXPECT_GT(element->getSize().x, 20) << c.rotation << " " << c.mode;
            EXPECT_EQ(element->getRotation(), c.rotation);
        }
        sizes.undo();
        // The new size is compared within 1e-9 but the restored one exactly: undo has to return
        // the earlier value itself, not one calculated back from the delta.
        EXPECT_EQ(element->getSize().x, 20) << c.rotation << " " << c.mode;
        EXPECT_EQ(element->getSize().y, 10) << c.rotation << " " << c.mode;
        EXPECT_EQ(documentXml(*document), before) << c.rotation << " " << c.mode;
    }

    // Without elements neither changes anything, and the history stores neither.
    COperationHistory empty;
    EXPECT_FALSE(empty.execute(peru::makeObject<COperationMove>(four.document.get(), "m").get()));
    EXPECT_FALSE(empty.execute(peru::makeObject<COperationResize>(four.document.get(), "r", 0).get()));
    EXPECT_FALSE(empty.canUndo());
    EXPECT_EQ(empty.getCount(), 0);
}

TEST_F(ElementOperationsTest, RotationUndoGivesTheEarlierRotationBack) {
    struct SCase {
        double start;
        double angle;
        double after;
    };
    // The fraction is cut off before the sum is brought into range. 300 + 90 = 390 becomes 30, 30
    // + 12.7 = 42.7 becomes 42, and 10 - 20 = -10 becomes 350. 0 - 0.5 gives 0, where wrapping
    // first would lead to 359. 359 + 1.9 = 360.9 becomes 360, which is left as it is and not
    // turned into 0.
    const SCase cases[] = {{300, 90, 30}, {30, 12.7, 42}, {0, -0.5, 0}, {359, 1.9, 360}, {10, -20, 350}};
    for (const SCase& c : cases) {
        auto element = namedShape("T");
        element->setRotation(c.start);
        auto rotate = peru::makeObject<COperationRotate>(nullptr, "turn", c.angle);
        rotate->addElement(element.get());
        COperationHistory history;
        ASSERT_TRUE(history.execute(rotate.get()));
        EXPECT_EQ(element->getRotation(), c.after) << c.start << " + " << c.angle;
        history.undo();
        // Turning back by the same angle would not do: 42 - 12.7 = 29.3 would be cut to 29 and not
        // give 30. The earlier rotation has to be remembered.
        EXPECT_EQ(element->getRotation(), c.start) << c.start << " + " << c.angle;
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(element->getRotation(), c.after) << c.start << " + " << c.angle;
        history.undo();
        EXPECT_EQ(element->getRotation(), c.start) << c.start << " + " << c.angle;
    }
    // An element given twice turns twice and comes back once.
    auto twice = namedShape("T");
    twice->setRotation(30);
    auto rotate = peru::makeObject<COperationRotate>(nullptr, "turn", 12.7);
    rotate->addElement(twice.get());
    rotate->addElement(twice.get());
    ASSERT_TRUE(rotate->execute());
    // The first turn gives 42, the second 42 + 12.7 = 54.7, cut to 54. Undo must end at the 30
    // from before the first turn, not at the 42 from before the second.
    EXPECT_EQ(twice->getRotation(), 54);
    rotate->undo();
    EXPECT_EQ(twice->getRotation(), 30);
    // Without elements a rotation still answers success, where a move or a resize answers failure.
    EXPECT_TRUE(peru::makeObject<COperationRotate>(nullptr, "none", 5.0)->execute());
}

TEST_F(ElementOperationsTest, MirrorUndoGivesEveryElementItsOwnSwitchBack) {
    struct SCase {
        bool x, y;
    };
    // All four combinations of the two switches, so that some elements already have the value the
    // operation sets.
    const SCase starts[] = {{true, false}, {false, true}, {false, false}, {true, true}};
    auto mirror = peru::makeObject<COperationMirror>(nullptr, "mirror");
    std::vector<peru::P<CGraphicElement>> elements;
    for (const SCase& s : starts) {
        elements.push_back(namedShape("M"));
        elements.back()->setOption(kOptionMirrorX, s.x);
        elements.back()->setOption(kOptionMirrorY, s.y);
        mirror->addElement(elements.back().get());
    }
    // Axis 0 is the X switch. Y is not asked for, so each element must keep its own value there.
    mirror->setMirror(0, true);
    COperationHistory history;
    ASSERT_TRUE(history.execute(mirror.get()));
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_TRUE(elements[i]->getOption(kOptionMirrorX)) << i;
        EXPECT_EQ(elements[i]->getOption(kOptionMirrorY), starts[i].y) << i;
    }
    // Switching X off for all would be wrong for the first and the last element, which had it on
    // before. Each element needs its own earlier value.
    history.undo();
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i]->getOption(kOptionMirrorX), starts[i].x) << i;
        EXPECT_EQ(elements[i]->getOption(kOptionMirrorY), starts[i].y) << i;
    }

    auto both = peru::makeObject<COperationMirror>(nullptr, "mirror");
    for (const auto& element : elements) both->addElement(element.get());
    // Calls for different axes add up: this one operation switches X off and Y on, and its undo
    // has to restore both.
    both->setMirror(0, false);
    both->setMirror(1, true);
    ASSERT_TRUE(history.execute(both.get()));
    for (const auto& element : elements) {
        EXPECT_FALSE(element->getOption(kOptionMirrorX));
        EXPECT_TRUE(element->getOption(kOptionMirrorY));
    }
    history.undo();
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i]->getOption(kOptionMirrorX), starts[i].x) << i;
        EXPECT_EQ(elements[i]->getOption(kOptionMirrorY), starts[i].y) << i;
    }
}

// Groups with a clock the test sets.
class CClockedGrouping : public COperationGroupElements {
public:
    CClockedGrouping(CGraphicContainer* container, int64_t now) : COperationGroupElements(container, "group"), m_now(now) {}
    // Public, so that a test can move the clock between an execute and the redo.
    int64_t m_now;

protected:
    // Takes the place of the real clock from which a grouping derives its new id.
    int64_t currentMilliseconds() const override { return m_now; }
};

TEST_F(ElementOperationsTest, GroupingRestoresTheExactEarlierGroups) {
    SFourElements four;
    four.byName['A']->setGroupIds({3, 9});
    auto group = peru::makeObject<CClockedGrouping>(four.document.get(), 1000);
    four.addAll(*group, "AB");
    COperationHistory history;
    ASSERT_TRUE(history.execute(group.get()));
    // The new id goes behind the earlier ones, so A keeps 3 and 9 in front of 1000.
    EXPECT_EQ(four.byName['A']->getGroupIds(), (std::vector<int>{3, 9, 1000}));
    EXPECT_EQ(four.byName['B']->getGroupIds(), (std::vector<int>{1000}));
    history.undo();
    EXPECT_EQ(four.byName['A']->getGroupIds(), (std::vector<int>{3, 9}));
    EXPECT_TRUE(four.byName['B']->getGroupIds().empty());
    // Redo reads the clock again: the elements get 1005 and not the 1000 of the first run. The id
    // that an undone grouping gave is therefore not kept for its redo.
    group->m_now = 1005;
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(four.byName['A']->getGroupIds(), (std::vector<int>{3, 9, 1005}));
    EXPECT_EQ(four.byName['B']->getGroupIds(), (std::vector<int>{1005}));

    // An element given twice is back in its own groups only.
    auto twice = peru::makeObject<CClockedGrouping>(four.document.get(), 2000);
    four.addAll(*twice, "CC");
    ASSERT_TRUE(history.execute(twice.get()));
    // C is listed twice but receives the new id once.
    EXPECT_EQ(four.byName['C']->getGroupIds(), (std::vector<int>{2000}));
    history.undo();
    EXPECT_TRUE(four.byName['C']->getGroupIds().empty());
    auto ungroup = peru::makeObject<COperationUngroupElements>(four.document.get(), "ungroup");
    // A now has 3, 9 and 1005. When it is reached the second time the 9 is already gone, so undo
    // must come back to the groups from before the first time.
    four.addAll(*ungroup, "AA");
    ungroup->addGroupId(9);
    ASSERT_TRUE(history.execute(ungroup.get()));
    history.undo();
    EXPECT_EQ(four.byName['A']->getGroupIds(), (std::vector<int>{3, 9, 1005}));
}

TEST_F(ElementOperationsTest, GroupIdsAreNeverNegativeAndNeverShared) {
    struct SCase {
        int64_t now;
        int first;
        int second;
    };
    // An id is the low 31 bits of the time, raised by one while it is taken. 0xffffffff gives
    // 0x7fffffff, the largest id, so the next grouping wraps round to 0. 0x180000005 gives 5, and
    // then 6 for the second grouping.
    const SCase cases[] = {
        // Two groupings within one millisecond.
        {1700000000123LL, int(1700000000123LL & 0x7fffffff), int((1700000000123LL & 0x7fffffff) + 1)},
        // Bit 31 set: the low 32 bits would make a negative id.
        {0xffffffffLL, 0x7fffffff, 0},
        {0x180000005LL, 5, 6},
    };
    for (const SCase& c : cases) {
        SFourElements four;
        auto first = peru::makeObject<CClockedGrouping>(four.document.get(), c.now);
        four.addAll(*first, "AB");
        auto second = peru::makeObject<CClockedGrouping>(four.document.get(), c.now);
        four.addAll(*second, "CD");
        ASSERT_TRUE(first->execute());
        // C and D have no groups yet, so the second id differs only because the ids in use are
        // looked for in the whole document, where A and B hold the first one.
        ASSERT_TRUE(second->execute());
        EXPECT_EQ(four.byName['A']->getGroupIds(), (std::vector<int>{c.first})) << c.now;
        EXPECT_EQ(four.byName['C']->getGroupIds(), (std::vector<int>{c.second})) << c.now;
        EXPECT_FALSE(four.byName['A']->sharesGroupWith(*four.byName['C'])) << c.now;
    }
    // Without a container the operation's own elements count.
    auto lonely = namedShape("L");
    lonely->setGroupIds({77});
    auto group = peru::makeObject<CClockedGrouping>(nullptr, 77);
    group->addElement(lonely.get());
    ASSERT_TRUE(group->execute());
    // The clock's 77 is already one of the element's own groups, so the new one becomes 78.
    EXPECT_EQ(lonely->getGroupIds(), (std::vector<int>{77, 78}));

    // The real clock: its low 31 bits, taken during execute.
    SFourElements four;
    auto real = peru::makeObject<COperationGroupElements>(four.document.get(), "group");
    four.addAll(*real, "AB");
    // Cut to 31 bits in the same way as the ids, so that the two can be compared directly.
    auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count() &
               0x7fffffff;
    };
    const int64_t before = now();
    ASSERT_TRUE(real->execute());
    const int64_t after = now();
    ASSERT_EQ(four.byName['A']->getGroupIds().size(), 1u);
    const int id = four.byName['A']->getGroupIds()[0];
    EXPECT_GE(id, 0);
    // The low 31 bits of a millisecond clock start again from zero about every 25 days. If that
    // falls between the two readings, the later one is smaller and no range can be checked.
    if (after >= before) {
        EXPECT_GE(id, before);
        EXPECT_LE(id, after);
    }
}

TEST_F(ElementOperationsTest, UngroupingAndItsUndo) {
    auto element = namedShape("U");
    element->setGroupIds({5, 6, 7});
    auto ungroup = peru::makeObject<COperationUngroupElements>(nullptr, "ungroup");
    ungroup->addElement(element.get());
    ungroup->addGroupId(5);
    ungroup->addGroupId(7);
    COperationHistory history;
    ASSERT_TRUE(history.execute(ungroup.get()));
    // Only the ids named are taken out; the 6 between them stays.
    EXPECT_EQ(element->getGroupIds(), (std::vector<int>{6}));
    history.undo();
    // The ids must return to their old places. Adding the removed ones at the end would give 6, 5,
    // 7.
    EXPECT_EQ(element->getGroupIds(), (std::vector<int>{5, 6, 7}));
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(element->getGroupIds(), (std::vector<int>{6}));
}

// One colour all over, so that a single pixel is enough to tell which picture an image holds.
wxBitmap plainBitmap(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// The image must have a bitmap, as the pointer is not checked here.
wxColour centreColour(const CGraphicImage& image) {
    const wxImage pixels = image.getBitmap()->ConvertToImage();
    const int x = pixels.GetWidth() / 2, y = pixels.GetHeight() / 2;
    return wxColour(pixels.GetRed(x, y), pixels.GetGreen(x, y), pixels.GetBlue(x, y));
}

// Gives the image a file name but no bitmap. A test that needs a picture sets it afterwards.
peru::P<CGraphicImage> imageNamed(const wxString& name, const wxString& fileName) {
    auto image = peru::makeObject<CGraphicImage>();
    image->setName(name);
    image->setFileName(wxFileName(fileName));
    image->setCenter({20, 20});
    image->setSize({30, 20});
    return image;
}

TEST_F(ElementOperationsTest, ImageChangeOnAnImageWithoutPicture) {
    auto image = imageNamed("old name", "/pictures/old.png");
    auto change = peru::makeObject<COperationImageChangeBitmap>(nullptr, "picture");
    change->addElement(image.get());
    // No old bitmap is set, because the image has none. Undo must then take the picture away
    // again, not put an empty one in its place.
    change->setNewBitmap(plainBitmap(8, 6, *wxBLUE));
    change->setNewName("new name");
    change->setNewFileName(wxFileName("/pictures/new.png"));
    change->setOldName("old name");
    change->setOldFileName(wxFileName("/pictures/old.png"));
    COperationHistory history;
    ASSERT_TRUE(history.execute(change.get()));
    ASSERT_TRUE(image->getBitmap());
    EXPECT_EQ(centreColour(*image), *wxBLUE);
    EXPECT_EQ(image->getName(), "new name");
    // The file name survives the new picture.
    EXPECT_EQ(image->getFileName().GetFullPath(), "/pictures/new.png");
    history.undo();
    EXPECT_FALSE(image->getBitmap());
    EXPECT_TRUE(image->isEmpty());
    EXPECT_EQ(image->getName(), "old name");
    EXPECT_EQ(image->getFileName().GetFullPath(), "/pictures/old.png");
}

TEST_F(ElementOperationsTest, ImageChangeUndoShowsTheOldPicture) {
    auto image = imageNamed("old", "/pictures/old.png");
    image->setBitmap(plainBitmap(8, 6, *wxRED));
    // Given once more after the bitmap, so that the name holds whatever setting a picture does to
    // it.
    image->setFileName(wxFileName("/pictures/old.png"));
    auto change = peru::makeObject<COperationImageChangeBitmap>(nullptr, "picture");
    change->addElement(image.get());
    // Has to be read before the execute, which replaces the image's bitmap.
    change->setOldBitmap(*image->getBitmap());
    change->setNewBitmap(plainBitmap(8, 6, *wxBLUE));
    change->setOldName("old");
    change->setOldFileName(image->getFileName());
    change->setNewName("new");
    change->setNewFileName(wxFileName("/pictures/new.png"));
    COperationHistory history;
    ASSERT_TRUE(history.execute(change.get()));
    EXPECT_EQ(centreColour(*image), *wxBLUE);
    history.undo();
    ASSERT_TRUE(image->getBitmap());
    EXPECT_EQ(centreColour(*image), *wxRED);
    EXPECT_EQ(image->getFileName().GetFullPath(), "/pictures/old.png");
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(centreColour(*image), *wxBLUE);
}

TEST_F(ElementOperationsTest, ImageChangeOnATextRaisesAndTheImagesBeforeKeepTheirChange) {
    auto first = imageNamed("first", "/pictures/a.png");
    auto last = imageNamed("last", "/pictures/b.png");
    peru::P<CGraphicElement> text = newGraphicText();
    auto change = peru::makeObject<COperationImageChangeBitmap>(nullptr, "picture");
    change->addElement(first.get());
    // The text stands between two images to show how far the change gets: the first image is
    // changed before the cast fails, and the last one is never reached.
    change->addElement(text.get());
    change->addElement(last.get());
    change->setNewBitmap(plainBitmap(4, 4, *wxGREEN));
    change->setNewName("changed");
    COperationHistory history;
    EXPECT_THROW(history.execute(change.get()), peru::CCastError);
    // The exception passes through the history before anything is stored, so the history offers no
    // undo for the change the first image keeps.
    EXPECT_EQ(history.getCount(), 0);
    EXPECT_EQ(first->getName(), "changed");
    EXPECT_TRUE(first->getBitmap());
    EXPECT_EQ(last->getName(), "last");
    EXPECT_FALSE(last->getBitmap());
}

wxString textOf(const CGraphicElement& element) {
    const CGraphicText* text = peru::cast<const CGraphicText>(static_cast<const peru::IBase*>(&element));
    // The marker tells a text without a buffer from one whose buffer holds an empty text.
    return text->getBuffer() ? text->getPlainText() : wxString("(no buffer)");
}

peru::P<CGraphicText> textElement(const wxString& text) {
    auto element = peru::makeObject<CGraphicText>();
    // An empty string sets nothing, so the element stays without a buffer instead of getting an
    // empty one.
    if (!text.empty()) element->setPlainText(text, false);
    element->setCenter({30, 20});
    element->setSize({50, 20});
    return element;
}

TEST_F(ElementOperationsTest, SetModifiedRestoresEachFlag) {
    // One element starts modified and the other not, so for either value one of them already has
    // it. An undo that simply inverted the flag would fail on that element.
    for (bool value : {true, false}) {
        auto on = namedShape("on");
        auto off = namedShape("off");
        on->setModified(true);
        auto operation = peru::makeObject<COperationSetModified>(nullptr, "modified", value);
        operation->addElement(on.get());
        operation->addElement(off.get());
        COperationHistory history;
        ASSERT_TRUE(history.execute(operation.get()));
        EXPECT_EQ(on->isModified(), value);
        EXPECT_EQ(off->isModified(), value);
        history.undo();
        EXPECT_TRUE(on->isModified()) << value;
        EXPECT_FALSE(off->isModified()) << value;
    }
}

TEST_F(ElementOperationsTest, AssignUndoRestoresContentAndLeavesTheElementUnselected) {
    struct SCase {
        const char* target;
        const char* source;
    };
    // An empty source or an empty target: the content must come and go all the same.
    const SCase cases[] = {{"before", "after"}, {"", "after"}, {"before", ""}};
    for (const SCase& c : cases) {
        auto target = textElement(c.target);
        target->setName("target name");
        target->setSelected(true);
        target->setModified(false);
        auto source = textElement(c.source);
        // The source differs in place, rotation and modified flag as well as in its text, so an
        // undo that restored the text alone would fail the XML comparison.
        source->setCenter({70, 80});
        source->setRotation(45);
        source->setModified(true);
        auto document = newGraphicDocument();
        document->add(target.get());
        const std::string before = documentXml(*document);
        auto assign = peru::makeObject<COperationAssignElement>(document.get(), "assign", source.get());
        assign->addElement(target.get());
        COperationHistory history;
        ASSERT_TRUE(history.execute(assign.get()));
        EXPECT_EQ(target->getCenter().x, 70) << c.target;
        // The modified flag comes from the source along with the rest; the target's own was false.
        EXPECT_TRUE(target->isModified()) << c.target;
        history.undo();
        // The texts must match although the target was selected when the first was written and is
        // not any more. The selection is therefore no part of the XML and is checked on its own.
        EXPECT_EQ(documentXml(*document), before) << c.target << " <- " << c.source;
        // The first character of an empty string is zero, so a target that began without text must
        // be without a buffer again, not merely hold an empty one.
        EXPECT_EQ(textOf(*target), *c.target ? wxString(c.target) : wxString("(no buffer)")) << c.target;
        // The backup was taken unselected.
        EXPECT_FALSE(target->isSelected()) << c.target;
    }
}

TEST_F(ElementOperationsTest, ClearUndoRestoresContentAndKeepsTheSelection) {
    auto text = textElement("words");
    // Selected before the change, because undo must keep it so here, whereas the undo of an assign
    // leaves its target unselected.
    text->setSelected(true);
    auto image = imageNamed("picture", "/pictures/p.png");
    image->setBitmap(plainBitmap(6, 6, *wxRED));
    image->setFileName(wxFileName("/pictures/p.png"));
    auto document = newGraphicDocument();
    document->add(text.get());
    document->add(image.get());
    const std::string before = documentXml(*document);
    auto clear = peru::makeObject<COperationClearElement>(document.get(), "clear");
    // A text and an image go through the same operation, so undo has to bring back two kinds of
    // content, a buffer and a bitmap.
    clear->addElement(text.get());
    clear->addElement(image.get());
    COperationHistory history;
    ASSERT_TRUE(history.execute(clear.get()));
    EXPECT_TRUE(text->isEmpty());
    EXPECT_TRUE(image->isEmpty());
    history.undo();
    EXPECT_EQ(textOf(*text), "words");
    EXPECT_TRUE(text->isSelected());
    ASSERT_TRUE(image->getBitmap());
    EXPECT_EQ(centreColour(*image), *wxRED);
    EXPECT_EQ(documentXml(*document), before);
}

TEST_F(ElementOperationsTest, RichTextChange) {
    // The unique_ptr owns this buffer for the whole test. The operations below are given it by
    // reference and must not delete it.
    std::unique_ptr<wxRichTextBuffer> second(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
    second->Clear();
    second->AddParagraph("second");

    // Without a new buffer it fails and is not stored; likewise without an element.
    {
        auto text = textElement("first");
        auto operation = peru::makeObject<COperationSetRichTextBuffer>(nullptr, "text");
        operation->addElement(text.get());
        COperationHistory history;
        EXPECT_FALSE(history.execute(operation.get()));
        EXPECT_EQ(history.getCount(), 0);
        EXPECT_EQ(textOf(*text), "first");
        auto lonely = peru::makeObject<COperationSetRichTextBuffer>(nullptr, "text");
        lonely->setBuffer(*second);
        // Called without a history, to show that the refusal comes from the operation itself.
        EXPECT_FALSE(lonely->execute());
    }
    // A text without a buffer is empty again after undo, and keeps its name.
    {
        auto text = textElement("");
        text->setName("empty text");
        auto operation = peru::makeObject<COperationSetRichTextBuffer>(nullptr, "text");
        operation->addElement(text.get());
        operation->setBuffer(*second);
        COperationHistory history;
        ASSERT_TRUE(history.execute(operation.get()));
        EXPECT_EQ(textOf(*text), "second");
        history.undo();
        // The buffer has to be gone altogether, as it was before the change; an empty buffer left
        // behind would fail here.
        EXPECT_FALSE(text->getBuffer());
        EXPECT_EQ(text->getName(), "empty text");
    }
    // The old buffer comes from the first execute only.
    {
        auto text = textElement("first");
        auto operation = peru::makeObject<COperationSetRichTextBuffer>(nullptr, "text");
        operation->addElement(text.get());
        operation->setBuffer(*second);
        COperationHistory history;
        ASSERT_TRUE(history.execute(operation.get()));
        history.undo();
        EXPECT_EQ(textOf(*text), "first");
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(textOf(*text), "second");
        history.undo();
        EXPECT_EQ(textOf(*text), "first");
    }
    // The first element must be a text.
    {
        auto operation = peru::makeObject<COperationSetRichTextBuffer>(nullptr, "text");
        // The test drops its own reference at the end of this statement, so from here on the
        // operation keeps the shape alive.
        operation->addElement(namedShape("S").get());
        operation->setBuffer(*second);
        EXPECT_THROW(operation->execute(), peru::CCastError);
    }
}

// "Summer" at a point size, bold.
std::unique_ptr<wxRichTextBuffer> summerAt(int pointSize) {
    std::unique_ptr<wxRichTextBuffer> buffer(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
    buffer->Clear();
    buffer->AddParagraph("Summer");
    wxRichTextAttr style;
    style.SetFontSize(pointSize);
    style.SetFontWeight(wxFONTWEIGHT_BOLD);
    // The style applies to the range the buffer has at this moment, so the paragraph must already
    // be in it.
    buffer->SetStyle(buffer->GetOwnRange(), style);
    return buffer;
}

// Painted as the editor's view paints it: millimetres at the screen's pixels per inch.
wxImage paintedAsInTheView(CGraphicText& text) {
    wxBitmap probe(1, 1);
    // An inch is 25.4 millimetres, so a screen of 96 pixels per inch gives about 3.78 pixels per
    // millimetre. The right edge of the widest box used below, at 310 millimetres, then falls near
    // pixel 1172.
    const double perMillimetre = wxMemoryDC(probe).GetPPI().x / 25.4;
    return vltest::renderElement(text, 1300, 500, perMillimetre, 0);
}

TEST_F(ElementOperationsTest, ATextThatNeedsMoreRoomGrowsItsBoxAboutItsCentreUntilUndo) {
    struct SCase {
        const char* name;
        int pointSize;
        CVector2D box;
        bool wider, taller;
    };
    // Only a side that lacks room grows. At 40 points the word is too wide for 48 but not too tall
    // for 20; 72 points are a full inch, 25.4 millimetres, and need more of both. A box with room
    // to spare is not shrunk: 10 points in the small box and 72 points in one of 200 by 100 leave
    // the size alone.
    for (const SCase& c : {SCase{"a larger font", 40, {48, 20}, true, false},
                           SCase{"a font larger still", 72, {48, 20}, true, true},
                           SCase{"a font that fits", 10, {48, 20}, false, false},
                           SCase{"a box made larger by hand", 72, {200, 100}, false, false}}) {
        SCOPED_TRACE(c.name);
        auto text = textElement("Summer");
        text->setSize(c.box);
        text->setCenter({100, 50});
        auto changed = summerAt(c.pointSize);
        auto operation = peru::makeObject<COperationSetRichTextBuffer>(nullptr, "text");
        operation->addElement(text.get());
        operation->setBuffer(*changed);
        COperationHistory history;
        ASSERT_TRUE(history.execute(operation.get()));
        const CVector2D grown = text->getSize();
        // An unchanged centre means that growth is shared equally by opposite sides, so the text
        // does not drift when its font changes.
        EXPECT_DOUBLE_EQ(text->getCenter().x, 100);
        EXPECT_DOUBLE_EQ(text->getCenter().y, 50);
        if (c.wider) {
            EXPECT_GT(grown.x, c.box.x);
        } else {
            EXPECT_DOUBLE_EQ(grown.x, c.box.x);
        }
        if (c.taller) {
            EXPECT_GT(grown.y, c.box.y);
        } else {
            EXPECT_DOUBLE_EQ(grown.y, c.box.y);
        }
        // All of the word shows, as much of it as on one line of a wide box.
        const int shown = vltest::countInk(paintedAsInTheView(*text));
        EXPECT_FALSE(text->isOverflowing());
        auto wide = textElement("Summer");
        wide->setBuffer(*changed);
        wide->setSize({300, 100});
        wide->setCenter({160, 60});
        const int whole = vltest::countInk(paintedAsInTheView(*wide));
        // The word lies at different places in the two pictures, so the amount of ink is compared
        // and not the pixels. A letter cut off by the box would cost more than the 3 percent
        // allowed.
        EXPECT_NEAR(shown, whole, whole * 0.03);

        history.undo();
        // The box was enlarged by the operation and not by the caller, so undo has to take back
        // the size together with the text.
        EXPECT_DOUBLE_EQ(text->getSize().x, c.box.x);
        EXPECT_DOUBLE_EQ(text->getSize().y, c.box.y);
        EXPECT_EQ(textOf(*text), "Summer");
        ASSERT_TRUE(history.redo());
        // Redo starts from the small box again and must reach the same size as the first run, not
        // grow the box further.
        EXPECT_DOUBLE_EQ(text->getSize().x, grown.x);
        EXPECT_DOUBLE_EQ(text->getSize().y, grown.y);
    }
}

// --- what an operation releases, and in which order ---

Journal g_releases;

class CJournalShape : public CGraphicShape {
public:
    explicit CJournalShape(const char* name) : m_sLabel(name) {}
    // Runs when the last reference goes, so the entry marks the end of the element and not the
    // moment when one holder lets go of it.
    ~CJournalShape() override { g_releases.push_back("element " + m_sLabel); }

private:
    std::string m_sLabel;
};

class CJournalDocument : public CGraphicDocument {
public:
    ~CJournalDocument() override { g_releases.push_back("container"); }
};

class CJournalObject : public peru::CObject {
public:
    explicit CJournalObject(const char* name) : m_sLabel(name) {}
    // Writes the bare label, since an attached object is neither a container nor an element of the
    // operation.
    ~CJournalObject() override { g_releases.push_back(m_sLabel); }

private:
    std::string m_sLabel;
};

class CJournalMove : public COperationMove {
public:
    CJournalMove(CGraphicContainer* container, const char* name) : COperationMove(container, name), m_sLabel(name) {}
    // A destructor's body runs before the members and base classes are destroyed, so this entry
    // comes ahead of those for anything the operation alone still held.
    ~CJournalMove() override { g_releases.push_back("operation " + m_sLabel); }

private:
    std::string m_sLabel;
};

TEST_F(ElementOperationsTest, ReleasesTheContainerThenTheElementsThenTheAttachedObjects) {
    g_releases.clear();
    {
        // Declared outside the inner block, so that the stack outlives the document variable and
        // the history and becomes the last owner of all it was given.
        peru::P<COperationStackElement> stack;
        {
            auto document = peru::makeObject<CJournalDocument>();
            stack = peru::makeObject<COperationStackElement>(document.get(), "stack");
            // The shapes are not added to the document, and the temporary references end here, so
            // they live on through the operations alone.
            for (const char* name : {"A", "B"}) stack->addElement(peru::makeObject<CJournalShape>(name).get());
            // With true each child also refers to A and B. The shapes can therefore go only after
            // both children have let go of them.
            stack->addOperation(peru::makeObject<CJournalMove>(nullptr, "child 1").get(), true);
            stack->addOperation(peru::makeObject<CJournalMove>(nullptr, "child 2").get(), true);
            stack->attachObject(peru::makeObject<CJournalObject>("attached").get());
            COperationHistory history;
            ASSERT_TRUE(history.execute(stack.get()));
            history.undo();
        }
        // The document variable and the history are gone by now. An entry here would mean that the
        // stack did not hold one of its objects, and that a later undo or redo would reach
        // something already destroyed.
        EXPECT_TRUE(g_releases.empty());
    }
    // The children go first, in the order they were added, then the container, the elements in
    // their order, and last the attached object. Anything attached therefore outlives whatever in
    // the elements or the container might still refer to it.
    EXPECT_EQ(g_releases,
              (Journal{"operation child 1", "operation child 2", "container", "element A", "element B", "attached"}));
}

}  // namespace
