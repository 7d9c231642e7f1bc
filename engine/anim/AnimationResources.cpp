// Textures, shader programs, vertex buffers and text nodes made for the
// scene of an animation description.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <numbers>
#include <sstream>

#include "engine/core/Error.h"
#include "engine/media/PictureReader.h"
#include "engine/core/Trace.h"
#include "engine/core/Utilities.h"
#include "engine/anim/KenBurns.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/Perlin.h"
#include "render3d/DrawableNodes.h"

namespace reelforge {

namespace {

// A picture the show names that cannot be read: the error names the attribute as any
// invalid value does, and its message the file and why, for the user who must mend it.
CError unreadablePicture(const TiXmlElement* element, const std::string& path) {
    struct stat info {};
    // The stat call and the reading of errno share one expression, so no other call can overwrite
    // errno in between. A file that exists and is no folder is taken to have failed in decoding.
    const std::string cause =
        ::stat(path.c_str(), &info) != 0 ? std::strerror(errno)
        : S_ISDIR(info.st_mode)          ? "is a folder, not a picture"
                                         : "damaged, or not a picture the program can read";
    const std::string what = "picture " + path + ": " + cause;
    return CError(3, 0, element, "static-src", what.c_str(), nullptr);
}

// Reads through a picture reader and refuses a picture that could not be
// read, which the reader would otherwise show as a placeholder.
class CCheckedPictureReader : public peru::CObject, public virtual m3d::IImageReader {
public:
    // decoded: the reader's picture being decoded ahead on another thread, or none.
    CCheckedPictureReader(CFreeImageImageReader* reader, const TiXmlElement* element,
                          std::future<void>* decoded = nullptr)
        : m_pReader(reader), m_pElement(element), m_pDecoded(decoded) {}

    bool load() override {
        bool ready = false;
        if (m_pDecoded && m_pDecoded->valid()) {
            try {
                // Waits for the decoding thread and rethrows whatever it threw. Either way get
                // leaves the future invalid, which is how createTexture can tell afterwards
                // whether the decoding was ever collected.
                m_pDecoded->get();
                ready = m_pReader->isDecoded();
            } catch (...) {
                ready = false;
            }
        }
        // A picture that could not be decoded ahead is read again here, where its
        // placeholder may be drawn.
        if (!ready) m_pReader->load();
        // Checked after both routes, the picture decoded ahead and the one read here. The reader
        // is unloaded before the throw because the exception skips the unload calls of
        // createTexture and readComputedPicture.
        if (m_pReader->showsPlaceholder()) {
            m_pReader->unload();
            throw unreadablePicture(m_pElement, m_pReader->getPath());
        }
        return true;
    }
    int32_t getWidth() override { return m_pReader->getWidth(); }
    int32_t getHeight() override { return m_pReader->getHeight(); }
    void readPixels(uint8_t* destination, int32_t stride) override { m_pReader->readPixels(destination, stride); }
    void unload() override { m_pReader->unload(); }

private:
    peru::P<CFreeImageImageReader> m_pReader;
    const TiXmlElement* m_pElement;
    // Borrowed: both callers pass the address of a local future, so load has to run before they
    // return.
    std::future<void>* m_pDecoded;
};

// An integer, or one of the two words for the animation's size and twice it.
int32_t readPictureSize(const TiXmlElement* element, const char* attribute, const char* word, int32_t screen) {
    const char* text = element->Attribute(attribute);
    // Zero stands for a size that is not given, and an unknown word ends up as zero too. With the
    // word "screen-width" and a frame 1920 wide, "640" gives 640, "screen-width" gives 1920 and
    // "screen-width-2x" gives 3840.
    if (!text) return 0;
    int32_t value = 0;
    if (element->QueryIntAttribute(attribute, &value) == TIXML_SUCCESS) return value;
    const std::string written = text;
    if (written == word) return screen;
    if (written == std::string(word) + "-2x") return 2 * screen;
    return 0;
}

bool namesFrameSize(const TiXmlElement* element, const char* attribute) {
    const char* text = element->Attribute(attribute);
    // The prefix alone decides, so the doubled forms count as well.
    return text && std::strncmp(text, "screen-", 7) == 0;
}

int32_t intAttribute(const TiXmlElement* element, const char* name, int32_t fallback) {
    int32_t value = fallback;
    // The fallback is set again on failure, so nothing a failed query may have written to value
    // gets out.
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS) value = fallback;
    return value;
}

// Shader files are named by their full path; the store adds the extension itself.
std::string withoutExtension(const std::string& path, const char* first, const char* second) {
    for (const char* extension : {first, second}) {
        const size_t length = std::strlen(extension);
        // The match is case-sensitive, and a path that is nothing but the extension is kept whole.
        // "blur.cvsh" does not end in ".vsh", since its last four characters are "cvsh", so the
        // first round passes it by and the second cuts it to "blur".
        if (path.size() > length && path.compare(path.size() - length, length, extension) == 0) {
            return path.substr(0, path.size() - length);
        }
    }
    return path;
}

uint32_t readColour(const TiXmlElement* element, const char* attribute) {
    uint32_t colour = 0;
    // The attribute goes to the parser as it stands, so callers first make sure that it exists, as
    // readText does. A text that is no colour is reported under the attribute's name.
    if (!parseHexColor(element->Attribute(attribute), colour)) throw CError(3, element, attribute);
    return colour;
}

}  // namespace

