// Which files the engine reads: its fixed extension lists, the enumeration of
// every readable type with its MIME type (decoder plug-ins, then picture
// formats), and the kinds of stream a file of an extension carries.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <plexo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/FileTypes.h"

namespace reelforge {

// Null-terminated, lower case, with the dot.
extern const char* const kMpegExtensions[];
extern const char* const kWindowsMediaExtensions[];
extern const char* const kQuickTimeExtensions[];

class CFileTypes : public peru::CObject, public virtual IFileTypes {
public:
    const char* const* getMpegExtensions() override { return kMpegExtensions; }
    const char* const* getQuickTimeExtensions() override { return kQuickTimeExtensions; }
};

// Classes of getMediaClass.
enum EMediaClass : int32_t { kMediaClassOther = 0, kMediaClassVideo = 1, kMediaClassAudio = 2, kMediaClassImage = 3 };
// Bits of getMediaKinds.
enum EMediaKind : int32_t { kMediaKindVideo = 1, kMediaKindAudio = 2, kMediaKindPicture = 4 };

class CFileTypesEnumeration : public peru::CObject, public virtual IFileTypesEnumeration {
public:
    class CFileType : public peru::CObject, public virtual IFileType {
    public:
        CFileType(std::u16string extension, std::u16string mimeType)
            : m_sExtension(std::move(extension)), m_sMimeType(std::move(mimeType)) {}
        const char16_t* getMimeType() override { return m_sMimeType.empty() ? nullptr : m_sMimeType.c_str(); }
        const char16_t* getExtension() override { return m_sExtension.c_str(); }
        int32_t getMediaClass() override;

    private:
        std::u16string m_sExtension;
        std::u16string m_sMimeType;
    };

    // Without a framework context only picture formats are listed.
    explicit CFileTypesEnumeration(PlexoContext* context);

    void reset() override { m_nCursor = 0; }
    peru::P<IFileType> next() override;
    size_t getCount() const { return m_types.size(); }

private:
    void addPluginTypes(PlexoContext* context);
    void addPictureTypes();

    std::vector<peru::P<CFileType>> m_types;
    size_t m_nCursor = 0;
};

// Lower-cases the extension (ASCII); "" when the table does not know it.
std::string getMimeTypeForExtension(const std::string& extension);
// All (extension, MIME type) rows of the engine's table, in order.
const std::vector<std::pair<const char*, const char*>>& getMimeTable();
// kMediaKind* bits of a file with this extension (".mpg").
int32_t getMediaKinds(PlexoContext* context, const std::string& extension);

}  // namespace reelforge
