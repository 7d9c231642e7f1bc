// An ordered list of elements, painted bottom (index 0) to top, written to
// and read from XML, moved and scaled as a whole, and searched for the
// element under a point. It listens to its elements to keep a cached
// bounding box.
#pragma once

#include <vector>

#include "graphics/GraphicElement.h"

namespace graphics {

class CGraphicDocumentMask;

class CGraphicContainer : public IGraphicListener {
public:
    CGraphicContainer();
    ~CGraphicContainer() override;
    CGraphicContainer(const CGraphicContainer&) = delete;
    CGraphicContainer& operator=(const CGraphicContainer&) = delete;

    void onGraphicChanged(CGraphicBase* changed) override;
    virtual void beginUpdate();
    virtual void endUpdate();
    virtual void updateBoundingBox();
    virtual void removeAll();
    // Paints the visible elements, bottom first.
    virtual void paint(const CPaintInfo& info);
    // Paints so that only the target's pixels inside the mask change; a null or empty mask
    // paints as paint does.
    void paintThroughMask(const CPaintInfo& info, CGraphicDocumentMask* mask);

    int getCount() const { return static_cast<int>(m_elements.size()); }
    bool isEmpty() const { return m_elements.empty(); }
    // Raises peru::CCastError for an entry that is no element.
    peru::P<CGraphicElement> getElement(int index) const;
    const peru::P<CGraphicBase>& getEntry(int index) const { return m_elements.at(static_cast<size_t>(index)); }
    void add(CGraphicBase* element);
    // The same element objects then belong to both containers.
    void addAll(const CGraphicContainer& other);
    // The topmost occurrence.
    bool remove(CGraphicBase* element);
    int indexOf(const CGraphicBase* element) const;
    // The index counts in the list without the element.
    void moveElementTo(CGraphicBase* element, int index);
    bool hasElementWithTag(const wxString& tag) const;
    void setAllVisible(bool visible);
    void transform(const CMatrix& matrix);
    // Scales and moves the content box onto the target.
    void fitInto(const CRect2D& target);
    CRect2D getBoundingBox();
    // The bounding box unless a content box was given.
    CRect2D getContentBox();
    void setContentBox(const CRect2D& box);
    bool hasContentBox() const { return m_bContentBoxSet; }
    // The topmost element whose flags share a bit with the mask and that
    // lies under the point; null when none.
    peru::P<CGraphicElement> findElementAt(int x, int y, const CPaintInfo& info, int flagMask) const;

    void writeXml(wxXmlNode* node, IResourceOutputStore* store);
    // Raises wxutil::CWXError for a child no element can be made of; what
    // was read before it stays.
    void readXml(const wxXmlNode* node, IResourceInputStore* store);
    // Puts the container on the system clipboard.
    void copyToClipboard();

protected:
    int getUpdateCounter() const { return m_nUpdateCounter; }

private:
    void detach(CGraphicBase* element);

    std::vector<peru::P<CGraphicBase>> m_elements;
    int m_nUpdateCounter = 0;
    bool m_bBoundingBoxValid = false;
    CRect2D m_boundingBox;
    bool m_bContentBoxSet = false;
    CRect2D m_contentBox;
};

class CGraphicDocument : public CGraphicContainer {};

peru::P<CGraphicDocument> newGraphicDocument();

}  // namespace graphics