peru::P<CFreeImageImageReader> CM3DAnimation::makePictureReader(const std::string& path) {
    auto reader = peru::makeObject<CFreeImageImageReader>(path);
    // An animation without a context reads its pictures without a share.
    if (m_pContext) reader->setPictureShare(m_pContext->getPictureShare());
    return reader;
}

// Sets up the reader in one place for prepare, readComputedPicture and createTexture, so a picture
// decoded ahead has the same rotation, size and limits as one read on demand. The limits go back
// to the caller because createTexture must hand them to the store as well; 0 and 0 mean that no
// limit applies.
peru::P<CFreeImageImageReader> CM3DAnimation::makeConfiguredPictureReader(const TiXmlElement* element,
                                                                          const std::string& resolved,
                                                                          int32_t& limitX, int32_t& limitY) {
    peru::P<CFreeImageImageReader> reader = makePictureReader(fileURIToPath(resolved));
    // The rotation is a parameter of the animation, not an attribute of the element, so every
    // reader set up here gets the same one.
    const std::string rotation = getParameterValue("rotation", "float");
    // The job gives degrees; the reader turns by radians.
    if (!rotation.empty()) reader->setRotation(std::strtod(rotation.c_str(), nullptr) * std::numbers::pi / 180.0);
    const int32_t width = readPictureSize(element, "width", "screen-width", m_nWidth);
    const int32_t height = readPictureSize(element, "height", "screen-height", m_nHeight);
    limitX = 0;
    limitY = 0;
    if (m_pContext) {
        const int32_t x = m_pContext->getSizeLimitX();
        const int32_t y = m_pContext->getSizeLimitY();
        // Both limits must be set, and the wanted size must exceed at least one of them. With
        // limits of 2048 by 2048, a texture of 3840 by 1080 is limited in both directions, while
        // 1920 by 1080 passes with 0 and 0. A size that is not given counts as 0 and exceeds
        // nothing.
        if (x >= 1 && y >= 1 && (height > y || width > x)) {
            reader->setMaximumSize(x, y);
            limitX = x;
            limitY = y;
        }
    }
    reader->setTargetSize(width, height);
    // A texture sized by the frame's words covers the frame, pixel for pixel: the
    // picture is fitted to the shape the frame shows, not to its storage pixels.
    if (namesFrameSize(element, "width") || namesFrameSize(element, "height")) {
        // Both parts must be positive, which also rules out a division by zero. The casts keep the
        // fraction: 16 to 15 would be 1 in integers.
        if (m_nPixelAspectX > 0 && m_nPixelAspectY > 0)
            reader->setTargetPixelAspect(double(m_nPixelAspectX) / double(m_nPixelAspectY));
    }
    return reader;
}

namespace {

// The elements with a "static-src" among the worlds, in the order prepare meets them.
std::vector<const TiXmlElement*> pictureElements(const TiXmlElement* root) {
    std::vector<const TiXmlElement*> found;
    const TiXmlElement* worlds = root ? root->FirstChildElement("worlds") : nullptr;
    if (!worlds) return found;
    // An explicit stack takes the place of recursion. Children are pushed in document order and
    // popped from the end, so of two siblings A and B, B and everything below it is found before
    // A. readComputedPicture depends on this order when it takes the first entry.
    std::vector<const TiXmlElement*> pending{worlds};
    while (!pending.empty()) {
        const TiXmlElement* element = pending.back();
        pending.pop_back();
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back(child);
        if (element->Attribute("static-src")) found.push_back(element);
    }
    return found;
}

}  // namespace

