// The frame's menu bar and the program-wide commands hanging off it: help,
// language, about, the problem report, the internet-services items and quit.
#include <wx/ffile.h>
#include <wx/menu.h>

#include "appbase/dialog/AboutDialog.h"
#include "appbase/dialog/LanguageDialog.h"
#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/shell/ProblemReportHooks.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/StartupHooks.h"
#include "graphics/Helpers.h"
#include "graphics/SkinManager.h"
#include "graphics/editing/Editor.h"

namespace med {

namespace {

using wxutil::text;

// Builds the menu bar and carries out the commands that concern the program rather than the
// project. The internet manager feeds three of the menus with groups of items, whose ids are
// shifted by a fixed offset when appended and shifted back in onInternetMenu. The manager may be
// absent, so each use tests for it first. Dialog commands run inside runCommand and release their
// dialog on success and on error; a refusal from the manager can end the program.
constexpr const char* kVersionText = "1.0.0.14 (0001)";

// A menu without its picture is still a menu: a missing skin file costs
// only the picture.
const wxBitmap* applicationBitmap(const wxString& name, peru::P<CSkinManagerBitmap>& keep) {
    // The returned pointer belongs to the object in keep, so the caller must hold keep for as long
    // as it uses the bitmap. Null means there is no usable picture.
    try {
        keep = CSkinManager::getInstance()->getBitmap(name);
    } catch (...) {
        // Drops whatever the caller's variable held before, so that a failed load cannot return an
        // older picture.
        keep = nullptr;
    }
    return keep && keep->getBitmap() && keep->getBitmap()->IsOk() ? keep->getBitmap() : nullptr;
}

// Gives null for a missing or invalid picture, so callers can pass the result straight on to the
// menu item.
const wxBitmap* graphicsBitmap(const wxString& name) {
    const wxBitmap* bitmap = graphics::CSkinManager::getInstance()->getBitmap(name, false);
    return bitmap && bitmap->IsOk() ? bitmap : nullptr;
}

// The whole file as text; empty when it cannot be read.
wxString fileText(const wxFileName& file) {
    wxString content;
    // Binary mode leaves the line ends as they stand in the file; the bytes are read as UTF-8.
    wxFFile in(file.GetFullPath(), "rb");
    if (in.IsOpened()) in.ReadAll(&content, wxConvUTF8);
    return content;
}

// One group of the manager's menu items, as pointers to its methods for the count and for the id
// and text at an index. This lets a single loop fill any of the groups.
struct SInternetGroup {
    int (brl_manager::IBrlInetManager::*count)();
    int (brl_manager::IBrlInetManager::*id)(int);
    peru::String (brl_manager::IBrlInetManager::*itemText)(int);
};

// The order counts: createMenuBar puts group 0 into the settings menu, group 1 into the online
// menu and group 2 into the help menu.
const SInternetGroup kInternetGroups[3] = {
    {&brl_manager::IBrlInetManager::getMenuItemCount, &brl_manager::IBrlInetManager::getMenuItemId,
     &brl_manager::IBrlInetManager::getMenuItemText},
    {&brl_manager::IBrlInetManager::getMenu2ItemCount, &brl_manager::IBrlInetManager::getMenu2ItemId,
     &brl_manager::IBrlInetManager::getMenu2ItemText},
    {&brl_manager::IBrlInetManager::getMenu3ItemCount, &brl_manager::IBrlInetManager::getMenu3ItemId,
     &brl_manager::IBrlInetManager::getMenu3ItemText},
};

}  // namespace

// Adds no texts; a derived frame overrides this to name its produce command.
void CSlideshowRivazAdozezFrame::getProduceMenuText(std::map<wxString, wxString>&) {}

// An id of 0 means a separator, a positive one an entry, and a negative one adds nothing. Id 5
// becomes kInternetMenuFirstId + 5, and onInternetMenu takes the same offset off again.
void CSlideshowRivazAdozezFrame::appendInternetMenuItem(wxMenu* menu, int itemId, const wxString& itemText) {
    if (itemId == 0) menu->AppendSeparator();
    else if (itemId > 0) menu->Append(kInternetMenuFirstId + itemId, itemText, wxEmptyString);
}

// Makes all the menus and hands them to the frame in one bar. It calls the virtual
// getProduceMenuText, so it has to run after the derived frame is constructed; from a base
// constructor the call would reach the base version, which adds nothing.
void CSlideshowRivazAdozezFrame::createMenuBar() {
    peru::P<brl_manager::IBrlInetManager> inet = m_pApp->getInetManager();
    // The wrapper's three item groups; all empty without a wrapper.
    auto appendGroup = [&](wxMenu* menu, int group) {
        if (!inet) return;
        const SInternetGroup& g = kInternetGroups[group];
        const int count = (inet.get()->*g.count)();
        for (int i = 0; i < count; ++i)
            appendInternetMenuItem(menu, (inet.get()->*g.id)(i), wxutil::toWxString((inet.get()->*g.itemText)(i)));
    };
    // The size is asked before a group is appended, so that an empty group leaves no separator or
    // empty menu behind.
    auto groupSize = [&](int group) { return inet ? (inet.get()->*kInternetGroups[group].count)() : 0; };
    // These hold the skin pictures while the menu items below are being made from them.
    peru::P<CSkinManagerBitmap> settingsPicture, aboutPicture;

    auto* file = new wxMenu;
    graphics::appendMenuItem(file, kNewProjectMenuId, text("med.menu.new", "New"), wxEmptyString,
                             graphicsBitmap("16x16_New.png"));
    file->AppendSeparator();
    graphics::appendMenuItem(file, kLoadProjectMenuId, text("med.menu.loadproject", "Load project"), wxEmptyString,
                             graphicsBitmap("16x16_Open.png"));
    graphics::appendMenuItem(file, kSaveProjectMenuId, text("med.menu.saveproject", "Save project"), wxEmptyString,
                             graphicsBitmap("16x16_Save.png"));
    graphics::appendMenuItem(file, kSaveProjectAsMenuId, text("med.menu.saveprojectas", "Save project as..."),
                             wxEmptyString, graphicsBitmap("16x16_Save As.png"));
    file->AppendSeparator();
    std::map<wxString, wxString> texts;
    getProduceMenuText(texts);
    // The text is looked up by key; a frame that did not fill it in gets an empty one. The menu
    // owns the item, and the member only points to it.
    m_pProduceMenuItem = file->Append(kProduceMenuId, texts["med.menu.produce"]);
    // Producing needs a track list that currently allows editing; without a list the entry starts
    // disabled.
    m_pProduceMenuItem->Enable(m_pTrackList && m_pTrackList->isEditingEnabled());
    file->AppendSeparator();
    file->Append(kQuitMenuId, text("med.menu.quit", "Quit"));

    auto* edit = new wxMenu;
    auto* insert = new wxMenu;
    auto* element = new wxMenu;
    auto* view = new wxMenu;
    // The graphic editor fills these four menus itself. Without an editor they stay empty but
    // still appear in the bar.
    if (graphics::components::CEditor* editor = getGraphicEditor()) {
        editor->buildEditMenu(edit);
        editor->buildInsertMenu(insert);
        editor->buildElementMenu(element);
        editor->buildViewMenu(view);
    }

    auto* settings = new wxMenu;
    // The number equals CSlideshowEditorFrame::kSettingsMenuId; the two must stay the same for
    // that id to mean this entry.
    graphics::appendMenuItem(settings, 6359, text("med.menu.commonsettings", "Common"), wxEmptyString,
                             applicationBitmap("16x16_rivazadozez_settings.png", settingsPicture));
    settings->AppendSeparator();
    settings->Append(kLanguageMenuId, text("med.menu.SelectLanguage", "Language"));
    if (groupSize(0) > 0) {
        settings->AppendSeparator();
        appendGroup(settings, 0);
    }

    // Stays null when group 1 is empty, and the bar then gets no online menu.
    wxMenu* internet = nullptr;
    if (groupSize(1) > 0) {
        internet = new wxMenu;
        appendGroup(internet, 1);
    }

    auto* help = new wxMenu;
    help->Append(kHelpMenuId, text("med.menu.HelpMenu", "Contents"));
    help->AppendSeparator();
    if (groupSize(2) > 0) {
        appendGroup(help, 2);
        help->AppendSeparator();
    }
    help->Append(kProblemReportMenuId, text("med.menu.SendErrorReport", "Send a Problem Report to Brindell"));
    graphics::appendMenuItem(help, kAboutMenuId, text("med.menu.About", "About.."), wxEmptyString,
                             applicationBitmap("16x16_about.png", aboutPicture));

    auto* bar = new wxMenuBar;
    bar->Append(file, text("med.menu.file", "&File"));
    bar->Append(edit, text("med.menu.edit", "&Edit"));
    bar->Append(insert, text("med.menu.insert", "&Insert"));
    bar->Append(element, text("med.menu.element", "&Element"));
    bar->Append(view, text("med.menu.view", "&View"));
    bar->Append(settings, text("med.menu.settings", "Settings"));
    if (internet) bar->Append(internet, text("med.menu.Internet", "&Online"));
    bar->Append(help, text("med.menu.Help", "&?"));
    // From here the frame owns the bar, and through it all the menus and their items.
    SetMenuBar(bar);
}

// Supplies the text under the same key that createMenuBar reads; a different key would leave the
// produce entry without a name.
void CSlideshowEditorFrame::getProduceMenuText(std::map<wxString, wxString>& texts) {
    texts["med.menu.produce"] = text("med.menu.produce.slideshow", "Produce slideshow");
}

void CSlideshowRivazAdozezFrame::onQuit(wxCommandEvent&) {
    // As the close box: unsaved changes are asked about first.
    Close(false);
}

void CSlideshowRivazAdozezFrame::onHelp(wxCommandEvent&) {
    wxutil::runCommand(this, [&] { m_pApp->showHelpTopic("introduction"); });
}

void CSlideshowRivazAdozezFrame::onLanguage(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // Declared before the dialog so that the picture outlives the dialog's construction.
        peru::P<CSkinManagerBitmap> header;
        const wxBitmap* picture = applicationBitmap("SelectLanguageTitle.png", header);
        auto* dialog = new common::dialog::wx::CLanguageDialog(this, picture ? *picture : wxNullBitmap);
        try {
            wxString chosen;
            // The language changes only when the dialog confirms and a language was really chosen;
            // a cancelled dialog or an empty choice changes nothing.
            if (dialog->applySelection(m_pApp->getInetManager().get(), "rivazadozez", chosen) && !chosen.empty())
                m_pApp->setLanguage(chosen);
        } catch (...) {
            dialog->Destroy();
            // Passed on to runCommand once the dialog is released.
            throw;
        }
        dialog->Destroy();
    });
}

