// Tables: the grid operations, the XML form judged by python3's ElementTree and xmllint,
// damaged cell lists, the layout's row heights and hit tests, painting read back from
// bitmaps on a virtual display, and text replacement in cells.
#include <gtest/gtest.h>

#include <functional>

#include <wx/settings.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicTable.h"
#include "graphics/ResourceStores.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/ContentTestSupport.h"
#include "graphics/tests/GraphicsTestSupport.h"

namespace {

// The tests build rich text buffers and paint to bitmaps, both of which need a display running
// before the first test starts.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using namespace graphics;
using vltest::isInk;
using gtest_graphics::errorOf;
using vltest::renderElement;

wxString cellText(const CGraphicTable& table, int column, int row) {
    // Cells are addressed by column first and row second, here and in getCell. "(none)" keeps a
    // cell without a buffer apart from one whose text is empty.
    const wxRichTextBuffer* buffer = table.getCell(column, row)->getBuffer();
    return buffer ? buffer->GetText() : wxString("(none)");
}

bool hasChild(const wxXmlNode* node, const char* name) { return findChildElementNoCase(node, name) != nullptr; }

// Every row holds as many cells as there are columns, each knowing its place.
void expectWholeGrid(const CGraphicTable& table) {
    for (int r = 0; r < table.getRowCount(); ++r)
        for (int c = 0; c < table.getColumnCount(); ++c) {
            // A failed ASSERT ends this helper but not the test that called it. A table without
            // rows or columns passes, as there is nothing to visit.
            ASSERT_TRUE(table.getCell(c, r));
            EXPECT_EQ(table.getCell(c, r)->getRowIndex(), r);
            EXPECT_EQ(table.getCell(c, r)->getColumnIndex(), c);
        }
}

class TableTest : public ::testing::Test {
protected:
    // Painting a table fetches its icon and hint from the shared skin manager, so that instance,
    // not one of the test's own, gets the folder with the shipped pictures.
    void SetUp() override { CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR)); }

    static peru::P<CGraphicTable> makeTable(const std::vector<double>& widths, const std::vector<double>& heights) {
        auto table = peru::makeObject<CGraphicTable>();
        // The dimensions come first, because getColumn and getRow need existing entries. The
        // extent is a width for a column and a height for a row, and an empty list leaves that
        // side at 0.
        table->setDimensions(int(widths.size()), int(heights.size()));
        for (size_t c = 0; c < widths.size(); ++c) table->getColumn(int(c))->setExtent(widths[c]);
        for (size_t r = 0; r < heights.size(); ++r) table->getRow(int(r))->setExtent(heights[r]);
        return table;
    }

    // A table element from the XML of its cells, with 3 columns and 2 rows.
    static peru::P<CGraphicTable> readCells(const wxString& cells) {
        const wxString text = "<table><rows><row height='10'/><row height='10'/></rows>"
                              "<cols><col width='10'/><col width='10'/><col width='10'/></cols><cells>" +
                              cells + "</cells></table>";
        wxStringInputStream stream(text);
        wxXmlDocument document(stream);
        EXPECT_TRUE(document.IsOk());
        auto table = peru::makeObject<CGraphicTable>();
        // The error is caught and kept as text, and the table is returned all the same, so a test
        // can look at what was read before the failure.
        m_sError = errorOf([&] { table->readXml(document.GetRoot(), nullptr); });
        return table;
    }

    // Static because readCells is. It holds the result of the last call, so it has to be checked
    // before the next one.
    static inline wxString m_sError;
};