void CM3DAnimation::prepare() {
    // Runs once until dropPreparedPictures clears the mark, and not at all on an open animation.
    if (m_bOpen || m_bPrepared) return;
    m_bPrepared = true;
    for (const TiXmlElement* element : pictureElements(m_document.RootElement())) {
        const char* source = element->Attribute("static-src");
        // readComputedPicture may already have put back a reader for this element.
        if (m_preparedPictures.count(element)) continue;
        try {
            int32_t limitX = 0;
            int32_t limitY = 0;
            peru::P<CFreeImageImageReader> reader =
                makeConfiguredPictureReader(element, resolveSource(source), limitX, limitY);
            // The thread gets a plain pointer and holds no reference of its own. Whoever takes the
            // entry out of the map must therefore keep the reader alive until the future is done.
            CFreeImageImageReader* decoding = reader.get();
            // The reader is left alone until its decoding is over: open waits for it.
            std::future<void> decoded = std::async(std::launch::async, [decoding] { decoding->decode(); });
            // The element's address is the key by which createTexture and readComputedPicture find
            // the entry again, so the document's elements must stay in place until then.
            m_preparedPictures.emplace(element,
                                       SPreparedPicture{std::move(reader), std::move(decoded), limitX, limitY});
        } catch (...) {
            // Whatever is wrong with the picture is reported by open.
        }
    }
}

// Reads the animation's picture straight into pixels, without the scene, as rows of four bytes a
// pixel. False means that the scene has to draw it; pixels is then untouched, because it is
// resized after the last refusal. A picture that cannot be read throws instead. The document must
// have a root element.
bool CM3DAnimation::readComputedPicture(const char* kind, std::vector<uint8_t>& pixels) {
    const TiXmlElement* root = m_document.RootElement();
    const char* computed = root->Attribute("computed");
    // The root's "computed" value has to equal the kind asked for, so one description cannot pass
    // for both computePicture and computeKenBurns.
    if (!computed || std::strcmp(computed, kind) != 0 || !mayCompute() || m_nWidth < 1 || m_nHeight < 1) {
        return false;
    }
    const std::vector<const TiXmlElement*> pictures = pictureElements(root);
    if (pictures.empty()) return false;
    const TiXmlElement* element = pictures.front();

    int32_t limitX = 0;
    int32_t limitY = 0;
    peru::P<CFreeImageImageReader> reader;
    std::future<void> decoded;
    auto prepared = m_preparedPictures.find(element);
    if (prepared != m_preparedPictures.end()) {
        // The entry stays in the map for now. If a size limit leads to the refusal below,
        // createTexture can still find the reader and its running decoding there.
        reader = prepared->second.reader;
        limitX = prepared->second.limitX;
        limitY = prepared->second.limitY;
    } else {
        reader = makeConfiguredPictureReader(element, resolveSource(element->Attribute("static-src")), limitX, limitY);
    }
    // A size limit makes the picture smaller than the frame: it is drawn scaled up.
    if (limitX > 0 || limitY > 0) return false;
    // From here on this method owns the decoding, and the entry goes so that its emptied future is
    // not found again.
    if (prepared != m_preparedPictures.end()) {
        decoded = std::move(prepared->second.decoded);
        m_preparedPictures.erase(prepared);
    }
    // Waits for the decoding thread if there is one, otherwise reads the picture now. Width and
    // height can be compared only after this.
    peru::makeObject<CCheckedPictureReader>(reader.get(), element, &decoded)->load();
    if (reader->getWidth() != m_nWidth || reader->getHeight() != m_nHeight) {
        // Drawn after all: the scene takes the picture as read here.
        std::promise<void> ready;
        // A promise already kept gives a future that is ready at once, so the entry looks like one
        // made by prepare. The shared state lives on in the future after the promise is gone.
        ready.set_value();
        m_preparedPictures.emplace(element, SPreparedPicture{reader, ready.get_future(), limitX, limitY});
        return false;
    }
    // Computed in size_t so that large frames do not overflow 32 bits. A frame of 1920 by 1080 has
    // rows of 7680 bytes and 8294400 bytes in all.
    const size_t rowBytes = size_t(m_nWidth) * 4u;
    pixels.resize(rowBytes * size_t(m_nHeight));
    reader->readPixels(pixels.data(), int32_t(rowBytes));
    reader->unload();
    // The picture is drawn opaque, bars included.
    for (size_t alpha = 3; alpha < pixels.size(); alpha += 4) pixels[alpha] = 0xFF;
    return true;
}

