// The English names of languages and countries by their codes. Names are
// 8-bit ISO-8859-1 text; lookups take the first row that matches.
#pragma once

namespace wxutil {

int getLanguageTableSize();
// Three-letter codes ("alb/sqi") and two-letter codes ("jv/jw", or empty).
const char* getLanguageTableCodes3(int row);
const char* getLanguageTableCodes2(int row);
const char* getLanguageTableName(int row);
// A two-letter code is looked for among the two-letter codes, a
// three-letter one among the three-letter codes, ignoring case; any other
// length finds nothing.
bool matchLanguageCode(int row, const char* code);
int findLanguageIndex(const char* code);

int getCountryTableSize();
const char* getCountryTableCode(int row);
const char* getCountryTableName(int row);
int findCountryIndex(const char* code);

}  // namespace wxutil
