// A picture in a box of a document: stretched into the box under the
// element's turn and mirroring, with downscaled copies kept per view so that
// large photos are not scaled down on every repaint.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include <wx/bitmap.h>
#include <wx/filename.h>

#include "graphics/GraphicElement.h"

namespace graphics {

// Owned copies under a key of (view address, flag).
template <class T>
class TResourceBuffer : public peru::CObject {
public:
    using Key = std::pair<uintptr_t, unsigned char>;

    ~TResourceBuffer() override { clear(); }
    // The entry, made empty when missing.
    std::unique_ptr<T>& at(const void* owner, bool flag) {
        return m_entries[Key(reinterpret_cast<uintptr_t>(owner), flag ? 1 : 0)];
    }
    // Null when there is none.
    const T* find(const void* owner, bool flag) const {
        const auto found = m_entries.find(Key(reinterpret_cast<uintptr_t>(owner), flag ? 1 : 0));
        return found == m_entries.end() ? nullptr : found->second.get();
    }
    void clear() { m_entries.clear(); }
    size_t size() const { return m_entries.size(); }

private:
    std::map<Key, std::unique_ptr<T>> m_entries;
};

class CGraphicImage : public CGraphicElement {
public:
    CGraphicImage();
    // The picture fills the rectangle.
    CGraphicImage(const CRect2D& rect, const wxBitmap& bitmap);
    ~CGraphicImage() override;

    void setRotation(double degrees) override;
    void setOption(int index, bool value) override;
    void paint(const CPaintInfo& info) override;
    bool isEmpty() const override { return !m_pBitmap; }
    wxString getHintText() const override;
    bool hitTestPixel(int x, int y, const CPaintInfo& info) const override;
    void assign(const peru::IBase* other) override;
    void writeXml(wxXmlNode* node, IResourceOutputStore* store) const override;
    void readXml(const wxXmlNode* node, IResourceInputStore* store) override;
    int getType() const override { return kGraphicImage; }
    wxString getCustomTypeName() const override { return wxString(); }
    void setColoured(bool coloured) override;
    void clearContent() override;

    // Null when empty.
    const wxBitmap* getBitmap() const { return m_pBitmap.get(); }
    // Takes a copy and forgets the file name: the picture no longer is that file's.
    void setBitmap(const wxBitmap& bitmap);
    wxFileName getFileName() const { return m_fileName; }
    void setFileName(const wxFileName& fileName) { m_fileName = fileName; }
    // The picture's aspect fitted into the current size, around the same centre.
    void fitSizeToBitmap();
    const TResourceBuffer<wxBitmap>& getCopies() const { return m_copies; }
    const CRect2D& getBorderInsets() const { return m_insets; }

private:
    // The copy of the key at whole pixels of size, made when it is missing or of another size.
    const wxBitmap& copyFor(const void* owner, bool flag, int width, int height) const;
    void paintBitmap(const wxBitmap& bitmap, const CPaintInfo& info) const;

    std::unique_ptr<wxBitmap> m_pBitmap;
    mutable TResourceBuffer<wxBitmap> m_copies;
    wxFileName m_fileName;
    CRect2D m_insets;
};

peru::P<CGraphicElement> newGraphicImage();

}  // namespace graphics
