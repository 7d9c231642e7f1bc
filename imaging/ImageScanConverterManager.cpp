/*
 * Finds a converter for a scan by asking a list of factories in turn, and supplies the shared
 * manager that starts with the RGBA factory. The try form reports failure as null; createConverter
 * runs the same search and turns null into an error naming both formats.
 */
#include "imaging/ImageScanConverter.h"

#include "base/object/Cast.h"
#include "base/object/Localize.h"
#include "base/object/Singleton.h"
#include "imaging/ImageConversionError.h"
#include "imaging/RGBAImageScanConverter.h"

namespace peru {
namespace gui {

String describePixelFormat(const IPixelFormat* format) {
    return format ? format->toString() : String("no pixel format");
}

CImageScanConverterManager::CImageScanConverterManager() : m_pFactories(makeObject<CArray>()) {}

P<IImageScan> CImageScanConverterManager::tryCreateConverter(IImageScan* source, const IPixelFormat* format) {
    // The factory added last has the first word.
    for (int32_t i = m_pFactories->getCount() - 1; i >= 0; --i) {
        auto* factory = tryCast<IImageScanConverterFactory>(m_pFactories->get(i));
        // The array holds plain IBase objects, so an entry that is no converter factory is passed
        // over.
        if (!factory) continue;
        if (P<IImageScan> converter = factory->tryCreateConverter(source, format)) return converter;
    }
    return nullptr;
}

P<IImageScan> CImageScanConverterManager::createConverter(IImageScan* source, const IPixelFormat* format) {
    if (P<IImageScan> converter = tryCreateConverter(source, format)) return converter;
    // Needed only for the message; a null source is described as "no pixel format".
    P<IPixelFormat> sourceFormat = source ? source->getPixelFormat() : nullptr;
    throw CImageConversionError(
        localize(String("peru.gui.CImageScanConverterManager.CreateConverterFailed"),
                 String("No suitable converter could be created from '%SOURCE%' to '%DEST%'."))
            .replace(String("%SOURCE%"), describePixelFormat(sourceFormat.get()))
            .replace(String("%DEST%"), describePixelFormat(format)));
}

void CImageScanConverterManager::addFactory(IImageScanConverterFactory* factory) {
    // Null is ignored. Factories are stored as IBase pointers, and removeFactory converts the same
    // way so that it looks for the same pointer.
    if (factory) m_pFactories->add(static_cast<IBase*>(factory));
}

void CImageScanConverterManager::removeFactory(IImageScanConverterFactory* factory) {
    if (factory) m_pFactories->remove(static_cast<IBase*>(factory));
}

namespace {

P<IImageScanConverterManager> createManager() {
    P<CImageScanConverterManager> manager = makeObject<CImageScanConverterManager>();
    manager->addFactory(makeObject<CRGBAImageScanConverterFactory>().get());
    return P<IImageScanConverterManager>(manager.get());
}

}  // namespace

P<IImageScanConverterManager> getImageScanConverterManager() {
    return P<IImageScanConverterManager>(TSingleton<IImageScanConverterManager, &createManager>::get());
}

}  // namespace gui
}  // namespace peru