TEST_F(TableTest, XmlKeepsTheGridJudgedByElementTreeAndXmllint) {
    auto table = makeTable({10, 20.5, 30}, {12, 15.25});
    table->getColumn(0)->setName("First");
    table->getColumn(0)->setHiddenByTheme(true);
    table->getColumn(1)->setVisible(false);
    table->getColumn(2)->setContentId("col-id");
    table->getRow(1)->setName("row-id");
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const peru::P<CTableCell> cell = table->getCell(c, r);
            cell->setPlainText(wxString::Format("r%dc%d", r, c), c == 1);
            // Margins are multiples of a half, which doubles hold exactly, so they can be compared
            // without a tolerance after the round trip.
            cell->setMargin(r + c * 0.5);
            // Row 0 gets 0, 1, 2 and row 1 gets 1, 2, 0, which the judge below must see as top,
            // center, bottom, center, bottom, top.
            cell->setVerticalAlign((r + c) % 3);
            cell->setContentId(wxString::Format("cell-%d-%d", r, c));
        }
    table->setCenter({40, 30});
    // Column 1 is hidden, so the width is 10 + 30 = 40, and passing it back unchanged scales
    // nothing. The height of 25 differs on purpose from the rows' sum of 27.25.
    table->setSize({table->getSize().x, 25});

    auto document = newGraphicDocument();
    document->add(table.get());
    wxXmlDocument xml;
    xml.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "project"));
    CBase64Resources store;
    document->writeXml(xml.GetRoot(), &store);
    vltest::CTempFolder folder;
    const std::string path = folder / "table.xml";
    ASSERT_TRUE(xml.Save(path));

    // An output of just "0" means both a zero exit status and no messages, since the error stream
    // is captured as well.
    EXPECT_EQ(vltest::commandOutput("xmllint --noout '" + path + "' 2>&1; echo $?"), "0");
    // The judge is a reader that shares no code with the writer. It matches tag and attribute
    // names by exact case, and a missing name or visible attribute would make its string addition
    // fail.
    vltest::writeFile(folder / "judge.py",
                      "import sys, xml.etree.ElementTree as E\n"
                      "t = E.parse(sys.argv[1]).getroot().find('table')\n"
                      "cells = t.find('cells')\n"
                      "print(len(list(cells)), ' '.join(c.tag for c in cells))\n"
                      "print(','.join(c.get('content-id') for c in cells))\n"
                      "print(','.join(c.get('vertical-align') for c in cells))\n"
                      "print(','.join(r.get('height') for r in t.find('rows')))\n"
                      "print(';'.join(c.get('width') + '/' + c.get('visible') + '/' + c.get('name') + '/' +\n"
                      "               (c.get('hidden-by-theme') or '-') for c in t.find('cols')))\n");
    // Cells come row by row. An empty column name is still written as an attribute, while
    // hidden-by-theme appears for the one column that has it set.
    EXPECT_EQ(vltest::commandOutput("python3 '" + (folder / "judge.py") + "' '" + path + "'"),
              "6 cell cell cell cell cell cell\n"
              "cell-0-0,cell-0-1,cell-0-2,cell-1-0,cell-1-1,cell-1-2\n"
              "top,center,bottom,center,bottom,top\n"
              "12,15.25\n"
              "10/true/First/true;20.5/false//-;30/true//-");

    auto read = newGraphicDocument();
    // Read from the tree in memory; the saved file was for the two outside tools.
    read->readXml(xml.GetRoot(), &store);
    ASSERT_EQ(read->getCount(), 1);
    CGraphicTable* copy = peru::cast<CGraphicTable>(read->getElement(0));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->getColumnCount(), 3);
    ASSERT_EQ(copy->getRowCount(), 2);
    expectWholeGrid(*copy);
    EXPECT_DOUBLE_EQ(copy->getColumn(1)->getWidth(), 20.5);
    EXPECT_FALSE(copy->getColumn(1)->isVisible());
    EXPECT_TRUE(copy->getColumn(0)->isHiddenByTheme());
    EXPECT_FALSE(copy->getColumn(2)->isHiddenByTheme());
    EXPECT_EQ(copy->getColumn(0)->getName(), "First");
    EXPECT_EQ(copy->getColumn(2)->getContentId(), "col-id");
    EXPECT_DOUBLE_EQ(copy->getRow(1)->getHeight(), 15.25);
    // The row was given this text through setName, and it comes back as its content id.
    EXPECT_EQ(copy->getRow(1)->getContentId(), "row-id");
    // 40 is the sum of the visible columns. 25 is the stored height, which reading must not
    // replace with the 27.25 of the rows.
    EXPECT_TRUE(copy->getSize().isNear({40, 25}));
    EXPECT_TRUE(copy->getCenter().isNear({40, 30}));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const peru::P<CTableCell> cell = copy->getCell(c, r);
            EXPECT_EQ(cellText(*copy, c, r), wxString::Format("r%dc%d", r, c));
            EXPECT_DOUBLE_EQ(cell->getMargin(), r + c * 0.5);
            EXPECT_EQ(cell->getVerticalAlign(), (r + c) % 3);
            EXPECT_EQ(cell->getContentId(), wxString::Format("cell-%d-%d", r, c));
        }
    // The bold start of a cell comes back too.
    wxRichTextAttr style;
    // The style is asked for at position 0, the first character of a cell in the bold column.
    copy->getCell(1, 0)->getBuffer()->GetStyle(0, style);
    EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);
}

