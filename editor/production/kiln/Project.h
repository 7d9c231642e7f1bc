// What a data project writes: a project type and a volume.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/production/kiln/Volume.h"

namespace common::kiln::wx {

class IProject : public virtual peru::IBase {
public:
    // 0: no type, the library's default.
    virtual void setType(int type) = 0;
    virtual int getType() = 0;
};

class CProject : public peru::CObject, public virtual IProject {
public:
    void setType(int type) override { m_nType = type; }
    int getType() override { return m_nType; }

private:
    int m_nType = 0;
};

class IDataProject : public virtual IProject {
public:
    virtual peru::P<CDataVolume> getVolume() = 0;
};

class CDataProject : public CProject, public virtual IDataProject {
public:
    CDataProject() : m_pVolume(peru::makeObject<CDataVolume>()) {}
    peru::P<CDataVolume> getVolume() override { return m_pVolume; }

private:
    peru::P<CDataVolume> m_pVolume;
};

}  // namespace common::kiln::wx
