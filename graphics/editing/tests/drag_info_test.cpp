// What is dragged and what it can align to: the common angle and box of
// the dragged elements, the snap lines of the page, and the snap search.
// No display is needed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/object/Error.h"
#include "graphics/FreeForm.h"
#include "graphics/editing/DragController.h"
#include "graphics/editing/tests/DragTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::addBox;

// Builds drag information from free-standing 10 x 10 shapes, one per rotation. No container is
// set, so the result serves the questions about the dragged elements themselves, not the snap
// lines.
peru::P<CDragInfos> infosOf(const std::vector<double>& rotations) {
    auto infos = peru::makeObject<CDragInfos>();
    for (double rotation : rotations) {
        peru::P<CGraphicElement> shape = newGraphicShape();
        shape->setSize({10, 10});
        shape->setRotation(rotation);
        infos->add(shape.get());
    }
    return infos;
}

TEST(DragInfosTest, TheCommonAngleIsSharedOrZero) {
    struct SCase {
        std::vector<double> rotations;
        double angle;
    };
    // The odd angle stands once at the end and once at the start, so comparing just the first two
    // elements, or just the last two, would be caught. One degree of difference is enough to give
    // 0.
    const SCase cases[] = {{{30, 30, 31}, 0}, {{30, 30, 30}, 30}, {{45}, 45}, {{10, 50}, 0}, {{31, 30, 30}, 0}};
    for (const SCase& c : cases) EXPECT_DOUBLE_EQ(infosOf(c.rotations)->getAngle(), c.angle) << c.rotations.size();
}

TEST(DragInfosTest, OffAxisIsAnAngleNoMultipleOfNinety) {
    // 271 lies one degree past a multiple of ninety and still counts as off axis, so the check
    // must not round to whole quarter turns. 180 guards against testing for 0 and 90 alone.
    const std::pair<double, bool> cases[] = {{30, true}, {90, false}, {180, false}, {0, false}, {271, true}};
    for (const auto& [angle, offAxis] : cases) EXPECT_EQ(infosOf({angle})->isOffAxis(), offAxis) << angle;
}

TEST(DragInfosTest, TheBoxIsTheUnionOfTheTurnedElementsBoxes) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    auto infos = peru::makeObject<CDragInfos>();
    // 20 x 10 turned upright: its box is 10 x 20 about (20, 15).
    peru::P<CGraphicElement> upright = addBox(*document, CRect2D(10, 10, 20, 10));
    // The turn is about the centre (20, 15) and swaps the half sizes 10 and 5: left is 20 - 5 = 15
    // and top is 15 - 10 = 5.
    upright->setRotation(90);
    infos->add(upright.get());
    EXPECT_TRUE(infos->getBoundingRect().isNear(CRect2D(15, 5, 10, 20), 1e-9));
    infos->add(addBox(*document, CRect2D(40, 0, 10, 10)).get());
    // The union runs from the smaller left and top, 15 and 0, to the larger right and bottom, 50
    // and 25, hence a width of 35 and a height of 25.
    EXPECT_TRUE(infos->getBoundingRect().isNear(CRect2D(15, 0, 35, 25), 1e-9));
    EXPECT_EQ(infos->getCount(), 2);
    // Emptying keeps what the elements made.
    infos->clear();
    EXPECT_EQ(infos->getCount(), 0);
    EXPECT_TRUE(infos->getBoundingRect().isNear(CRect2D(15, 0, 35, 25), 1e-9));
}

// --- snap lines ---

struct SLine {
    // One bit per kind, as the tables below show: 1 and 2 are the x and y lines of an element's
    // corners, 256 and 512 of its centre; 64 and 128 of a control's corners, 16 and 32 of its
    // centre; 4096 and 8192 of the page's corners, 1024 and 2048 of its centre.
    int kind;
    // A point on the line. An x line snaps by x alone and a y line by y alone; the other
    // coordinate tells where the guide line starts.
    double x, y;
    // Index in the document, -1 for none.
    int element;
};

// Copies the lines into plain values that a table can state. Asking for the count is enough to
// have the lines built, so no search has to run first.
std::vector<SLine> linesOf(CDragInfos& infos, const CGraphicContainer& document) {
    std::vector<SLine> lines;
    for (int i = 0; i < infos.getLineCount(); ++i) {
        const peru::P<CDragInfo> line = infos.getLine(i);
        const peru::P<CGraphicElement> element = line->getElement();
        // Lines of the page and of controls carry no element and get -1. For the others the index
        // is the place in the document, with the selected elements counted too.
        lines.push_back({line->getKind(), line->getPoint().x, line->getPoint().y,
                         element ? document.indexOf(element.get()) : -1});
    }
    return lines;
}

