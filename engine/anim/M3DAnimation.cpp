/*
 * Loads an animation description for one job and turns it into a single document with its includes
 * written in place. The constructor copies the job's parameters, parses the file, takes length,
 * version and frame rate from the root, expands the includes and then makes the resource store on
 * the description's folder. Include paths and "$name" references go through one resolver that
 * reads the copied parameters and the folder, so both must be set before the expansion runs.
 * Malformed input raises a CError, which inside the constructor means that no object comes into
 * being.
 */
#include "engine/anim/M3DAnimation.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/win32/Mutex.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

namespace reelforge {

namespace {

// A fault names the document (its value) and the parser's line and column.
void parseDocument(TiXmlDocument& document, const std::string& name, const std::string& text) {
    parseDocumentText(document, name, text.c_str(), TIXML_DEFAULT_ENCODING);
    // Text can parse and still hold no element; callers use the root without testing it.
    if (!document.RootElement()) throw CError(0, &document, name.c_str());
}

// The most elements a description may hold once its includes are in place.
constexpr size_t kMaxExpandedElements = 100000;

// Counts root and everything below it, so a root with two empty children gives 3. The explicit
// stack keeps deep nesting off the call stack. root must not be null.
size_t countElements(const TiXmlElement* root) {
    size_t count = 0;
    std::vector<const TiXmlElement*> pending{root};
    while (!pending.empty()) {
        const TiXmlElement* element = pending.back();
        pending.pop_back();
        ++count;
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back(child);
    }
    return count;
}

// Keeps the closing slash so that a relative reference can simply be appended: "C:\jobs\a.m3danim"
// gives "C:/jobs/", and a bare file name gives "".
std::string folderOf(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

CM3DAnimation::CM3DAnimation(IReelforgeContextInt* context, IVideoClipFactory* clipFactory,
                             IStreamDurationReader* durationReader, m3d::IFactory* backEnd,
                             m3d::IRenderDevice* device, peru::IMutex* mutex, const std::string& path, int32_t width,
                             int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                             int32_t pixelAspectY, const TiXmlElement* parameters)
    : m_pContext(context),
      m_pClipFactory(clipFactory),
      m_pDurationReader(durationReader),
      m_pBackEnd(backEnd),
      m_pDevice(device),
      m_pMutex(mutex),
      m_nWidth(width),
      m_nHeight(height),
      m_nRateNumerator(rateNumerator),
      m_nRateDenominator(rateDenominator),
      m_nPixelAspectX(pixelAspectX),
      m_nPixelAspectY(pixelAspectY) {
    if (parameters) m_parameters = *parameters;

    for (const TiXmlElement* child = m_parameters.FirstChildElement("bool"); child;
         child = child->NextSiblingElement("bool")) {
        const char* name = child->Attribute("name");
        if (!name) throw CError(2, child, "name");
        const char* value = child->Attribute("value");
        // A missing value counts as true; otherwise just the exact text "true" does, so "1" and
        // "TRUE" give false. A later element of the same name replaces an earlier one.
        m_boolParameters[name] = !value || std::string(value) == "true";
    }
    for (const TiXmlElement* child = m_parameters.FirstChildElement("text"); child;
         child = child->NextSiblingElement("text")) {
        const char* id = child->Attribute("id");
        if (!id) throw CError(2, child, "id");
        m_textParameters[id] = getElementText(child);
    }

    parseDocument(m_document, path, readFileToString(path));
    m_sFolder = folderOf(path);

    const TiXmlElement* root = m_document.RootElement();
    if (!root->Attribute("length")) throw CError(2, root, "length");
    if (root->QueryDoubleAttribute("length", &m_dDuration) != TIXML_SUCCESS) throw CError(3, root, "length");
    // An absent version means 1, while one that is present but not a number is refused.
    switch (root->QueryIntAttribute("version", &m_nVersion)) {
    case TIXML_NO_ATTRIBUTE: m_nVersion = 1; break;
    case TIXML_SUCCESS: break;
    default: throw CError(3, root, "version");
    }
    m_nTextureMode = m_nVersion == 1 ? 3 : 0;

    // The job's duration replaces the document's length, but only after that length was checked: a
    // document without one is refused even when the job gives a duration.
    if (m_parameters.Attribute("duration") &&
        m_parameters.QueryDoubleAttribute("duration", &m_dDuration) != TIXML_SUCCESS) {
        throw CError(3, &m_parameters, "duration");
    }

    // The document's rate counts only as a pair; with one attribute alone the caller's rate stays.
    // The members change after both halves have passed.
    if (root->Attribute("frame-rate-num") && root->Attribute("frame-rate-den")) {
        int32_t numerator = 0;
        int32_t denominator = 0;
        // A rate of zero would make every frame endless.
        if (root->QueryIntAttribute("frame-rate-num", &numerator) != TIXML_SUCCESS || numerator <= 0) {
            throw CError(3, root, "frame-rate-num");
        }
        if (root->QueryIntAttribute("frame-rate-den", &denominator) != TIXML_SUCCESS || denominator <= 0) {
            throw CError(3, root, "frame-rate-den");
        }
        m_nRateNumerator = numerator;
        m_nRateDenominator = denominator;
    }

    expandIncludes();
    m_pStore = peru::makeObject<m3d::CResourceStore>(m_sFolder);
    m_pStore->setRenderDevice(m_pDevice.get());
    m_bOpen = false;
}

CM3DAnimation::~CM3DAnimation() {
    try {
        // An exception leaving a destructor would end the program, so a failing close is swallowed
        // here.
        close();
    } catch (...) {
    }
}

std::string CM3DAnimation::resolveSource(const std::string& reference) const {
    std::vector<std::string> resolving;
    return resolve(reference, resolving);
}

// Follows "$name" until plain text is left: with folder "C:/jobs/", "$logo" whose uri is "$brand",
// whose uri is "img/a.png", gives "C:/jobs/img/a.png". The names in resolving are those still
// being followed. An unknown name resolves as empty text, which yields the folder itself.
std::string CM3DAnimation::resolve(const std::string& reference, std::vector<std::string>& resolving) const {
    if (!reference.empty() && reference[0] == '$') {
        const std::string name = reference.substr(1);
        // A chain of parameters that leads back to one being resolved never ends.
        if (std::find(resolving.begin(), resolving.end(), name) != resolving.end()) {
            throw CError(3, &m_parameters, reference.c_str());
        }
        resolving.push_back(name);
        std::string resolved = resolve(getParameterValue(name, "uri"), resolving);
        resolving.pop_back();
        return resolved;
    }
    if (reference.find(':') != std::string::npos) return reference;
    if (!reference.empty() && (reference[0] == '#' || reference[0] == '/')) return reference;
    return m_sFolder + reference;
}

// n counts from 0. Movies before the n-th are counted without a look at their "src"; only the one
// asked for must have it.
std::string CM3DAnimation::getMovieSource(int32_t n) const {
    if (n < 0) return {};
    int32_t index = 0;
    for (const TiXmlElement* movie = m_parameters.FirstChildElement("movie"); movie;
         movie = movie->NextSiblingElement("movie"), ++index) {
        if (index != n) continue;
        const char* src = movie->Attribute("src");
        if (!src || !*src) throw CError(2, movie, "src");
        return src;
    }
    return {};
}

std::string CM3DAnimation::getParameterValue(const std::string& name, const char* kind) const {
    for (const TiXmlElement* child = m_parameters.FirstChildElement(kind); child;
         child = child->NextSiblingElement(kind)) {
        const char* childName = child->Attribute("name");
        if (!childName || name != childName) continue;
        const char* value = child->Attribute("value");
        // An empty value is an error, so "" from this method always means that no such parameter
        // exists.
        if (!value || !*value) throw CError(2, child, "value");
        return value;
    }
    return {};
}

// Works breadth first. An included root is queued again, so includes inside it, or a root that is
// itself an "inc", are expanded too. Queued pointers stay valid because only the element just
// taken out is replaced, and the children of an "inc" are never queued.
void CM3DAnimation::expandIncludes() {
    // Each element carries the files it was included through, so that a file
    // including itself is refused instead of growing the document forever.
    using Chain = std::shared_ptr<const std::vector<std::string>>;
    std::deque<std::pair<TiXmlElement*, Chain>> queue;
    queue.emplace_back(m_document.RootElement(), std::make_shared<const std::vector<std::string>>());
    size_t elements = countElements(m_document.RootElement());
    while (!queue.empty()) {
        auto [element, chain] = std::move(queue.front());
        queue.pop_front();
        if (element->ValueStr() != "inc") {
            for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
                queue.emplace_back(child, chain);
            }
            continue;
        }
        const char* src = element->Attribute("src");
        if (!src || !*src) throw CError(2, element, "src");
        const std::string written = src;
        // Nested includes are also resolved against the main description's folder: "b.xml" named
        // inside "parts/a.xml" is looked for beside the main description, not in "parts".
        const std::string path = resolveSource(written);
        if (std::find(chain->begin(), chain->end(), path) != chain->end()) {
            throw CError(3, element, written.c_str());
        }
        TiXmlDocument included;
        parseDocument(included, path, readFileToString(path));
        // Cycles are refused above; a fan-out of includes that include others several times
        // over is refused once the document would grow beyond any real description.
        elements += countElements(included.RootElement());
        // The replaced "inc" elements stay in the count: 10 elements with one include of 50 count
        // as 60, though 59 remain. Checking before the copy is placed keeps the document from
        // growing past the limit.
        if (elements > kMaxExpandedElements) {
            const std::string detail = written + ": includes expand beyond " +
                                       std::to_string(kMaxExpandedElements) + " elements";
            throw CError(5, 0, element, detail.c_str(), "XML Error(includes)", nullptr);
        }
        TiXmlElement copy(*included.RootElement());
        copy.SetAttribute("included-from", written);
        // The document takes a clone of copy and deletes element, so after success only placed may
        // be used or queued.
        TiXmlNode* placed = element->Parent()->ReplaceChild(element, copy);
        if (!placed) throw CError(5, element, path.c_str());
        // Siblings share the old chain, so it is extended in a new list; the same file may thus be
        // included twice side by side.
        auto longer = std::make_shared<std::vector<std::string>>(*chain);
        longer->push_back(path);
        queue.emplace_back(placed->ToElement(), std::move(longer));
    }
}

// The member keeps ownership; callers get a plain pointer, and later calls return the same
// animator while the member holds it.
m3d::CAnimator* CM3DAnimation::getAnimator() {
    if (!m_pAnimator) m_pAnimator = peru::makeObject<m3d::CAnimator>();
    return m_pAnimator.get();
}

}  // namespace reelforge
