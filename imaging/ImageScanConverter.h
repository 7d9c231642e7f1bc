// Converters that hand out the rows of a scan in another pixel format, the
// factories that make them and the manager that asks its factories in turn.
#pragma once

#include "base/container/Array.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "imaging/Image.h"

namespace peru {
namespace gui {

class IImageScanConverterFactory : public virtual IBase {
public:
    // Null when this factory cannot convert the source's rows into format.
    virtual P<IImageScan> tryCreateConverter(IImageScan* source, const IPixelFormat* format) = 0;
    // As tryCreateConverter, raising CImageConversionError instead of null.
    virtual P<IImageScan> createConverter(IImageScan* source, const IPixelFormat* format) = 0;
};

class IImageScanConverterManager : public virtual IImageScanConverterFactory {
public:
    virtual void addFactory(IImageScanConverterFactory* factory) = 0;
    // A factory that was never added is ignored.
    virtual void removeFactory(IImageScanConverterFactory* factory) = 0;
};

// Asks the most recently added factory first.
class CImageScanConverterManager : public CObject, public virtual IImageScanConverterManager {
public:
    CImageScanConverterManager();

    P<IImageScan> tryCreateConverter(IImageScan* source, const IPixelFormat* format) override;
    P<IImageScan> createConverter(IImageScan* source, const IPixelFormat* format) override;
    void addFactory(IImageScanConverterFactory* factory) override;
    void removeFactory(IImageScanConverterFactory* factory) override;

private:
    P<CArray> m_pFactories;
};

// The process's manager, made on first use with the RGBA converter factory.
P<IImageScanConverterManager> getImageScanConverterManager();

// The texts of %SOURCE% and %DEST%: the formats' own text forms.
String describePixelFormat(const IPixelFormat* format);

}  // namespace gui
}  // namespace peru