// Text for failure messages, such as "1@(10.000000,10.000000)#0" for an x line at a corner of the
// first element.
std::string describe(const std::vector<SLine>& lines) {
    std::string text;
    for (const SLine& l : lines) {
        text += std::to_string(l.kind) + "@(" + std::to_string(l.x) + "," + std::to_string(l.y) + ")#" +
                std::to_string(l.element) + " ";
    }
    return text;
}

// The selected elements are the dragged ones; they are given to the drag information too.
peru::P<CDragInfos> dragged(CGraphicDocument& document, CGraphicControls* controls = nullptr) {
    auto infos = peru::makeObject<CDragInfos>();
    infos->setContainer(&document);
    infos->setControls(controls);
    // The elements are added in document order. Selection must be set before this runs, because
    // the search leaves out the selected elements as snap targets.
    for (int i = 0; i < document.getCount(); ++i) {
        if (document.getElement(i)->isSelected()) infos->add(document.getElement(i).get());
    }
    return infos;
}

TEST(DragInfosTest, SnapLinesOfThePage) {
    struct SCase {
        const char* name;
        // Fills a fresh document and a fresh set of controls for its case; a case that needs no
        // controls leaves them empty.
        std::function<void(CGraphicDocument&, CGraphicControls&)> build;
        std::vector<SLine> lines;
    };
    const SCase cases[] = {
        {"an element without a content box",
         [](CGraphicDocument& d, CGraphicControls&) {
             // An element gives six lines, an x and a y line at each of three points: top-left
             // corner (10, 10), centre (20, 15), bottom-right corner (30, 20), in that order.
             addBox(d, CRect2D(10, 10, 20, 10));
             // This box is the dragged one. If it gave lines as well, they would show up at 50, 55
             // and 60, and the selection would snap to itself.
             addBox(d, CRect2D(50, 50, 10, 10), true);
         },
         {{1, 10, 10, 0}, {2, 10, 10, 0}, {256, 20, 15, 0}, {512, 20, 15, 0}, {1, 30, 20, 0}, {2, 30, 20, 0}}},
        {"a content box, then the element",
         [](CGraphicDocument& d, CGraphicControls&) {
             // The page's lines come before those of the elements: first the pair at the centre
             // (100, 50), then the pairs at the corners (0, 0) and (200, 100).
             d.setContentBox(CRect2D(0, 0, 200, 100));
             addBox(d, CRect2D(10, 10, 20, 10));
         },
         {{1024, 100, 50, -1},
          {2048, 100, 50, -1},
          {4096, 0, 0, -1},
          {8192, 0, 0, -1},
          {4096, 200, 100, -1},
          {8192, 200, 100, -1},
          {1, 10, 10, 0},
          {2, 10, 10, 0},
          {256, 20, 15, 0},
          {512, 20, 15, 0},
          {1, 30, 20, 0},
          {2, 30, 20, 0}}},
        {"elements in document order, the selected ones left out",
         [](CGraphicDocument& d, CGraphicControls&) {
             addBox(d, CRect2D(0, 0, 10, 10));
             // The selected box sits between the two others, so the last six lines must name
             // element 2, not 1.
             addBox(d, CRect2D(50, 50, 10, 10), true);
             addBox(d, CRect2D(20, 0, 10, 20));
         },
         {{1, 0, 0, 0},
          {2, 0, 0, 0},
          {256, 5, 5, 0},
          {512, 5, 5, 0},
          {1, 10, 10, 0},
          {2, 10, 10, 0},
          {1, 20, 0, 2},
          {2, 20, 0, 2},
          {256, 25, 10, 2},
          {512, 25, 10, 2},
          {1, 30, 20, 2},
          {2, 30, 20, 2}}},
        {"a turned element by its upright box",
         [](CGraphicDocument& d, CGraphicControls&) { addBox(d, CRect2D(10, 10, 20, 10))->setRotation(90); },
         {{1, 15, 5, 0}, {2, 15, 5, 0}, {256, 20, 15, 0}, {512, 20, 15, 0}, {1, 25, 25, 0}, {2, 25, 25, 0}}},
        {"controls after the elements",
         [](CGraphicDocument& d, CGraphicControls& c) {
             addBox(d, CRect2D(0, 0, 10, 10));
             // A control gives its centre pair first, (60, 35), and then its corners (10, 10) and
             // (110, 60), while an element has its centre between the corners.
             c.addControl(peru::makeObject<CGraphicHotspot>(CRect2D(10, 10, 100, 50)).get());
         },
         {{1, 0, 0, 0},
          {2, 0, 0, 0},
          {256, 5, 5, 0},
          {512, 5, 5, 0},
          {1, 10, 10, 0},
          {2, 10, 10, 0},
          {16, 60, 35, -1},
          {32, 60, 35, -1},
          {64, 10, 10, -1},
          {128, 10, 10, -1},
          {64, 110, 60, -1},
          {128, 110, 60, -1}}},
        {"only selected elements",
         [](CGraphicDocument& d, CGraphicControls&) { addBox(d, CRect2D(0, 0, 10, 10), true); },
         {}},
    };
    for (const SCase& c : cases) {
        peru::P<CGraphicDocument> document = newGraphicDocument();
        auto controls = peru::makeObject<CGraphicControls>();
        c.build(*document, *controls);
        peru::P<CDragInfos> infos = dragged(*document, controls.get());
        const std::vector<SLine> lines = linesOf(*infos, *document);
        // Stops here on a different count, since the loop below indexes the expected lines with
        // the same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name << ": " << describe(lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].kind, c.lines[i].kind) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(lines[i].x, c.lines[i].x) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(lines[i].y, c.lines[i].y) << c.name << " #" << i;
            EXPECT_EQ(lines[i].element, c.lines[i].element) << c.name << " #" << i;
        }
        // The four page kinds must be found exactly when there is a content box, so lines of
        // elements or controls must not answer for them.
        const bool pageLines = document->hasContentBox();
        EXPECT_EQ(infos->hasLine(1024 | 2048 | 4096 | 8192), pageLines) << c.name;
    }
}

