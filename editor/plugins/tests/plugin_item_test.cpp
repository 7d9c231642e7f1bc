// Transition and filter descriptions read into catalogue items: one table of
// small description files in a folder of the test's own, the display name
// through a language pack of the test's own, icons, and the parameter sets
// an item hands out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/xml/xml.h>

#include "TimelineTestSupport.h"
#include "base/object/Cast.h"
#include "editor/plugins/ExtraParams.h"
#include "editor/plugins/PluginItem.h"
#include "editor/shell/Error.h"

using med::CAnimationItem;
using med::CExtraParamsImpl;
using med::CExtraParamsStringValue;
using med::CFilterItem;
using med::CPluginItem;
using timeline_test::describeChildren;

namespace {

// Writes small XML descriptions into a temporary folder, lets a transition or filter item read
// them through loadDescription, and compares what the item then reports. Before each test the
// language is set to German and a real and a broken picture are put in the folder, so name lookup
// and icon loading meet known data. A table covers plain reading; further tests cover a second
// reading, errors thrown for bad parameters, and the sets made by createExtraParams, which build
// on what loadDescription left in the item. After each test the captured log has to be empty.
class PluginItemTest : public ::testing::Test {
protected:
    // One pack for the whole program: the locale manager keeps the groups
    // it was given.
    static void SetUpTestSuite() {
        // wxWidgets starts with a handler for BMP alone. Without this call SetUp could not save
        // its PNG and no icon would load.
        wxInitAllImageHandlers();
        // Static, so the folder outlives this function; the locale manager is given its path and
        // stays around for later tests.
        static vltest::CTempFolder lang;
        // The first entry serves descriptions that carry a text id. The second uses a whole
        // display text as its id, which shows that a text standing alone is not looked up, while
        // the same words given as a textid are.
        vltest::writePack(lang / "plugins-de.brlLang", u"de", u"plugins",
                          {{u"med.transition.fade", u"Überblendung"}, {u"Plain Text", u"Schlichter Text"}});
        // The prefix has to fit the file name written above, and the last argument the group name
        // stored in the pack.
        wxutil::CLocaleManager::getInstance()->setLocalePacks(wxString::FromUTF8(lang.path()), "plugins-", "plugins");
    }

    void SetUp() override {
        // The language belongs to a singleton, not to the fixture, so it is set again before each
        // test instead of once for the suite.
        ASSERT_TRUE(wxutil::CLocaleManager::getInstance()->setLanguage("de", false));
        // A real picture for the icons that load.
        wxImage picture(8, 8);
        // One plain colour is enough: the tests check that an icon loads and that it is 8 pixels
        // wide, not what it shows.
        picture.SetRGB(wxRect(0, 0, 8, 8), 200, 30, 40);
        ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(m_folder / "icon.png"), wxBITMAP_TYPE_PNG));
        // The name promises a picture but the content is text, so the file is found and decoding
        // it is what fails.
        vltest::writeFile(m_folder / "broken.png", "no picture at all");
    }

    // The table includes missing files, unfinished XML and icons that cannot be decoded. wxWidgets
    // normally logs such failures itself, so this check also demands that reading a description
    // keeps them quiet.
    void TearDown() override { EXPECT_EQ(m_log.text(), "") << "nothing is logged"; }

    // Puts the file beside the icons from SetUp, because a description's icon and source are
    // looked for in its own folder. Returns the full path, ready for loadDescription.
    std::string write(const std::string& name, const std::string& content) {
        vltest::writeFile(m_folder / name, content);
        return m_folder / name;
    }

    // GoogleTest builds a new fixture for each test, so no test finds files written by another.
    vltest::CTempFolder m_folder;
    timeline_test::CLogCapture m_log;
};

// Picks the item class for a row. The two kinds expect different XML: a transitionfile root with a
// sequence element, or a filterfile root with a filter element.
enum EKind { kTransition, kFilter };

