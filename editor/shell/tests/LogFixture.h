// A services object writing to a log of the test's own, and the entries written
// since the log's opening report, for tests of the error formatters.
#pragma once

#include <string>
#include <vector>

#include "editor/shell/Factories.h"
#include "editor/shell/tests/ServicesFixture.h"

namespace vltest {

class CLogWritingTest : public CServicesTest {
protected:
    void SetUp() override {
        CServicesTest::SetUp();
        m_services = makeServices();
        m_services->setLogManager(med::createLogManager(wxString::FromUTF8(logPath().c_str()), "1.0", "med.log"));
        // Only what the formatters write: the report is left behind.
        m_reportSize = vltest::readFile(logPath()).size();
    }
    std::string logPath() const { return m_tmp / "test.log"; }
    // The entries written since the report, one per line.
    std::vector<std::string> written() const {
        const std::string text = vltest::readFile(logPath()).substr(m_reportSize);
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // Headers carry the time: only their category is kept.
        for (std::string& line : out) {
            if (line.size() > 2 && line.front() == '[' && line.back() == ']') line = "[" + line.substr(line.find(" - ") + 3);
        }
        return out;
    }

    peru::P<med::CRivazAdozezApp> m_services;
    size_t m_reportSize = 0;
};

}  // namespace vltest
