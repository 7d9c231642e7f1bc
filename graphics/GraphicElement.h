// Everything that stands on a graphic document: a box given by its centre
// and size, turned in whole degrees, mirrored, shown or hidden, named,
// tagged and grouped; the type table that names the kinds of element in
// the XML, and the making of an element from its XML name.
#pragma once

#include <map>
#include <vector>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/Geometry.h"
#include "graphics/PaintInfo.h"
#include "graphics/ResourceStore.h"

class wxXmlNode;

namespace graphics {

class CGraphicBase;
class CGraphicElement;

class IGraphicListener : public peru::CObject {
public:
    virtual void onGraphicChanged(CGraphicBase* changed) = 0;
};

// Bits of the flag word.
enum EGraphicFlags {
    kGraphicFlagNew = 1,
    kGraphicFlagSelected = 2,
    kGraphicFlagHighlighted = 4,
    kGraphicFlagHandle = 8,
    kGraphicFlagSelectable = 16,
    kGraphicFlagEditable = 32,
};

// Indices of setOption / getOption.
enum EGraphicOption { kOptionMirrorX = 0, kOptionMirrorY = 1, kOptionVisible = 2 };

class CGraphicBase : public peru::CObject {
public:
    CGraphicBase();
    ~CGraphicBase() override;

    virtual wxString getName() const;
    // Tells no listener.
    void setName(const wxString& name) { m_sName = name; }
    virtual wxString getDisplayName() const;
    // The top-left corner of the unrotated box.
    virtual CVector2D getPosition() const;
    virtual void setPosition(double x, double y);
    virtual CVector2D getCenter() const;
    virtual void setCenter(const CVector2D& center);
    virtual CVector2D getSize() const;
    virtual void setSize(const CVector2D& size);
    // Sizes the box so that the turned box gets the wanted extent.
    virtual void transform(const CVector2D& wantedExtent);
    virtual CVector2D getRotatedSize() const;
    // Whole degrees in 0 .. 360; a value that is no finite number gives 0.
    virtual void setRotation(double degrees);
    virtual double getRotation() const;
    virtual void setOption(int index, bool value);
    virtual bool getOption(int index) const;
    virtual CRect2D getBoundingRect() const;
    virtual CPolygon getOutline() const;
    virtual CPolygon getRotatedOutline() const;
    virtual void paint(const CPaintInfo& info);
    virtual void setFlags(int flags);
    virtual int getFlags() const;
    virtual int getHandleId() const;
    virtual bool isEmpty() const;
    // Moves and sizes the bounding box as the matrix carries it.
    virtual void transformBounds(const CMatrix& matrix);
    virtual wxString getHintText() const;

    void notifyChanged();
    void addListener(IGraphicListener* listener);
    void removeListener(IGraphicListener* listener);
    bool hasListener(const IGraphicListener* listener) const;

    bool isVisible() const { return m_bVisible; }
    void setVisible(bool visible);
    bool isSelected() const { return (m_nFlags & kGraphicFlagSelected) != 0; }
    void setSelected(bool selected) { setFlagBit(kGraphicFlagSelected, selected); }
    bool isHighlighted() const { return (m_nFlags & kGraphicFlagHighlighted) != 0; }
    void setHighlighted(bool highlighted) { setFlagBit(kGraphicFlagHighlighted, highlighted); }
    bool isSelectable() const { return (m_nFlags & kGraphicFlagSelectable) != 0; }
    void setSelectable(bool selectable) { setFlagBit(kGraphicFlagSelectable, selectable); }
    bool hasFlag8() const { return (m_nFlags & kGraphicFlagHandle) != 0; }
    bool hasFlag32() const { return (m_nFlags & kGraphicFlagEditable) != 0; }
    // The rotation, as a whole number, is not a multiple of 90.
    bool isRotatedOffAxis() const;

protected:
    void setFlagBit(int bit, bool on) { setFlags(on ? (getFlags() | bit) : (getFlags() & ~bit)); }

    std::vector<IGraphicListener*> m_listeners;
    CVector2D m_center;
    CVector2D m_size;
    wxString m_sName;
    double m_dRotation = 0.0;
    int m_nFlags = kGraphicFlagNew;
    bool m_bMirrorX = false;
    bool m_bMirrorY = false;
    bool m_bVisible = true;
    // A tag is carried while its entry is true.
    mutable std::map<wxString, bool> m_tags;
};

class CGraphicElement : public CGraphicBase {
public:
    CGraphicElement();
    ~CGraphicElement() override;