// Rows fill this struct by position. A field put in the middle shifts the values after it in each
// row, so the table has to change along with it.
struct SDescriptionCase {
    // Shown by SCOPED_TRACE when a check fails, since the rows share one test body.
    const char* what;
    EKind kind;
    // Null: no file is written.
    const char* content;
    // The expected return value of loadDescription. It follows from other columns: true when there
    // is a source and the item is not hidden, and also for a filter with special use 100, which
    // may be hidden and may lack a source.
    bool usable;
    // The name after translation, in UTF-8. With the German pack set, text id med.transition.fade
    // with text Fade gives Überblendung, while med.transition.swirl is not in the pack and falls
    // back to its text, Swirl.
    const char* name;
    const char* textId;
    // The source file's name in the description's folder; null when the
    // source file is left empty altogether.
    const char* sourceFile;
    // Kept apart from the path column because an item can know its folder and still have no
    // source, as when src is '..'.
    bool hasSource;
    // Leading digits count and the rest is dropped: '2a' gives 2. Text that does not start with a
    // number gives 0, as 'a2' does.
    int specialUse;
    // Read like the special use, with leading blanks skipped and a sign accepted: ' 3x' gives 3
    // and '-1' gives -1.
    int useOnly;
    // An item counts as hidden until a params element with a hide attribute says otherwise. 'TRUE'
    // hides regardless of case; 'no' and 'False' do not.
    bool hidden;
    // Counts param elements alone: the 'hide no' row has an unrelated element between two of them
    // and expects 2. A hidden item reads none, so the 'TRUE' row expects 0 although it has one.
    int paramCount;
    // Whether an icon was loaded. A missing or undecodable picture leaves none but does not make
    // the item unusable.
    bool icon;
};

// Stays in place when a description has no text attribute, even if its text id is in the pack: the
// row with med.transition.fade and no text expects this name, not Überblendung.
const char* const kDefaultName = "No Transition Name";

