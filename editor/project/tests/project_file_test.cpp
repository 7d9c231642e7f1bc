// Project files on disk: the atomic overwrite, files that are no project,
// the settings applied with the format's defaults, and whole projects
// written, read and written again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <wx/image.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "base/object/Cast.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/ProjectFile.h"
#include "editor/project/ProjectLoad.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/XmlWriter.h"
#include "editor/project/tests/ProjectFakes.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicText.h"

namespace {

using vltest::utf8;
using vltest::wx;

// The body lands after the title and the display system. The title's name is empty, so a project
// built here is untitled.
std::string project(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\"><title default=\"\" "
           "name=\"\"/><display-system norm=\"ntsc\" aspect-ratio=\"4:3\"/>" +
           body + "</rivazadozez>";
}

// A directory iterator gives names in no particular order; sorting makes the result comparable.
std::vector<std::string> folderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds projects from fakes and takes them through the same load and save steps as the program.
// The services are shared by the projects of one test, so aspect ratio and TV norm carry over from
// one project to the next unless a test resets them.
class ProjectFileTest : public vltest::CProjectTest {
protected:
    // The reader gets plain pointers to the other members. It is declared last and so released
    // first, while they still exist.
    struct SProject {
        vltest::CFakeTrackList trackList;
        peru::P<med::CMusicManager> music;
        peru::P<med::CSlideDuration> durations = peru::makeObject<med::CSlideDuration>();
        peru::P<med::CSettingsReader> reader;
    };
    // The project lives on the heap because the reader keeps the address of the track list, which
    // must not move.
    std::unique_ptr<SProject> newProject() {
        auto result = std::make_unique<SProject>();
        result->music = peru::makeObject<med::CMusicManager>(m_pServices.get());
        result->reader = peru::makeObject<med::CSettingsReader>(result->durations.get(), result->music.get(),
                                                                 &result->trackList, m_pServices.get());
        return result;
    }
    // Opens the file as the main frame does: loaded, then the settings applied.
    void open(const std::string& path, SProject& target, med::ITransitionLookup* transitions = nullptr) {
        // Loading has to come first: it fills the reader, and applying takes the settings from
        // there. Without a lookup of its own a test gets the three fake transitions.
        med::loadProjectFile(wx(path), *target.reader, nullptr, nullptr);
        med::applyProjectSettings(*target.reader, *target.durations, transitions ? transitions : &m_transitions);
    }
    // Saves as the main frame does.
    std::string save(SProject& source, const std::string& path) {
        // Aspect ratio and norm come from the shared services and not from the project, so a save
        // writes whatever the last load or test set there. The return value is the file's bytes as
        // read back from disk, which lets callers compare two saves exactly.
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        med::writeProjectSettings(*writer, *source.durations);
        writer->setAspectRatio(m_pServices->getAspectRatio());
        writer->setTvNorm(m_pServices->getTvNorm());
        source.trackList.writeTracks(*writer);
        source.music->writeItems(writer.get());
        wxXmlNode engine(wxXML_ELEMENT_NODE, "reelforge-content");
        writer->setEngineContent(&engine);
        med::writeProjectFileText(wx(path), writer->getXML());
        return vltest::readFile(path);
    }
    // The message names the file and the reason.
    void expectLoadFails(const std::string& path, const std::string& what, const std::string& reason) {
        // A fresh project per call, so the checks at the end see only what this load did.
        auto target = newProject();
        try {
            med::loadProjectFile(wx(path), *target->reader, nullptr, nullptr);
            // ADD_FAILURE does not leave the function as FAIL would, so the state checks below
            // still run.
            ADD_FAILURE() << what << ": no error";
        } catch (const med::IError& e) {
            EXPECT_EQ(e.getCode(), 12) << what;
            EXPECT_EQ(std::string(e.getString()), "could not read the project xml \"" + path + "\": " + reason)
                << what;
        }
        // A refused file must leave no trace: no track, no music, and the services still at 1. A
        // file with ntsc and 4:3 that loads sets both to 2, so settings taken over too early would
        // show here.
        EXPECT_TRUE(target->trackList.calls.empty()) << what;
        EXPECT_EQ(target->music->getCount(), 0) << what;
        EXPECT_EQ(m_pServices->getAspectRatio(), 1) << what;
        EXPECT_EQ(m_pServices->getTvNorm(), 1) << what;
    }