bool CM3DAnimation::computePicture() {
    // The frame buffer is filled directly, and the two marks are set only once it holds the
    // picture. After a refusal neither the buffer nor the marks have changed.
    if (!readComputedPicture("picture", m_frameBuffer)) return false;
    m_bFrameKept = true;
    m_bFrameUnseen = true;
    return true;
}

bool CM3DAnimation::computeKenBurns() {
    auto number = [this](const char* name) {
        const std::string text = getParameterValue(name, "float");
        const double value = text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
        // A missing parameter and a text that is no number both give 0. strtod also accepts "nan"
        // and "inf", which are turned into 0 here so that they cannot get into the views.
        return std::isfinite(value) ? value : 0.0;
    };
    const SKenBurnsView start{number("startx"), number("starty"), number("startz")};
    const SKenBurnsView end{number("endx"), number("endy"), number("endz")};
    // A view that zooms out shows the picture smaller than its texture: the renderer's
    // filtering of that is its own.
    if (start.z < 0.0 || end.z < 0.0) return false;
    // The views are checked first, so a zoom that is refused costs no decoding and leaves the
    // prepared picture for the scene. The members below are set after the picture is in place.
    if (!readComputedPicture("kenburns", m_kenBurnsPicture)) return false;
    m_kenBurnsStart = start;
    m_kenBurnsEnd = end;
    m_bComputedKenBurns = true;
    return true;
}

void CM3DAnimation::dropPreparedPictures() {
    for (auto& [element, prepared] : m_preparedPictures) {
        // The threads use the readers by plain pointer, so each must finish before clear lets its
        // reader go. wait, unlike get, does not rethrow what a decoding threw, so one bad picture
        // does not stop the clearing.
        if (prepared.decoded.valid()) prepared.decoded.wait();
    }
    m_preparedPictures.clear();
    m_bPrepared = false;
}

