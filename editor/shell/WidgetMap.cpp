#include "editor/shell/WidgetMap.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <wx/ffile.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace med {

namespace {

// One line of the map without its end: top-level title, class, name, label
// (tabs and line breaks made spaces), enabled, the screen rectangle
// "x y w h" and the depth; fields split by tabs.
void writeLine(wxString& out, const wxString& top, const wxString& kind, const wxString& name, wxString label,
               bool enabled, const wxRect& r, int depth) {
    label.Replace("\t", " ");
    label.Replace("\n", " ");
    out << top << '\t' << kind << '\t' << name << '\t' << label << '\t' << (enabled ? 1 : 0) << '\t' << r.x << ' '
        << r.y << ' ' << r.width << ' ' << r.height << '\t' << depth;
}

std::vector<WidgetMapParts>& partSources() {
    static std::vector<WidgetMapParts> sources;
    return sources;
}

// A window's painted parts, one line each below the window's own.
void describeParts(wxWindow* window, const wxString& topTitle, int depth, wxString& out) {
    for (WidgetMapParts source : partSources()) {
        for (const SWidgetMapPart& part : source(window)) {
            if (part.rect.IsEmpty()) continue;
            const wxRect at(window->ClientToScreen(part.rect.GetPosition()), part.rect.GetSize());
            writeLine(out, topTitle, part.kind, part.name, part.label, true, at, depth + 1);
            out << '\n';
        }
    }
}

// One line a shown window: top-level title, class, name, label without
// mnemonics, enabled (1 or 0), the screen rectangle "x y w h", the depth
// below the top-level window and, for check boxes and radio buttons, whether
// checked (1 or 0); fields split by tabs.
void describe(wxWindow* window, const wxString& topTitle, int depth, wxString& out) {
    if (!window->IsShownOnScreen()) return;
    const wxRect r = window->GetScreenRect();
    wxString label = wxStripMenuCodes(window->GetLabel(), wxStrip_Mnemonics);
    // A text field's label is its text.
    if (auto* field = dynamic_cast<wxTextCtrl*>(window)) label = field->GetValue();
    // A choice's label is the chosen text.
    if (auto* combo = dynamic_cast<wxComboBox*>(window)) label = combo->GetValue();
    if (auto* choice = dynamic_cast<wxChoice*>(window)) label = choice->GetStringSelection();
    if (auto* box = dynamic_cast<wxListBox*>(window)) label = box->GetStringSelection();
    // A slider's label is its value, its minimum and its maximum.
    if (auto* slider = dynamic_cast<wxSlider*>(window))
        label = wxString::Format("%d %d %d", slider->GetValue(), slider->GetMin(), slider->GetMax());
    // A status bar's label is its fields' texts.
    if (auto* status = dynamic_cast<wxStatusBar*>(window)) {
        label.clear();
        for (int i = 0; i < status->GetFieldsCount(); ++i) label << (i ? " | " : "") << status->GetStatusText(i);
    }
    writeLine(out, topTitle, window->GetClassInfo()->GetClassName(), window->GetName(), label, window->IsEnabled(), r,
              depth);
    // A check box or radio button also tells whether it is checked.
    if (auto* box = dynamic_cast<wxCheckBox*>(window)) out << '\t' << (box->GetValue() ? 1 : 0);
    if (auto* radio = dynamic_cast<wxRadioButton*>(window)) out << '\t' << (radio->GetValue() ? 1 : 0);
    out << '\n';
    // A list's rows, as "listitem" lines below it.
    if (auto* list = dynamic_cast<wxListCtrl*>(window)) {
        for (long i = 0; i < list->GetItemCount(); ++i) {
            wxRect item;
            if (!list->GetItemRect(i, item)) continue;
            const wxRect at(list->ClientToScreen(item.GetPosition()), item.GetSize());
            writeLine(out, topTitle, "listitem", window->GetName(), list->GetItemText(i), true, at, depth + 1);
            out << '\n';
        }
    }
    describeParts(window, topTitle, depth, out);
    for (wxWindow* child : window->GetChildren()) describe(child, topTitle, depth + 1, out);
}

#ifdef __WXGTK__
// The toolkit's own calls, looked up in the running program so that the
// seam needs no toolkit headers.
struct SAllocation {
    int x, y, width, height;
};
template <typename F>
F toolkit(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

// A menu title or item while it is on screen: the same fields as a window's
// line, with the class "menu" or "menuitem".
void describeMenuWidget(void* widget, const char* kind, const wxString& topTitle, const wxString& label,
                        bool enabled, wxString& out) {
    static auto mapped = toolkit<int (*)(void*)>("gtk_widget_get_mapped");
    static auto window = toolkit<void* (*)(void*)>("gtk_widget_get_window");
    static auto origin = toolkit<int (*)(void*, int*, int*)>("gdk_window_get_origin");
    static auto allocation = toolkit<void (*)(void*, SAllocation*)>("gtk_widget_get_allocation");
    if (!widget || !mapped || !window || !origin || !allocation || !mapped(widget)) return;
    void* gdkWindow = window(widget);
    if (!gdkWindow) return;
    int x = 0, y = 0;
    origin(gdkWindow, &x, &y);
    SAllocation a{};
    allocation(widget, &a);
    writeLine(out, topTitle, kind, kind, wxStripMenuCodes(label, wxStrip_Mnemonics | wxStrip_Accel), enabled,
              wxRect(x + a.x, y + a.y, a.width, a.height), 1);
    out << '\n';
}

void describeMenus(wxFrame* frame, const wxString& topTitle, wxString& out) {
    wxMenuBar* bar = frame->GetMenuBar();
    if (!bar) return;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        wxMenu* menu = bar->GetMenu(i);
        describeMenuWidget(menu->m_owner, "menu", topTitle, bar->GetMenuLabel(i), bar->IsEnabledTop(i), out);
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (!item->IsSeparator())
                describeMenuWidget(item->GetMenuItem(), "menuitem", topTitle, item->GetItemLabel(), item->IsEnabled(),
                                   out);
        }
    }
}
#endif

