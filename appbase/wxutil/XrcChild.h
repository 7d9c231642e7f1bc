// The controls of a window made from an XRC resource, by their resource names.
#pragma once

#include <wx/window.h>
#include <wx/xrc/xmlres.h>

namespace wxutil {

// The named descendant as T; null when there is none, it is of another class or
// there is no parent.
template <class T>
T* xrcChild(const wxWindow* parent, const char* name) {
    return parent ? dynamic_cast<T*>(parent->FindWindow(XRCID(name))) : nullptr;
}

}  // namespace wxutil
