/*
 * Loads shaders, textures, fonts and ready-made rectangle vertex data onto the render device and
 * caches each under its name. A get method first looks in its cache, and only a miss or a reload
 * goes on to need the device, find the file and fill a GPU object. Names become paths through
 * findFile and resolvePath, which walk the search folders from the last added to the first. A
 * reload refills the cached GPU object where there is one, so those who already hold it keep a
 * valid object. The device therefore has to be set before the first load, though not for cache
 * hits.
 */
#include "render3d/ResourceStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/io/URI.h"
#include "base/io/FileReference.h"
#include "base/io/URIPath.h"
#include "base/object/Cast.h"
#include "render3d/FontCache.h"
#include "render3d/Vocabulary.h"

namespace m3d {

namespace {

// Width and height of the square texture that each font cache draws into.
constexpr int32_t kFontAtlasSize = 512;
// The position in this list is the face number given to getFaceAccessor, so the order must not
// change.
constexpr const char* kCubeFaces[6] = {"px", "nx", "py", "ny", "pz", "nz"};

// Keeps the trailing slash, so "/opt/app/viewer" gives "/opt/app/" and a file name can be appended
// directly. Returns an empty string when the link cannot be read.
std::string programFolder() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return {};
    // readlink writes no terminator; the returned count is the only mark of where the path ends.
    buffer.resize(size_t(n));
    const size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
}

// round(number * numerator / denominator), halves away from zero, as the system's MulDiv.
int32_t mulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    // The product is formed in 64 bits because two 32-bit factors can overflow. Division truncates
    // toward zero, so half is added or subtracted by sign: 11 * 96 / 72 becomes (1056 + 36) / 72 =
    // 15. Expects a positive denominator.
    const int64_t product = int64_t(number) * numerator;
    const int64_t half = denominator / 2;
    return int32_t(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Reads one number after "key=" at the start of piece; false when there is none.
bool readNumber(const std::u16string& piece, const char* key, int32_t& value) {
    // On any failure value keeps what the caller put there. Text after the digits is ignored, so
    // "size= 10pt" reads as 10.
    const size_t keyLength = std::strlen(key);
    if (piece.size() < keyLength) return false;
    for (size_t i = 0; i < keyLength; ++i)
        if (piece[i] != char16_t(key[i])) return false;
    size_t i = keyLength;
    while (i < piece.size() && (piece[i] == u' ' || piece[i] == u'\t')) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'-' || piece[i] == u'+')) negative = piece[i++] == u'-';
    if (i >= piece.size() || piece[i] < u'0' || piece[i] > u'9') return false;
    int64_t number = 0;
    for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i) {
        number = number * 10 + (piece[i] - u'0');
        // Tested after each digit, which also keeps number far from overflowing however long the
        // text is.
        if (number > INT32_MAX) return false;
    }
    value = int32_t(negative ? -number : number);
    return true;
}

}  // namespace

std::string readTextFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw CFileError(path);
    std::string content;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
    // The zero that ends the loop means either end of file or an error; only the stream's flag
    // tells them apart, and it must be read before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw CFileError(path, "read failed");
    return content;
}

// Splits "Sans[size=10;weight=700]" into face "Sans", size 10 and weight 700. The closing bracket
// stays in the last piece, where readNumber stops at it. Missing, unknown or malformed entries
// leave the defaults 12 and 400, and a repeated key takes its last valid value.
void parseFontDescription(const std::u16string& description, std::u16string& face, int32_t& size, int32_t& weight) {
    size = 12;
    weight = 400;
    const size_t bracket = description.find(u'[');
    face = description.substr(0, bracket);
    if (bracket == std::u16string::npos) return;
    std::u16string rest = description.substr(bracket + 1);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(u';', start);
        if (end == std::u16string::npos) end = rest.size();
        const std::u16string piece = rest.substr(start, end - start);
        int32_t value = 0;
        if (readNumber(piece, "size=", value))
            size = value;
        else if (readNumber(piece, "weight=", value))
            weight = value;
        // After the last piece end equals rest.size(), so start passes it and the loop ends.
        start = end + 1;
    }
}

