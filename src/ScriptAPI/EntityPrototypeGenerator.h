#pragma once

// Prototype generators that make the objects of a prototype from a script class: the script class of an
// entity, a scene or an arrow registered under a prototype name through the entity API.

#include "Kernel/Core/ConstString.h"
#include "Services/PrototypeServiceInterface.h"

#include <Python.h>

namespace Ostrel
{
using Tolvex::const_string;

class ServiceProviderInterface;

// A generator that keeps a script type (one reference) for its category and prototype name. Disposing of
// it drops the type; it must go while the interpreter runs.
class PythonPrototypeGenerator : public PrototypeGeneratorInterface
{
public:
    PythonPrototypeGenerator(ServiceProviderInterface* provider, const const_string& category,
                             const const_string& prototype, PyObject* type);
    PythonPrototypeGenerator(const PythonPrototypeGenerator&) = delete;
    PythonPrototypeGenerator& operator=(const PythonPrototypeGenerator&) = delete;

    // The script type, lent.
    PyObject* getScriptType() const { return m_type; }
    const const_string& getCategory() const { return m_category; }
    const const_string& getPrototype() const { return m_prototype; }

    // Objects of script classes are counted by the binding layer, not here.
    uint32_t count() const override { return 0; }
    void destroy() override { delete this; }

protected:
    virtual ~PythonPrototypeGenerator();

    ServiceProviderInterface* m_serviceProvider;
    const_string m_category;
    const_string m_prototype;
    PyObject* m_type;
};

// The generator the entity API registers: an entity of type "Entity" made by the script service from the
// script type (scenes and arrows too), with the prototype name, its "onCreate" run.
class EntityPrototypeGenerator final : public PythonPrototypeGenerator
{
public:
    using PythonPrototypeGenerator::PythonPrototypeGenerator;

    // Both arguments are ignored: the generator makes its own prototype.
    Factorable* generate(const const_string& category, const const_string& prototype) override;
};
} // namespace Ostrel