TEST(DragInfosTest, AFreeFormGivesALinePairAtEachOutlinePoint) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicElement> element = addBox(*document, CRect2D(10, 20, 40, 30));
    auto* shape = peru::cast<CGraphicShape>(element);
    shape->setShapeType(kShapeFreeForm);
    shape->setFreeForm(newFreeFormStar());
    std::vector<CVector2D> outline;
    shape->getFreeFormOutline(outline);
    // Without this an empty outline would let the loop below pass with nothing compared.
    ASSERT_GE(outline.size(), 3u);

    peru::P<CDragInfos> infos = dragged(*document);
    const std::vector<SLine> lines = linesOf(*infos, *document);
    // The box's six lines stay in front, followed by two for each outline point.
    ASSERT_EQ(lines.size(), 6 + 2 * outline.size()) << describe(lines);
    for (size_t i = 0; i < outline.size(); ++i) {
        for (int axis = 0; axis < 2; ++axis) {
            // Outline point 2, for example, has its x line at index 6 + 4 = 10 and its y line at
            // 11. Both use the corner kinds 1 and 2, so a search for edges finds them too.
            const SLine& line = lines[6 + 2 * i + size_t(axis)];
            EXPECT_EQ(line.kind, axis == 0 ? 1 : 2) << i;
            EXPECT_DOUBLE_EQ(line.x, outline[i].x) << i;
            EXPECT_DOUBLE_EQ(line.y, outline[i].y) << i;
            EXPECT_EQ(line.element, 0) << i;
        }
    }
    // A plain shape gives the box's lines only.
    shape->setShapeType(kShapeEllipse);
    // A new drag information is needed to see the changed shape type, as one that has built its
    // lines keeps them.
    EXPECT_EQ(dragged(*document)->getLineCount(), 6);
}

// Says it is a shape without being one.
class CShapeImpostor : public CGraphicElement {
public:
    // Code that trusts this type and casts to the shape class meets an object of another class.
    int getType() const override { return kGraphicShape; }
    wxString getCustomTypeName() const override { return "impostor"; }
};

TEST(DragInfosTest, AShapeTypeOnAnotherClassRaisesACastErrorFromTheSearch) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    auto impostor = peru::makeObject<CShapeImpostor>();
    impostor->setSize({10, 10});
    // Added without being selected, so it is a snap target and its lines have to be built.
    document->add(impostor.get());
    peru::P<CDragInfos> infos = dragged(*document);
    double dx = 0, dy = 0;
    DragResults results;
    // Setting up the drag information raises nothing; the lines are built on the first search, and
    // that is where the cast fails.
    EXPECT_THROW(infos->snapRect(kSnapMaskEdges, CRect2D(0, 0, 5, 5), 4, dx, dy, results), peru::CCastError);
}