void CSlideshowRivazAdozezFrame::onAbout(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        wxString version = kVersionText;
        // The manager is given the built-in version and may return a different text to show;
        // without a manager the built-in one is shown as it is.
        if (peru::P<brl_manager::IBrlInetManager> inet = m_pApp->getInetManager())
            version = wxutil::toWxString(inet->getProductDisplayVersion(wxutil::toPeruString(version)));
        peru::P<CSkinManagerBitmap> header, logo;
        const wxBitmap* headerPicture = applicationBitmap("aboutdialog.png", header);
        auto* dialog = new common::dialog::wx::CAboutDialog(
            this, headerPicture ? *headerPicture : wxNullBitmap,
            text("med.CSlideshowRivazAdozezFrame.about.rights",
                 "Copyright (C) Brindell. All rights reserved.\nMake slideshows of your pictures, with music, "
                 "titles and transitions, for the screen and for DVD."),
            kProductName, version);
        try {
            dialog->addLibraryNotice(kProductName);
            if (const wxBitmap* logoPicture = applicationBitmap("softrendererlogo.png", logo))
                dialog->addLogo(*logoPicture);
            dialog->SetBackgroundColour(*wxWHITE);
            // Only the height is fixed; the width stays as the dialog worked it out.
            dialog->SetSize(dialog->GetSize().GetWidth(), 450);
            dialog->showModal();
        } catch (...) {
            dialog->Destroy();
            throw;
        }
        dialog->Destroy();
    });
}

