// Undo gives the document back byte for byte: one row per kind of change
// and mode, each run on a document with rich text, a picture, a gradient
// shape, a table, a text on a circle, turned, mirrored and grouped elements.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <wx/image.h>

#include "graphics/GraphicImage.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"
#include "graphics/SkinManager.h"
#include "graphics/view/ElementOperations.h"
#include "graphics/view/OperationHistory.h"
#include "graphics/view/tests/OperationTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::documentXml;

// Red rises with x, green with y and blue stays at 128, so pictures of different sizes also differ
// in content. For width 16 the last column gets 15 * 255 / 16 = 239. Neither side may be zero.
wxBitmap picture(int width, int height) {
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetRGB(x, y, x * 255 / width, y * 255 / height, 128);
    return wxBitmap(image);
}

// The result of the cast is dereferenced without a check, so the caller must know that the element
// really is a T. The reference is good as long as the element lives.
template <class T>
T& as(const peru::P<CGraphicElement>& element) {
    return *peru::cast<T>(static_cast<const peru::IBase*>(element.get()));
}

// A fresh document with one element of each kind. The constructor adds them in the order text,
// image, shape, table, circle, and the rows that delete or reorder elements are written against
// that order.
struct SDocument {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    // Gives the rows their elements by name, also after an operation has taken one out of the
    // document.
    std::map<std::string, peru::P<CGraphicElement>> elements;

    SDocument() {
        auto& text = add("text", newGraphicText(), {40, 20}, {60, 20}, 30);
        as<CGraphicText>(text).setPlainText("Title words\nsecond line", true);
        // The text and the shape share group 11, which the ungroup row takes apart. The table
        // starts without a group, and lastGroupId() counts on that.
        text->setGroupIds({11});

        auto& image = add("image", newGraphicImage(), {100, 60}, {40, 30}, 0);
        as<CGraphicImage>(image).setBitmap(picture(16, 12));
        // The image starts mirrored, so that the row that turns mirroring off has a state to
        // change.
        image->setOption(kOptionMirrorX, true);

        auto& shape = add("shape", newGraphicShape(), {30, 90}, {30, 20}, 30);
        as<CGraphicShape>(shape).setGradient(CGradient(*wxRED, *wxBLUE, 1));
        shape->setGroupIds({11});

        auto& table = add("table", newGraphicTable(), {90, 120}, {40, 20}, 0);
        // The dimensions come first, because the calls below need the cells (0, 0) and (1, 1) to
        // exist.
        as<CGraphicTable>(table).setDimensions(2, 2);
        as<CGraphicTable>(table).getCell(0, 0)->setPlainText("cell", false);
        as<CGraphicTable>(table).getCell(1, 1)->setPlainText("other", true);

        auto& circle = add("circle", newGraphicTextCircle(), {150, 40}, {50, 50}, 0);
        as<CGraphicText>(circle).setPlainText("all around", false);
    }

    // The reference returned points into the map. Nodes of a std::map do not move, so the
    // constructor may go on using it after further elements are added.
    peru::P<CGraphicElement>& add(const std::string& name, peru::P<CGraphicElement> element, CVector2D center,
                                  CVector2D size, double rotation) {
        element->setCenter(center);
        element->setSize(size);
        element->setRotation(rotation);
        document->add(element.get());
        return elements[name] = element;
    }

    // Builds an operation without running it. The extra arguments go to the constructor of T after
    // the document and the name. The elements are added in the order of the names, and a repeated
    // name is added twice, as the row that deletes the shape twice needs.
    template <class T, class... A>
    peru::P<T> operation(const std::vector<std::string>& names, A&&... args) {
        auto made = peru::makeObject<T>(document.get(), "change", std::forward<A>(args)...);
        // at() throws on a misspelt name, where operator[] would put a null element into the map.
        for (const std::string& name : names) made->addElement(elements.at(name).get());
        return made;
    }
};

const std::vector<std::string> kAll = {"text", "image", "shape", "table", "circle"};

// One change to test. The maker gets a new document and returns an operation that has not been
// executed, so the test can write down the state before it.
struct SRow {
    const char* name;
    std::function<peru::P<COperation>(SDocument&)> make;
    // Set where executing again draws another group id, so that the redone document differs from
    // the first result in that number alone.
    bool newGroupId = false;
};

