// The engine's disc themes as the editor holds them: a theme turns a job
// document into the engine's content document, with the menu it stands for,
// the disc title and the play button's text.
#pragma once

#include <vector>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/Themes.h"

namespace med {

class CReelforgeTheme : public peru::CObject {
public:
    // Takes a reference of its own; the temporary folder is where the engine
    // leaves the theme's encoded streams.
    CReelforgeTheme(reelforge::ITheme* theme, const wxString& temporaryFolder);
    ~CReelforgeTheme() override;
    CReelforgeTheme(const CReelforgeTheme&) = delete;
    CReelforgeTheme& operator=(const CReelforgeTheme&) = delete;

    // The theme folder's name.
    wxString getId() const;
    // The engine's content document of a complete job document; empty when
    // the engine cannot convert it (its last error tells why).
    wxString buildJobXml(const wxString& jobXml, const wxString& baseUri, const wxString& discTitle);

private:
    reelforge::ITheme* m_pTheme;
    const wxString m_sTemporaryFolder;
};

class CReelforgeThemes : public peru::CObject {
public:
    explicit CReelforgeThemes(std::vector<peru::P<CReelforgeTheme>> themes) : m_themes(std::move(themes)) {}

    int getCount() const { return static_cast<int>(m_themes.size()); }
    // The first theme of exactly that id (case counts); null when none.
    peru::P<CReelforgeTheme> findTheme(const wxString& id) const;
    peru::P<CReelforgeTheme> getNoMenuTheme() const { return findTheme("nomenu"); }
    peru::P<CReelforgeTheme> getSimpleTheme() const { return findTheme("simple"); }

private:
    const std::vector<peru::P<CReelforgeTheme>> m_themes;
};

// The job document with the disc texts appended to its root, as a theme is
// given it: "texts" holding "disc.title" and "button.play", each text in
// CDATA sections. Empty when the job document does not parse.
wxString addDiscTexts(const wxString& jobXml, const wxString& discTitle, const wxString& playText);

}  // namespace med
