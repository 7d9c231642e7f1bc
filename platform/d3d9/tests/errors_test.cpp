#include "TestSupport.h"
TEST(Errors, Placeholder) {}