TEST(DragInfosTest, TheLinesAreBuiltOnce) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    addBox(*document, CRect2D(0, 0, 10, 10));
    peru::P<CDragInfos> infos = dragged(*document);
    EXPECT_FALSE(infos->areLinesBuilt());
    double dx = 0, dy = 0;
    DragResults results;
    // The corner at 1 is one unit from the box's corner at 0, well within the threshold of 4.
    EXPECT_TRUE(infos->snapRect(kSnapMaskEdges, CRect2D(1, 1, 20, 20), 4, dx, dy, results));
    EXPECT_TRUE(infos->areLinesBuilt());
    EXPECT_EQ(infos->getLineCount(), 6);
    // An element that comes later is not seen by this drag.
    addBox(*document, CRect2D(100, 100, 10, 10));
    // The new box's corner at 100 is one unit away and would match. The kept lines end at 10, so
    // nothing is found.
    EXPECT_FALSE(infos->snapRect(kSnapMaskEdges, CRect2D(99, 99, 5, 5), 4, dx, dy, results));
    EXPECT_EQ(infos->getLineCount(), 6);
}

// --- the search ---

// A drag information whose lines are the given ones only.
peru::P<CDragInfos> withLines(const std::vector<std::pair<int, CVector2D>>& lines) {
    // No container or controls are set, so the page adds no lines of its own to the given ones.
    auto infos = peru::makeObject<CDragInfos>();
    for (const auto& [kind, point] : lines) {
        auto line = peru::makeObject<CDragInfo>();
        line->setKind(kind);
        line->setPoint(point);
        infos->addLine(line.get());
    }
    return infos;
}

TEST(DragInfosTest, SnapSearchOfOnePoint) {
    struct SCase {
        const char* name;
        std::vector<std::pair<int, CVector2D>> lines;
        bool matched;
        // The way from the point to the line: a line at 12 gives 12 - 10 = 2, one at 7 gives -3.
        double offsetX, offsetY;
        // The x of each x line among the results. Lines equally near are all kept, and a nearer
        // one drops those found before it. Matches on y are left out here, so the last case lists
        // none.
        std::vector<double> resultXs;
    };
    // The point is (10, 50), the threshold 4.
    const SCase cases[] = {
        {"left 3 then right 2", {{1, {7, 0}}, {1, {12, 0}}}, true, 2, 0, {12}},
        {"right 2 then left 3", {{1, {12, 0}}, {1, {7, 0}}}, true, 2, 0, {12}},
        {"two lines at one x", {{1, {12, 0}}, {64, {12, 30}}}, true, 2, 0, {12, 12}},
        {"a nearer line replaces a tie", {{1, {12, 0}}, {1, {12, 1}}, {1, {11, 0}}}, true, 1, 0, {11}},
        {"exactly the threshold to the right", {{1, {14, 0}}}, true, 4, 0, {14}},
        {"exactly the threshold to the left", {{1, {6, 0}}}, false, 0, 0, {}},
        {"beyond the threshold", {{4096, {15, 0}}, {4096, {5, 0}}}, false, 0, 0, {}},
        {"a line of another mask", {{256, {11, 0}}}, false, 0, 0, {}},
        {"y lines", {{2, {0, 47}}, {8192, {0, 51.5}}}, true, 0, 1.5, {}},
    };
    // The accepted offsets run from above -4 up to and including 4: a line at 14 matches with 4,
    // while one at 6, with -4, does not. The order of the lines must not matter, which is why the
    // pair 7 and 12 is tried both ways round.
    for (const SCase& c : cases) {
        peru::P<CDragInfos> infos = withLines(c.lines);
        // Starting values that no case expects, so the search has to write both offsets, with 0 on
        // an axis without a match.
        double dx = 99, dy = 99;
        DragResults results;
        // A match on one axis is enough for true. For the y lines, 47 - 50 = -3 loses to 51.5 - 50
        // = 1.5, and x stays at 0.
        EXPECT_EQ(infos->snapSinglePoint(kSnapMaskEdges, {10, 50}, 4, dx, dy, results), c.matched) << c.name;
        EXPECT_DOUBLE_EQ(dx, c.offsetX) << c.name;
        EXPECT_DOUBLE_EQ(dy, c.offsetY) << c.name;
        std::vector<double> xs;
        for (const auto& result : results) {
            if (result->getKind() & kSnapKindsX) xs.push_back(result->getFrom().x);
        }
        EXPECT_EQ(xs, c.resultXs) << c.name;
    }
}

