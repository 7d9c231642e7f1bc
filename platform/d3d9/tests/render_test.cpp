#include "TestSupport.h"
TEST(Render, Placeholder) {}