// Paths inside a description are cut down to the file name and looked up in the description's
// folder: 'sub/fade.so' and '../../lib/fade.so' both end as fade.so there, and 'pictures/icon.png'
// loads the icon.png from SetUp. Where an element occurs twice, the first one counts.
const SDescriptionCase kDescriptions[] = {
    {"a complete transition", kTransition,
     "<transitionfile><name textid='med.transition.fade' text='Fade' useonly='2'/><sequence src='fade.so'/>"
     "<icon src='icon.png'/><params hide='false'><param range='1,4' default='3'>fivepoints</param>"
     "<param range='0,1' default='1'>fadein</param></params></transitionfile>",
     true, "Überblendung", "med.transition.fade", "fade.so", true, 0, 2, false, 2, true},
    {"no params element, a valid source", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/></transitionfile>", false, "Fade", "", "fade.so",
     true, 0, 0, true, 0, false},
    {"a filter without params, with its source", kFilter,
     "<filterfile><name text='Blur'/><filter src='blur.so'/></filterfile>", false, "Blur", "", "blur.so", true, 0,
     0, true, 0, false},
    {"the alpha fade without params and source", kFilter, "<filterfile><name specialuse='100'/></filterfile>", true,
     kDefaultName, "", "", false, 100, 0, true, 0, false},
    {"the alpha fade hidden, with a source", kFilter,
     "<filterfile><name specialuse='100'/><filter src='alpha.so'/><params hide='true'/></filterfile>", true,
     kDefaultName, "", "alpha.so", true, 100, 0, true, 0, false},
    {"hide in capitals", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/><params hide='TRUE'>"
     "<param range='1,4' default='2'>count</param></params></transitionfile>",
     false, "Fade", "", "fade.so", true, 0, 0, true, 0, false},
    {"hide no", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/><params hide='no'>"
     "<param range='1,4' default='2'>count</param><other/><param values='5' default='5'>size</param></params></transitionfile>",
     true, "Fade", "", "fade.so", true, 0, 0, false, 2, false},
    {"hide empty", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/><params hide=''>"
     "<param range='1,4' default='2'>count</param></params></transitionfile>",
     true, "Fade", "", "fade.so", true, 0, 0, false, 1, false},
    {"params without hide", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/><params/></transitionfile>", false, "Fade", "",
     "fade.so", true, 0, 0, true, 0, false},
    {"a filter unhidden", kFilter,
     "<filterfile><name text='Blur' specialuse='7'/><filter src='blur.so'/><params hide='False'/></filterfile>",
     true, "Blur", "", "blur.so", true, 7, 0, false, 0, false},
    {"a text id without text", kTransition,
     "<transitionfile><name textid='med.transition.fade'/><sequence src='fade.so'/><params hide='false'/>"
     "</transitionfile>",
     true, kDefaultName, "med.transition.fade", "fade.so", true, 0, 0, false, 0, false},
    {"a text without text id, though the pack knows the text as an id", kTransition,
     "<transitionfile><name text='Plain Text'/><sequence src='fade.so'/><params hide='false'/></transitionfile>",
     true, "Plain Text", "", "fade.so", true, 0, 0, false, 0, false},
    {"a text id the pack lacks", kTransition,
     "<transitionfile><name textid='med.transition.swirl' text='Swirl'/><sequence src='swirl.so'/>"
     "<params hide='false'/></transitionfile>",
     true, "Swirl", "med.transition.swirl", "swirl.so", true, 0, 0, false, 0, false},
    {"a source in a folder", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='sub/fade.so'/><params hide='false'/></transitionfile>",
     true, "Fade", "", "fade.so", true, 0, 0, false, 0, false},
    {"a source leaving the folder", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='../../lib/fade.so'/><params hide='false'/></transitionfile>",
     true, "Fade", "", "fade.so", true, 0, 0, false, 0, false},
    {"a source that names only a folder", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='..'/><params hide='false'/></transitionfile>", false,
     "Fade", "", "", false, 0, 0, false, 0, false},
    {"a source element without src", kTransition,
     "<transitionfile><name text='Fade'/><sequence/><params hide='false'/></transitionfile>", false, "Fade", "", "",
     false, 0, 0, false, 0, false},
    {"a transition's source element in a filter", kFilter,
     "<filterfile><name text='Blur'/><sequence src='blur.so'/><params hide='false'/></filterfile>", false, "Blur",
     "", "", false, 0, 0, false, 0, false},
    {"special use 2a", kTransition,
     "<transitionfile><name specialuse='2a' useonly=' 3x'/><sequence src='still.so'/><params hide='false'/>"
     "</transitionfile>",
     true, kDefaultName, "", "still.so", true, 2, 3, false, 0, false},
    {"special use a2", kTransition,
     "<transitionfile><name specialuse='a2' useonly='-1'/><sequence src='still.so'/><params hide='false'/>"
     "</transitionfile>",
     true, kDefaultName, "", "still.so", true, 0, -1, false, 0, false},
    {"special use 100 of a transition", kTransition,
     "<transitionfile><name specialuse='100'/></transitionfile>", false, kDefaultName, "", "", false, 100, 0, true,
     0, false},
    {"two sequence elements", kTransition,
     "<transitionfile><sequence src='first.so'/><name text='Fade'/><sequence src='second.so'/>"
     "<params hide='false'/></transitionfile>",
     true, "Fade", "", "first.so", true, 0, 0, false, 0, false},
    {"two name elements", kTransition,
     "<transitionfile><name text='First'/><name text='Second' specialuse='3'/><sequence src='a.so'/>"
     "<params hide='false'/></transitionfile>",
     true, "First", "", "a.so", true, 0, 0, false, 0, false},
    {"elements below the root's children are not looked at", kTransition,
     "<transitionfile><group><name text='Deep'/><sequence src='deep.so'/></group><params hide='false'/>"
     "</transitionfile>",
     false, kDefaultName, "", "", false, 0, 0, false, 0, false},
    {"element names are case-sensitive", kTransition,
     "<transitionfile><Name text='Fade'/><Sequence src='fade.so'/><params hide='false'/></transitionfile>", false,
     kDefaultName, "", "", false, 0, 0, false, 0, false},
    {"a filter root for a transition", kTransition,
     "<filterfile><name text='Fade'/><sequence src='fade.so'/><params hide='false'/></filterfile>", false,
     kDefaultName, "", nullptr, false, 0, 0, true, 0, false},
    {"a transition root for a filter", kFilter,
     "<transitionfile><name specialuse='100'/><filter src='alpha.so'/></transitionfile>", false, kDefaultName, "",
     nullptr, false, 0, 0, true, 0, false},
    {"no XML", kTransition, "transitionfile: fade.so\n", false, kDefaultName, "", "", false, 0, 0, true, 0, false},
    {"unfinished XML", kFilter, "<filterfile><name specialuse='100'/><filter src='alpha.so'/>", false, kDefaultName,
     "", "", false, 0, 0, true, 0, false},
    {"an empty file", kTransition, "", false, kDefaultName, "", "", false, 0, 0, true, 0, false},
    {"a missing file", kFilter, nullptr, false, kDefaultName, "", "", false, 0, 0, true, 0, false},
    {"a missing icon", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/><icon src='gone.png'/><params hide='false'/>"
     "</transitionfile>",
     true, "Fade", "", "fade.so", true, 0, 0, false, 0, false},
    {"an icon that is no picture", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/><icon src='broken.png'/><params hide='false'/>"
     "</transitionfile>",
     true, "Fade", "", "fade.so", true, 0, 0, false, 0, false},
    {"an icon named with a folder", kFilter,
     "<filterfile><name text='Blur'/><filter src='blur.so'/><icon src='pictures/icon.png'/><params hide='false'/>"
     "</filterfile>",
     true, "Blur", "", "blur.so", true, 0, 0, false, 0, true},
    {"an icon that names the description itself", kTransition,
     "<transitionfile><name text='Fade'/><sequence src='fade.so'/><icon src='description.xml'/>"
     "<params hide='false'/></transitionfile>",
     true, "Fade", "", "fade.so", true, 0, 0, false, 0, false},
};