gdi::FontDescription makeFontDescription(const std::u16string& face, int32_t size, int32_t weight, int32_t dpi) {
    gdi::FontDescription font;
    // Converts points, 72 to the inch, into pixels and negates them: size 12 at 96 dpi gives -16.
    font.height = -mulDiv(size, dpi, 72);
    font.weight = weight;
    font.charSet = gdi::kDefaultCharSet;
    font.outputPrecision = gdi::kPrecisionTrueTypeOnly;
    font.clipPrecision = 0;
    font.quality = gdi::kQualityAntialiased;
    font.pitchAndFamily = 0;
    // Longer names are cut to what the logical font holds.
    const size_t length = std::min(face.size(), size_t(gdi::kFaceNameCapacity - 1));
    std::copy_n(face.begin(), length, font.faceName);
    font.faceName[length] = 0;
    return font;
}

// Copies 4-byte pixels, picking the nearest source pixel without blending when the sizes differ.
// The reader must already be loaded, and destination must hold height rows that are stride bytes
// apart.
void readPixelsScaled(IImageReader& reader, uint8_t* destination, int32_t stride, int32_t width, int32_t height) {
    const int32_t sourceWidth = reader.getWidth();
    const int32_t sourceHeight = reader.getHeight();
    if (width == sourceWidth && height == sourceHeight) {
        reader.readPixels(destination, stride);
        return;
    }
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    // The reader delivers only its full size, so the picture is unpacked here first and sampled
    // afterwards.
    std::vector<uint8_t> source(size_t(sourceWidth) * size_t(sourceHeight) * 4u);
    reader.readPixels(source.data(), sourceWidth * 4);
    // The source column for each target column is the same in every row, so it is worked out once.
    // Sampling at pixel centres maps width 4 to width 2 as (1 * 4) / 4 = 1 and (3 * 4) / 4 = 3.
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        columns[size_t(x)] = std::min(sourceWidth - 1, int32_t((int64_t(2 * x + 1) * sourceWidth) / (2 * width)));
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sy = std::min(sourceHeight - 1, int32_t((int64_t(2 * y + 1) * sourceHeight) / (2 * height)));
        const uint8_t* from = source.data() + size_t(sy) * size_t(sourceWidth) * 4u;
        uint8_t* to = destination + ptrdiff_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) std::memcpy(to + 4 * x, from + 4 * columns[size_t(x)], 4);
    }
}

// ---- construction and paths ----

CResourceStore::CResourceStore() : m_searchFolders{std::string()} {
    // The empty first folder stands for the name as given, relative to the working directory. The
    // program's folder is added after it and is therefore tried first.
    const std::string folder = programFolder();
    if (!folder.empty()) m_searchFolders.push_back(folder);
}

// The folder is put straight in front of a name, so it has to end in a slash to mean a directory.
CResourceStore::CResourceStore(const std::string& folder) : m_searchFolders{std::string(), folder} {}

CResourceStore::~CResourceStore() = default;

// True for anything stat can reach, directories included.
bool CResourceStore::exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string CResourceStore::toLocalPath(const std::string& name) {
    return peru::fileReferenceToPath(name);
}

// An empty result means not found. A "file:" reference names one exact place and skips the search
// folders.
std::string CResourceStore::resolvePath(const std::string& name) {
    if (name.compare(0, 5, "file:") == 0) {
        const std::string path = toLocalPath(name);
        return !path.empty() && exists(path) ? path : std::string();
    }
    // Reverse order lets a folder added later override the earlier ones.
    for (auto folder = m_searchFolders.rbegin(); folder != m_searchFolders.rend(); ++folder) {
        const std::string candidate = *folder + name;
        if (exists(candidate)) return candidate;
    }
    return {};
}

