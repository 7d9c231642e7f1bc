// Text between the base library (UTF-16) and wxWidgets (wchar_t), through
// UTF-8 so that no character is lost on the way.
#pragma once

#include <wx/string.h>

#include "base/string/String.h"

namespace wxutil {

// A null text becomes the empty text.
inline wxString toWxString(const peru::String& text) {
    if (text->isNull()) return wxString();
    const std::string utf8 = peru::toStdString(text);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

// Never null: the empty wxString gives the empty text.
inline peru::String toPeruString(const wxString& text) {
    if (text.empty()) return peru::String();
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return peru::String::fromUTF8(utf8.data(), static_cast<int32_t>(utf8.length()));
}

}  // namespace wxutil