// Gathers everything useful in the log first and makes the report last, so what is logged here is
// in place by then.
void CSlideshowRivazAdozezFrame::onProblemReport(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (peru::P<brl_manager::IBrlInetManager> inet = m_pApp->getInetManager()) {
            bool closeRequest = false;
            // The program closes, and no report is made, only when the manager both answers no and
            // asks for closing.
            if (!inet->canContactSupport(closeRequest) && closeRequest) {
                closeApplication();
                return;
            }
        }
        m_pApp->logInfo(
            wxString::Format("Hardware Support enabled = %s", m_pApp->isHardwareSupport() ? "true" : "false"));
        SStartupHooks& hooks = startupHooks();
        // A hook may be unset, and its texts are then left out.
        if (hooks.logEngineTexts) hooks.logEngineTexts(*m_pApp);
        if (hooks.logBurnerTexts) hooks.logBurnerTexts(*m_pApp);

        const wxFileName crashLog = m_pApp->getCrashLogFile();
        // The text of the last crash goes into the log under its own heading; without a crash log
        // nothing is added.
        if (crashLog.FileExists()) {
            m_pApp->logText("################################\n"
                            "######### CRASHLOG #############\n"
                            "################################");
            m_pApp->logText(fileText(crashLog));
        }
        if (peru::P<wxutil::CLogManager> log = m_pApp->getLogManager()) {
            wxFileName previous(log->getPath());
            // SetName changes the name but not the extension, so for a log called app.log the
            // earlier one is looked for as app.1.log in the same folder.
            previous.SetName(previous.GetName() + ".1");
            if (previous.FileExists()) {
                const wxString line(wxUniChar('#'), 33);
                m_pApp->logText(line + "\n" + line + "\n" + line);
                m_pApp->logText(fileText(previous));
            }
        }
        makeProblemReport(*m_pApp);
    });
}

void CSlideshowRivazAdozezFrame::onInternetMenu(wxCommandEvent& event) {
    // Starts as true so that a missing manager, or an error before the manager has answered,
    // leaves the program running.
    bool goOn = true;
    wxutil::runCommand(this, [&] {
        if (peru::P<brl_manager::IBrlInetManager> inet = m_pApp->getInetManager())
            goOn = inet->processMenuItem(event.GetId() - kInternetMenuFirstId);
    });
    // The wrapper refused: the program ends without a question.
    if (!goOn) closeApplication();
}

}  // namespace med
