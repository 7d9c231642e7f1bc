/*
 * Forwards an event to a target and remembers its type and id while the target's ProcessEvent
 * runs. An event that comes back in during that time is refused, which ends the loop between
 * parent and child.
 */
#include "graphics/controls/EventFilter.h"

#include <initializer_list>

namespace graphics::components {

CEventFilter::CEventFilter() {
    for (wxEventType type : std::initializer_list<wxEventType>{wxEVT_MENU, wxEVT_UPDATE_UI, wxEVT_KEY_UP, wxEVT_KEY_DOWN,
                                                                wxEVT_CHECKBOX})
        m_acceptedTypes[type] = true;
}

bool CEventFilter::filter(wxEvent& event, wxEvtHandler* target, bool anyType) {
    if (!target) return false;
    const int type = event.GetEventType();
    if (!anyType) {
        // Looked up with find, since operator[] would add an entry for each unknown type.
        auto accepted = m_acceptedTypes.find(type);
        if (accepted == m_acceptedTypes.end() || !accepted->second) return false;
    }
    // 0 stands for "nothing being forwarded": an event of id 0 never passes.
    if (event.GetId() == m_nCurrentId) return false;
    // Either match is enough to refuse: while a menu event of id 5 is out, an update-UI event of
    // id 5 and a menu event of id 7 are both turned away.
    if (type == m_nCurrentType) return false;
    m_nCurrentType = type;
    m_nCurrentId = event.GetId();
    // Put back also when the target's handler throws.
    struct SReset {
        CEventFilter& filter;
        ~SReset() { filter.m_nCurrentType = filter.m_nCurrentId = 0; }
    } reset{*this};
    return target->ProcessEvent(event);
}

}  // namespace graphics::components
