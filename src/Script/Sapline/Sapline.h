#pragma once

// The binding layer between engine objects and the embedded interpreter.

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineDispatch.h"
#include "Script/Sapline/SaplineFunctionAdapter.h"
#include "Script/Sapline/SaplineFunctorAdapter.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineMethodAdapter.h"
#include "Script/Sapline/SaplinePropertyAdapter.h"
#include "Script/Sapline/SaplineRegistrar.h"
#include "Script/Sapline/SaplineRegistration.h"
#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"
#include "Script/Sapline/SaplineValueAdapter.h"
