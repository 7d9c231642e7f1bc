// The engine's one exception type, with its XML error report, and the
// interface through which the application receives copies of it.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <exception>
#include <string>

#include "engine/api/ReelforgeError.h"

struct PlexoGraph;
struct PlexoTable;

namespace reelforge {

// Base of every report namespace URI ("<base>/report/reelforge", ...).
inline constexpr const char* kReportNamespaceBase = "http://vistalume.invalid";

class CError : public std::exception, public IError {
public:
    CError();
    CError(const CError& other);
    CError(int32_t code, const TiXmlNode* node, const char* string);
    CError(int32_t code, int32_t addCode, const char* string);
    CError(int32_t code, int32_t addCode, const TiXmlNode* node);
    CError(int32_t code, int32_t addCode, const TiXmlNode* node, const char* string, const char* what,
           const char* xml);
    explicit CError(const IError& other);
    CError& operator=(const CError& other);
    ~CError() override;

    void destroy() override;
    int32_t getCode() const override { return nCode; }
    const char* getString() const override { return sString.c_str(); }
    const char* getWhat() const override { return sWhat.c_str(); }
    int32_t getAdditionalCode() const override { return nAddCode; }
    const char* getXML() const override { return sXML.c_str(); }

    const char* what() const noexcept override { return sWhat.c_str(); }

    // A copy of the report's root element.
    TiXmlElement getXMLElement() const { return xmlElement; }

    // Absent arguments are null.
    void init(int32_t code, int32_t addCode, const TiXmlNode* node, const char* string, const char* what,
              const char* xml);
    void addErrorCodeElement(TiXmlElement* parent, const char* valueName, const char* attributeName);

private:
    void buildMessage(int32_t code, const TiXmlNode* node, const char* string);
    void buildReport(const TiXmlNode* node, const char* string);

    int32_t nCode = -1;
    int32_t nAddCode = 0;
    std::string sWhat;
    std::string sString;
    std::string sXML;
    TiXmlElement xmlElement{"error"};
};

// The name of a media-graph framework result as the report writes it.
std::string getPlexoResultName(int32_t result);

// The process-wide last error, kept for the exported interface.
void setLastError(const CError& error);
CError getLastError();
// A new copy of the last error; the caller gives it back with destroy. Null when
// memory runs out.
IError* newLastErrorCopy() noexcept;

// Carrying engine errors through media-graph status tables.
void storeErrorInTable(const CError& error, PlexoTable* table);
CError readErrorFromTable(PlexoTable* table);
void removeErrorFromTable(PlexoTable* table);
[[noreturn]] void throwPlexoError(PlexoGraph* graph);

}  // namespace reelforge