TEST_F(PluginItemTest, DescriptionsAsTheirFilesSay) {
    for (const SDescriptionCase& c : kDescriptions) {
        SCOPED_TRACE(c.what);
        // For a row without content this is a name that is never written, so loadDescription meets
        // a path that does not exist.
        const std::string path = c.content ? write("description.xml", c.content) : m_folder / "missing.xml";
        peru::P<CPluginItem> item;
        // A new item for each row, held through the base class, so both kinds run through the same
        // checks and nothing carries over from the row before.
        if (c.kind == kTransition) item = peru::makeObject<CAnimationItem>();
        else item = peru::makeObject<CFilterItem>();
        bool usable = false;
        // Unreadable input has to be reported through the return value. Exceptions are kept for
        // bad parameters, which have a test of their own.
        ASSERT_NO_THROW(usable = item->loadDescription(wxString::FromUTF8(path)));
        EXPECT_EQ(usable, c.usable);
        EXPECT_EQ(item->getName().utf8_string(), c.name);
        EXPECT_EQ(item->getTextId().utf8_string(), c.textId);
        // The rows with null here are those whose root element belongs to the other kind. There
        // not even the folder is kept, unlike for a file that is missing or is no XML.
        if (c.sourceFile) {
            EXPECT_EQ(item->getSourceFile().GetFullPath().utf8_string(), m_folder / c.sourceFile);
        } else {
            EXPECT_EQ(item->getSourceFile().GetFullPath(), "");
        }
        EXPECT_EQ(item->hasSource(), c.hasSource);
        EXPECT_EQ(item->getSpecialUse(), c.specialUse);
        EXPECT_EQ(item->getUseOnly(), c.useOnly);
        EXPECT_EQ(item->isHidden(), c.hidden);
        EXPECT_EQ(static_cast<int>(item->getParams().size()), c.paramCount);
        EXPECT_EQ(item->getIcon() != nullptr, c.icon);
        // The check above does not end the test when it fails, so the pointer is tested again
        // before it is used.
        if (item->getIcon()) {
            EXPECT_TRUE(item->getIcon()->IsOk());
            // The width of the picture from SetUp, which shows that this very file was decoded.
            EXPECT_EQ(item->getIcon()->GetWidth(), 8);
        }
        // Clears the name for the next row. For the missing-file row there is nothing to remove
        // and the failure is ignored.
        std::remove((m_folder / "description.xml").c_str());
    }
}

// Feeds one item two files. The second has the right root but no children, so whatever the item
// still reports besides its defaults would come from the first.
TEST_F(PluginItemTest, AnItemReadAgainKeepsNothingOfTheFirstReading) {
    peru::P<CPluginItem> item = peru::makeObject<CAnimationItem>();
    ASSERT_TRUE(item->loadDescription(wxString::FromUTF8(write(
        "first.xml", "<transitionfile><name textid='t' text='T' specialuse='2'/><sequence src='a.so'/>"
                     "<icon src='icon.png'/><params hide='false'><param range='1,4' default='2'>count</param>"
                     "</params></transitionfile>"))));
    // Proves that the first reading filled the item; otherwise the empty list further down would
    // show nothing.
    ASSERT_EQ(item->getParams().size(), 1u);
    EXPECT_FALSE(item->loadDescription(wxString::FromUTF8(write("second.xml", "<transitionfile/>"))));
    EXPECT_EQ(item->getName(), kDefaultName);
    EXPECT_EQ(item->getTextId(), "");
    EXPECT_EQ(item->getSpecialUse(), 0);
    // The first file said hide='false', so the flag has to return to its starting value of true.
    EXPECT_TRUE(item->isHidden());
    EXPECT_TRUE(item->getParams().empty());
    EXPECT_EQ(item->getIcon(), nullptr);
    EXPECT_FALSE(item->hasSource());
}

