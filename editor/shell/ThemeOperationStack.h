// The undoable change that applies a theme to the edited document, so that
// one undo takes the whole theme away again.
#pragma once

#include "editor/shell/Theme.h"
#include "graphics/Operation.h"

namespace med {

class CThemeOperationStack : public graphics::components::COperationStack {
public:
    CThemeOperationStack(const wxString& name, theme::CTheme* theme)
        : graphics::components::COperationStack(name), m_pTheme(theme) {}

    peru::P<theme::CTheme> getTheme() const { return m_pTheme; }

private:
    peru::P<theme::CTheme> m_pTheme;
};

}  // namespace med
