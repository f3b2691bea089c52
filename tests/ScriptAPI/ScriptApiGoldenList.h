#pragma once

// The golden list of the engine module "Ostrel": per bound class its script name, its script-visible
// bases, whether scripts can make it, and its own methods with their kind and arity, written from the
// module's designed tables. Each script API area adds the rows of the classes it registers.

#include <string>
#include <vector>

namespace Ostrel::Tests
{
enum class GoldenKind
{
    // A member function of the class (or of an engine base).
    method,
    // A node script function: a member of the node API's holder taking the object first.
    proxy,
    // A method that reports its deprecation on every call, then runs.
    deprecated,
    // A member that takes the argument tuple and the keywords as they are.
    native,
    // A free function taking the object first.
    function,
};

struct GoldenMethod
{
    const char* name;
    GoldenKind kind;
    // Script arguments (the object not counted); unused for a native method.
    int arity;
};

struct GoldenClass
{
    const char* name;
    // As the class's base tuple holds them (the order in which the binding layer first met each base).
    std::vector<const char*> bases;
    // The arguments of a script call that makes an object of the class; null when scripts cannot.
    const char* construct;
    std::vector<GoldenMethod> methods;
};

// In registration order.
const std::vector<GoldenClass>& goldenClasses();
// The script names of every class the binding layer has bound so far, in class-id order.
std::vector<std::string> registeredClassNames();

// A module function of "Ostrel" bound to a holder of engine functions, or to a plain function.
struct GoldenFunction
{
    const char* name;
    // Script arguments.
    int arity;
    // A plain function of the binding layer (a function record), not a holder's member (a functor record).
    bool plain = false;
};

// The module's holder functions; each script API area adds the rows of the functions it registers.
const std::vector<GoldenFunction>& goldenFunctions();
} // namespace Ostrel::Tests