// Extensions take priority over folders: the first extension is looked up in all folders before
// the second is tried. With {".psh", ".cpsh"} a .psh in the last folder searched beats a .cpsh in
// the first.
std::string CResourceStore::findFile(const std::string& name, const std::vector<std::string>& extensions) {
    for (const std::string& extension : extensions) {
        std::string path = resolvePath(name + extension);
        if (!path.empty()) return path;
    }
    throw CFileError(toLocalPath(name));
}

void CResourceStore::requireDevice() const {
    if (!m_pDevice) throw std::logic_error("the resource store has no render device");
}

// ---- shaders ----

peru::P<IPixelShader> CResourceStore::getPixelShader(const std::string& name, bool reload) {
    // The lookup inserts a null entry for a new name. If finding the file then throws, the entry
    // stays null and the next call simply tries again.
    peru::P<IPixelShader>& entry = m_pixelShaders[name];
    if (entry && !reload) return entry;
    requireDevice();
    const std::string path = findFile(name, {".psh", ".cpsh"});
    peru::P<IShaderDescription> description = m_pDevice->createShaderDescription();
    description->load(peru::String::fromUTF8(path));
    // Created only after the description has loaded. On a reload the existing shader is kept and
    // loaded again, so programs that use it need no new pointer.
    if (!entry) entry = m_pDevice->createPixelShader();
    entry->load(description.get());
    return entry;
}

peru::P<IVertexShader> CResourceStore::getVertexShader(const std::string& name, bool reload) {
    // Follows the same steps as getPixelShader, with its own cache and extensions.
    peru::P<IVertexShader>& entry = m_vertexShaders[name];
    if (entry && !reload) return entry;
    requireDevice();
    const std::string path = findFile(name, {".vsh", ".cvsh"});
    peru::P<IShaderDescription> description = m_pDevice->createShaderDescription();
    description->load(peru::String::fromUTF8(path));
    if (!entry) entry = m_pDevice->createVertexShader();
    entry->load(description.get());
    return entry;
}

peru::P<IShaderProgram> CResourceStore::getShaderProgram(const std::string& vertexName, const std::string& pixelName,
                                                         bool reload) {
    // The key joins both names, so the pair "sky" and "fog" is cached as "sky+fog", apart from any
    // other pairing of the same shaders.
    peru::P<IShaderProgram>& entry = m_shaderPrograms[vertexName + "+" + pixelName];
    if (entry && !reload) return entry;
    requireDevice();
    if (!entry) entry = m_pDevice->createShaderProgram();
    peru::P<IShaderProgram> program = entry;
    program->noopFirst();
    // Passing reload on refreshes the shaders themselves, which also reaches other programs built
    // from them. Without it a new program shares the cached shaders.
    peru::P<IPixelShader> pixel = getPixelShader(pixelName, reload);
    program->setPixelShader(pixel.get());
    peru::P<IVertexShader> vertex = getVertexShader(vertexName, reload);
    program->setVertexShader(vertex.get());
    program->noopLast();
    return program;
}

// ---- textures ----

void CResourceStore::computeTextureSize(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight,
                                        int32_t flags, int32_t* outWidth, int32_t* outHeight) {
    // The steps build on each other: square, then power of two, then the limits. A 300 x 200
    // picture with both flags and limits of 256 goes to 300 x 300, 512 x 512 and finally 256 x
    // 256.
    int32_t w = width, h = height;
    if (flags & kSizeSquare) w = h = std::max(w, h);
    if (flags & kSizePowerOfTwo) {
        w = int32_t(nextPowerOfTwo(w));
        h = int32_t(nextPowerOfTwo(h));
    }
    // The limits count only when both are positive; a single one is ignored.
    if (maxWidth > 0 && maxHeight > 0) {
        w = std::min(w, maxWidth);
        h = std::min(h, maxHeight);
        if (flags & kSizeSquare) w = h = std::max(w, h);
    }
    requireDevice();
    uint32_t tw = 0, th = 0;
    // The device rounds last, whatever the flags say. Negative sizes are raised to 0 first, as the
    // conversion to unsigned would make them huge.
    m_pDevice->getTextureSize(uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0)), &tw, &th);
    // Either output may be null; getCubeTexture asks for one edge only.
    if (outWidth) *outWidth = int32_t(tw);
    if (outHeight) *outHeight = int32_t(th);
}

