/*
 * Rethrows a caught exception inside a try block so that a chain of handlers can tell its type,
 * and answers with an engine CError. toEngineError is the way in and convert does the work, with
 * withText serving the branches that have little more than a message. An engine error passes
 * through unchanged, while foreign ones get an engine code, with their own code or words carried
 * along as additional code, text or XML data.
 */
#include "engine/core/ForeignErrors.h"

#include "base/object/Error.h"
#include "dvd/Error.h"
#include "dvd/nav/NavErrors.h"
#include "engine/core/Utilities.h"
#include "render3d/dx9/Error.h"

#include <new>
#include <string>

namespace reelforge {

namespace {

// The one text fills both the string and the what of the error.
CError withText(int32_t code, int32_t addCode, const std::string& text) {
    return CError(code, addCode, nullptr, text.c_str(), text.c_str(), nullptr);
}

// Handlers are tried from top to bottom, so std::bad_alloc has to stand before its base
// std::exception, or exhausted memory would be reported as 32 instead of 34. The last handler also
// takes thrown values that are no exception class.
CError convert(std::exception_ptr caught, bool unavailableDeviceAs22) {
    try {
        std::rethrow_exception(caught);
    } catch (const CError& e) {
        return e;
    } catch (const dms::CStreamError& e) {
        TiXmlElement data("c:errordata");
        data.SetAttribute("errorcode", e.getCode());
        const std::string message = wideToUtf8(e.getMessage());
        if (!message.empty()) data.SetAttribute("message", message);
        return CError(7, 0, &data);
    } catch (const dms::CDVDTokenizerException& e) {
        return CError(10, e.getCode(), nullptr, nullptr,
                      ("dms_CDVDTokenizerException - " + wideToUtf8(e.getMessage())).c_str(), nullptr);
    } catch (const dms::CDVDVMCompilerException& e) {
        return CError(10, e.getCode(), nullptr, nullptr,
                      ("dms_CDVDVMCompilerException - " + wideToUtf8(e.getMessage())).c_str(), nullptr);
    } catch (const dms::CUserAbortError&) {
        return CError(8, 0, static_cast<const char*>(nullptr));
    } catch (const dms::CError& e) {
        return withText(32, e.getCode(), wideToUtf8(e.getMessage()));
    } catch (const m3d::COSError& e) {
        return CError(9, e.getNumber(), static_cast<const char*>(nullptr));
    } catch (const m3d::dx9::CError& e) {
        if (unavailableDeviceAs22 && e.getCode() == m3d::dx9::kResultNotAvailable)
            return CError(22, e.getCode(), static_cast<const char*>(nullptr));
        // Built first for its standard wording and XML: when the device gave a text, the error
        // returned below reuses both and only lengthens the what.
        const CError plain(19, e.getCode(), e.getText().c_str());
        if (e.getText().empty()) return plain;
        // The device's own words (a compiler log, the shader variable nothing set) are what
        // a user can act on, so the message carries them.
        const std::string what = std::string(plain.getWhat()) + " " + e.getText();
        return CError(19, e.getCode(), nullptr, e.getText().c_str(), what.c_str(), plain.getXML());
    } catch (const std::bad_alloc&) {
        return CError(34, 0, static_cast<const char*>(nullptr));
    } catch (const peru::CException& e) {
        return withText(33, 0, e.what());
    } catch (const std::exception& e) {
        return withText(32, 0, e.what());
    } catch (...) {
        return withText(32, 0, "unknown exception");
    }
}

}  // namespace

CError toEngineError(std::exception_ptr caught, bool unavailableDeviceAs22) {
    return convert(caught, unavailableDeviceAs22);
}

}  // namespace reelforge