    vltest::CFakeTransitions m_transitions{"fade", "wipe", "zoom"};
};

TEST_F(ProjectFileTest, SettingsAppliedWithTheFormatsDefaults) {
    // What the rows pin down: a picture duration of 0 or "abc" falls back to 5, while a transition
    // duration of 0 is kept. "TRUE" turns on the Ken Burns effect and "True" the global fade, but
    // "TRUE" does not turn on automatic lengths, and "yes" turns on nothing. A fixed transition
    // that is found wins over the random list. Names are matched with their case, so "Wipe" finds
    // nothing. Unknown and empty random entries are dropped, whatever the count says, and the rest
    // keep the file's order.
    struct Case {
        const char* settings;
        double picture, transition, proportion;
        bool automatic, fade, kenBurns;
        const char* fixed;
        const char* random;
    } cases[] = {
        {"", 5.0, 2.5, 0.5, false, false, false, "", ""},
        {"<setting key=\"pictureduration\" value=\"0\"/>", 5.0, 2.5, 0.5, false, false, false, "", ""},
        {"<setting key=\"pictureduration\" value=\"abc\"/>", 5.0, 2.5, 0.5, false, false, false, "", ""},
        {"<setting key=\"pictureduration\" value=\"7.25\"/><setting key=\"transitionduration\" value=\"0\"/>", 7.25,
         0.0, 0.5, false, false, false, "", ""},
        {"<setting key=\"autolengthenabled\" value=\"TRUE\"/><setting key=\"kenburnseffect\" value=\"TRUE\"/>"
         "<setting key=\"globalfadeinout\" value=\"True\"/>",
         5.0, 2.5, 0.5, false, true, true, "", ""},
        {"<setting key=\"autolengthenabled\" value=\"true\"/><setting key=\"transitionproportion\" value=\"0.2\"/>"
         "<setting key=\"kenburnseffect\" value=\"yes\"/>",
         5.0, 2.5, 0.2, true, false, false, "", ""},
        // Without automatic lengths a stored proportion means nothing.
        {"<setting key=\"autolengthenabled\" value=\"false\"/><setting key=\"transitionproportion\" value=\"0.2\"/>",
         5.0, 2.5, 0.5, false, false, false, "", ""},
        {"<setting key=\"transition\" value=\"wipe\"/><setting key=\"randomplugins\" count=\"1\">"
         "<item value=\"fade\"/></setting>",
         5.0, 2.5, 0.5, false, false, false, "wipe", ""},
        {"<setting key=\"transition\" value=\"Wipe\"/>", 5.0, 2.5, 0.5, false, false, false, "", ""},
        {"<setting key=\"randomplugins\" count=\"4\"><item value=\"zoom\"/><item value=\"gone\"/>"
         "<item value=\"fade\"/><item value=\"\"/></setting>",
         5.0, 2.5, 0.5, false, false, false, "", "zoom fade "},
    };
    for (const Case& c : cases) {
        auto target = newProject();
        // The project starts with a fixed transition, so the rows that expect none also prove that
        // applying clears the old choice.
        target->durations->setFixedTransition(m_transitions.findTransition("zoom").get());
        // The text goes straight to the reader, without a file; readDocument must succeed before
        // the settings can be applied.
        target->reader->setXml(wx(project(std::string("<settings>") + c.settings + "</settings>")));
        ASSERT_TRUE(target->reader->readDocument()) << c.settings;
        med::applyProjectSettings(*target->reader, *target->durations, &m_transitions);
        const med::CSlideDuration& d = *target->durations;
        // Exact comparison is right here: the values are either defaults or parsed from the same
        // decimal digits as the literals in the table.
        EXPECT_EQ(d.getPictureDuration(), c.picture) << c.settings;
        EXPECT_EQ(d.getTransitionDuration(), c.transition) << c.settings;
        EXPECT_EQ(d.getProportion(), c.proportion) << c.settings;
        EXPECT_EQ(d.isAutoMode(), c.automatic) << c.settings;
        EXPECT_EQ(d.isGlobalFadeInOut(), c.fade) << c.settings;
        EXPECT_EQ(d.isKenBurns(), c.kenBurns) << c.settings;
        EXPECT_EQ(d.getFixedTransition() ? utf8(d.getFixedTransition()->getName()) : "", c.fixed) << c.settings;
        std::string random;
        // A space follows each name, so the last row gives "zoom fade " with the space at the end.
        for (const auto& item : d.getRandomTransitions()) random += utf8(item->getName()) + " ";
        EXPECT_EQ(random, c.random) << c.settings;
        // A project without a title gets the default one.
        EXPECT_EQ(d.getTitle(), "My Movie");
        EXPECT_TRUE(d.isDefaultTitle());
    }
}

TEST_F(ProjectFileTest, WriteReadWriteGivesTheSameBytes) {
    // Image handlers are registered for the whole process, and wxWidgets takes ownership of the
    // new one; the lookup keeps a second test from adding it twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::string logo = m_tmp / "logo.png";
    wxImage picture(6, 4);
    picture.SetRGB(wxRect(0, 0, 6, 4), 200, 40, 90);
    ASSERT_TRUE(picture.SaveFile(wx(logo), wxBITMAP_TYPE_PNG));

    auto first = newProject();
    // The paths are chosen to be awkward: a space here and a non-ASCII letter below both have to
    // survive the way into a URI and back.
    first->trackList.addPictureItem(wxFileName("/p/a b.jpg"), 4.0, -1)->setRotation(90);
    // Two cuts, so that their order and the fraction in 4.5 are part of the comparison.
    first->trackList.addVideoClipItem(wxFileName("/v/clip.mp4"), 1.5, 20.0, nullptr)->setCutList({{3, 4.5}, {8, 9}});
    first->trackList.addPictureItem(wxFileName(wx("/p/\xC3\xA4.png")), 2.5, -1)->setRotation(270);
    {
        peru::P<graphics::CGraphicElement> text = graphics::newGraphicText();
        // The text holds an ampersand, which XML must escape, and a character outside Latin-1.
        peru::cast<graphics::CGraphicText>(text.get())->setPlainText(wx("Sommer \xE2\x98\x80 & mehr"), true);
        text->setSize(graphics::CVector2D(60, 15));
        auto image = peru::makeObject<graphics::CGraphicImage>(graphics::CRect2D(1, 2, 6, 4), wxBitmap(picture));
        // With a file name set, and a real picture behind it, this image differs from the one in
        // the embedded-picture test, which has none.
        image->setFileName(wxFileName(wx(logo)));
        std::vector<peru::P<graphics::CGraphicElement>> elements{text, image};
        auto subtitle = first->trackList.addSubtitleItem(elements, 2.0, 5.0);
        subtitle->setFadeDuration(0.75);
        subtitle->setSpecialUse(101);
    }
    // The lengths equal those of the items added below, so a length taken from the engine on
    // loading cannot change the second save.
    m_pMediaInfo->durations = {{"song.mp3", 125.5}, {"b%20side.ogg", 33.25}};
    first->music->addItem(peru::makeObject<med::CMusicItem>("song", wxFileName("/m/song.mp3"), 125.5).get());
    first->music->addItem(peru::makeObject<med::CMusicItem>("b side", wxFileName("/m/b side.ogg"), 33.25).get());
    first->durations->setAutoMode(true);
    first->durations->setProportion(0.3);
    first->durations->setKenBurns(true);
    // The order is not alphabetical, so a list sorted on the way would change the bytes.
    first->durations->setRandomTransitions({m_transitions.findTransition("zoom"), m_transitions.findTransition("fade")});
    first->durations->setTitle(wx("Sommer \xE2\x98\x80"));
    m_pServices->setAspectRatio(2);
    m_pServices->setTvNorm(2);

    const std::string path = m_tmp / "trip.sedprj";
    const std::string written = save(*first, path);
    // xmllint prints nothing for a well-formed file. A complaint, caught by 2>&1, would stand
    // before "status 0" and break the equality.
    EXPECT_EQ(vltest::commandOutput("xmllint --noout '" + path + "' 2>&1; echo status $?"), "status 0");

    // Back to other values, so that the 2 expected after the load can only come from the file.
    m_pServices->setAspectRatio(1);
    m_pServices->setTvNorm(1);
    auto second = newProject();
    open(path, *second);
    EXPECT_EQ(m_pServices->getAspectRatio(), 2);
    EXPECT_EQ(m_pServices->getTvNorm(), 2);
    // Two pictures, one clip and one subtitle.
    EXPECT_EQ(second->trackList.items.size(), 4u);
    EXPECT_EQ(second->durations->getTitle(), wx("Sommer \xE2\x98\x80"));
    const std::string again = save(*second, m_tmp / "again.sedprj");
    // Equal bytes cover what is not checked one by one, such as rotations, cuts, fades and music.
    // A value lost in loading, or written differently the second time, shows up here.
    EXPECT_EQ(again, written);
}

// A project without a title loads with the stand-in title and stays untitled
// through any number of saves.
TEST_F(ProjectFileTest, AnUntitledProjectStaysUntitledThroughSaveAndLoad) {
    auto first = newProject();
    first->trackList.addPictureItem(wxFileName("/p/a.jpg"), 4.0, -1);
    const std::string path = m_tmp / "untitled.sedprj";
    const std::string written = save(*first, path);
    // XPath's string() gives the bare attribute value, and an empty string for an empty name.
    const std::string nameQuery = "xmllint --xpath 'string(/rivazadozez/title/@name)' ";
    EXPECT_EQ(vltest::commandOutput(nameQuery + "'" + path + "'"), "");

    auto second = newProject();
    open(path, *second);
    EXPECT_EQ(second->durations->getTitle(), "My Movie");
    EXPECT_TRUE(second->durations->isDefaultTitle());
    const std::string againPath = m_tmp / "untitled-again.sedprj";
    EXPECT_EQ(save(*second, againPath), written);
    EXPECT_EQ(vltest::commandOutput(nameQuery + "'" + againPath + "'"), "");
}

// Over the real catalogue, whose transitions have a shown name apart from
// their text id.
TEST_F(ProjectFileTest, EveryDurationSettingSurvivesSaveAndLoad) {
    // The catalogue reads its transitions from files, so the test makes one small file per
    // transition in a folder of its own.
    std::filesystem::create_directories(m_tmp / "animations");
    std::filesystem::create_directories(m_tmp / "filter");
    for (const char* id : {"crossfade", "wipe", "slide"}) {
        std::string shown = id;
        // Gives a shown name unlike the id: "crossfade" is shown as "Crossfade" and has the text
        // id "med.transition.crossfade".
        shown[0] = static_cast<char>(std::toupper(shown[0]));
        vltest::writeFile(m_tmp / ("animations/transition_" + std::string(id) + ".xml"),
                          "<transitionfile><name textid='med.transition." + std::string(id) + "' text='" + shown +
                              "'/><sequence src='" + id + ".m3danim'/><params hide='false'/></transitionfile>");
    }
    peru::P<med::CPluginManager> catalogue = peru::makeObject<med::CPluginManager>(
        wx(m_tmp / "animations"), wx(m_tmp / "filter"));
    // Lists the folders; the fixed jobs the program needs are not part of this one.
    catalogue->hasNeededPlugins();
    const peru::P<med::CPluginItem> crossfade = catalogue->findTransition("med.transition.crossfade");
    const peru::P<med::CPluginItem> wipe = catalogue->findTransition("med.transition.wipe");
    const peru::P<med::CPluginItem> slide = catalogue->findTransition("med.transition.slide");
    // The pointers are used without further checks below, so the test stops here if the catalogue
    // did not list the files.
    ASSERT_TRUE(crossfade && wipe && slide);

    // Puts the whole choice into one string, for example "fixed Crossfade" or "random Wipe Slide".
    // A random entry left beside a fixed transition would show as an extra name.
    const auto names = [](const med::CSlideDuration& d) {
        std::string all = d.getFixedTransition() ? "fixed " + utf8(d.getFixedTransition()->getName()) : "random";
        for (const auto& item : d.getRandomTransitions()) all += " " + utf8(item->getName());
        return all;
    };
    // The first case keeps the proportion at 0.5, the default, because a stored one is ignored
    // without automatic lengths. The second can use 0.25 since it turns them on.
    struct Case {
        bool automatic;
        double proportion;
        bool fixed;
        const char* expected;
        // The transitions are stored by their text id, which no language changes.
        const char* stored;
    } cases[] = {{false, 0.5, true, "fixed Crossfade",
                  "<setting key=\"transition\" value=\"med.transition.crossfade\"/>"},
                 {true, 0.25, false, "random Wipe Slide",
                  "<setting key=\"randomplugins\" count=\"2\">\n   <item value=\"med.transition.wipe\"/>\n"
                  "   <item value=\"med.transition.slide\"/>\n  </setting>"}};
    for (const Case& c : cases) {
        auto first = newProject();
        // 6.5 and 1.25 are not the defaults of 5 and 2.5, so a setting that was not stored cannot
        // pass unnoticed.
        first->durations->setPictureDuration(6.5);
        first->durations->setTransitionDuration(1.25);
        first->durations->setAutoMode(c.automatic);
        first->durations->setProportion(c.proportion);
        first->durations->setGlobalFadeInOut(true);
        first->durations->setKenBurns(true);
        if (c.fixed)
            first->durations->setFixedTransition(crossfade.get());
        else
            first->durations->setRandomTransitions({wipe, slide});
        first->trackList.addPictureItem(wxFileName("/p/a.jpg"), 4.0, -1);
        const std::string path = m_tmp / "durations.sedprj";
        const std::string saved = save(*first, path);
        // The stored text is matched with its line breaks and indentation, so a change in the
        // writer's layout fails here too.
        EXPECT_NE(saved.find(c.stored), std::string::npos) << saved;

        auto second = newProject();
        // The file holds text ids, so the lookup must be the real catalogue and not the fixture's
        // fakes.
        open(path, *second, catalogue.get());
        const med::CSlideDuration& d = *second->durations;
        EXPECT_EQ(names(d), c.expected);
        EXPECT_EQ(d.getPictureDuration(), 6.5);
        EXPECT_EQ(d.getTransitionDuration(), 1.25);
        EXPECT_EQ(d.isAutoMode(), c.automatic);
        EXPECT_EQ(d.getProportion(), c.proportion);
        EXPECT_TRUE(d.isGlobalFadeInOut());
        EXPECT_TRUE(d.isKenBurns());
    }

    // A file names the transition by its text id, or, written before, by the
    // name it showed in the language it was saved in: the same transition
    // whatever the language now.
    static vltest::CTempFolder packs;
    // There is one locale manager for the process. The pack is therefore set up once, and its
    // folder is static so that it stays until the program ends, also when the test is repeated.
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    if (!locale->findPackGroup("projecttransitions")) {
        vltest::writePack(packs / "projecttransitions-de.brlLang", u"de", u"projecttransitions",
                          {{u"med.transition.wipe", u"Wischen"}, {u"med.transition.slide", u"Schieben"}});
        locale->setLocalePacks(wx(packs.path()), "projecttransitions-", "projecttransitions");
    }
    for (const char* language : {"en-us", "de"}) {
        locale->setLanguage(language, false);
        // Built anew after the language is set, so its transitions are listed under that language.
        peru::P<med::CPluginManager> spoken =
            peru::makeObject<med::CPluginManager>(wx(m_tmp / "animations"), wx(m_tmp / "filter"));
        spoken->hasNeededPlugins();
        // The text id, the English and the German name, each tried under both languages: "Wischen"
        // must be found in English and "Wipe" in German.
        for (const char* stored : {"med.transition.wipe", "Wipe", "Wischen"}) {
            SCOPED_TRACE(std::string(language) + " " + stored);
            auto older = newProject();
            older->reader->setXml(wx(project("<settings><setting key=\"transition\" value=\"" + std::string(stored) +
                                             "\"/></settings>")));
            ASSERT_TRUE(older->reader->readDocument());
            med::applyProjectSettings(*older->reader, *older->durations, spoken.get());
            ASSERT_TRUE(older->durations->getFixedTransition());
            EXPECT_EQ(older->durations->getFixedTransition()->getTextId(), "med.transition.wipe");
            // Saved again, it is named by its text id.
            const std::string again = save(*older, m_tmp / "again.sedprj");
            EXPECT_NE(again.find("<setting key=\"transition\" value=\"med.transition.wipe\"/>"), std::string::npos);
        }
    }
    // The language belongs to the whole process and would otherwise carry over into later tests.
    locale->setLanguage("en-us", false);
}

TEST_F(ProjectFileTest, EmbeddedPicturesComeBack) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    wxImage picture(40, 30);
    // A smooth gradient that stays within a byte: red ends at 40 + 39 * 3 = 157 and green at 60 +
    // 29 * 4 = 176. Swapped axes or channels would give large differences.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) picture.SetRGB(x, y, 40 + x * 3, 60 + y * 4, 128);
    auto first = newProject();
    // No file name is set, so the pixels have no file to come back from and must travel in the
    // project itself.
    auto image = peru::makeObject<graphics::CGraphicImage>(graphics::CRect2D(0, 0, 40, 30), wxBitmap(picture));
    first->trackList.addSubtitleItem(image.get(), 0.0, 3.0);
    const std::string path = m_tmp / "embedded.sedprj";
    save(*first, path);

