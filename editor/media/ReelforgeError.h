// An engine failure as the editor throws it: the engine's copy of its last
// error behind the editor's error interface.
#pragma once

#include <memory>

#include "editor/shell/Error.h"
#include "engine/api/ReelforgeError.h"

namespace med {

class CReelforgeError : public IError {
public:
    // Takes the engine's copy over; null makes an error of code 0 with empty
    // texts. Copies share the one engine object, destroyed with the last.
    explicit CReelforgeError(reelforge::IError* engineError);
    // An engine error the binding finds itself before the engine could, in
    // the engine's own terms (code, its name, the offending text).
    static CReelforgeError make(int32_t code, const char* what, const char* text);

    int32_t getCode() const override;
    const char* getString() const override;
    const char* getWhat() const override;
    const char* getXML() const override;

    // The engine's own object, still owned by this error; null when none.
    reelforge::IError* getEngineError() const { return m_pError.get(); }

private:
    std::shared_ptr<reelforge::IError> m_pError;
};

}  // namespace med