std::vector<SRow> rows() {
    return {
        {"new element",
         [](SDocument& d) {
             // This shape is not in the document or in the map of elements, so the operation is
             // made directly and not through the helper that looks up names.
             auto added = newGraphicShape();
             added->setName("added");
             auto op = peru::makeObject<COperationNewElement>(d.document.get(), "new");
             op->addElement(added.get());
             return peru::P<COperation>(op);
         }},
        {"delete in list order", [](SDocument& d) { return d.operation<COperationDeleteElement>({"image", "table"}); }},
        {"delete in another order",
         [](SDocument& d) { return d.operation<COperationDeleteElement>({"circle", "text", "shape"}); }},
        {"delete the same twice", [](SDocument& d) { return d.operation<COperationDeleteElement>({"shape", "shape"}); }},
        {"to front", [](SDocument& d) { return d.operation<COperationFrontBack>({"image", "text"}, true); }},
        {"to back", [](SDocument& d) { return d.operation<COperationFrontBack>({"image", "circle"}, false); }},
        {"to back, another order",
         [](SDocument& d) { return d.operation<COperationFrontBack>({"circle", "text", "table"}, false); }},
        {"compound of move and turn",
         [](SDocument& d) {
             // The elements are given to the stack alone; the move and the turn are added without
             // any of their own, the move first.
             auto stack = d.operation<COperationStackElement>({"text", "shape", "image"});
             auto move = peru::makeObject<COperationMove>(d.document.get(), "move");
             move->setOffset({3.3, -1.7});
             auto turn = peru::makeObject<COperationRotate>(d.document.get(), "turn", 12.7);
             stack->addOperation(move.get(), true);
             stack->addOperation(turn.get(), true);
             return peru::P<COperation>(stack);
         }},
        {"move",
         [](SDocument& d) {
             auto move = d.operation<COperationMove>(kAll);
             // 0.1 and -0.3 have no exact binary form. Adding an offset and subtracting it again
             // need not give the same double, so a byte comparison is a sharp test here.
             move->setOffset({0.1, -0.3});
             return peru::P<COperation>(move);
         }},
        {"resize the size",
         [](SDocument& d) {
             // The last argument picks what is resized: 0 the size, 1 the extent. One delta is
             // positive and one negative, so a single run both widens and flattens.
             auto resize = d.operation<COperationResize>(kAll, 0);
             resize->setDelta({3.7, -2.1});
             return peru::P<COperation>(resize);
         }},
        {"resize the extent",
         [](SDocument& d) {
             auto resize = d.operation<COperationResize>(kAll, 1);
             resize->setDelta({3.7, 2.1});
             return peru::P<COperation>(resize);
         }},
        {"resize the extent smaller",
         [](SDocument& d) {
             auto resize = d.operation<COperationResize>({"text", "shape", "circle"}, 1);
             resize->setDelta({-9.5, -4.25});
             return peru::P<COperation>(resize);
         }},
        {"turn", [](SDocument& d) { return d.operation<COperationRotate>(kAll, 12.7); }},
        {"turn back", [](SDocument& d) { return d.operation<COperationRotate>(kAll, -100.5); }},
        {"mirror",
         [](SDocument& d) {
             auto mirror = d.operation<COperationMirror>(kAll);
             mirror->setMirror(0, true);
             mirror->setMirror(1, true);
             return peru::P<COperation>(mirror);
         }},
        {"mirror off",
         [](SDocument& d) {
             auto mirror = d.operation<COperationMirror>(kAll);
             // Direction 1 is not set at all here, unlike in the row above, which sets both.
             mirror->setMirror(0, false);
             return peru::P<COperation>(mirror);
         }},
        {"group", [](SDocument& d) { return d.operation<COperationGroupElements>({"text", "image", "table"}); }, true},
        {"ungroup",
         [](SDocument& d) {
             // All five elements are handed over, though just the text and the shape carry id 11.
             // The others have to come through undo and redo unchanged as well.
             auto ungroup = d.operation<COperationUngroupElements>(kAll);
             ungroup->addGroupId(11);
             return peru::P<COperation>(ungroup);
         }},
        {"image change",
         [](SDocument& d) {
             auto change = d.operation<COperationImageChangeBitmap>({"image"});
             // The old bitmap and names are read from the element before the operation runs, since
             // the operation is told the old state and the new one alike.
             const CGraphicImage& image = as<CGraphicImage>(d.elements["image"]);
             change->setOldBitmap(*image.getBitmap());
             change->setOldName(image.getName());
             change->setOldFileName(image.getFileName());
             change->setNewBitmap(picture(10, 20));
             change->setNewName("new picture");
             change->setNewFileName(wxFileName("/pictures/new.png"));
             return peru::P<COperation>(change);
         }},
        {"set modified", [](SDocument& d) { return d.operation<COperationSetModified>(kAll, true); }},
        {"assign a text",
         [](SDocument& d) {
             // The source stays outside the document. It is assigned to a plain text and to a text
             // on a circle, so one target is of another kind than the source.
             auto source = newGraphicText();
             as<CGraphicText>(source).setPlainText("replacement", false);
             source->setCenter({5, 5});
             source->setSize({20, 7});
             return peru::P<COperation>(d.operation<COperationAssignElement>({"text", "circle"}, source.get()));
         }},
        {"assign an empty image",
         [](SDocument& d) {
             // No bitmap is set on the source, while the target has a picture that must be back
             // after the undo.
             auto source = newGraphicImage();
             source->setSize({5, 5});
             return peru::P<COperation>(d.operation<COperationAssignElement>({"image"}, source.get()));
         }},
        {"assign a table",
         [](SDocument& d) {
             auto source = newGraphicTable();
             // Three by one against the two by two of the target: the shape of the table and the
             // number of cells both change, and undo must restore the cell texts too.
             as<CGraphicTable>(source).setDimensions(3, 1);
             return peru::P<COperation>(d.operation<COperationAssignElement>({"table"}, source.get()));
         }},
        {"rich text",
         [](SDocument& d) {
             auto change = d.operation<COperationSetRichTextBuffer>({"text"});
             // The unique_ptr deletes the buffer when the lambda returns, which is before the
             // operation is executed.
             std::unique_ptr<wxRichTextBuffer> buffer(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
             buffer->Clear();
             buffer->AddParagraph("changed words");
             change->setBuffer(*buffer);
             return peru::P<COperation>(change);
         }},
        {"clear", [](SDocument& d) { return d.operation<COperationClearElement>(kAll); }},
    };
}

class UndoExactnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skin manager is a shared instance and the rich text row asks it for a buffer, so its
        // directory is set before the rows are run.
        CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR));
    }
};