    wxString getDisplayName() const override;
    wxString getHintText() const override;

    // Inside the turned box.
    virtual bool hitTest(int x, int y) const;
    // True where the element's pixel is transparent.
    virtual bool hitTestPixel(int x, int y, const CPaintInfo& info) const;
    // Copies the common properties of another element; anything else is ignored.
    virtual void assign(const peru::IBase* other);
    virtual void writeXml(wxXmlNode* node, IResourceOutputStore* store) const;
    // Reads the common part as it stands: no listener is told.
    virtual void readXml(const wxXmlNode* node, IResourceInputStore* store);
    virtual int getType() const = 0;
    virtual wxString getCustomTypeName() const = 0;
    virtual void setColoured(bool coloured);
    virtual bool isColoured() const;
    virtual void setHintText(const wxString& text);
    virtual void clearContent();
    // Whether the areas of two circles, two rectangles, two shapes or a circle and a
    // rectangle or shape meet; any other pairing answers false.
    virtual bool hitTestArea(const CGraphicElement* other) const;

    const wxString& getContentId() const { return m_sContentId; }
    void setContentId(const wxString& id) { m_sContentId = id; }
    bool isModified() const { return m_bModified; }
    void setModified(bool modified) { m_bModified = modified; }
    void* getUserData() const { return m_pUserData; }
    void setUserData(void* data) { m_pUserData = data; }

    // Asking for a tag never added leaves a false entry behind.
    bool hasTag(const wxString& tag) const;
    void addTag(const wxString& tag);
    void removeTag(const wxString& tag);
    std::vector<wxString> getTags() const;
    // Joined with "," and no blanks.
    wxString getTagsText() const;

    bool isInGroup(int id) const;
    void addToGroup(int id);
    void removeFromGroup(int id);
    bool hasGroups() const;
    std::vector<int> getGroupIds() const;
    void setGroupIds(const std::vector<int>& ids);
    bool sharesGroupWith(const CGraphicElement& other) const;

protected:
    mutable std::map<int, bool> m_groups;
    bool m_bColoured = true;
    bool m_bModified = false;
    wxString m_sContentId;
    wxString m_sHintText;
    void* m_pUserData = nullptr;
};

// --- the type table ---

enum EGraphicType {
    kGraphicBase = 0,
    kGraphicPaper = 1,
    kGraphicImage = 2,
    kGraphicText = 3,
    kGraphicTextCircle = 4,
    kGraphicTable = 5,
    kGraphicLine = 6,
    kGraphicPoint = 7,
    kGraphicCircle = 8,
    kGraphicHandle = 9,
    kGraphicRectangle = 10,
    kGraphicShape = 11,
    kGraphicArrow = 12,
    kGraphicDimension = 13,
    kGraphicCustom = 14,
    kGraphicDummy = 15,
};

// Raises wxutil::CWXError for an id beyond the table.
wxString GraphicTypeToXml(int type);
bool isKnownGraphicType(const wxString& name);
// The first id whose XML name equals the name ignoring case; raises
// wxutil::CWXError otherwise.
int GraphicTypeFromXml(const wxString& name);
wxString graphicTypeDisplayName(int type);

// Makes elements whose names the type table does not know.
class IGraphicElementFactory : public virtual peru::IBase {
public:
    // Null when the name is not one of its own.
    virtual peru::P<CGraphicElement> createElement(const wxString& name) = 0;
};

// The content ids the host knows, and the texts the editors show for them.
class IContentIdProvider : public virtual peru::IBase {
public:
    virtual int getContentIdCount() = 0;
    // 0 <= index < getContentIdCount().
    virtual wxString getContentId(int index) = 0;
    // Empty when the id has no text.
    virtual wxString getContentIdText(const wxString& contentId) = 0;
    // The id's name in a menu.
    virtual wxString getContentIdDisplayName(const wxString& contentId) = 0;
};

// Process-wide hooks; nothing in the program sets them.
void setGraphicElementFactory(IGraphicElementFactory* factory);
IGraphicElementFactory* getGraphicElementFactory();
void setContentIdProvider(IContentIdProvider* provider);
peru::P<IContentIdProvider> getContentIdProvider();

// A new element of the type of that XML name, or one the factory hook
// makes; raises wxutil::CWXError when none can be made.
peru::P<CGraphicElement> createGraphicElement(const wxString& name);
peru::P<CGraphicElement> newGraphicElement(int type);

}  // namespace graphics