TEST(DragInfosTest, AResultJoinsTheLinePointAndThePointMovedOntoTheLine) {
    peru::P<CDragInfos> infos = withLines({{1, {12, 30}}, {2, {0, 52}}});
    double dx = 0, dy = 0;
    DragResults results;
    ASSERT_TRUE(infos->snapSinglePoint(kSnapMaskEdges, {10, 50}, 4, dx, dy, results));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->getKind(), 1);
    EXPECT_TRUE(results[0]->getFrom().isNear({12, 30}));
    // The end point is moved along the result's own axis alone: x goes from 10 to 12 while y stays
    // 50, even though y snaps to 52 in the same search.
    EXPECT_TRUE(results[0]->getTo().isNear({12, 50}));
    EXPECT_EQ(results[1]->getKind(), 2);
    EXPECT_TRUE(results[1]->getFrom().isNear({0, 52}));
    EXPECT_TRUE(results[1]->getTo().isNear({10, 52}));
}

TEST(DragInfosTest, SnapSearchOfARectangle) {
    struct SCase {
        const char* name;
        std::vector<std::pair<int, CVector2D>> lines;
        double offsetX, offsetY;
        // Kinds of the results, in order.
        std::vector<int> kinds;
    };
    // The rectangle is (0, 0, 10, 10): corners at 0 and 10, centre at 5.
    const SCase cases[] = {
        {"the top-left corner", {{1, {-2, 0}}}, -2, 0, {1}},
        {"the bottom-right corner beats the top-left", {{1, {-2, 0}}, {64, {11, 0}}}, 1, 0, {64}},
        {"the centre beats both corners", {{1, {-2, 0}}, {64, {11, 0}}, {4096, {5.5, 0}}}, 0.5, 0, {4096}},
        {"x results first, then y", {{2, {0, 12}}, {1, {13, 0}}}, 3, 2, {1, 2}},
        {"no match on y", {{1, {3, 0}}}, -2, 0, {1}},
        {"nothing near", {{1, {30, 0}}, {2, {0, -20}}}, 0, 0, {}},
    };
    // Both corners and the centre compete, and the smallest distance wins on each axis separately.
    // With lines at -2, 11 and 5.5 the offsets are -2 for the left edge, 1 for the right edge and
    // 0.5 for the centre, so 0.5 is taken. A line at 3 is 3 from the left edge but just -2 from
    // the centre.
    for (const SCase& c : cases) {
        peru::P<CDragInfos> infos = withLines(c.lines);
        double dx = 99, dy = 99;
        DragResults results;
        EXPECT_EQ(infos->snapRect(kSnapMaskEdges, CRect2D(0, 0, 10, 10), 4, dx, dy, results), !c.kinds.empty())
            << c.name;
        EXPECT_DOUBLE_EQ(dx, c.offsetX) << c.name;
        EXPECT_DOUBLE_EQ(dy, c.offsetY) << c.name;
        std::vector<int> kinds;
        // The x result has to come first even where the y line was added first, as in the fourth
        // case.
        for (const auto& result : results) kinds.push_back(result->getKind());
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

TEST(DragInfosTest, HasLineLooksAtTheKindsOfTheMask) {
    // One line within the mask is enough: 256 is an element's centre and 32 a control's. Neither
    // is an edge kind, so the last check fails to find one.
    peru::P<CDragInfos> infos = withLines({{256, {0, 0}}, {32, {0, 0}}});
    EXPECT_TRUE(infos->hasLine(kSnapMaskElementCenters));
    EXPECT_TRUE(infos->hasLine(kSnapMaskCenters));
    EXPECT_FALSE(infos->hasLine(kSnapMaskEdges));
}

TEST(DragInfosTest, TheThresholdIsFourPixelsAtTheAverageScale) {
    // The threshold is 4 divided by the mean of the two scales: 2 and 6 average to 4, which gives
    // 1 unit. The default matrix gives 0 instead of a division by zero.
    const std::pair<CMatrix, double> cases[] = {{makeIdentityMatrix(), 4},
                                                {makeScaleMatrix(2, 2), 2},
                                                {makeScaleMatrix(2, 6), 1},
                                                {makeScaleMatrix(0.5, 0.5), 8},
                                                {CMatrix(), 0}};
    for (const auto& [matrix, threshold] : cases) EXPECT_DOUBLE_EQ(snapThreshold(matrix), threshold);
}

}  // namespace