TEST_F(TableTest, XmlLeavesOutWhatTheTableHasNot) {
    CBase64Resources store;
    {
        auto table = makeTable({}, {10, 10});
        wxXmlNode node(wxXML_ELEMENT_NODE, "table");
        table->writeXml(&node, &store);
        EXPECT_TRUE(hasChild(&node, "rows"));
        EXPECT_FALSE(hasChild(&node, "cols"));
        EXPECT_FALSE(hasChild(&node, "cells"));
        // Rows decide whether a table is empty: this one has no columns and so no cells, yet
        // counts as filled.
        EXPECT_FALSE(table->isEmpty());
    }
    {
        auto table = makeTable({10, 0}, {});
        // The other way round, columns without rows count as empty.
        EXPECT_TRUE(table->isEmpty());
        wxXmlNode node(wxXML_ELEMENT_NODE, "table");
        table->writeXml(&node, &store);
        EXPECT_FALSE(hasChild(&node, "rows"));
        EXPECT_TRUE(hasChild(&node, "cols"));
        EXPECT_FALSE(hasChild(&node, "cells"));
        // A column 0 wide stays 0 wide.
        auto read = peru::makeObject<CGraphicTable>();
        read->readXml(&node, &store);
        ASSERT_EQ(read->getColumnCount(), 2);
        // A width of 0 must not be taken for a missing one and replaced by a default.
        EXPECT_EQ(read->getColumn(1)->getWidth(), 0.0);
        EXPECT_TRUE(read->isEmpty());
    }
}

TEST_F(TableTest, ReadingDamagedCellLists) {
    // The number becomes the content id, so a cell's id tells which place in the list it was read
    // from. "Bottom" has a capital to show that case is ignored.
    const wxString good = "<cell margin='1' vertical-align='Bottom' content-id='%d'/>";
    const auto cells = [&](int count) {
        wxString text;
        for (int i = 0; i < count; ++i) text += wxString::Format(good, i);
        return text;
    };
    {
        // A seventh cell is past the grid and not looked at.
        auto table = readCells(cells(6) + "<cell vertical-align='Middle' content-id='extra'/>");
        EXPECT_EQ(m_sError, "(nothing raised)");
        expectWholeGrid(*table);
        // Entry 5 lands in row 5 / 3 = 1, column 5 % 3 = 2, the last cell of the grid.
        EXPECT_EQ(table->getCell(2, 1)->getContentId(), "5");
        EXPECT_EQ(table->getCell(0, 1)->getVerticalAlign(), 2);
    }
    {
        // Four cells fill the first row and one more; the rest are empty cells.
        auto table = readCells(cells(4));
        EXPECT_EQ(m_sError, "(nothing raised)");
        expectWholeGrid(*table);
        // Entry 3 is the first one past a row of three columns, so it opens row 1.
        EXPECT_EQ(table->getCell(0, 1)->getContentId(), "3");
        EXPECT_DOUBLE_EQ(table->getCell(0, 1)->getMargin(), 1.0);
        for (int c : {1, 2}) {
            EXPECT_EQ(table->getCell(c, 1)->getContentId(), "");
            EXPECT_TRUE(table->getCell(c, 1)->isEmpty());
            EXPECT_DOUBLE_EQ(table->getCell(c, 1)->getMargin(), 0.0);
        }
    }
    // An unknown word and a missing attribute end in the same error. "Middle" is refused here but
    // did no harm as a seventh cell, because that one was not parsed.
    for (const wxString& bad : {wxString("<cell vertical-align='Middle'/>"), wxString("<cell margin='2'/>")}) {
        // The error goes to the document reader; what was read stays in a whole grid.
        auto table = readCells(cells(2) + bad + cells(3));
        EXPECT_EQ(m_sError, "VerticalAlignFromXml. Unknown Align String") << bad;
        ASSERT_EQ(table->getRowCount(), 2);
        // The five cells after or at the fault are not filled from the list, but the grid must
        // still have an object in all six places.
        expectWholeGrid(*table);
        EXPECT_EQ(table->getCell(1, 0)->getContentId(), "1");
    }
    EXPECT_EQ(VerticalAlignFromXml("CENTER"), 1);
    // Writing is more lenient than reading: a number outside the known ones gives a word and no
    // error.
    EXPECT_EQ(VerticalAlignToXml(7), "unknown");
}

