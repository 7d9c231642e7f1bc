#include "TestSupport.h"
TEST(Shader, Placeholder) {}
