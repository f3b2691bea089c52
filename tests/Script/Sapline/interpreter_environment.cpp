#include "SaplineTestSupport.h"

// One interpreter for the whole test program.
static testing::Environment* const s_environment =
    testing::AddGlobalTestEnvironment(new Sapline::Tests::InterpreterEnvironment);