TEST_F(TableTest, ColumnsAndSizes) {
    auto table = makeTable({10, 20, 30}, {12, 8});
    // The arguments are position, count and width. A width of 0 or less becomes 20: the column put
    // in at 0 is 20 wide although its neighbour has 10.
    table->insertColumns(1, 2, 0);
    table->insertColumns(0, 1, -5);
    // Six columns exist by now, so position 6 appends at the end.
    table->insertColumns(6, 1, 7.5);
    ASSERT_EQ(table->getColumnCount(), 7);
    const double widths[] = {20, 10, 20, 20, 20, 30, 7.5};
    for (int c = 0; c < 7; ++c) {
        EXPECT_DOUBLE_EQ(table->getColumn(c)->getWidth(), widths[c]) << c;
        EXPECT_EQ(table->getColumn(c)->getIndex(), c);
    }
    expectWholeGrid(*table);
    // Columns 1 to 5 go, leaving the widths 20 and 7.5.
    table->removeColumns(1, 5);
    ASSERT_EQ(table->getColumnCount(), 2);
    EXPECT_DOUBLE_EQ(table->getColumn(1)->getWidth(), 7.5);
    expectWholeGrid(*table);

    // Twice the width doubles every column, hidden ones too; the rows stay.
    table = makeTable({10, 20, 30}, {12, 8});
    table->getColumn(1)->setVisible(false);
    // The visible columns add up to 10 + 30 = 40 already, so this sets just the height and gives a
    // known start.
    table->setSize({40, 30});
    EXPECT_TRUE(table->getSize().isNear({40, 30}));
    // The factor is 80 / 40 = 2, worked out from the visible columns but applied to the hidden one
    // as well. The height of 33 goes to the element and leaves the row heights alone.
    table->setSize({80, 33});
    EXPECT_DOUBLE_EQ(table->getColumn(0)->getWidth(), 20);
    EXPECT_DOUBLE_EQ(table->getColumn(1)->getWidth(), 40);
    EXPECT_DOUBLE_EQ(table->getColumn(2)->getWidth(), 60);
    EXPECT_DOUBLE_EQ(table->getRow(0)->getHeight(), 12);
    EXPECT_TRUE(table->getSize().isNear({80, 33}));
    EXPECT_TRUE(table->getBoundingRect().getSize().isNear({80, 33}));
    // The same width with a new height stores only the height.
    table->setSize({80.00005, 50});
    // Scaling by 80.00005 / 80 would give about 60.00004 and fail this comparison, so such a small
    // difference must count as no change.
    EXPECT_DOUBLE_EQ(table->getColumn(2)->getWidth(), 60);
    EXPECT_TRUE(table->getSize().isNear({80, 50}));
    // Nothing visible to scale from: only the height.
    table->getColumn(0)->setVisible(false);
    table->getColumn(2)->setVisible(false);
    table->setSize({100, 7});
    EXPECT_DOUBLE_EQ(table->getColumn(0)->getWidth(), 20);
    // With no visible width there is no factor to compute. The 100 asked for is ignored and the
    // width stays at the sum of the visible columns, 0.
    EXPECT_EQ(table->getSize().x, 0);
    EXPECT_EQ(table->getSize().y, 7);
}

