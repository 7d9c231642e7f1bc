// The engine context the application hands to long jobs, the internal view
// the factories pass on, the progress sink of a running job and the pictures
// its sources share.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <cstdint>
#include <memory>

#include "engine/api/Context.h"

namespace reelforge {

class CPictureShare;

class IReelforgeContextInt : public virtual IReelforgeContext {
public:
    // The sink with a reference for the caller, or null.
    virtual peru::P<IProgress> getProgress() const = 0;
    virtual void setProgress(IProgress* progress) = 0;
    // The job's hold on the pictures its sources share; null: each reads its own.
    virtual std::shared_ptr<CPictureShare> getPictureShare() const = 0;
    virtual void setPictureShare(std::shared_ptr<CPictureShare> share) = 0;
};

class CReelforgeContext : public peru::CObject, public virtual IReelforgeContextInt {
public:
    explicit CReelforgeContext(int32_t type);
    // Copies the size limits, the value, the progress sink and the pictures (the type stays the other's too).
    explicit CReelforgeContext(const IReelforgeContextInt& other);
    CReelforgeContext(const CReelforgeContext& other) : CReelforgeContext(static_cast<const IReelforgeContextInt&>(other)) {}

    // The size limit that a context type starts with.
    static int32_t sizeLimitForType(int32_t type);

    int32_t getType() const override { return m_nType; }
    int32_t getSizeLimitX() const override { return m_nSizeLimitX; }
    int32_t getSizeLimitY() const override { return m_nSizeLimitY; }
    void setSizeLimitX(int32_t limit) override { m_nSizeLimitX = limit; }
    void setSizeLimitY(int32_t limit) override { m_nSizeLimitY = limit; }
    double getValue() const override { return m_dValue; }
    void setValue(double value) override { m_dValue = value; }
    peru::P<IProgress> getProgress() const override { return m_pProgress; }
    void setProgress(IProgress* progress) override { m_pProgress = progress; }
    std::shared_ptr<CPictureShare> getPictureShare() const override { return m_pPictures; }
    void setPictureShare(std::shared_ptr<CPictureShare> share) override { m_pPictures = std::move(share); }

private:
    int32_t m_nSizeLimitX;
    int32_t m_nSizeLimitY;
    double m_dValue = 0.0;
    peru::P<IProgress> m_pProgress;
    std::shared_ptr<CPictureShare> m_pPictures;
    int32_t m_nType;
};

}  // namespace reelforge
