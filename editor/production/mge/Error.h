// The error every failure of the encoder graphs raises: a code, its name, a
// message and, when a graph was at hand, the graph's XML dump and the
// framework's log at that moment.
#pragma once

#include <cstdint>
#include <string>

struct PlexoGraph;

namespace mge {

class IError {
public:
    enum ECode : int32_t {
        kNoError = -1,
        kCantCreateContext = 0,
        kCouldNotBuildGraph = 1,
        kReelforgeDllError = 2,
        kUnknownFormat = 3,
    };

    virtual const char* getErrorString() const = 0;
    virtual const char* getAdditionalErrorString() const = 0;
    virtual const char* getGraphXml() const = 0;
    virtual const char* getPlexoLog() const = 0;
    virtual int32_t getErrorCode() const = 0;

protected:
    ~IError() = default;
};

// Thrown by value. Texts are UTF-8.
class CError : public IError {
public:
    CError(int32_t code, const std::string& message, PlexoGraph* graph = nullptr);

    const char* getErrorString() const override { return errorName(m_nCode); }
    const char* getAdditionalErrorString() const override { return m_sMessage.c_str(); }
    const char* getGraphXml() const override { return m_sGraphXml.c_str(); }
    const char* getPlexoLog() const override { return m_sPlexoLog.c_str(); }
    int32_t getErrorCode() const override { return m_nCode; }

    // The code's name; empty for codes that have none.
    static const char* errorName(int32_t code);

private:
    int32_t m_nCode;
    std::string m_sMessage;
    std::string m_sGraphXml;
    std::string m_sPlexoLog;
};

}  // namespace mge
