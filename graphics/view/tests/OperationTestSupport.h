// Shared by the tests of the element changes: the toolkit on the test
// program's own Xvfb, named elements, and a document written to XML text
// through the base64 resources, for comparing states byte for byte.
#pragma once

#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "appbase/tests/TestSupport.h"
#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "graphics/ResourceStores.h"
#include "graphics/tests/DocumentXml.h"

namespace vltest {

inline auto* const g_operationDisplay = ::testing::AddGlobalTestEnvironment(new CXvfbEnvironment(true));

inline peru::P<graphics::CGraphicElement> namedShape(const wxString& name) {
    peru::P<graphics::CGraphicElement> shape = graphics::newGraphicShape();
    shape->setName(name);
    shape->setCenter({10, 10});
    shape->setSize({20, 10});
    return shape;
}

// The names of the container's elements, bottom first, joined without separator.
inline std::string orderOf(const graphics::CGraphicContainer& container) {
    std::string order;
    for (int i = 0; i < container.getCount(); ++i) order += container.getElement(i)->getName().ToStdString();
    return order;
}

}  // namespace vltest
