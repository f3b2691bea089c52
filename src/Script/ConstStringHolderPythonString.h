#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factorable.h"

struct _object;
using PyObject = _object;

namespace Ostrel
{
// A const_string holder on the text of a script string (`bytes`, or the UTF-8 form the interpreter keeps
// inside a `str`): the holder keeps one reference to the string, so names passed from scripts need no
// copy. The script service's pool makes and recycles them.
class ConstStringHolderPythonString : public Tolvex::const_string_holder, public Factorable
{
public:
    ConstStringHolderPythonString();
    ~ConstStringHolderPythonString();

    // Binds the holder to the string; false (the holder stays empty) for anything that is not `bytes`
    // or `str`, for a `str` without a UTF-8 form and for a text too long for a holder.
    bool setPythonString(PyObject* object);

    PyObject* getPythonString() const { return m_object; }

protected:
    void releaseString() override;
    void destroyString() override;

private:
    PyObject* m_object = nullptr;
};
} // namespace Ostrel