// Makes or finds the texture an element names. The sources are tried in a fixed order and the
// first attribute present wins: with both "static-src" and "video-clip", the picture is used. An
// attribute whose value leads to nothing throws an error with that attribute's name, and an
// element with none of the five throws at the end. Without an element the result is null.
peru::P<m3d::CVirtualTexture> CM3DAnimation::createTexture(const TiXmlElement* element) {
    if (!element) return nullptr;
    if (const char* source = element->Attribute("static-src")) {
        const std::string resolved = resolveSource(source);
        int32_t limitX = 0;
        int32_t limitY = 0;
        peru::P<CFreeImageImageReader> reader;
        std::future<void> decoded;
        if (auto prepared = m_preparedPictures.find(element); prepared != m_preparedPictures.end()) {
            // An entry serves once: reader and future are taken over and the entry is removed. A
            // later call for the same element sets up a new reader.
            reader = prepared->second.reader;
            decoded = std::move(prepared->second.decoded);
            limitX = prepared->second.limitX;
            limitY = prepared->second.limitY;
            m_preparedPictures.erase(prepared);
        } else {
            reader = makeConfiguredPictureReader(element, resolved, limitX, limitY);
        }
        auto checked = peru::makeObject<CCheckedPictureReader>(reader.get(), element, &decoded);
        peru::P<m3d::CVirtualTexture> texture =
            m_pStore->getTexture(checked.get(), resolved, m_nTextureMode, false, limitX, limitY);
        // A texture the store had already leaves the picture decoded ahead unused.
        if (decoded.valid()) decoded.wait();
        // Must come after the wait above, since a decoding still running would be working on the
        // same reader.
        reader->unload();
        if (!texture) throw unreadablePicture(element, resolved);
        return texture;
    }
    if (const char* source = element->Attribute("static-cube-src")) {
        peru::P<m3d::CVirtualTexture> texture;
        // A file error ends up as a null texture and is reported below under the attribute's name.
        // Other exceptions pass through unchanged.
        try {
            texture = m_pStore->getCubeTexture(resolveSource(source), m_nTextureMode, false, 0, 0);
        } catch (const m3d::CFileError&) {
        }
        if (!texture) throw CError(3, element, "static-cube-src");
        return texture;
    }
    if (const char* clip = element->Attribute("video-clip")) {
        m3d::CVirtualTexture* texture = findVideoClipTexture(clip);
        if (!texture) throw CError(3, element, "video-clip");
        return texture;
    }
    if (const char* target = element->Attribute("render-target")) {
        auto found = m_renderTargets.find(target);
        // A render target has to be in the map before an element that shows it is read.
        if (found == m_renderTargets.end()) throw CError(3, element, "render-target");
        return found->second.second;
    }
    if (const char* name = element->Attribute("perlin-static")) {
        // Noise is shared by name: a second element with the same name gets the first one's
        // texture, whatever its own attributes say.
        if (auto found = m_noiseMap.find(name); found != m_noiseMap.end()) return found->second;
        const int32_t fieldsHorz = intAttribute(element, "fields-horz", 1);
        const int32_t fieldsVert = intAttribute(element, "fields-vert", 1);
        const int32_t fieldWidth = intAttribute(element, "field-width", 16);
        const int32_t fieldHeight = intAttribute(element, "field-height", 16);
        const int32_t octaves = intAttribute(element, "octaves", 4);
        double frequency = 4.0;
        if (element->QueryDoubleAttribute("freq", &frequency) != TIXML_SUCCESS) frequency = 4.0;
        const int32_t seed = intAttribute(element, "seed", 100);
        const int32_t blurRadius = intAttribute(element, "blur-radius", 0);
        // Fields that cover nothing would leave no texture at all.
        if (fieldsHorz < 1) throw CError(3, element, "fields-horz");
        if (fieldsVert < 1) throw CError(3, element, "fields-vert");
        if (fieldWidth < 1) throw CError(3, element, "field-width");
        if (fieldHeight < 1) throw CError(3, element, "field-height");
        // The texture is square, so the longer side of the whole grid decides. The products are
        // taken in 64 bits, as two large attributes could overflow 32. The limit of 16384 below
        // also keeps the later 32-bit products of field counts and sizes in range.
        const int64_t wanted = std::max(int64_t(fieldWidth) * fieldsHorz, int64_t(fieldHeight) * fieldsVert);
        if (wanted > 16384) throw CError(3, element, "perlin-static");
        // Rounds up to the next power of two. Four fields of 100 by 100 in one row want 400; the
        // logarithm is about 8.64, the exponent 9 and the size 512.
        const int32_t exponent = int32_t(std::ceil(std::log(double(wanted)) / std::log(2.0))) % 32;
        const int32_t size = int32_t(1) << exponent;

        peru::P<m3d::ITexture> texture = m_pDevice->createTexture();
        texture->create(size, size, 0, 0, 0);
        traceFormat("CM3DAnimation::getTexture: sizexsize = %dx%d\n", size, size);
        auto view = peru::makeObject<m3d::CVirtualTexture>(texture.get(), 0, 0, size, size);

        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        texture->lockForWriting(&pixels, &pitch, nullptr);
        try {
            auto noise = peru::makeObject<Perlin>(octaves, float(frequency), 1.0f, seed);
            const int32_t fields = fieldsHorz * fieldsVert;
            int32_t k = 0;
            for (int32_t r = 0; r < fieldsVert; ++r) {
                for (int32_t c = 0; c < fieldsHorz; ++c, ++k) {
                    // Each field is another slice through the same noise. With four fields z is 0,
                    // 0.25, 0.5 and 0.75, so 1 is not reached.
                    const float z = float(k) / float(fields);
                    // Fields run from left to right and then down. The pitch is the texture's own
                    // row length in bytes and may be more than the pixels need, so rows are
                    // stepped by it.
                    uint8_t* first = pixels + size_t(r) * fieldHeight * pitch + size_t(c) * fieldWidth * 4;
                    for (int32_t y = 0; y < fieldHeight; ++y) {
                        uint8_t* row = first + size_t(y) * pitch;
                        // Noise goes into the first byte of each pixel; the other three stay at
                        // the zero set here.
                        std::memset(row, 0, size_t(fieldWidth) * 4);
                        for (int32_t x = 0; x < fieldWidth; ++x) {
                            const float n = noise->octaveNoise3(float(x) / float(fieldWidth),
                                                                float(y) / float(fieldHeight), z);
                            // Keeping the low eight bits makes the value wrap around instead of
                            // stopping at 255. Noise of -0.5 gives 127, 0 gives 255, and 0.5 gives
                            // 382, which is stored as 126.
                            row[size_t(x) * 4] = uint8_t(int32_t((n + 1.0f) * 255.0f) & 0xFF);
                        }
                    }
                    // Each field is blurred by itself, so its neighbours do not bleed into it.
                    if (blurRadius >= 1) blurRGBA(first, fieldWidth, fieldHeight, pitch, blurRadius);
                }
            }
        } catch (...) {
            // Making the noise or blurring may throw, for instance when memory runs out, and the
            // texture must not stay locked then.
            texture->unlock();
            throw;
        }
        texture->unlock();
        // Entered after the pixels are complete, so a failed attempt is not found under this name
        // later.
        m_noiseTextures.push_back(texture);
        m_noiseMap[name] = view;
        return view;
    }
    throw CError(2, element, "static-src/video-clip/render-target/static-cube-src/perlin-static");
}