namespace {

// The picture's size within a texture: its own, or scaled down with its aspect kept.
void fitInto(int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight, int32_t& outWidth,
             int32_t& outHeight) {
    // Never enlarges. A 400 x 200 picture in a 256 x 256 texture has scale min(0.64, 1.28) = 0.64
    // and becomes 256 x 128. The clamp keeps a very thin picture at least one pixel wide or high.
    outWidth = width;
    outHeight = height;
    if (width <= textureWidth && height <= textureHeight) return;
    const double scale = std::min(double(textureWidth) / width, double(textureHeight) / height);
    outWidth = std::clamp(int32_t(std::lround(width * scale)), 1, textureWidth);
    outHeight = std::clamp(int32_t(std::lround(height * scale)), 1, textureHeight);
}

}  // namespace

// Uses two caches under the same name: m_textures holds the GPU texture, m_virtualTextures the
// part of it that the picture covers. The reader is touched only when something has to be loaded.
peru::P<CVirtualTexture> CResourceStore::getTexture(IImageReader* reader, const std::string& name, int32_t sizeFlags,
                                                    bool reload, int32_t maxWidth, int32_t maxHeight) {
    peru::P<CVirtualTexture>& entry = m_virtualTextures[name];
    if (entry && !reload) return entry;
    requireDevice();
    reader->load();
    peru::P<IBaseTexture>& textureEntry = m_textures[name];
    // Null when the name is new or stands for another kind of texture, such as a cube; a fresh
    // texture then takes the place in the cache.
    peru::P<ITexture> texture = peru::tryCast<ITexture>(textureEntry.get());
    if (!texture) {
        texture = m_pDevice->createTexture();
        textureEntry = texture.get();
    }
    const int32_t readerWidth = reader->getWidth();
    const int32_t readerHeight = reader->getHeight();
    int32_t textureWidth = 0, textureHeight = 0;
    computeTextureSize(readerWidth, readerHeight, maxWidth, maxHeight, sizeFlags, &textureWidth, &textureHeight);
    texture->create(textureWidth, textureHeight, 0, 0, kFormatARGB);
    int32_t width = 0, height = 0;
    fitInto(readerWidth, readerHeight, textureWidth, textureHeight, width, height);
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    texture->lockForWriting(&pixels, &pitch, nullptr);
    // A failing reader must not leave the texture locked, so it is unlocked before the exception
    // goes on.
    try {
        readPixelsScaled(*reader, pixels, pitch, width, height);
    } catch (...) {
        texture->unlock();
        throw;
    }
    texture->unlock();
    // The rectangle is the picture's size, not the texture's: 300 x 200 pixels in a 512 x 256
    // texture give (0, 0, 300, 200). A reload makes a new object, so earlier ones keep their old
    // rectangle.
    entry = peru::makeObject<CVirtualTexture>(texture.get(), 0, 0, width, height);
    reader->unload();
    return entry;
}

