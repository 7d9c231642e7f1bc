// Test support for the XML factories: parsed documents that live as long as
// the fixture, and the error a build raises.
#pragma once

#include "engine/core/Error.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace reelforge::test {

class CParsedDocuments {
public:
    // The root of the parsed text; it stays valid while this lives.
    const TiXmlElement* parse(const std::string& text) {
        documents.emplace_back(std::make_unique<TiXmlDocument>());
        documents.back()->Parse(text.c_str());
        EXPECT_FALSE(documents.back()->Error()) << text;
        return documents.back()->RootElement();
    }

private:
    std::vector<std::unique_ptr<TiXmlDocument>> documents;
};

// The error the call raises; a test failure naming the text where it raises none.
template <class F>
CError errorRaised(F&& call, const std::string& text) {
    try {
        call();
    } catch (const CError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for " << text;
    return CError();
}

}  // namespace reelforge::test
