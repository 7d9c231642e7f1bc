// An engine theme: a folder with "theme.xml" and "thumbnail.png" that turns the application's
// job XML ("reelforge-content") into the engine's content XML ("reelforge"), adding its own
// clips, playlists, default play and menus, menu templates expanded into pages.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "engine/api/reelforge.h"
#include "engine/api/Themes.h"

namespace gdi {
class Bitmap;
}

namespace reelforge {

class CTheme : public peru::CObject, public virtual ITheme {
public:
    // Reads the file at once; raises CError 9, 5 or 0 when it is no theme.
    explicit CTheme(const std::string& themeXMLPath);
    ~CTheme() override;
    CTheme(const CTheme&) = delete;
    CTheme& operator=(const CTheme&) = delete;

    const char* getId() override { return m_sId.c_str(); }
    const char* getName(const char* language) override;
    const char* getPack() override { return m_sPack.c_str(); }
    gdi::Bitmap* getThumbnail() override { return m_hThumbnail; }
    const char* convert(const char* jobXML, const char* baseURI, const char* temporaryFolder) override;
    int32_t getThumbnailInfo(SReelforgeBitmapInfo* info) override;

    double getOrder() const { return m_dOrder; }
    const std::string& getFolderURI() const { return m_sFolderURI; }

private:
    // Per-page state of one template's expansion.
    struct SExpansion {
        const TiXmlElement* templateElement = nullptr;
        const TiXmlElement* playlist = nullptr;
        std::vector<int32_t> entries;
        // 64 bits, so that no button number can overflow the page arithmetic.
        int64_t moviesPerPage = 0;
        int64_t pageCount = 0;
        int64_t page = 0;
        TiXmlElement* menu = nullptr;
        TiXmlElement* buttons = nullptr;
        // Ids looked up on the page; null where the page has no such button.
        std::map<std::string, TiXmlElement*> buttonMap;
        // Actions whose play would point nowhere; dropped when the page is done.
        std::vector<TiXmlElement*> droppedActions;
        int64_t base() const { return page * moviesPerPage; }
    };

    void loadThumbnail();
    std::string convertJob(const char* jobXML, const char* baseURI, const char* temporaryFolder);
    void buildRawTracks(const TiXmlElement* infile, const std::string& temporaryFolder, TiXmlElement* root);

    // Menus.
    void buildMenus(const TiXmlElement* themeMenus, TiXmlElement* root);
    void selectPlaylist(const char* id, SExpansion& state);
    void appendMovie(const SExpansion& state, size_t entry, TiXmlElement* parent);
    void expandTemplate(const TiXmlElement* templateElement, TiXmlElement* menus);
    void expandPage(SExpansion& state);
    TiXmlElement* lookUpButton(SExpansion& state, const TiXmlElement* source, const char* id);
    void expandPlay(SExpansion& state, const TiXmlElement* source, TiXmlElement* action);
    static void dropAction(SExpansion& state, TiXmlElement* action);
    void replaceMovies(TiXmlElement* menus);
    void addJobTexts(TiXmlElement* stream);
    void addButtonTexts(const SExpansion& state, TiXmlElement* stream);
    void addFlags(const SExpansion& state, TiXmlElement* stream);

    std::string m_sURI;
    std::string m_sFolderURI;
    std::string m_sId;
    double m_dOrder = 0.0;
    std::string m_sPack;
    std::map<std::string, std::string> m_names;
    gdi::Bitmap* m_hThumbnail = nullptr;

    TiXmlDocument m_themeDocument;
    TiXmlDocument m_jobDocument;
    TiXmlDocument m_contentDocument;
    std::string m_sContent;

    // Valid during one conversion.
    const TiXmlElement* m_pJobTexts = nullptr;
    const TiXmlElement* m_pJobClips = nullptr;
    const TiXmlElement* m_pJobPlaylists = nullptr;
};

}  // namespace reelforge