// The modal dialogs being shown; the toolkit's own message boxes are no
// windows of the program's list.
class CModalDialogs : public wxModalDialogHook {
public:
    std::vector<wxDialog*> open;

protected:
    int Enter(wxDialog* dialog) override {
        open.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { open.erase(std::remove(open.begin(), open.end(), dialog), open.end()); }
};

CModalDialogs& modalDialogs() {
    static CModalDialogs* dialogs = [] {
        auto* hook = new CModalDialogs;
        hook->Register();
        return hook;
    }();
    return *dialogs;
}

// A shown modal dialog: its title as the top-level title, the class "modal"
// and, for a message box, its message and extended message as the label.
void describeModal(wxDialog* dialog, wxString& out) {
    wxString message;
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        message = box->GetMessage() + " " + box->GetExtendedMessage();
    wxString title = dialog->GetTitle();
    title.Replace("\t", " ");
    writeLine(out, title, "modal", dialog->GetClassInfo()->GetClassName(), message, true, wxRect(), 1);
    out << '\n';
}

class CWidgetMap : public wxTimer {
public:
    explicit CWidgetMap(const wxString& file) : m_sFile(file) {}
    void Notify() override {
        wxString out;
        for (wxWindow* top : wxTopLevelWindows) {
            if (!top->IsShownOnScreen()) continue;
            wxString title = top->GetLabel();
            title.Replace("\t", " ");
            describe(top, title, 0, out);
#ifdef __WXGTK__
            if (auto* frame = dynamic_cast<wxFrame*>(top)) describeMenus(frame, title, out);
#endif
        }
        for (wxDialog* dialog : modalDialogs().open) describeModal(dialog, out);
        if (out == m_sLast && wxFileExists(m_sFile)) return;
        m_sLast = out;
        const wxString part = m_sFile + ".part";
        {
            wxFFile file(part, "wb");
            if (!file.IsOpened()) return;
            file.Write(out, wxConvUTF8);
        }
        wxRenameFile(part, m_sFile, true);
    }

private:
    wxString m_sFile, m_sLast;
};

}  // namespace

void addWidgetMapParts(WidgetMapParts parts) {
    std::vector<WidgetMapParts>& sources = partSources();
    if (std::find(sources.begin(), sources.end(), parts) == sources.end()) sources.push_back(parts);
}

void startWidgetMapIfAsked() {
    const char* file = std::getenv("VISTALUME_WIDGET_MAP");
    if (!file || !*file) return;
    // Lives as long as the program.
    static CWidgetMap* map = new CWidgetMap(wxString::FromUTF8(file));
    modalDialogs();
    map->Start(100);
}

}  // namespace med