    auto second = newProject();
    open(path, *second);
    ASSERT_EQ(second->trackList.items.size(), 1u);
    // The cast gives null for an element of another type, which the next check turns into a plain
    // test failure.
    auto* read = peru::tryCast<graphics::CGraphicImage>(second->trackList.items[0]->document->getElement(0).get());
    ASSERT_TRUE(read && read->getBitmap());
    const wxImage back = read->getBitmap()->ConvertToImage();
    // The sizes must agree before the loops, which index both pictures with the same coordinates.
    ASSERT_EQ(back.GetSize(), picture.GetSize());
    int worst = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Keeps the largest difference found in any channel of any pixel.
            worst = std::max({worst, std::abs(back.GetRed(x, y) - picture.GetRed(x, y)),
                              std::abs(back.GetGreen(x, y) - picture.GetGreen(x, y)),
                              std::abs(back.GetBlue(x, y) - picture.GetBlue(x, y))});
        }
    // JPEG is lossy and does not return exact values, so a channel may be off by up to 8.
    EXPECT_LE(worst, 8);
}

TEST_F(ProjectFileTest, OverwritesAreAtomic) {
    // A folder of its own, so that the listing further down shows just what the writes left
    // behind.
    vltest::CTempFolder folder;
    const std::string path = folder / "p.sedprj";
    med::writeProjectFileText(wx(path), wx("first \xC3\xA4"));
    EXPECT_EQ(vltest::readFile(path), "first \xC3\xA4");
    // Replacing a file by a new one can lose its permissions; 0640 must still be there after the
    // next write. The mask with 0777 drops the file type bits.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    med::writeProjectFileText(wx(path), "second");
    EXPECT_EQ(vltest::readFile(path), "second");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A write cut short by the file-size limit leaves the old file as it was.
    const std::string previous(100000, 'x');
    med::writeProjectFileText(wx(path), wx(previous));
    // The limit holds for the whole process, so the old one is kept and put back after the
    // attempt.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Lowers the soft limit alone. The hard limit stays, and so an ordinary user may raise the
    // soft one again.
    limited.rlim_cur = 4096;
    // A write past the limit also raises SIGXFSZ, whose default action ends the process; the
    // failing write reports an error only where that signal is held off.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    try {
        // 200000 characters are far beyond 4096 bytes, so the write breaks off part of the way.
        med::writeProjectFileText(wx(path), wxString(200000, 'y'));
    } catch (const med::IError& e) {
        failed = true;
        EXPECT_EQ(e.getCode(), 16);
        EXPECT_NE(std::string(e.getString()).find("p.sedprj"), std::string::npos) << e.getString();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Tested after the limit is back, since test output sent to a file would fall under it as
    // well.
    EXPECT_TRUE(failed);
    // A plain comparison, so that a failure does not print 100000 characters.
    EXPECT_TRUE(vltest::readFile(path) == previous);
    // The half-written text must not stay behind under another name either.
    EXPECT_EQ(folderListing(folder.path()), std::vector<std::string>{"p.sedprj"});

    // A link stays a link to the replaced file.
    const std::string link = folder / "link.sedprj";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // Renaming a new file over the link would replace the link itself, so the write has to follow
    // it to its target.
    med::writeProjectFileText(wx(link), "through the link");
    EXPECT_EQ(vltest::readFile(path), "through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // Neither a missing parent folder nor a folder in place of the file is put right silently:
    // both throw.
    EXPECT_THROW(med::writeProjectFileText(wx(folder / "missing/p.sedprj"), "x"), med::CError);
    EXPECT_THROW(med::writeProjectFileText(wx(folder.path()), "x"), med::CError);
}

TEST_F(ProjectFileTest, FilesThatAreNoProjectGiveError12) {
    const std::string good = project("<tracks><picture filename=\"file:///p/a.jpg\"/></tracks>"
                                     "<musicitems><music filename=\"file:///m/a.mp3\"/></musicitems>");
    const std::string folder = m_tmp / "folder.sedprj";
    // The folder and the pipe carry the project extension, so it must be the file type that gets
    // them refused.
    std::filesystem::create_directory(folder);
    const std::string fifo = m_tmp / "fifo.sedprj";
    // Opening a pipe for reading normally blocks until someone writes to it. A loader that did so
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string damaged = "the file is no project of this program or is damaged";
    const std::string notUtf8 = "the file is no UTF-8 text";
    // Invalid UTF-8 is reported apart from text that decodes but is no project. The binary content
    // needs its length of 18, since a plain literal would end at the first zero byte. The "nul"
    // file puts a zero byte inside the root tag; that is still valid UTF-8 and so counts as
    // damaged.
    const struct {
        const char* name;
        std::string content, reason;
    } files[] = {
        {"truncated", good.substr(0, good.size() / 2), damaged},
        {"empty", "", damaged},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), notUtf8},
        {"latin-1",
         "<?xml version=\"1.0\"?><rivazadozez slideshow=\"true\"><title name=\"Caf\xE9\"/>"
         "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/></rivazadozez>",
         notUtf8},
        {"nul", good.substr(0, 60) + std::string(1, '\0') + good.substr(60), damaged},
    };
    for (const auto& file : files) {
        const std::string path = m_tmp / (std::string(file.name) + ".sedprj");
        vltest::writeFile(path, file.content);
        expectLoadFails(path, file.name, file.reason);
    }
    expectLoadFails(folder, "folder", "it is no regular file");
    expectLoadFails(fifo, "fifo", "it is no regular file");
    // The reason is the system's own error text, expected in English.
    expectLoadFails(m_tmp / "missing.sedprj", "missing", "No such file or directory");

    // The same file whole is read.
    vltest::writeFile(m_tmp / "good.sedprj", good);
    // Gives a.mp3 a length, so that it can be opened. This load shows that the failures above come
    // from the damage and not from the content.
    m_pMediaInfo->durations = {{"a.mp3", 1.0}};
    auto target = newProject();
    med::loadProjectFile(wx(m_tmp / "good.sedprj"), *target->reader, nullptr, nullptr);
    EXPECT_EQ(target->trackList.calls.size(), 2u);
    EXPECT_EQ(target->music->getCount(), 1);
}

}  // namespace