// The groups written for the id the grouping drew.
std::string withGroupId(std::string xml, int from, int to) {
    // The quotes belong to the pattern: with from = 12, nr="12" is found but nr="123" is not.
    const std::string a = "nr=\"" + std::to_string(from) + "\"", b = "nr=\"" + std::to_string(to) + "\"";
    // The search goes on behind the inserted text. Starting again at the same place would never
    // end when both ids are equal.
    for (size_t at = xml.find(a); at != std::string::npos; at = xml.find(a, at + b.size())) xml.replace(at, a.size(), b);
    return xml;
}

// Reads the table because the group row includes it and it has no group before, so its last id is
// the one just drawn. Returns -1 when there is none, as after the other rows.
int lastGroupId(const SDocument& d) {
    const std::vector<int> ids = d.elements.at("table")->getGroupIds();
    return ids.empty() ? -1 : ids.back();
}

TEST_F(UndoExactnessTest, UndoAndRedoGiveTheDocumentBackByteForByte) {
    // A failed ASSERT leaves the whole test and skips the remaining rows, while a failed EXPECT
    // lets them run. The row's name is in the messages to tell which one failed.
    for (const SRow& row : rows()) {
        SDocument d;
        const std::string before = documentXml(*d.document);
        ASSERT_NE(before.find("<text"), std::string::npos);
        peru::P<COperation> operation = row.make(d);
        COperationHistory history;
        ASSERT_TRUE(history.execute(operation.get())) << row.name;
        const std::string done = documentXml(*d.document);
        // An operation that did nothing would pass all the undo comparisons, so a visible change
        // is required first.
        EXPECT_NE(done, before) << row.name << ": nothing changed";
        // Must be read before the undo, which takes the new group away again.
        const int firstId = lastGroupId(d);

        history.undo();
        EXPECT_EQ(documentXml(*d.document), before) << row.name << ": first undo";

        ASSERT_TRUE(history.redo()) << row.name;
        std::string redone = documentXml(*d.document);
        if (row.newGroupId) {
            const int secondId = lastGroupId(d);
            EXPECT_GE(secondId, 0) << row.name;
            // The second id is written back to the first, so the comparison below still covers
            // everything else byte for byte.
            redone = withGroupId(redone, secondId, firstId);
        }
        EXPECT_EQ(redone, done) << row.name << ": redo";

        // Redo has to leave the operation with what it needs to undo again; the second round
        // checks that.
        history.undo();
        EXPECT_EQ(documentXml(*d.document), before) << row.name << ": second undo";
    }
}

}  // namespace
