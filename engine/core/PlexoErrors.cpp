/*
 * Carries engine errors across the plexo framework, whose graphs can only report a result code.
 * storeErrorInTable writes an error into a table under fixed keys and readErrorFromTable builds it
 * again. After a failed graph call, throwPlexoError looks in the graph's status table for such an
 * error and throws that one; otherwise it throws error 11 with the framework's result, the graph
 * as XML and the log text. Both removing the stored keys and clearing the log keep a later failure
 * from reporting old data.
 */
#include "engine/api/ReelforgeError.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include <plexo.h>

#include <string>

namespace reelforge {

namespace {

// Used by position: 0 code, 1 additional code, 2 XML, 3 string, 4 what. Storing and reading must
// agree on this order.
const auto& kErrorKeys = kErrorTableKeys;

// Releases a framework object at scope exit.
struct SPlexoRef {
    // Takes over one reference without adding its own, so an object may be wrapped only once;
    // copying is deleted because it would release twice.
    explicit SPlexoRef(void* object) : p(object) {}
    ~SPlexoRef() { plexo_release(p); }
    SPlexoRef(const SPlexoRef&) = delete;
    SPlexoRef& operator=(const SPlexoRef&) = delete;
    void* p;
};

// A CDATA section ends at the first "]]>": split it so any log text stays well-formed.
std::string cdataSafe(std::string text) {
    size_t at = 0;
    while ((at = text.find("]]>", at)) != std::string::npos) {
        text.replace(at, 3, "]]]]><![CDATA[>");
        // Skips the 15 characters just written, which contain "]]>" themselves; searching them
        // again would never end. For "a]]>b" the match is at 1 and the search goes on at 16, the
        // "b".
        at += 15;
    }
    return text;
}

}  // namespace

// The framework names its own result codes, in the same words the reports use.
std::string getPlexoResultName(int32_t result) { return plexo_getResultMessage(result); }

void storeErrorInTable(const CError& error, PlexoTable* table) {
    plexo_tableSetInt(table, kErrorKeys[0], error.getCode());
    plexo_tableSetInt(table, kErrorKeys[1], error.getAdditionalCode());
    plexo_tableSetString(table, kErrorKeys[2], error.getXML());
    plexo_tableSetString(table, kErrorKeys[3], error.getString());
    plexo_tableSetString(table, kErrorKeys[4], error.getWhat());
}

CError readErrorFromTable(PlexoTable* table) {
    // A value outside 32 bits becomes -1 rather than the nearest limit: 4294967296 gives -1, where
    // a plain cast would give 0.
    auto clampInt = [](int64_t value) {
        if (value > INT32_MAX || value < INT32_MIN) return int32_t{-1};
        return static_cast<int32_t>(value);
    };
    int32_t code = clampInt(plexo_tableGetInt(table, kErrorKeys[0], -1));
    int32_t addCode = clampInt(plexo_tableGetInt(table, kErrorKeys[1], 0));
    const char* xml = plexo_tableGetString(table, kErrorKeys[2], nullptr);
    const char* string = plexo_tableGetString(table, kErrorKeys[3], nullptr);
    const char* what = plexo_tableGetString(table, kErrorKeys[4], nullptr);

    TiXmlDocument document;
    const TiXmlElement* node = nullptr;
    if (xml) {
        // Text that does not parse leaves the node null; the error is still built from the other
        // values.
        if (tryParseDocumentText(document, xml, TIXML_DEFAULT_ENCODING)) node = document.RootElement();
    }
    // The stored report text becomes the new error's report unchanged.
    return CError(code, addCode, node, string, what, xml);
}

void removeErrorFromTable(PlexoTable* table) {
    for (const char* key : kErrorKeys) plexo_tableRemove(table, key);
}

// Never returns normally. A null graph is allowed: the last error is then read with a null
// context, and the report has neither graph nor log.
void throwPlexoError(PlexoGraph* graph) {
    PlexoContext* context = graph ? plexo_objectGetContext(graph) : nullptr;
    int32_t result = plexo_getLastError(context);

    if (result == PLEXO_ERROR_NODEFAILED && graph) {
        PlexoTable* status = plexo_graphGetStatusTable(graph);
        if (status) {
            SPlexoRef statusRef(status);
            if (plexo_tableHas(status, kErrorKeys[0])) {
                // Read before the keys are removed, since the table is where the values live. The
                // table reference is released while the exception leaves.
                CError stored = readErrorFromTable(status);
                removeErrorFromTable(status);
                throw stored;
            }
        }
    }

    TiXmlDocument document;
    TiXmlElement* info = document.InsertEndChild(TiXmlElement("plexo:error-info"))->ToElement();
    if (graph) {
        if (PlexoString* graphText = plexo_graphToXMLString(graph)) {
            SPlexoRef textRef(graphText);
            TiXmlDocument graphDocument;
            if (tryParseDocumentText(graphDocument, plexo_stringGetValue(graphText), TIXML_DEFAULT_ENCODING) &&
                graphDocument.RootElement()) {
                TiXmlElement* graphRoot = graphDocument.RootElement();
                graphRoot->SetAttribute("xmlns", std::string(kReportNamespaceBase) + "/report/plexo/graph");
                // TinyXML inserts a copy, so the parsed graph document may end with this block;
                // the log element below relies on the same.
                info->InsertEndChild(*graphRoot);
            }
        }
        if (PlexoLog* log = plexo_getLog(context)) {
            SPlexoRef logRef(log);
            std::string logText;
            if (PlexoString* text = plexo_logGetText(log)) {
                SPlexoRef textRef(text);
                if (const char* value = plexo_stringGetValue(text)) logText = value;
            }
            TiXmlElement logElement("plexo:log");
            TiXmlText cdata(cdataSafe(logText));
            cdata.SetCDATA(true);
            logElement.InsertEndChild(cdata);
            info->InsertEndChild(logElement);
            plexo_logClear(log);
        }
    }
    // The info element belongs to the local document, which still exists while the error is being
    // built from it.
    throw CError(11, result, info);
}

}  // namespace reelforge
