// What goes onto a data disc, and what a data disc holds: a volume with a
// title, an optional VIDEO_TS folder and a tree of folders and files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace common::kiln::wx {

class CFolder;

class CVolume : public peru::CObject {
public:
    virtual void clear() {}
};

class CVolumeItem : public peru::CObject {
public:
    CVolumeItem() = default;
    CVolumeItem(const wxString& name, const wxFileName& fileName) : m_sName(name), m_fileName(fileName) {}

    virtual bool isFolder() const = 0;
    // Name and file name of the other item; the parent stays.
    virtual void copyFrom(CVolumeItem* other);

    const wxString& getName() const { return m_sName; }
    void setName(const wxString& name) { m_sName = name; }
    // For a file to be written: the source file on the computer.
    const wxFileName& getFileName() const { return m_fileName; }
    void setFileName(const wxFileName& fileName) { m_fileName = fileName; }
    // The folder that holds the item; null for a root folder, an item in no
    // folder, or one whose folder is gone.
    CFolder* getParent() const { return m_parent ? *m_parent : nullptr; }

    // The item's place inside the volume: its folders as directories, a
    // file's name as name.
    wxFileName getVolumePath() const;

private:
    friend class CFolder;
    wxString m_sName;
    wxFileName m_fileName;
    // Not owning: the folder clears the shared slot when it dies.
    std::shared_ptr<CFolder*> m_parent;
};

class CFolder : public CVolumeItem {
public:
    CFolder();
    CFolder(const wxString& name, const wxFileName& fileName);
    ~CFolder() override;

    bool isFolder() const override { return true; }
    // Also a copy of each of the other folder's children, behind those already here.
    void copyFrom(CVolumeItem* other) override;
    virtual void clear();
    virtual void removeAllItems();
    // Appends the item and makes this folder its parent; a folder that held
    // it before keeps it.
    virtual void addItem(const peru::P<CVolumeItem>& item);
    virtual void removeItem(CVolumeItem* item);

    int getItemCount() const { return static_cast<int>(m_children.size()); }
    peru::P<CVolumeItem> getItem(int index) const;

private:
    std::vector<peru::P<CVolumeItem>> m_children;
    std::shared_ptr<CFolder*> m_self;
};

class CFile : public CVolumeItem {
public:
    CFile() = default;
    CFile(const wxString& name, const wxFileName& fileName, int64_t size)
        : CVolumeItem(name, fileName), m_nSize(size) {}

    bool isFolder() const override { return false; }
    void copyFrom(CVolumeItem* other) override;

    int64_t getSize() const { return m_nSize; }
    void setSize(int64_t size) { m_nSize = size; }

private:
    int64_t m_nSize = 0;
};

class CDataVolume : public CVolume {
public:
    CDataVolume();
    void clear() override;

    peru::P<CFolder> getRootFolder() const { return m_pRoot; }
    const wxString& getTitle() const { return m_sTitle; }
    void setTitle(const wxString& title) { m_sTitle = title; }
    // Empty when there is none.
    const wxFileName& getVideoTSFolder() const { return m_videoTS; }
    void setVideoTSFolder(const wxFileName& folder) { m_videoTS = folder; }

private:
    peru::P<CFolder> m_pRoot;
    wxString m_sTitle;
    wxFileName m_videoTS;
};

}  // namespace common::kiln::wx
