/*
 * Turns an error code and its optional context into a short message and an XML report, and keeps a
 * copy of the last error for the whole process. Constructors that take a code or a foreign IError
 * go through init, which stores the fields and then has the message and the report built unless
 * the caller supplied them. The last error sits behind one mutex and leaves it only as a copy, so
 * callers never share the record itself.
 */
#include "engine/core/Error.h"

#include "engine/core/Trace.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>

namespace reelforge {

namespace {

struct SMessage {
    const char* text;
    const char* prefix;  // put before the string argument when one is given; null: nothing follows
};

// Codes without an entry, such as 32, 33 and the default -1, end up as "Generic".
SMessage messageFor(int32_t code) {
    switch (code) {
    case 0: return {"Element expected.", "Expected:"};
    case 1: return {"Unexpected element", "Unexpected:"};
    case 2: return {"Attribute expected.", "Expected:"};
    case 3: return {"Invalid Attribute Value", "Value:"};
    case 4: return {"Button not found.", "ID:"};
    case 5: return {"XML Error", ""};
    case 6: return {"Too many playlists.", nullptr};
    case 7: return {"C file io error", nullptr};
    case 8: return {"User abort", nullptr};
    case 9: return {"OS Error.", nullptr};
    case 10: return {"ProtocolViolation.", nullptr};
    case 11: return {"PLEXOError", nullptr};
    case 12: return {"Text expected.", "Expected:"};
    case 13: return {"Number expected.", "Expected:"};
    case 14: return {"Not enough vertex data", "Expected:"};
    case 15: return {"Not enough file data", "Expected:"};
    case 16: return {"Invalid path", "Unexpected:"};
    case 17: return {"InvalidFileFormat", nullptr};
    case 18: return {"NotEnoughSpaceAvailable", nullptr};
    case 19: return {"Direct3D Error.", nullptr};
    case 20: return {"DirectX 9 not installed.", nullptr};
    case 21: return {"Graphics Hardware not compatible.", nullptr};
    case 22: return {"Graphics Hardward not available.", nullptr};
    case 23: return {"ZLIB Error.", nullptr};
    case 24: return {"Audio Renderer Error", nullptr};
    case 25: return {"FreeImage Error", ""};
    case 26: return {"Stream not found:", ""};
    case 27: return {"Filter order error:", ""};
    case 28: return {"More than 30 Videos in Playlist", nullptr};
    case 29: return {"Decoder not found.", nullptr};
    case 30: return {"SoundHardwareNotAvailable", ""};
    case 31: return {"SoundHardwareInitializationFailed", ""};
    case 34: return {"Not enough memory", ""};
    default: return {"Generic", nullptr};
    }
}

std::string reportNamespace(const char* path) { return std::string(kReportNamespaceBase) + path; }

void setIntAttribute(TiXmlElement& element, const char* name, int32_t value) {
    element.SetAttribute(name, static_cast<int>(value));
}

std::string utcTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // gmtime_r fills the local structure, so threads that raise errors at the same time don't
    // share a static buffer. Its years count from 1900 and its months from 0, hence the additions
    // below.
    gmtime_r(&now, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace

// Keeps the header's initial values: code -1, empty texts and a bare error element. The last-error
// record looks like this until the first setLastError.
CError::CError() = default;

// TinyXML copies an element together with its attributes and children, so each error owns its
// whole report tree.
CError::CError(const CError& other)
    : std::exception(other),
      IError(other),
      nCode(other.nCode),
      nAddCode(other.nAddCode),
      sWhat(other.sWhat),
      sString(other.sString),
      sXML(other.sXML),
      xmlElement(other.xmlElement) {}

// This constructor and the next two leave message and report null, so init builds both. Here the
// additional code is 0.
CError::CError(int32_t code, const TiXmlNode* node, const char* string) {
    init(code, 0, node, string, nullptr, nullptr);
}

CError::CError(int32_t code, int32_t addCode, const char* string) {
    init(code, addCode, nullptr, string, nullptr, nullptr);
}

CError::CError(int32_t code, int32_t addCode, const TiXmlNode* node) {
    init(code, addCode, node, nullptr, nullptr, nullptr);
}

CError::CError(int32_t code, int32_t addCode, const TiXmlNode* node, const char* string, const char* what,
               const char* xml) {
    init(code, addCode, node, string, what, xml);
}

// The getters must not return null, since a std::string is built from each text. The local copies
// keep the texts alive while init runs.
CError::CError(const IError& other) {
    // The other side's getters in the order its report, message, context, codes.
    std::string xml = other.getXML();
    std::string what = other.getWhat();
    std::string string = other.getString();
    int32_t addCode = other.getAdditionalCode();
    int32_t code = other.getCode();
    // Message and report are passed in ready made, so init builds neither: getXML returns the
    // other side's report, while getXMLElement holds just the bare error element.
    init(code, addCode, nullptr, string.c_str(), what.c_str(), xml.c_str());
}

CError& CError::operator=(const CError& other) {
    // Self-assignment has to stop here, because TinyXML clears an element before it copies into it
    // and the report tree would be lost.
    if (this == &other) return *this;
    std::exception::operator=(other);
    nCode = other.nCode;
    nAddCode = other.nAddCode;
    sWhat = other.sWhat;
    sString = other.sString;
    sXML = other.sXML;
    xmlElement = other.xmlElement;
    return *this;
}

CError::~CError() = default;

// The object must come from new, as newLastErrorCopy makes it, and must not be touched afterwards.
void CError::destroy() { delete this; }

// The fields have to be set before the builders run, because buildReport and addErrorCodeElement
// read the codes, sString and sWhat from the object.
void CError::init(int32_t code, int32_t addCode, const TiXmlNode* node, const char* string, const char* what,
                  const char* xml) {
    // Null texts are replaced here, since passing null for %s is undefined.
    traceFormat("CError:: nCode=%d nAddCode=%d sString=%s sWhat=%s", code, addCode, string ? string : "(null)",
                what ? what : "(null)");
    nCode = code;
    // A null string leaves sString as it was, which on a new object means empty.
    if (string) sString = string;
    nAddCode = addCode;
    // Starting from a new element keeps a second init from appending to the earlier report.
    xmlElement = TiXmlElement("error");

    if (what) {
        sWhat = what;
    } else {
        buildMessage(code, node, string);
    }

    if (xml) {
        sXML = xml;
        return;
    }
    buildReport(node, string);
}

void CError::buildMessage(int32_t code, const TiXmlNode* node, const char* string) {
    SMessage message = messageFor(code);
    sWhat = message.text;
    // The row goes between the text and the argument: code 5 at row 12 with "bad tag" gives "XML
    // Error(12)bad tag".
    if (code == 5 && node) {
        char row[32];
        std::snprintf(row, sizeof row, "(%d)", node->Row());
        sWhat += row;
    }
    // An empty prefix still lets the string through, a null one drops it: code 26 with "7" gives
    // "Stream not found:7", whereas code 9 with "DIBSection" stays "OS Error.".
    if (message.prefix && string) {
        sWhat += message.prefix;
        sWhat += string;
    }
}

// Fills the root in a fixed order: namespaces, type and time, then the elements for the code, then
// the location and a copy of the node. The finished tree is printed into sXML at the end.
void CError::buildReport(const TiXmlNode* node, const char* string) {
    TiXmlElement& root = xmlElement;
    // The prefixes are declared for every report, whichever case runs below, so that prefixed
    // names such as zlib:errorcode can be resolved.
    root.SetAttribute("xmlns:reelforge", reportNamespace("/report/reelforge"));
    root.SetAttribute("xmlns:win32", reportNamespace("/report/win32"));
    root.SetAttribute("xmlns:tinyxml", reportNamespace("/report/tinyxml"));
    root.SetAttribute("xmlns:plexo", reportNamespace("/report/plexo"));
    root.SetAttribute("xmlns:d3d", reportNamespace("/report/d3d"));
    root.SetAttribute("xmlns:zlib", reportNamespace("/report/zlib"));
    root.SetAttribute("xmlns:c", reportNamespace("/report/c"));
    root.SetAttribute("xmlns:mmsys", reportNamespace("/report/win32/mmsys"));
    root.SetAttribute("type", "reelforgepluginerror");
    root.SetAttribute("time", utcTimeText());

    // Attribute values must never be null; a raiser that left the string out gets "".
    const char* argument = string ? string : "";
    auto addCodeValue = [&](const char* elementName) {
        TiXmlElement child(elementName);
        setIntAttribute(child, "value", nAddCode);
        // InsertEndChild stores a clone and returns it, so the caller gets the element inside the
        // tree and not the local one, which ends here.
        return root.InsertEndChild(child)->ToElement();
    };

    // Cases that pass an attribute name also write sString under it: code 2 with "id" gives an
    // element with reelforge:attribute="id" and value="AttributeExpected".
    switch (nCode) {
    case 0: addErrorCodeElement(&root, "ElementExpected", "reelforge:element"); break;
    case 1: addErrorCodeElement(&root, "UnexpectedElement", "reelforge:element"); break;
    case 2: addErrorCodeElement(&root, "AttributeExpected", "reelforge:attribute"); break;
    case 3: addErrorCodeElement(&root, "InvalidAttributeValue", "reelforge:attribute-value"); break;
    case 4: addErrorCodeElement(&root, "ButtonNotFound", "reelforge:button-id"); break;
    case 5: {
        addErrorCodeElement(&root, "XMLError", nullptr);
        TiXmlElement message("message");
        message.SetAttribute("lang", "en");
        message.InsertEndChild(TiXmlText(sString));
        root.InsertEndChild(message);
        // The parser's error number and position belong to the document, so without a node, or
        // with a node outside a document, the report has just the message.
        const TiXmlDocument* document = node ? node->GetDocument() : nullptr;
        if (document) {
            TiXmlElement errorCode("tinyxml:errorcode");
            errorCode.SetAttribute("value", document->ErrorId());
            root.InsertEndChild(errorCode);
            // TinyXML already answers rows and columns counted from 1.
            TiXmlElement source("sourcefile");
            source.SetAttribute("line", document->ErrorRow());
            source.SetAttribute("column", document->ErrorCol());
            source.SetAttribute("ref", document->ValueStr());
            root.InsertEndChild(source);
        }
        break;
    }
    case 6: {
        TiXmlElement* element = nullptr;
        addErrorCodeElement(&root, "reelforge", nullptr);
        // addErrorCodeElement returns nothing, so the element it just added is fetched as the last
        // child to receive more content.
        element = root.LastChild()->ToElement();
        element->SetAttribute("reelforge:playlist", argument);
        element->InsertEndChild(TiXmlText("Too many videos in playlist - at max 30 videos allowed"));
        break;
    }
    case 7: {
        addErrorCodeElement(&root, "CfileIOError", nullptr);
        TiXmlElement* errnoElement = addCodeValue("c:errno");
        // TinyXML refuses a document as a child, so other node types alone are copied. Such a node
        // appears here and once more at the end of the report.
        if (node && node->Type() != TiXmlNode::TINYXML_DOCUMENT) errnoElement->InsertEndChild(*node);
        break;
    }
    // The element's prefix tells whose numbering the additional code follows. The string reaches
    // neither message nor report for this code; getString still returns it.
    case 9:
        addErrorCodeElement(&root, "OSError", nullptr);
        addCodeValue("win32:errorcode");
        break;
    case 10: {
        TiXmlElement element("reelforge:errorcode");
        element.SetAttribute("value", "ProtocolViolation");
        setIntAttribute(element, "Code", nCode);
        setIntAttribute(element, "AddCode", nAddCode);
        element.SetAttribute("What", sWhat);
        root.InsertEndChild(element);
        break;
    }
    case 11: {
        addErrorCodeElement(&root, "PLEXOError", nullptr);
        TiXmlElement element("plexo:errorcode");
        // The additional code is a media-graph result here, written both as a name and as the raw
        // number.
        element.SetAttribute("value", getPlexoResultName(nAddCode));
        setIntAttribute(element, "number", nAddCode);
        root.InsertEndChild(element);
        break;
    }
    case 12: addErrorCodeElement(&root, "TextExpected", "reelforge:element"); break;
    case 13: addErrorCodeElement(&root, "NumberExpected", "reelforge:text"); break;
    case 14: addErrorCodeElement(&root, "NotEnoughVertexData", "reelforge:text"); break;
    case 15: addErrorCodeElement(&root, "NotEnoughFileData", "reelforge:file"); break;
    case 16: addErrorCodeElement(&root, "InvalidPath", "reelforge:file"); break;
    case 17: addErrorCodeElement(&root, "reelforge", "InvalidFileFormat"); break;
    case 18: addErrorCodeElement(&root, "reelforge", "NotEnoughSpaceAvailable"); break;
    case 19:
        addErrorCodeElement(&root, "D3DError", nullptr);
        addCodeValue("d3d:errorcode");
        break;
    case 21: addErrorCodeElement(&root, "graphics-hardware-not-compatible", nullptr); break;
    case 22: addErrorCodeElement(&root, "graphics-hardware-not-available", nullptr); break;
    case 23:
        addErrorCodeElement(&root, "ZLIBError", nullptr);
        addCodeValue("zlib:errorcode");
        break;
    case 24:
        addErrorCodeElement(&root, "AudioRendererError", nullptr);
        addCodeValue("mmsys:errorcode");
        break;
    case 25: addErrorCodeElement(&root, "FreeImageError", "reelforge:file"); break;
    case 26: {
        addErrorCodeElement(&root, "StreamNotFound", nullptr);
        TiXmlElement element("reelforge:streamid");
        element.SetAttribute("id", argument);
        root.InsertEndChild(element);
        break;
    }
    case 27: {
        addErrorCodeElement(&root, "FilterChainError", nullptr);
        TiXmlElement element("reelforge:reason");
        element.SetAttribute("message", argument);
        root.InsertEndChild(element);
        break;
    }
    case 28: addErrorCodeElement(&root, "TooManyVideos", "reelforge:TooManyVideos"); break;
    case 29: addErrorCodeElement(&root, "Decoder not found", nullptr); break;
    default: {
        // 8, 20, 30 and above, negative: one catch-all element, so a new code never breaks the report.
        TiXmlElement element("reelforge:errorcode");
        element.SetAttribute("value", "Genric Error");
        setIntAttribute(element, "Code", nCode);
        setIntAttribute(element, "AddCode", nAddCode);
        element.SetAttribute("What", sWhat);
        root.InsertEndChild(element);
        break;
    }
    }

    if (node) {
        TiXmlElement location("location");
        // TinyXML keeps positions from 0 and answers them from 1.
        location.SetAttribute("line", node->Row());
        location.SetAttribute("column", node->Column());
        if (const TiXmlDocument* document = node->GetDocument()) {
            location.SetAttribute("ref", document->ValueStr());
        }
        root.InsertEndChild(location);
        // The node is cloned with its children, so the report does not depend on the parsed
        // document staying alive.
        if (node->Type() != TiXmlNode::TINYXML_DOCUMENT) root.InsertEndChild(*node);
    }

    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    root.Accept(&printer);
    // getXML returns a pointer into this string, so the printed text has to outlive the local
    // printer.
    sXML = printer.Str();
}

// The attribute takes its value from sString, not from an argument, so init must have stored it
// first. A null attributeName leaves it out.
void CError::addErrorCodeElement(TiXmlElement* parent, const char* valueName, const char* attributeName) {
    TiXmlElement element("reelforge:errorcode");
    if (attributeName) element.SetAttribute(attributeName, sString);
    element.SetAttribute("value", valueName);
    parent->InsertEndChild(element);
}

namespace {

// Built on first use, so an error raised while other static objects are still being initialised
// finds the mutex ready.
std::mutex& lastErrorMutex() {
    static std::mutex mutex;
    return mutex;
}

// Call this with lastErrorMutex held, and don't let the reference leave the locked scope.
CError& lastErrorRecord() {
    static CError record;
    return record;
}

}  // namespace

void setLastError(const CError& error) {
    std::lock_guard<std::mutex> lock(lastErrorMutex());
    lastErrorRecord() = error;
}

CError getLastError() {
    std::lock_guard<std::mutex> lock(lastErrorMutex());
    // The returned copy is complete before the lock is released, so a concurrent setLastError
    // can't change it halfway.
    return lastErrorRecord();
}

IError* newLastErrorCopy() noexcept {
    try {
        std::lock_guard<std::mutex> lock(lastErrorMutex());
        return new CError(lastErrorRecord());
    } catch (...) {
        // An exception leaving a noexcept function would end the process, so a failed allocation
        // or lock becomes null.
        return nullptr;
    }
}

}  // namespace reelforge