TEST_F(TableTest, RowsCopyTheirNeighbours) {
    auto table = makeTable({10, 10}, {12, 8});
    table->getCell(0, 0)->setPlainText("bold", true);
    table->getCell(1, 0)->setPlainText("plain", false);
    // Both new rows take their height and cell styles from the row that was at position 0, but not
    // its text.
    table->insertRows(0, 2);
    ASSERT_EQ(table->getRowCount(), 4);
    expectWholeGrid(*table);
    for (int r : {0, 1}) {
        EXPECT_DOUBLE_EQ(table->getRow(r)->getHeight(), 12);
        // The laid-out height is right at once, before anything has been painted.
        EXPECT_DOUBLE_EQ(table->getRow(r)->getLaidOutHeight(), 12);
        ASSERT_TRUE(table->getCell(0, r)->getBuffer());
        EXPECT_EQ(table->getCell(0, r)->getBuffer()->GetText(), "");
        // An empty text has no characters to carry bold, so the style is kept as the buffer's
        // default, where text typed later picks it up.
        EXPECT_EQ(table->getCell(0, r)->getBuffer()->GetDefaultStyle().GetFontWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_NE(table->getCell(1, r)->getBuffer()->GetDefaultStyle().GetFontWeight(), wxFONTWEIGHT_BOLD);
    }
    // The source row itself moved down by two, with its text.
    EXPECT_EQ(cellText(*table, 0, 2), "bold");
    // Past the end the last row is the source; without a buffer there is none to copy.
    table->insertRows(9, 1);
    // Position 9 is past the four rows, so the new row becomes number 4 and copies the last one, 8
    // high.
    EXPECT_DOUBLE_EQ(table->getRow(4)->getHeight(), 8);
    EXPECT_TRUE(table->getCell(0, 4)->isEmpty());

    table->swapRows(0, 2);
    EXPECT_EQ(cellText(*table, 0, 0), "bold");
    // After a swap the rows are renumbered to match their new places; the index does not travel
    // with the row.
    EXPECT_EQ(table->getRow(0)->getIndex(), 0);
    table->removeRows(1, 2);
    EXPECT_EQ(table->getRowCount(), 3);
    expectWholeGrid(*table);

    // Emptied, the columns stay, and a new row gets a cell for each.
    table->clearContent();
    EXPECT_TRUE(table->isEmpty());
    EXPECT_EQ(table->getColumnCount(), 2);
    table->appendRow(5);
    EXPECT_EQ(table->getRowCount(), 1);
    expectWholeGrid(*table);

    // assign copies the whole grid, texts as copies of their own.
    auto source = makeTable({5, 6, 7}, {9});
    source->getCell(2, 0)->setPlainText("copied", false);
    source->getColumn(1)->setName("name");
    // The target has two columns and a row of its own; assign must replace them and not merge.
    table->assign(source.get());
    ASSERT_EQ(table->getColumnCount(), 3);
    EXPECT_EQ(cellText(*table, 2, 0), "copied");
    // Different buffers mean that editing one table's text cannot change the other's.
    EXPECT_NE(table->getCell(2, 0)->getBuffer(), source->getCell(2, 0)->getBuffer());
    // The number is the zero-based index, and the name follows in brackets when there is one.
    EXPECT_EQ(table->getColumn(1)->getDisplayName(), "1 (name)");
    EXPECT_EQ(table->getColumn(2)->getDisplayName(), "2");
    EXPECT_EQ(table->getHintText(), "Double click to edit table");
}

// Painted at one pixel per unit, so layout heights in pixels are document units.
wxImage paintTable(CGraphicTable& table, int width, int height, double scale = 1.0, int mode = 0) {
    // Painting also runs the layout. Many tests call this for that effect and drop the image, as
    // laid-out heights, positions and hit tests are read after it.
    return renderElement(table, width, height, scale, mode);
}

TEST_F(TableTest, RowsGrowToTheirText) {
    auto table = makeTable({60}, {100});
    table->getCell(0, 0)->setPlainText("Hello", false);
    table->getCell(0, 0)->setMargin(1);
    table->setCenter({50, 60});
    table->setSize({60, 100});
    paintTable(*table, 100, 120);
    // The height of the text alone, without margins. It depends on the system font, so the cases
    // below are built from it.
    const double t = table->getCell(0, 0)->getContentSize().y;
    ASSERT_GT(t, 5);
    EXPECT_FALSE(table->isLayoutDirty());
    // A row higher than its text keeps its height; rows grow but do not shrink to fit.
    EXPECT_DOUBLE_EQ(table->getRow(0)->getLaidOutHeight(), 100);

    struct SCase {
        double height, laidOut;
    } const cases[] = {{t - 1, t + 2}, {t + 1, t + 1}, {t, t}};
    for (const SCase& c : cases) {
        table->getRow(0)->setExtent(c.height);
        // Changing a height only marks the layout as out of date; the new value appears after the
        // next painting.
        EXPECT_TRUE(table->isLayoutDirty());
        paintTable(*table, 100, 120);
        EXPECT_DOUBLE_EQ(table->getRow(0)->getLaidOutHeight(), c.laidOut) << c.height;
        EXPECT_DOUBLE_EQ(table->getExtent().y, c.laidOut);
        // The cell's rectangle leaves out the margin of 1 on all sides: 60 - 2 = 58 across and 2
        // less than the row down.
        EXPECT_TRUE(table->getCell(0, 0)->getRect().getSize().isNear({58, c.laidOut - 2}));
        EXPECT_FALSE(table->getCell(0, 0)->getBuffer()->IsDirty());
    }
    // An empty row is at least 4 high.
    auto empty = makeTable({30, 30}, {2, 6});
    empty->setCenter({50, 50});
    paintTable(*empty, 100, 100);
    EXPECT_DOUBLE_EQ(empty->getRow(0)->getLaidOutHeight(), 4);
    EXPECT_DOUBLE_EQ(empty->getRow(1)->getLaidOutHeight(), 6);
    // A position is the far edge and not the near one: 30 + 30 = 60 across, and 4 + 6 = 10 down
    // with the raised first row.
    EXPECT_TRUE(empty->getRow(1)->getPosition().isNear({60, 10}));
}

TEST_F(TableTest, HiddenColumnsTakeNoRoom) {
    auto table = makeTable({10, 20, 30}, {10, 10});
    table->setCenter({50, 50});
    paintTable(*table, 100, 100);
    // Hit tests count from the table's own top left corner in layout units, not from its centre at
    // (50, 50). x 15 is in column 1, which runs from 10 to 30.
    EXPECT_EQ(table->cellAt(15, 5).get(), table->getCell(1, 0).get());
    EXPECT_EQ(table->cellAt(15, 15).get(), table->getCell(1, 1).get());
    EXPECT_EQ(table->columnAt(15).get(), table->getColumn(1).get());
    EXPECT_EQ(table->rowAt(15).get(), table->getRow(1).get());
    EXPECT_DOUBLE_EQ(table->getColumn(2)->getPosition().x, 60);
    // The right and bottom edges are outside: x 60 and y 20 already miss.
    EXPECT_FALSE(table->cellAt(60, 5));
    EXPECT_FALSE(table->rowAt(20));

    table->getColumn(1)->setVisible(false);
    EXPECT_TRUE(table->isLayoutDirty());
    paintTable(*table, 100, 100);
    // The far edge of column 2 moves from 60 to 10 + 30 = 40, and x 15 now falls into it.
    EXPECT_DOUBLE_EQ(table->getColumn(2)->getPosition().x, 40);
    EXPECT_DOUBLE_EQ(table->getExtent().x, 40);
    EXPECT_EQ(table->cellAt(15, 5).get(), table->getCell(2, 0).get());
    EXPECT_EQ(table->columnAt(15).get(), table->getColumn(2).get());
    // Half-unit steps cover the whole area the table had before, including the strip from 40 to 60
    // where no cell is left.
    for (double x = 0; x < 60; x += 0.5)
        for (double y = 0; y < 20; y += 0.5) {
            const peru::P<CTableCell> cell = table->cellAt(x, y);
            EXPECT_TRUE(!cell || cell->getColumnIndex() != 1) << x << "," << y;
        }
}

wxRect inkBounds(const wxImage& image) {
    // Left starts at the image width so that std::min can be used. Without ink the corners are
    // crossed and the result has no meaning, so callers need an image with ink.
    int left = image.GetWidth(), top = -1, right = -1, bottom = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (!isInk(image, x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            if (top < 0) top = y;
            bottom = y;
        }
    return {wxPoint(left, top), wxPoint(right, bottom)};
}

int countColour(const wxImage& image, const wxRect& area, const wxColour& colour) {
    // Matches must be exact, and the area has to lie inside the image, because the pixel getters
    // expect valid positions.
    int count = 0;
    for (int y = area.y; y <= area.GetBottom(); ++y)
        for (int x = area.x; x <= area.GetRight(); ++x)
            count += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                     image.GetBlue(x, y) == colour.Blue();
    return count;
}

// Counts rows with ink from y0 to the bottom edge. The difference of two calls gives the rows
// between their starting points.
int inkRowsBelow(const wxImage& image, int y0) {
    int rows = 0;
    for (int y = y0; y < image.GetHeight(); ++y) {
        bool any = false;
        for (int x = 0; x < image.GetWidth() && !any; ++x) any = isInk(image, x, y);
        rows += any;
    }
    return rows;
}

TEST_F(TableTest, EditingViewsPaintOnlyTheRowsInsideTheBox) {
    // Rows of 20, 30 and 10 in an element 40 high; the middle row's three lines run past 40.
    auto table = makeTable({100}, {20, 30, 10});
    table->getCell(0, 0)->setPlainText("top", false);
    table->getCell(0, 1)->setPlainText("AAA\nBBB\nCCC", false);
    table->getCell(0, 2)->setPlainText("low", false);
    table->setCenter({60, 50});
    // The rows add up to 60, so with 40 the element's box ends in the middle of row 1.
    table->setSize({100, 40});
    // At scale 2 the box is x 20 .. 220, y 60 .. 140; the rows end at 100, 160 and 180.
    for (int mode : {1, 2}) {
        const wxImage image = paintTable(*table, 240, 200, 2.0, mode);
        // Row 1 starts at y 100, above the box's end at 140, so its text must show in the 22 pixel
        // rows from 120 to 141.
        EXPECT_GT(inkRowsBelow(image, 120) - inkRowsBelow(image, 142), 5) << mode;
        // Below the box nothing may appear: neither the rest of row 1 nor "low", whose row would
        // start at 160. The 2 pixels past 140 allow for the border.
        EXPECT_EQ(inkRowsBelow(image, 142), 0) << mode;
        // y 100 is where row 0 ends; a dotted line there would give far more than 5 grey pixels.
        EXPECT_LT(countColour(image, wxRect(20, 100, 200, 1), wxColour(128, 128, 128)), 5) << mode;
    }
    // If the three lines of text had stretched the middle row, row 2 would not start at y 160 and
    // the next check would look in the wrong place.
    ASSERT_LT(table->getRow(1)->getLaidOutHeight(), 31);
    // Mode 5 ignores the box and paints all rows, so "low" shows up from y 160 on.
    const wxImage grid = paintTable(*table, 240, 200, 2.0, 5);
    EXPECT_GT(inkRowsBelow(grid, 160), 5);
    // The dotted lines: under the first row, and the right edge.
    EXPECT_GT(countColour(grid, wxRect(20, 100, 200, 1), wxColour(128, 128, 128)), 50);
    // This strip is 120 high, the 60 units of all rows at scale 2, and not the 80 of the box.
    EXPECT_GT(countColour(grid, wxRect(220, 60, 1, 120), wxColour(128, 128, 128)), 30);
}

TEST_F(TableTest, BottomAlignmentAndMarkedCells) {
    // A row of 5 is lower than the text, and the probe exists to measure the height of one line in
    // this font.
    auto probe = makeTable({80}, {5});
    probe->getCell(0, 0)->setPlainText("Hg", false);
    probe->setCenter({50, 50});
    paintTable(*probe, 100, 100);
    const double line = probe->getCell(0, 0)->getContentSize().y;
    ASSERT_GT(line, 5);

    // Three lines high, so that top, centre and bottom alignment would each put the text in a
    // third of its own.
    auto table = makeTable({80}, {3 * line});
    table->getCell(0, 0)->setPlainText("Hg", false);
    table->setCenter({50, 50});
    table->setSize({80, 3 * line});
    // The centre is at y 50. With a line of 15 the cell runs from 27.5 to 72.5.
    const double top = 50 - 1.5 * line, bottom = 50 + 1.5 * line;
    // Top-aligned, the text sits in the upper third.
    EXPECT_LT(vltest::inkCentre(paintTable(*table, 100, 100)).y, top + line);
    table->getCell(0, 0)->setVerticalAlign(2);
    const wxImage image = paintTable(*table, 100, 100);
    int inkTop = -1, inkBottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (isInk(image, x, y)) {
                if (inkTop < 0) inkTop = y;
                inkBottom = y;
            }
    // For a line of 15 the ink must start below 55.5 and end between 65 and 73.5. The slack covers
    // rounding and the empty space a font leaves around its letters.
    EXPECT_GT(inkTop, top + 2 * line - 2);
    EXPECT_LE(inkBottom, bottom + 1);
    EXPECT_GT(inkBottom, bottom - line / 2);

    // A marked cell is filled with the system's highlight colour.
    table->getCell(0, 0)->setMarked(true);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxImage marked = paintTable(*table, 100, 100);
    // The cell spans x 10 to 89, 80 pixels round the centre at 50. One pixel is left off at the
    // top and bottom, where the edge may fall between pixels.
    const wxRect cell(10, int(top) + 1, 80, int(3 * line) - 2);
    // The text covers some of the fill, so 80 percent of the area is enough.
    EXPECT_GT(countColour(marked, cell, highlight), cell.width * cell.height * 8 / 10);
}

TEST_F(TableTest, EmptyTableShowsItsHintInEditingViews) {
    // Columns alone do not make a table filled. Without a row it counts as empty and paints the
    // hint in place of a grid.
    auto table = makeTable({40, 40}, {});
    table->setCenter({60, 50});
    table->setSize({80, 60});
    // Modes 0 and 5 leave an empty table blank, without even a frame.
    EXPECT_EQ(vltest::countInk(paintTable(*table, 120, 100, 1.0, 0)), 0);
    EXPECT_EQ(vltest::countInk(paintTable(*table, 120, 100, 1.0, 5)), 0);
    // Asked for with the box's width of 80, this gives the size to expect for the hint bitmap
    // painted below.
    const wxBitmap* hint = CSkinManager::getInstance()->getStyledText("Double click to edit!", 1, 80);
    ASSERT_TRUE(hint && hint->IsOk());
    for (int mode : {1, 2}) {
        const wxImage image = paintTable(*table, 120, 100, 1.0, mode);
        // The frame, and ink inside it from the icon and the hint.
        EXPECT_GT(countColour(image, wxRect(20, 20, 80, 1), wxColour(128, 128, 128)), 70) << mode;
        int inside = 0;
        // The box covers x 20 to 100 and y 20 to 80. Starting 3 pixels in keeps the frame out of
        // the count.
        for (int y = 23; y < 78; ++y)
            for (int x = 23; x < 98; ++x) inside += isInk(image, x, y, 200);
        EXPECT_GT(inside, 30) << mode;

        // The hint drawn is the styled text of "Double click to edit!".
        wxBitmap bitmap = vltest::filledBitmap(120, 100, *wxWHITE);
        vltest::CRecordingDC dc(bitmap);
        CPaintInfo info(&dc, nullptr);
        // With an identity matrix the recorded positions are document units and can be compared
        // with the table's centre directly.
        info.m_matrix = makeIdentityMatrix();
        info.m_nPaintingMode = mode;
        info.m_nResolutionMode = 1;
        table->paint(info);
        const auto bitmaps = dc.take("bitmap");
        // Entry 0 is the icon and entry 1 the hint, so the order of painting matters to the checks
        // that follow.
        ASSERT_EQ(bitmaps.size(), 2u) << mode;
        EXPECT_EQ(bitmaps[1].w, hint->GetWidth()) << mode;
        EXPECT_EQ(bitmaps[1].h, hint->GetHeight()) << mode;
        // 60 is the table's centre, and the halving is done in whole numbers.
        EXPECT_EQ(bitmaps[1].x, 60 - hint->GetWidth() / 2) << mode;
    }
}

TEST_F(TableTest, MirrorYTurnsTheTextLeftToRight) {
    auto table = makeTable({90}, {30});
    table->getCell(0, 0)->setPlainText("Left text", false);
    // Centred vertically, so that the top and bottom of the ink can be compared without a shift of
    // their own.
    table->getCell(0, 0)->setVerticalAlign(1);
    table->setCenter({50, 50});
    table->setSize({90, 30});
    const wxImage plain = paintTable(*table, 100, 100);
    ASSERT_GT(vltest::countInk(plain), 50);
    table->setOption(kOptionMirrorY, true);
    const wxImage mirrored = paintTable(*table, 100, 100);
    // The text starts at the left, so mirroring moves most of the ink; without this, an option
    // with no effect could slip through.
    EXPECT_GT(vltest::inkDifference(plain, mirrored), 0.3);
    // About the cell's centre (x 50); glyphs land on whole pixels, so a pixel or two may differ.
    const wxRect before = inkBounds(plain), after = inkBounds(mirrored);
    // Left and right swap roles: column x goes to 99 - x, so ink from 6 to 50 would come out at 49
    // to 93.
    EXPECT_NEAR(after.GetLeft(), 99 - before.GetRight(), 3);
    EXPECT_NEAR(after.GetRight(), 99 - before.GetLeft(), 3);
    // The rows must match exactly, since this mirroring changes nothing in the vertical direction.
    EXPECT_EQ(after.GetTop(), before.GetTop());
    EXPECT_EQ(after.GetBottom(), before.GetBottom());
}

TEST_F(TableTest, CellsTurnWithTheElement) {
    // The text is in the wider left column, away from the element's centre. Turning the cell about
    // its own middle would therefore put it in the wrong place.
    auto table = makeTable({70, 30}, {20});
    table->getCell(0, 0)->setPlainText("Turned text", false);
    table->setCenter({50, 50});
    table->setSize({100, 20});
    const wxRect upright = inkBounds(paintTable(*table, 100, 100));
    // The text must be clearly wider than high, or the turned bounds could not be told from the
    // upright ones.
    ASSERT_GT(upright.width, 3 * upright.height);
    // A quarter turn clockwise about the centre (50, 50): x becomes 99 - y, y becomes x.
    table->setRotation(90);
    const wxRect turned = inkBounds(paintTable(*table, 100, 100));
    // Ink on rows 45 to 55 has to end up on columns 44 to 54: the old bottom gives the new left
    // and the old top the new right.
    EXPECT_NEAR(turned.GetLeft(), 99 - upright.GetBottom(), 3);
    EXPECT_NEAR(turned.GetRight(), 99 - upright.GetTop(), 3);
    // The start of the text, at the left before, is at the top after the turn.
    EXPECT_NEAR(turned.GetTop(), upright.GetLeft(), 3);
    EXPECT_NEAR(turned.GetBottom(), upright.GetRight(), 3);
}

TEST_F(TableTest, ReplacerTreatsEveryCell) {
    auto table = makeTable({10, 10}, {10, 10});
    table->getCell(0, 0)->setPlainText("$A$ one", false);
    table->getCell(1, 1)->setPlainText("two $A$ and $A$", false);
    table->getCell(1, 0)->setPlainText("", false);
    table->setName("kept");
    // Painting cleans the layout and the buffers first. Without it they would be dirty from the
    // setup, and the last two checks before the next part would prove nothing.
    paintTable(*table, 50, 50);
    CGraphicElementTextReplacer replacer;
    replacer.addReplacement("$A$", "X");
    EXPECT_TRUE(replacer.replaceInElement(table.get()));
    EXPECT_EQ(cellText(*table, 0, 0), "X one");
    // Both places in the one cell are replaced, not just the first.
    EXPECT_EQ(cellText(*table, 1, 1), "two X and X");
    // A cell without a buffer stays without one; the replacer does not create an empty text.
    EXPECT_EQ(cellText(*table, 0, 1), "(none)");
    EXPECT_EQ(table->getName(), "kept");
    EXPECT_TRUE(table->getCell(0, 0)->getBuffer()->IsDirty());
    EXPECT_TRUE(table->isLayoutDirty());

    // One cell with any text is enough; none gives false.
    auto quiet = makeTable({10}, {10, 10});
    EXPECT_FALSE(replacer.replaceInElement(quiet.get()));
    quiet->getCell(0, 1)->setPlainText("nothing to find", false);
    // The result says that a cell with text was treated, not that something was replaced: this
    // text does not contain "$A$".
    EXPECT_TRUE(replacer.replaceInElement(quiet.get()));
    // A table without any cells gives false as well. The temporary table lives until the statement
    // ends, so the raw pointer is valid for the call.
    EXPECT_FALSE(replacer.replaceInElement(makeTable({}, {}).get()));
}

}  // namespace