std::vector<int32_t> CM3DAnimation::blurWeights(int32_t radius) {
    std::vector<int32_t> weights;
    if (radius < 1) return weights;
    // With sigma at a third of the radius the exponent at the edge is 4.5 for every radius.
    // Dividing by the edge value makes the outermost weights 1 and the middle one 90. Radius 1
    // gives 1, 90, 1 and radius 2 gives 1, 29, 90, 29, 1.
    const double sigma = double(radius) / 3.0;
    const double edge = std::exp(-double(radius) * radius / (2.0 * sigma * sigma));
    for (int32_t i = -radius; i <= radius; ++i) {
        weights.push_back(int32_t(std::exp(-double(i) * i / (2.0 * sigma * sigma)) / edge + 0.5));
    }
    return weights;
}

// Blurs in place in two passes, along the rows into a temporary picture and then down the columns
// back into pixels. The second pass reads the temporary alone, so writing over the source does no
// harm. Bytes between the end of a row and the stride are left as they are.
void CM3DAnimation::blurRGBA(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t radius) {
    if (radius < 1 || width < 1 || height < 1) return;
    const std::vector<int32_t> weights = blurWeights(radius);
    int64_t total = 0;
    // Dividing by the sum of the weights keeps an even area as it is: with radius 1 the sum is 92,
    // and 200 * 92 / 92 is 200 again. It also keeps each result within a byte.
    for (int32_t w : weights) total += w;
    std::vector<uint8_t> temporary(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = pixels + size_t(y) * stride;
        uint8_t* target = temporary.data() + size_t(y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t channel = 0; channel < 4; ++channel) {
                int64_t sum = 0;
                for (int32_t i = -radius; i <= radius; ++i) {
                    // Past the border the edge pixel is repeated. With radius 1, an edge value of
                    // 10 beside 102 gives (10 + 900 + 102) / 92 = 11.
                    const int32_t column = std::clamp(x + i, 0, width - 1);
                    sum += int64_t(weights[size_t(i + radius)]) * source[size_t(column) * 4 + channel];
                }
                target[size_t(x) * 4 + channel] = uint8_t(sum / total);
            }
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* target = pixels + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t channel = 0; channel < 4; ++channel) {
                int64_t sum = 0;
                for (int32_t i = -radius; i <= radius; ++i) {
                    const int32_t row = std::clamp(y + i, 0, height - 1);
                    // The temporary picture has no padding, so it is indexed by width and not by
                    // stride.
                    sum += int64_t(weights[size_t(i + radius)]) * temporary[(size_t(row) * width + x) * 4 + channel];
                }
                target[size_t(x) * 4 + channel] = uint8_t(sum / total);
            }
        }
    }
}

namespace {

// Whether a shader's file names a time variable; a file that cannot be read counts as one
// that does.
bool mentionsTime(m3d::CResourceStore& store, const std::string& name, const std::vector<std::string>& extensions) {
    try {
        std::ifstream in(store.findFile(name, extensions), std::ios::binary);
        if (!in) return true;
        std::ostringstream text;
        text << in.rdbuf();
        // The file is searched as plain bytes, so a mention inside a comment counts too.
        return text.str().find("time_0_") != std::string::npos;
    } catch (...) {
        return true;
    }
}

}  // namespace

