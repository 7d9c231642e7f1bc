// Catching errors and reading their reports back in tests.
#pragma once

#include "engine/core/Error.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace reelforge::test {

// The error the call raises; fails the test when it raises none.
template <typename F>
CError errorOf(F&& call) {
    try {
        call();
    } catch (const CError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return CError();
}

// The report parsed into a document; fails the test when it does not parse.
inline void parseReport(const CError& error, TiXmlDocument& document) {
    document.Parse(error.getXML());
    ASSERT_FALSE(document.Error()) << document.ErrorDesc() << "\n" << error.getXML();
    ASSERT_NE(document.RootElement(), nullptr);
}

inline std::vector<const TiXmlElement*> childElements(const TiXmlElement* parent) {
    std::vector<const TiXmlElement*> children;
    for (const TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        children.push_back(child);
    }
    return children;
}

inline std::string attributeOf(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? value : "<absent>";
}

}  // namespace reelforge::test
