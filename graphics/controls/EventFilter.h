// Hands a frame's menu, update-UI, key and check-box events to a child
// window, once: an event the child does not handle bubbles back up to the
// frame, which must then handle it itself instead of forwarding it again.
#pragma once

#include <map>

#include <wx/event.h>

namespace graphics::components {

class CEventFilter {
public:
    CEventFilter();

    // True when the event went to target and target's ProcessEvent said so;
    // otherwise the caller processes the event itself. Without anyType only
    // the accepted types pass.
    bool filter(wxEvent& event, wxEvtHandler* target, bool anyType);

private:
    int m_nCurrentType = 0;
    int m_nCurrentId = 0;
    std::map<int, bool> m_acceptedTypes;
};

}  // namespace graphics::components
