// Finds the resource files of a scene description by name and keeps every GPU resource made
// from them, so that each shader, texture, rectangle stream and font is built once per store.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "platform/gdi/gdi.h"
#include "render3d/ImageReader.h"
#include "render3d/RenderDevice.h"

namespace m3d {

class CFontCache;

// Texture size flags.
constexpr int32_t kSizeSquare = 1;
constexpr int32_t kSizePowerOfTwo = 2;

// The whole file's bytes, unchanged; raises CFileError with the path when it cannot be read.
std::string readTextFile(const std::string& path);

class CResourceStore : public peru::CObject {
public:
    // folder is a plain prefix (ends with '/'); without one, the program's folder is searched.
    CResourceStore();
    explicit CResourceStore(const std::string& folder);
    ~CResourceStore() override;

    void setRenderDevice(IRenderDevice* device) noexcept { m_pDevice = device; }

    peru::P<IPixelShader> getPixelShader(const std::string& name, bool reload);
    peru::P<IVertexShader> getVertexShader(const std::string& name, bool reload);
    peru::P<IShaderProgram> getShaderProgram(const std::string& vertexName, const std::string& pixelName, bool reload);
    peru::P<CVirtualTexture> getTexture(IImageReader* reader, const std::string& name, int32_t sizeFlags, bool reload,
                                        int32_t maxWidth, int32_t maxHeight);
    peru::P<CVirtualTexture> getCubeTexture(const std::string& name, int32_t sizeFlags, bool reload, int32_t maxWidth,
                                            int32_t maxHeight);
    // Null for a name that is no rectangle stream.
    peru::P<IVertexBuffer> getRectStream(const std::string& name, bool reload);
    // A face name, then "[size=%d;weight=%d]" (either part may be missing).
    peru::P<CFontCache> getFont(const std::u16string& description, bool reload);

    void computeTextureSize(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight, int32_t flags,
                            int32_t* outWidth, int32_t* outHeight);
    // Tries each extension in all folders before the next; raises CFileError.
    std::string findFile(const std::string& name, const std::vector<std::string>& extensions);
    // Empty when no file or folder exists there.
    std::string resolvePath(const std::string& name);
    static std::string toLocalPath(const std::string& name);
    std::string readTextFile(const std::string& path) { return m3d::readTextFile(path); }
    static peru::P<IImageReader> createImageReader(const std::string& path);
    static peru::P<IImage> loadImage(const std::string& path);
    static const std::vector<std::string>& getImageExtensions();

    const std::vector<std::string>& getSearchFolders() const noexcept { return m_searchFolders; }

protected:
    // Whether a file or folder exists at path.
    virtual bool exists(const std::string& path);

private:
    void requireDevice() const;

    std::vector<std::string> m_searchFolders;
    IRenderDevice* m_pDevice = nullptr;
    std::map<std::string, peru::P<IVertexBuffer>> m_rectStreams;
    std::map<std::string, peru::P<IBaseTexture>> m_textures;
    std::map<std::string, peru::P<CVirtualTexture>> m_virtualTextures;
    std::map<std::string, peru::P<IShaderProgram>> m_shaderPrograms;
    std::map<std::string, peru::P<IPixelShader>> m_pixelShaders;
    std::map<std::string, peru::P<IVertexShader>> m_vertexShaders;
    std::map<std::u16string, std::pair<peru::P<CFontCache>, peru::P<ITexture>>> m_fonts;
};

// Splits a font description into face, size (12 without one) and weight (400 without one).
void parseFontDescription(const std::u16string& description, std::u16string& face, int32_t& size, int32_t& weight);
// The logical font of a description at the given resolution.
gdi::FontDescription makeFontDescription(const std::u16string& face, int32_t size, int32_t weight, int32_t dpi);

// Reads the picture at width x height (scaled, nearest sample) into rows of stride bytes;
// the reader's own size when that is what it has.
void readPixelsScaled(IImageReader& reader, uint8_t* destination, int32_t stride, int32_t width, int32_t height);

}  // namespace m3d