// The owner named in the error is the translated name: textid 'Plain Text' becomes Schlichter
// Text, not the text Plain. The name therefore has to be settled before the parameters are read.
TEST_F(PluginItemTest, ParameterErrorsLeaveWithTheDisplayNameAsOwner) {
    struct SCase {
        const char* param;
        int code;
        const char* text;
    };
    // A gap in a values list fails with code 7 and quotes the list. A range without a default
    // fails with code 6, and its message carries 2147483647.
    const SCase cases[] = {
        {"<param values='1,,2' default='1'>count</param>", 7,
         "CPluginParams::setValidValues Animation Schlichter Text Parameterstring could not be converted: 1,,2"},
        {"<param range='1,4'>fivepoints</param>", 6,
         "CPluginParams::getSelectedValue Animation Schlichter Text invalid Default Parameter: 2147483647"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.param);
        peru::P<CPluginItem> item = peru::makeObject<CAnimationItem>();
        // The size parameter in front is valid, so the error has to come from the second one,
        // after a good one was already read.
        const std::string path =
            write("description.xml", std::string("<transitionfile><name textid='Plain Text' text='Plain'/>"
                                                 "<sequence src='a.so'/><params hide='false'>"
                                                 "<param range='1,2' default='1'>size</param>") +
                                         c.param + "</params></transitionfile>");
        try {
            item->loadDescription(wxString::FromUTF8(path));
            ADD_FAILURE() << "no error";
        } catch (const med::CError& e) {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_STREQ(e.getString(), c.text);
        }
    }
}

// Separate sets point to the same value objects, so a change made through one shows in the others.
// Code that needs independent values cannot get them by asking for another set.
TEST_F(PluginItemTest, SetsOfOneItemShareTheirValues) {
    peru::P<CPluginItem> item = peru::makeObject<CFilterItem>();
    ASSERT_TRUE(item->loadDescription(wxString::FromUTF8(
        write("filter-alpha.xml", "<filterfile><name specialuse='100' text='Alpha'/><filter src='alpha.so'/>"
                                  "<params hide='false'><param range='1,3' default='2'>size</param>"
                                  "<param range='0,1' default='0'>fadein</param><param>other</param>"
                                  "<param range='1,8' default='8'>move</param></params></filterfile>"))));
    peru::P<med::IExtraParams> first = item->createExtraParams();
    peru::P<med::IExtraParams> second = item->createExtraParams();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    // Plain pointers for reaching the implementation; first and second keep the objects alive.
    CExtraParamsImpl* a = peru::tryCast<CExtraParamsImpl>(first);
    CExtraParamsImpl* b = peru::tryCast<CExtraParamsImpl>(second);
    ASSERT_TRUE(a && b);
    // Four parameters give four values, though not one each: size and fadein give one, other gives
    // none, and move gives two, factorX and factorY.
    ASSERT_EQ(a->getValueCount(), 4);
    ASSERT_EQ(b->getValueCount(), 4);
    // Compares addresses, not contents, since equal copies would pass a comparison by value.
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(a->getValue(i).get(), b->getValue(i).get()) << i;
    // The parameters hold them too: each value three times and once here.
    EXPECT_EQ(a->getValue(0)->getRefCount(), 4);

    // Reached through the first set alone, yet the loop below expects the change in each set.
    auto* fade = peru::tryCast<CExtraParamsStringValue>(a->getValueByName("fadein"));
    ASSERT_NE(fade, nullptr);
    fade->setValue("true");
    // Made after the change. It has to show true as well, so a new set takes over the current
    // values and does not go back to the default of 0.
    peru::P<med::IExtraParams> later = item->createExtraParams();
    for (med::IExtraParams* set : {first.get(), second.get(), later.get()}) {
        // A new parent for each set, because writeXml adds its nodes to the one given. The move
        // default of 8 is written as factorX 1 and factorY -1.
        wxXmlNode parent(wxXML_ELEMENT_NODE, "filter");
        set->writeXml(&parent);
        EXPECT_EQ(describeChildren(&parent),
                  "integer name=size value=2; string name=fadein value=true; float name=factorX value=1.000000; "
                  "float name=factorY value=-1.000000");
    }
}

// A usable item with no param elements still returns a set, so a caller gets an object with zero
// values and not null.
TEST_F(PluginItemTest, AnItemWithoutParametersHandsOutEmptySets) {
    peru::P<CPluginItem> item = peru::makeObject<CAnimationItem>();
    ASSERT_TRUE(item->loadDescription(wxString::FromUTF8(
        write("transition-cut.xml", "<transitionfile><name text='Cut'/><sequence src='cut.so'/>"
                                    "<params hide='false'/></transitionfile>"))));
    peru::P<med::IExtraParams> set = item->createExtraParams();
    ASSERT_TRUE(set);
    // Guards the next line, which uses the cast result without testing it.
    ASSERT_NE(peru::tryCast<CExtraParamsImpl>(set), nullptr);
    EXPECT_EQ(peru::tryCast<CExtraParamsImpl>(set)->getValueCount(), 0);
}

}  // namespace
