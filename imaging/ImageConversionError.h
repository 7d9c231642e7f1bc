#pragma once

#include "base/object/Error.h"

namespace peru {
namespace gui {

// "Error converting image data (<details>)." or, without details,
// "Error converting image data.".
class CImageConversionError : public CError {
public:
    explicit CImageConversionError(const String& details = String());
    P<CException> clone() const override { return makeObject<CImageConversionError>(*this); }
    String getDetails() const { return m_sDetails; }

private:
    String m_sDetails;
};

}  // namespace gui
}  // namespace peru