// Expects six square pictures of one size in a folder called name, for example "sky/px.png" to
// "sky/nz.png". Any missing or mismatched face raises an exception before entry is set.
peru::P<CVirtualTexture> CResourceStore::getCubeTexture(const std::string& name, int32_t sizeFlags, bool reload,
                                                        int32_t maxWidth, int32_t maxHeight) {
    peru::P<CVirtualTexture>& entry = m_virtualTextures[name];
    if (entry && !reload) return entry;
    requireDevice();
    peru::P<IBaseTexture>& textureEntry = m_textures[name];
    peru::P<ICubeTexture> cube = peru::tryCast<ICubeTexture>(textureEntry.get());
    if (!cube) {
        cube = m_pDevice->createCubeTexture();
        textureEntry = cube.get();
    }
    int32_t size = 0, edge = 0, faceSize = 0;
    for (int32_t face = 0; face < 6; ++face) {
        const std::string path = findFile(name + "/" + kCubeFaces[face], getImageExtensions());
        peru::P<IImageReader> reader = createImageReader(path);
        reader->load();
        // The first face fixes the size for all six, and the cube has to be created before any
        // face can be locked.
        if (face == 0) {
            size = reader->getWidth();
            computeTextureSize(size, size, maxWidth, maxHeight, sizeFlags, &edge, nullptr);
            cube->create(edge, kFormatARGB, 0, 0);
            // A picture smaller than the cube's edge is not enlarged, a larger one is scaled down:
            // 300 in an edge of 512 stays 300, while 1024 in an edge of 512 becomes 512.
            faceSize = std::min(size, edge);
        }
        if (reader->getHeight() != reader->getWidth())
            throw std::runtime_error("Cube Map Sides must be of equal width and height!");
        if (reader->getWidth() != size) throw std::runtime_error("All Cube Map Sides must have the same width and height!");
        peru::P<ITextureAccessor> accessor = cube->getFaceAccessor(face);
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        accessor->lockForWriting(&pixels, &pitch, nullptr);
        try {
            readPixelsScaled(*reader, pixels, pitch, faceSize, faceSize);
        } catch (...) {
            accessor->unlock();
            throw;
        }
        accessor->unlock();
        reader->unload();
    }
    entry = peru::makeObject<CVirtualTexture>(cube.get(), 0, 0, faceSize, faceSize);
    return entry;
}

// ---- rectangle streams ----