peru::P<m3d::IShaderProgram> CM3DAnimation::createShaderProgram(const TiXmlElement* element) {
    const char* pixel = element->Attribute("pixelshader");
    if (!pixel) throw CError(2, element, "pixelshader");
    const char* vertex = element->Attribute("vertexshader");
    if (!vertex) throw CError(2, element, "vertexshader");
    const std::string vertexPath = withoutExtension(resolveSource(vertex), ".vsh", ".cvsh");
    const std::string pixelPath = withoutExtension(resolveSource(pixel), ".psh", ".cpsh");
    peru::P<m3d::IShaderProgram> program = m_pStore->getShaderProgram(vertexPath, pixelPath, false);
    // One mark covers all programs of the animation and stays set once a shader has raised it, so
    // later files need not be read. The pixel shader's file is opened only when the vertex
    // shader's does not settle the question.
    if (!m_bShadersReadTime) {
        m_bShadersReadTime = mentionsTime(*m_pStore, vertexPath, {".vsh", ".cvsh"}) ||
                             mentionsTime(*m_pStore, pixelPath, {".psh", ".cpsh"});
    }
    return program;
}

peru::P<m3d::IVertexBuffer> CM3DAnimation::createVertexBuffer() {
    peru::P<m3d::IVertexBuffer> buffer = m_pDevice->createVertexBuffer();
    // The animation keeps a reference of its own beside the one it returns, so the buffer outlives
    // its user until the list lets it go.
    m_vertexBuffers.push_back(buffer);
    return buffer;
}

// Builds a text node from the element's attributes. Font name, size and colours are passed on when
// given, and otherwise the node keeps what it started with. A bad colour, alignment or weight
// throws with the attribute's name, while a font size that is no integer is passed over.
peru::P<m3d::CTextWorldNode> CM3DAnimation::readText(const TiXmlElement* element, m3d::IWorldNodeContainer* parent) {
    auto node = peru::makeObject<m3d::CTextWorldNode>(m_pDevice.get(), parent, m_pStore.get());
    if (const char* face = element->Attribute("font-name")) node->setFontName(utf8ToWide(face));
    int32_t size = 0;
    if (element->QueryIntAttribute("font-size", &size) == TIXML_SUCCESS) node->setFontSize(size);
    if (element->Attribute("font-color")) node->setColor(readColour(element, "font-color"));
    if (element->Attribute("font-top-color")) node->setTopColor(readColour(element, "font-top-color"));
    if (element->Attribute("font-bottom-color")) node->setBottomColor(readColour(element, "font-bottom-color"));

    uint32_t align = 0;
    if (const char* text = element->Attribute("align")) {
        const std::string value = text;
        if (value == "left") align = 0;
        else if (value == "right") align = 1;
        else if (value == "center") align = 2;
        else throw CError(3, element, "align");
    }
    uint32_t valign = 0;
    if (const char* text = element->Attribute("valign")) {
        const std::string value = text;
        if (value == "top") valign = 0;
        else if (value == "bottom") valign = 16;
        else if (value == "center") valign = 32;
        else if (value == "baseline") valign = 64;
        else throw CError(3, element, "valign");
    }
    if (const char* weight = element->Attribute("font-weight")) {
        const std::string value = weight;
        if (value != "bold" && value != "normal") throw CError(3, element, "font-weight");
    }
    // The horizontal and vertical values use separate bits, so they can be joined. "center" with a
    // "bottom" valign gives 16 | 2 | 4 = 22.
    node->setAlignment(valign | align | 4);

    std::string text;
    // Kept apart from the text itself so that a parameter set to an empty text still replaces the
    // element's own. An id that is not among the parameters falls back to the text in the element.
    bool found = false;
    if (const char* id = element->Attribute("text-id")) {
        if (auto entry = m_textParameters.find(id); entry != m_textParameters.end()) {
            text = entry->second;
            found = true;
        }
    }
    if (!found) text = getElementText(element);
    node->setText(utf8ToWide(text));
    return node;
}

}  // namespace reelforge