peru::P<IVertexBuffer> CResourceStore::getRectStream(const std::string& name, bool reload) {
    // Uses find so that an unknown name, which returns null below, leaves no empty entry in the
    // cache.
    auto found = m_rectStreams.find(name);
    if (found != m_rectStreams.end() && found->second && !reload) return found->second;

    std::vector<uint8_t> data;
    int32_t elementSize = 0;
    auto put = [&data](const void* values, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(values);
        data.insert(data.end(), p, p + bytes);
    };
    float w = 0, h = 0, alpha = 0;
    if (name == "rect.vertex") {
        // Corners run bottom right, bottom left, top right, top left, the zigzag that a strip of
        // two triangles needs. The other streams list their values in this same corner order.
        const float v[12] = {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
        put(v, sizeof v);
        elementSize = 12;
    } else if (name == "rect.normal") {
        const float v[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        put(v, sizeof v);
        elementSize = 12;
    } else if (std::sscanf(name.c_str(), "rect.texcoord[width=%f;height=%f]", &w, &h) == 2) {
        // The vertical coordinate grows downward, so the bottom corners get h. Width 0.5 and
        // height 0.75 give (0.5, 0.75) at the bottom right and (0, 0) at the top left, which shows
        // just the used part of a larger texture.
        const float v[8] = {w, h, 0, h, w, 0, 0, 0};
        put(v, sizeof v);
        elementSize = 8;
    } else if (name == "rect.texcoord") {
        const float v[8] = {1, 1, 0, 1, 1, 0, 0, 0};
        put(v, sizeof v);
        elementSize = 8;
    } else if (std::sscanf(name.c_str(), "rect.color.rgba[alpha=%f]", &alpha) == 1) {
        // Rounds to the nearest byte: alpha 0.5 gives 128. The range test is there because casting
        // an out-of-range or NaN value to an integer is undefined; such values become 0. Inside
        // the range only the low 8 bits count, so alpha 2 gives 510 & 0xFF = 254.
        const double scaled = double(alpha) * 255.0 + 0.5;
        const uint32_t byte =
            (scaled > -2147483648.0 && scaled < 2147483648.0) ? uint32_t(int32_t(scaled)) & 0xFF : 0;
        // Repeats the byte in all four channels, 128 becoming 0x80808080, so the channel order
        // does not matter.
        const uint32_t colour = byte * 0x01010101u;
        const uint32_t v[4] = {colour, colour, colour, colour};
        put(v, sizeof v);
        elementSize = 4;
    } else {
        return nullptr;
    }
    requireDevice();
    peru::P<IVertexBuffer>& entry = m_rectStreams[name];
    if (!entry) entry = m_pDevice->createVertexBuffer();
    // Four vertices of elementSize bytes must equal data.size(), since the copy below takes its
    // length from data: 48, 32 or 16 bytes.
    entry->create(4, elementSize, 0);
    void* target = nullptr;
    entry->lockForWriting(&target);
    std::memcpy(target, data.data(), data.size());
    entry->unlock();
    return entry;
}

// ---- fonts ----

peru::P<CFontCache> CResourceStore::getFont(const std::u16string& description, bool reload) {
    // The whole description is the key, so "Sans" and "Sans[size=12]" get separate caches although
    // both ask for the same font.
    auto found = m_fonts.find(description);
    if (found != m_fonts.end() && found->second.first && !reload) return found->second.first;
    requireDevice();
    std::u16string face;
    int32_t size = 12, weight = 400;
    parseFontDescription(description, face, size, weight);
    auto& entry = m_fonts[description];
    // A reload keeps the font cache and its texture and only sets the font again.
    if (!entry.first) {
        peru::P<ITexture> atlas = m_pDevice->createTexture();
        atlas->create(kFontAtlasSize, kFontAtlasSize, 0, kTextureDynamic, kFormatARGB);
        entry.first = peru::makeObject<CFontCache>(atlas.get());
        entry.second = atlas;
    }
    // The resolution comes from the cache's own device context, so the cache has to exist before
    // the size can be converted.
    const int32_t dpi = gdi::getPixelsPerInch(entry.first->getDeviceContext());
    entry.first->setFont(makeFontDescription(face, size, weight, dpi));
    return entry.first;
}

// ---- images ----

peru::P<IImageReader> CResourceStore::createImageReader(const std::string& path) {
    // Looks at the first occurrence only and is case sensitive: "a.png" matches, "a.PNG" and
    // "a.png.png" do not.
    auto endsWithFirst = [&path](const char* extension) {
        const size_t at = path.find(extension);
        return at != std::string::npos && at + std::strlen(extension) == path.size();
    };
    if (endsWithFirst(".bmp")) return peru::makeObject<CBMPImageReader>(path);
    if (endsWithFirst(".png")) return peru::makeObject<CPNGImageReader>(path);
    throw CFileError(path);
}

// Decodes into ordinary memory and needs no device; nothing is cached, so each call reads the file
// again.
peru::P<IImage> CResourceStore::loadImage(const std::string& path) {
    peru::P<IImageReader> reader = createImageReader(path);
    peru::P<CImage> image = peru::makeObject<CImage>();
    reader->load();
    // The size is known only after load, and the image needs it before its pixels are locked for
    // writing.
    image->setSize(reader->getWidth(), reader->getHeight());
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    image->lockPixels(&pixels, &stride);
    reader->readPixels(pixels, stride);
    image->unlockPixels();
    reader->unload();
    return image.get();
}

// The order is a preference: findFile takes a .png over a .bmp of the same name.
const std::vector<std::string>& CResourceStore::getImageExtensions() {
    static const std::vector<std::string> extensions{".png", ".bmp"};
    return extensions;
}

}  // namespace m3d
